#pragma once
// Follows the picture files an open page names, so that the window can show a file that
// another program saves, writes in place, creates or mends while the page is open. One
// kernel watch (inotify) per distinct file and one per distinct folder, never one per
// object: the folder's watch sees a file created or renamed over the name (an atomic save
// replaces the file and ends the file's own watch), the file's watch sees writes in place
// also through a symbolic link. Whenever a change settles, every path is checked against
// what it names now: a link pointed at another file, or a folder swapped for another,
// moves its watch to what the path names, and the old file is no longer followed. A path
// that names nothing then keeps its watch, so a folder renamed away and back is still
// followed. Not seen, for want of a watch on the folder above: a folder that is itself a
// link being pointed elsewhere, and a folder made again or moved in only after the
// change that took the old one away has settled; the next change of a followed file, or
// the next paint, catches up with them. Files the system does not let us watch (past its
// limit, or missing along with their folder) are simply not followed; the next paint,
// which checks every file, catches up with them. Every pass is linear in the page's
// objects.
#include "LayerInfo.h"
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <vector>

class QSocketNotifier;

class CPictureWatch : public QObject {
    Q_OBJECT
public:
    explicit CPictureWatch(QObject* parent = nullptr);
    ~CPictureWatch() override;

    // Follows exactly the picture files the bitmap objects of layers name, and their
    // folders: watches for files no longer named are ended, files newly named are watched.
    void Follow(const LayerList& layers);
    // The kernel watches held now, files and folders (at most the limit).
    int Watches() const;
    // At most n watches are held (the system's own limit applies as well); for tests.
    void SetWatchLimit(int n);
    // How long notices rest before a change is told: after a finished write (settledMs),
    // while a writer may still be writing (writingMs), and at the most from the first
    // notice not yet told (mostPendingMs, on the program's clock); for tests.
    void SetSettleTimes(int settledMs, int writingMs, int mostPendingMs);

signals:
    // A followed file changed: told once the notices of one save have settled (a write in
    // place once its writer closes the file, or after a pause in its writes), and at
    // the latest two seconds after the first notice, however often a file is written.
    void Changed();

private:
    struct Watched {
        int wd = -1; // -1: not watched now
    };
    void OnReadable();
    void OnSettled();
    // Starts a watch for path when there is room; true when it is watched.
    bool Watch(const QString& path, bool bFolder, Watched& w);
    // Moves the watch of path to what path names now, when that is another file.
    void Recheck(const QString& path, bool bFolder, Watched& w);
    void Hold(const QString& path, bool bFolder, int wd, Watched& w);
    void Unwatch(const QString& path, bool bFolder, Watched& w);
    bool Full() const;
    void Notice(bool bSettled);

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_settle;
    bool m_bPending = false;         // a notice not yet told
    std::uint64_t m_pendingSince = 0; // the first one's time
    int m_settledMs;
    int m_writingMs;
    int m_mostPendingMs;
    int m_limit = -1;   // -1: the system's
    int m_watches = 0;
    QHash<QString, Watched> m_files;   // followed files by path
    QHash<QString, Watched> m_folders; // their folders by path
    QHash<QString, QSet<QString>> m_names; // folder -> names of followed files in it
    // Watch descriptor -> what it watches (a file reached by two paths shares one).
    struct Target {
        QString path;
        bool bFolder = false;
    };
    QHash<int, std::vector<Target>> m_byWd;
};
