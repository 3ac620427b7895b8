#include "PictureWatch.h"

#include "link/Sleeper.h"
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace {
// One mask for files and folders alike: a path can name a folder, and a second watch of
// one inode with another mask would replace the first one's. Reads (IN_ACCESS, IN_OPEN,
// IN_CLOSE_NOWRITE) are left out, so that reading a picture is never a notice.
constexpr std::uint32_t kMask = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM
                                | IN_MOVED_TO | IN_MOVE_SELF | IN_DELETE_SELF;
// How long the notices must rest before a change is told: briefly after a save is
// finished (a rename, a close after writing), longer while a writer is still writing.
constexpr int kSettledMs = 50;
constexpr int kWritingMs = 500;
// A file written again and again faster than it settles is still drawn this often.
constexpr int kMostPendingMs = 2000;
} // namespace

CPictureWatch::CPictureWatch(QObject* parent)
    : QObject(parent), m_settledMs(kSettledMs), m_writingMs(kWritingMs), m_mostPendingMs(kMostPendingMs)
{
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, &CPictureWatch::OnSettled);
}

CPictureWatch::~CPictureWatch()
{
    if (m_fd >= 0)
        ::close(m_fd); // ends every watch
}

int CPictureWatch::Watches() const
{
    return m_watches;
}

void CPictureWatch::SetWatchLimit(int n)
{
    m_limit = n;
}

void CPictureWatch::SetSettleTimes(int settledMs, int writingMs, int mostPendingMs)
{
    m_settledMs = settledMs;
    m_writingMs = writingMs;
    m_mostPendingMs = mostPendingMs;
}

bool CPictureWatch::Full() const
{
    return m_limit >= 0 && m_watches >= m_limit;
}

void CPictureWatch::Follow(const LayerList& layers)
{
    QSet<QString> named;
    for (const auto& l : layers) {
        if (l->nType == LAYER_BITMAP && !l->strBitmapPath.isEmpty())
            named.insert(l->strBitmapPath);
    }
    for (auto it = m_files.begin(); it != m_files.end();) {
        if (named.contains(it.key())) {
            ++it;
            continue;
        }
        Unwatch(it.key(), false, it.value());
        const QFileInfo info(it.key());
        const QString folder = info.absolutePath();
        auto names = m_names.find(folder);
        if (names != m_names.end()) {
            names->remove(info.fileName());
            if (names->isEmpty()) {
                m_names.erase(names);
                auto f = m_folders.find(folder);
                if (f != m_folders.end()) {
                    Unwatch(folder, true, f.value());
                    m_folders.erase(f);
                }
            }
        }
        it = m_files.erase(it);
    }
    for (const QString& path : named) {
        if (m_files.contains(path))
            continue;
        const QFileInfo info(path);
        const QString folder = info.absolutePath();
        m_names[folder].insert(info.fileName());
        Watch(path, false, m_files[path]);
        if (!m_folders.contains(folder))
            Watch(folder, true, m_folders[folder]);
    }
}

bool CPictureWatch::Watch(const QString& path, bool bFolder, Watched& w)
{
    if (w.wd >= 0)
        return true;
    if (Full())
        return false;
    if (m_fd < 0) {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0)
            return false; // no instance left: the next paint catches up
        m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &CPictureWatch::OnReadable);
    }
    const int wd = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), kMask);
    if (wd < 0)
        return false; // missing, not ours to read, or past the system's limit
    Hold(path, bFolder, wd, w);
    return true;
}

void CPictureWatch::Recheck(const QString& path, bool bFolder, Watched& w)
{
    // The kernel gives the watch it has when the path still names the watched file.
    const int wd = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), kMask);
    if (wd == w.wd)
        return;
    if (wd < 0) {
        const int err = errno;
        // Naming nothing now (a folder renamed away may come back): the watch stays.
        // Not to be watched now: tried again once a change settles.
        if (err != ENOENT && err != ENOTDIR)
            Unwatch(path, bFolder, w);
        return;
    }
    const bool bHeld = m_byWd.contains(wd); // reached by another path already
    Unwatch(path, bFolder, w);
    if (!bHeld && Full()) {
        inotify_rm_watch(m_fd, wd);
        return;
    }
    Hold(path, bFolder, wd, w);
}

void CPictureWatch::Hold(const QString& path, bool bFolder, int wd, Watched& w)
{
    std::vector<Target>& targets = m_byWd[wd];
    if (targets.empty())
        ++m_watches;
    targets.push_back({path, bFolder});
    w.wd = wd;
}

void CPictureWatch::Unwatch(const QString& path, bool bFolder, Watched& w)
{
    if (w.wd < 0)
        return;
    auto at = m_byWd.find(w.wd);
    if (at != m_byWd.end()) {
        std::vector<Target>& targets = at.value();
        for (auto t = targets.begin(); t != targets.end(); ++t) {
            if (t->bFolder == bFolder && t->path == path) {
                targets.erase(t);
                break;
            }
        }
        if (targets.empty()) {
            inotify_rm_watch(m_fd, w.wd);
            m_byWd.erase(at);
            --m_watches;
        }
    }
    w.wd = -1;
}

void CPictureWatch::Notice(bool bSettled)
{
    const std::uint64_t now = TsyTickCount();
    if (!m_bPending) {
        m_bPending = true;
        m_pendingSince = now;
    }
    const std::uint64_t waited = now - m_pendingSince;
    const std::uint64_t most = std::uint64_t(std::max(0, m_mostPendingMs));
    const std::uint64_t left = waited >= most ? 0 : most - waited;
    m_settle.start(int(std::min<std::uint64_t>(std::uint64_t(std::max(0, bSettled ? m_settledMs : m_writingMs)), left)));
}

void CPictureWatch::OnReadable()
{
    alignas(inotify_event) char buf[16384];
    for (;;) {
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n <= 0)
            return; // EAGAIN: all read
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            inotify_event ev;
            std::memcpy(&ev, buf + at, sizeof ev);
            const char* name = buf + at + sizeof ev;
            at += ssize_t(sizeof ev + ev.len);
            if (ev.mask & IN_Q_OVERFLOW) {
                Notice(true); // notices were lost: the paint checks every file
                continue;
            }
            const auto found = m_byWd.find(ev.wd);
            if (found == m_byWd.end())
                continue;
            if (ev.mask & IN_IGNORED) {
                // The watch ended: its file was removed or replaced (an atomic save), or
                // its folder went. Watched again once the change settles.
                for (const Target& t : found.value()) {
                    QHash<QString, Watched>& of = t.bFolder ? m_folders : m_files;
                    auto w = of.find(t.path);
                    if (w != of.end())
                        w->wd = -1;
                }
                m_byWd.erase(found);
                --m_watches;
                Notice(true);
                continue;
            }
            bool relevant = false;
            for (const Target& t : found.value()) {
                if (!t.bFolder || (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF))) {
                    relevant = true;
                } else if (ev.len > 0) {
                    const auto names = m_names.constFind(t.path);
                    relevant = names != m_names.constEnd()
                               && names->contains(QFile::decodeName(QByteArray(name, int(strnlen(name, ev.len)))));
                }
                if (relevant)
                    break;
            }
            if (relevant)
                Notice(!(ev.mask & IN_MODIFY) || (ev.mask & IN_CLOSE_WRITE));
        }
    }
}

void CPictureWatch::OnSettled()
{
    m_bPending = false;
    // Files that came back (saved anew, created) and folders made again are watched again;
    // a path that now names another file (a link pointed elsewhere, a folder swapped for
    // another) follows it.
    for (auto it = m_folders.begin(); it != m_folders.end(); ++it) {
        if (it->wd < 0)
            Watch(it.key(), true, it.value());
        else
            Recheck(it.key(), true, it.value());
    }
    for (auto it = m_files.begin(); it != m_files.end(); ++it) {
        if (it->wd < 0)
            Watch(it.key(), false, it.value());
        else
            Recheck(it.key(), false, it.value());
    }
    emit Changed();
}
