#include "PictureWatch.h"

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
constexpr qint64 kMostPendingMs = 2000;
} // namespace

CPictureWatch::CPictureWatch(QObject* parent) : QObject(parent)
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
    if (m_limit >= 0 && m_watches >= m_limit)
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
    std::vector<Target>& targets = m_byWd[wd];
    if (targets.empty())
        ++m_watches;
    targets.push_back({path, bFolder});
    w.wd = wd;
    return true;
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
    if (!m_pending.isValid())
        m_pending.start();
    const qint64 left = std::max<qint64>(0, kMostPendingMs - m_pending.elapsed());
    m_settle.start(int(std::min<qint64>(bSettled ? kSettledMs : kWritingMs, left)));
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
    m_pending.invalidate();
    // Files that came back (saved anew, created) and folders made again are watched again.
    for (auto it = m_folders.begin(); it != m_folders.end(); ++it)
        Watch(it.key(), true, it.value());
    for (auto it = m_files.begin(); it != m_files.end(); ++it)
        Watch(it.key(), false, it.value());
    emit Changed();
}
