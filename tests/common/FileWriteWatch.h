#pragma once
// Counts how a file in a folder is written, from the kernel's own notices (inotify):
// whole-file writes (a finished file renamed or linked onto its name, as an atomic save
// does) and writes into the file in place; and how often it is opened (each read of a
// picture opens its file once). Closes are watched too: the kernel merges a notice with
// the one before it when both are alike and unread, so opens alone would count three
// reads in a row as one. Linux only.
#include <QByteArray>
#include <QString>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

class FileWriteWatch {
public:
    FileWriteWatch(const QString& folder, const QString& fileName) : m_name(fileName.toLocal8Bit())
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            m_wd = inotify_add_watch(m_fd, folder.toLocal8Bit().constData(), IN_MOVED_TO | IN_CREATE | IN_MODIFY | IN_OPEN | IN_CLOSE);
    }
    ~FileWriteWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FileWriteWatch(const FileWriteWatch&) = delete;
    FileWriteWatch& operator=(const FileWriteWatch&) = delete;

    bool IsValid() const { return m_fd >= 0 && m_wd >= 0; }
    // Times a complete file appeared under the name so far.
    int Writes()
    {
        Drain();
        return m_written;
    }
    // Writes into the file itself (a half-written file is possible only with these).
    int InPlaceWrites()
    {
        Drain();
        return m_inPlace;
    }
    // Opens of the file (for reading or writing) since the last call.
    int TakeOpens()
    {
        Drain();
        const int n = m_opened;
        m_opened = 0;
        return n;
    }

private:
    // The notices of finished system calls are queued already; reading never waits.
    void Drain()
    {
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = read(m_fd, buf, sizeof buf);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                inotify_event ev;
                std::memcpy(&ev, buf + at, sizeof ev);
                const char* name = buf + at + sizeof ev;
                if (ev.len > 0 && QByteArray(name, int(strnlen(name, ev.len))) == m_name) {
                    if (ev.mask & (IN_MOVED_TO | IN_CREATE))
                        ++m_written;
                    if (ev.mask & IN_MODIFY)
                        ++m_inPlace;
                    if (ev.mask & IN_OPEN)
                        ++m_opened;
                }
                at += ssize_t(sizeof ev + ev.len);
            }
        }
    }

    QByteArray m_name;
    int m_fd = -1;
    int m_wd = -1;
    int m_written = 0;
    int m_inPlace = 0;
    int m_opened = 0;
};
