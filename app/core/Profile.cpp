/*
 * Keeps the program's settings in one shared QSettings object, made on first use for the current
 * root and used by the value functions and by CRegistry. A read goes to that object; a write sets
 * the value in it and then syncs, so the caller learns at once whether it was stored. Changing the
 * root, closing the profile or failing a sync drops the object, and the next SharedProfile call
 * makes a new one. A reference to it must therefore not be held across those calls.
 */
#include "app/core/Profile.h"
#include "app/core/SharedFunctions.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <mutex>

namespace {
// Guards the root, the shared pointer and the open count. It covers handing out the shared object,
// not the use made of it afterwards.
std::mutex g_rootLock;
QString g_profileRoot;
// The profile every reader and writer works on; made on first use for the current root.
std::unique_ptr<QSettings> g_sharedProfile;
int g_nProfileOpens = 0;

const char kOrganisation[] = "VALMO";

// The executable's file name without its extension: the profile's application name.
QString ProfileApplicationName()
{
    QString name = QFileInfo(GetExecutablePath()).completeBaseName();
    return name.isEmpty() ? QStringLiteral("tessaly") : name;
}

QString Key(const QString& section, const QString& entry)
{
    return section + QLatin1Char('/') + entry;
}

std::unique_ptr<QSettings> MakeProfile(const QString& root)
{
    ++g_nProfileOpens;
    if (root.isEmpty()) {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QString::fromLatin1(kOrganisation), ProfileApplicationName());
    }
    // A root of /tmp/t and an executable named tessaly give /tmp/t/VALMO/tessaly.ini.
    const QString path = QDir(root).filePath(QString::fromLatin1(kOrganisation) + QLatin1Char('/')
                                             + ProfileApplicationName() + QStringLiteral(".ini"));
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}
} // namespace

void SetProfileRoot(const QString& folder)
{
    // Nothing pending is lost when the location changes.
    CloseSharedProfile();
    // Locked only after CloseSharedProfile has returned: that function takes the same
    // non-recursive mutex and would deadlock under it.
    std::lock_guard<std::mutex> lock(g_rootLock);
    g_profileRoot = folder;
}

std::unique_ptr<QSettings> OpenProfile()
{
    std::lock_guard<std::mutex> lock(g_rootLock);
    return MakeProfile(g_profileRoot);
}

QSettings& SharedProfile()
{
    static bool closeAtExit = false;
    std::lock_guard<std::mutex> lock(g_rootLock);
    if (!g_sharedProfile) {
        g_sharedProfile = MakeProfile(g_profileRoot);
        // Registered once, and only when an application object exists; until then the flag stays
        // false and a later creation tries again.
        if (!closeAtExit && QCoreApplication::instance()) {
            qAddPostRoutine(CloseSharedProfile);
            closeAtExit = true;
        }
    }
    return *g_sharedProfile;
}

bool SyncProfile()
{
    std::lock_guard<std::mutex> lock(g_rootLock);
    if (!g_sharedProfile)
        return true; // nothing was changed through it
    g_sharedProfile->sync();
    if (g_sharedProfile->status() == QSettings::NoError)
        return true;
    // QSettings keeps its first error; a fresh object reports the next write afresh.
    g_sharedProfile.reset();
    return false;
}

void CloseSharedProfile()
{
    std::lock_guard<std::mutex> lock(g_rootLock);
    if (g_sharedProfile) {
        g_sharedProfile->sync();
        g_sharedProfile.reset();
    }
}

int GetProfileInt(const QString& section, const QString& entry, int nDefault)
{
    const QVariant v = SharedProfile().value(Key(section, entry));
    if (!v.isValid())
        return nDefault;
    bool ok = false;
    // The whole trimmed text must be a decimal int: " 12 " gives 12, while "12a" or "0x10" gives
    // the default.
    const int n = v.toString().trimmed().toInt(&ok, 10);
    return ok ? n : nDefault;
}

bool WriteProfileInt(const QString& section, const QString& entry, int nValue)
{
    SharedProfile().setValue(Key(section, entry), nValue);
    return SyncProfile();
}

QString GetProfileString(const QString& section, const QString& entry, const QString& strDefault)
{
    const QVariant v = SharedProfile().value(Key(section, entry));
    if (!v.isValid())
        return strDefault;
    return v.toString();
}

bool WriteProfileString(const QString& section, const QString& entry, const QString& value)
{
    SharedProfile().setValue(Key(section, entry), value.isNull() ? QString(QLatin1String("")) : value);
    return SyncProfile();
}

int ProfileOpenCount()
{
    std::lock_guard<std::mutex> lock(g_rootLock);
    return g_nProfileOpens;
}
