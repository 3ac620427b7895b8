#pragma once
// Runs an action while an access to a file waits: the kernel holds the file's open or
// read (a fanotify permission event) until the listener answers, and the listener
// answers the first one only once the action ran. Every other access is let through at
// once. So a test can change a file between a reader's open and its read, or in the
// middle of its read. Needs CAP_SYS_ADMIN (IsValid is false without).
#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/fanotify.h>
#include <thread>
#include <unistd.h>
#include <utility>

class WhileAccessWaits {
public:
    enum Access { Open, Read };
    // action runs on the listener's thread; it returns whether it did its change.
    WhileAccessWaits(const QString& path, Access access, std::function<bool()> action) : m_action(std::move(action))
    {
        m_mask = access == Open ? FAN_OPEN_PERM : FAN_ACCESS_PERM;
        m_fan = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
        if (m_fan < 0)
            return;
        if (fanotify_mark(m_fan, FAN_MARK_ADD, m_mask, AT_FDCWD, QFile::encodeName(path).constData()) != 0
            || pipe2(m_stop, O_CLOEXEC) != 0) {
            close(m_fan);
            return;
        }
        m_listener = std::thread([this] { Listen(); });
    }
    ~WhileAccessWaits()
    {
        if (m_listener.joinable()) {
            const char c = 0;
            (void)!write(m_stop[1], &c, 1);
            m_listener.join();
        }
        for (int fd : m_stop)
            if (fd >= 0)
                close(fd);
    }
    WhileAccessWaits(const WhileAccessWaits&) = delete;
    WhileAccessWaits& operator=(const WhileAccessWaits&) = delete;

    bool IsValid() const { return m_listener.joinable(); }
    // The action ran, and did its change, while an access waited.
    bool Done() const { return m_done; }

private:
    // Until told to stop, or a minute at most: closing the group then lets any access through.
    void Listen()
    {
        bool ran = false;
        for (int round = 0; round < 600; ++round) {
            pollfd fds[2] = {{m_fan, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (poll(fds, 2, 100) < 0 && errno != EINTR)
                break;
            if (fds[1].revents != 0)
                break;
            if ((fds[0].revents & POLLIN) == 0)
                continue;
            alignas(fanotify_event_metadata) char buf[4096];
            ssize_t len = read(m_fan, buf, sizeof buf);
            for (auto* ev = reinterpret_cast<fanotify_event_metadata*>(buf); len > 0 && FAN_EVENT_OK(ev, len);
                 ev = FAN_EVENT_NEXT(ev, len)) {
                if (ev->fd < 0)
                    continue;
                if ((ev->mask & m_mask) != 0) {
                    if (!ran) {
                        ran = true;
                        m_done = m_action();
                    }
                    const fanotify_response allow{ev->fd, FAN_ALLOW};
                    (void)!write(m_fan, &allow, sizeof allow);
                }
                close(ev->fd);
            }
        }
        close(m_fan);
    }

    std::function<bool()> m_action;
    std::uint64_t m_mask = 0;
    int m_fan = -1;
    int m_stop[2] = {-1, -1};
    std::atomic<bool> m_done{false};
    std::thread m_listener;
};
