/*
 * Stores text values under a root key as entries in groups of the shared profile. Root and sub-key
 * are joined into a group path, and a change is then synced at once or left pending while a batch
 * is open. The batch depth is one counter for all CRegistry objects, so a batch also holds back
 * writes made through other instances, and the end of the outermost one does the sync.
 */
#include "app/core/Registry.h"
#include "app/core/Profile.h"
#include <QSettings>
#include <QStringList>

namespace {
// Open batches; writing waits while there is one.
int g_nBatchDepth = 0;

// Profile group of root and subKey; registry paths use "\" between keys.
QString GroupPath(const QString& root, const QString& subKey)
{
    // Root A\B with sub-key \C gives A/B/C; empty pieces are dropped, so doubled or leading
    // separators do not matter.
    QStringList parts;
    for (const QString& s : {root, subKey}) {
        QString p = s;
        p.replace(QLatin1Char('\\'), QLatin1Char('/'));
        for (const QString& piece : p.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            parts << piece;
    }
    return parts.join(QLatin1Char('/'));
}

bool GroupExists(QSettings& s, const QString& group)
{
    if (group.isEmpty())
        return true;
    const QStringList parts = group.split(QLatin1Char('/'));
    bool found = true;
    int opened = 0;
    for (const QString& part : parts) {
        if (!s.childGroups().contains(part)) {
            found = false;
            break;
        }
        s.beginGroup(part);
        ++opened;
    }
    // The object is shared, so each opened group must be closed again; a leftover prefix would
    // shift later keys.
    while (opened-- > 0)
        s.endGroup();
    return found;
}
} // namespace

BOOL CRegistry::Sync()
{
    return SyncProfile() ? TRUE : FALSE;
}

CRegistry::Batch::Batch()
{
    ++g_nBatchDepth;
}

CRegistry::Batch::~Batch()
{
    End();
}

BOOL CRegistry::Batch::End()
{
    if (m_bEnded)
        return m_bResult;
    // Set first, so that the destructor running after an explicit End does not lower the depth
    // twice.
    m_bEnded = true;
    if (--g_nBatchDepth == 0)
        m_bResult = Sync();
    return m_bResult;
}

BOOL CRegistry::GetString(const QString& subKey, const QString& valueName, QString& value)
{
    const QString group = GroupPath(m_hRootKey, subKey);
    // A missing sub-key has no values either.
    const QVariant v = SharedProfile().value(group.isEmpty() ? valueName : group + QLatin1Char('/') + valueName);
    if (!v.isValid() || v.typeId() != QMetaType::QString)
        return FALSE;
    // Text ends at its first NUL character, as the stored data would.
    QString text = v.toString();
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    value = text;
    return TRUE;
}

BOOL CRegistry::SetString(const QString& subKey, const QString& valueName, const QString& text)
{
    QSettings& s = SharedProfile();
    const QString group = GroupPath(m_hRootKey, subKey);
    if (!group.isEmpty())
        s.beginGroup(group);
    s.setValue(valueName, text.isNull() ? QString(QLatin1String("")) : text);
    if (!group.isEmpty())
        s.endGroup();
    if (g_nBatchDepth > 0)
        return s.status() == QSettings::NoError ? TRUE : FALSE;
    // s must not be used after this, since a failed sync destroys the shared object.
    return Sync();
}

BOOL CRegistry::DeleteKey(const QString& subKey)
{
    const QString group = GroupPath(m_hRootKey, subKey);
    // QSettings::remove with an empty key would delete the whole profile, so an empty path is
    // refused.
    if (group.isEmpty())
        return FALSE;
    QSettings& s = SharedProfile();
    s.remove(group);
    if (g_nBatchDepth == 0 && !Sync())
        return FALSE;
    return GroupExists(SharedProfile(), group) ? FALSE : TRUE;
}
