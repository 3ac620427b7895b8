/*
 * Turns a list index, or the system's own language, into a Windows language id and a Qt
 * translator, and stores the index in the profile. A row's position in the table is the list index
 * used throughout, so both id mappings must agree with the row order. SelectLanguage drops the
 * previous translator, tries to load the new file and falls back to English when that fails;
 * ReleaseLanguage does only the dropping. The mutex covers the root folder and the system language
 * override, not the id or the translator.
 */
#include "app/core/Language.h"
#include "app/core/Profile.h"
#include "app/core/SharedFunctions.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTranslator>
#include <mutex>

int g_wLangID = TSY_LANGID_ENGLISH;
QTranslator* g_hLangResource = nullptr;

namespace {
const TsyLanguage kLanguages[TSY_LANGUAGE_COUNT] = {
    {"Chinese - Simplified", "TSY_Chinese_S.qm", 0x0004},
    {"Chinese - Traditional", "TSY_Chinese_T.qm", 0x7C04},
    {"English", "", 0x0009},
    {"French", "TSY_French.qm", 0x000C},
    {"German", "TSY_German.qm", 0x0007},
    {"Hungarian", "TSY_Hungarian.qm", 0x000E},
    {"Italian", "TSY_Italian.qm", 0x0010},
    {"Japanese", "TSY_Japanese.qm", 0x0011},
    {"Korean", "TSY_Korean.qm", 0x0012},
    {"Polish", "TSY_Polish.qm", 0x0015},
    {"Russian", "TSY_Russian.qm", 0x0019},
    {"Spanish", "TSY_Spanish.qm", 0x000A},
};

// Not recursive: LanguageRoot locks it itself, so LanguageFilePath must not be called while it is
// held.
std::mutex g_lock;
QString g_languageRoot;
int g_primaryOverride = -1;

// Windows primary language ids of the languages a system may report that matter here.
int PrimaryOfQtLanguage(QLocale::Language lang)
{
    switch (lang) {
    case QLocale::Chinese: return 0x04;
    case QLocale::German: return 0x07;
    case QLocale::English: return 0x09;
    case QLocale::Spanish: return 0x0A;
    case QLocale::French: return 0x0C;
    case QLocale::Hungarian: return 0x0E;
    case QLocale::Italian: return 0x10;
    case QLocale::Japanese: return 0x11;
    case QLocale::Korean: return 0x12;
    case QLocale::Dutch: return 0x13;
    case QLocale::Polish: return 0x15;
    case QLocale::Russian: return 0x19;
    default: return 0x00;
    }
}

// Clearing the pointer after the delete lets this run again with nothing loaded, as happens when
// SelectLanguage leaves English.
void UninstallLoaded()
{
    if (!g_hLangResource)
        return;
    QCoreApplication::removeTranslator(g_hLangResource);
    delete g_hLangResource;
    g_hLangResource = nullptr;
}
} // namespace

const TsyLanguage& LanguageAt(int index)
{
    if (index < 0 || index >= TSY_LANGUAGE_COUNT)
        return kLanguages[TSY_LANGUAGE_INDEX_ENGLISH];
    return kLanguages[index];
}

int LanguageIndexOfId(int langId)
{
    // Whole ids are compared, without the mask of LanguageIndexOfPrimary, so 0x7C04 stays apart
    // from 4. A full id such as 0x0407 is not reduced to 7 and gives English.
    switch (langId) {
    case 4: return 0;
    case 0x7C04: return 1;
    case 12: return 3;
    case 7: return 4;
    case 14: return 5;
    case 16: return 6;
    case 17: return 7;
    case 18: return 8;
    case 21: return 9;
    case 25: return 10;
    case 10: return 11;
    default: return TSY_LANGUAGE_INDEX_ENGLISH;
    }
}

void SetLanguageRoot(const QString& folder)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_languageRoot = folder;
}

QString LanguageRoot()
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_languageRoot.isEmpty())
            return g_languageRoot;
    }
    QString folder;
    return GetExeDirectory(folder);
}

QString LanguageFilePath(int index)
{
    if (index < 0 || index >= TSY_LANGUAGE_COUNT || !*kLanguages[index].file)
        return QString();
    return LanguageRoot() + QStringLiteral("/MultiLang/") + QString::fromLatin1(kLanguages[index].file);
}

BOOL AllLanguageFilesPresent()
{
    for (int i = 0; i < TSY_LANGUAGE_COUNT; ++i) {
        const QString path = LanguageFilePath(i);
        // English has no path and is passed over. Existence is all that is tested, so a file that
        // cannot be loaded still counts as present.
        if (!path.isEmpty() && !QFileInfo::exists(path))
            return FALSE;
    }
    return TRUE;
}

int SystemPrimaryLanguage()
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // 0 is a usable override, standing for an unlisted language; negative values fall through
        // to the real system.
        if (g_primaryOverride >= 0)
            return g_primaryOverride;
    }
    const QLocale system = QLocale::system();
    const QStringList ui = system.uiLanguages();
    // The first user interface language outranks the locale's language, which may follow regional
    // formats: an English interface with German formats gives 0x09, not 0x07.
    const QLocale::Language lang = ui.isEmpty() ? system.language() : QLocale(ui.first()).language();
    return PrimaryOfQtLanguage(lang);
}

void SetSystemPrimaryLanguageOverride(int id)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_primaryOverride = id;
}

// The mask drops the sublanguage bits: 0x0407 becomes 0x07 and gives 4. Unlisted ids such as
// Dutch, 0x13, give English.
int LanguageIndexOfPrimary(int primary)
{
    // A Traditional Chinese system shares the primary id of Chinese and gets index 0.
    switch (primary & 0x3FF) {
    case 0x04: return 0;
    case 0x07: return 4;
    case 0x0A: return 11;
    case 0x0C: return 3;
    case 0x0E: return 5;
    case 0x10: return 6;
    case 0x11: return 7;
    case 0x12: return 8;
    case 0x15: return 9;
    case 0x19: return 10;
    default: return TSY_LANGUAGE_INDEX_ENGLISH;
    }
}

BOOL SelectLanguage(int nIndex)
{
    const int previous = g_wLangID;
    int index = nIndex;
    if (nIndex < 0) {
        const int primary = SystemPrimaryLanguage() & 0x3FF;
        // Provisional until the load is decided. A Dutch system puts 0x13 here with the English
        // index, whose empty path prevents loading, so the id ends as 9.
        g_wLangID = primary;
        index = LanguageIndexOfPrimary(primary);
    } else {
        g_wLangID = nIndex < TSY_LANGUAGE_COUNT ? kLanguages[nIndex].langId : TSY_LANGID_ENGLISH;
    }

    // A translation can only be loaded while an id other than English is in use.
    UninstallLoaded();

    bool loaded = false;
    const QString path = LanguageFilePath(index);
    if (g_wLangID != TSY_LANGID_ENGLISH && !path.isEmpty() && QFileInfo::exists(path)) {
        auto* translator = new QTranslator;
        if (translator->load(path)) {
            g_hLangResource = translator;
            loaded = true;
        } else {
            delete translator;
        }
    }
    // Reached for English, a missing file and a failed load alike, so that a foreign id is not
    // left in use without its translator.
    if (!loaded) {
        g_hLangResource = nullptr;
        g_wLangID = TSY_LANGID_ENGLISH;
    }

    if ((previous != TSY_LANGID_ENGLISH || g_wLangID != TSY_LANGID_ENGLISH) && g_hLangResource)
        QCoreApplication::installTranslator(g_hLangResource);

    // Kept also when the file failed to load, so every later start tries it again.
    WriteProfileInt(QStringLiteral("CurrentSettings"), QStringLiteral("Language"), index);
    return TRUE;
}

void ReleaseLanguage()
{
    UninstallLoaded();
}
