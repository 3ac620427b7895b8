#pragma once
// Language of the user interface: the twelve languages of the language list, their
// translation files "MultiLang/TSY_<name>.qm" beside the executable, and the language in
// use. English is built in; the others are Qt translation files (context "StringTable"
// for the string table, each dialog's own context for its widgets).
//
// The main dialog shows its language list only when CTessalyApp::m_bMultiLanguage is
// TRUE, selects the item of LanguageIndexOfId(g_wLangID), and on a change calls
// CTessalyApp::SelectLanguage(index) and then ends with OK so that the program restarts.
#include "link/WinTypes.h"
#include <QString>

class QTranslator;

constexpr int TSY_LANGUAGE_COUNT = 12;
constexpr int TSY_LANGID_ENGLISH = 0x0009;
constexpr int TSY_LANGUAGE_INDEX_ENGLISH = 2;

struct TsyLanguage {
    const char* name;   // as in the language list
    const char* file;   // translation file name; empty for English (built in)
    int langId;         // Windows language id of the language
};

// The language table by list index (0 to 11); an index out of range gives English.
const TsyLanguage& LanguageAt(int index);
// The list index of a language id as the main dialog selects it (English for any other).
int LanguageIndexOfId(int langId);

// Language id in use: 9 (English) until a translation is loaded.
extern int g_wLangID;
// The loaded translation, or nullptr while the built-in English serves.
extern QTranslator* g_hLangResource;

// The folder that holds "MultiLang" (default: the executable's folder). Tests point it
// elsewhere; an empty folder restores the default.
void SetLanguageRoot(const QString& folder);
QString LanguageRoot();
// "<root>/MultiLang/<file>" of a language; empty for English or an index out of range.
QString LanguageFilePath(int index);
// TRUE when the translation file of every language but English exists.
BOOL AllLanguageFilesPresent();

// The system's primary language as a Windows primary language id (low 10 bits), e.g.
// 0x07 German, 0x13 Dutch; 0 for a language the table has no use for.
int SystemPrimaryLanguage();
// Tests: pretend the system's primary language is id (-1 restores the real one).
void SetSystemPrimaryLanguageOverride(int id);
// The list index the system's primary language id gives (2, English, when unlisted).
int LanguageIndexOfPrimary(int primary);

// Selects a language: nIndex 0 to 11 that language, negative the system's; loads and
// installs its translation when every condition holds (otherwise English) and writes
// the index in use to the profile value "CurrentSettings/Language". Always TRUE.
// CTessalyApp::SelectLanguage is this function.
BOOL SelectLanguage(int nIndex);
// Removes and frees a loaded translation (shutdown); English serves afterwards.
void ReleaseLanguage();
