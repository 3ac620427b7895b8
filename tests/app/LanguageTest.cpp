/*
 * Follows a language choice from the stored index or the system language to the text that
 * LoadStringId returns. Translation files are built once with lrelease and copied into a temporary
 * language folder, and then the application start runs with its main dialog replaced by a hook
 * that records the language state. The application object and the language settings are globals,
 * so the fixture installs its overrides before a start and undoes them afterwards.
 */
#include "AppTestSupport.h"
#include "app/core/Language.h"
#include "app/core/PrinterInfo.h"
#include "app/core/TessalyApp.h"
#include "res/Messages.h"
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every translation file of the language table, each translating "Version" into
// "Version-<file name>", built once with lrelease.
class QmFiles {
public:
    // Built on first use and then shared, so lrelease runs once per language and not once per
    // test. A failed build is kept in error and fails the SetUp of every test here.
    static QmFiles& Get()
    {
        static QmFiles files;
        return files;
    }
    // Useful only for an index that has a file; InstallAll skips the one without.
    QString PathOf(int index) const { return m_dir.filePath(QString::fromLatin1(LanguageAt(index).file)); }
    // Empty when every file was built, otherwise the first failure, which also ends the loop.
    QString error;

private:
    QmFiles()
    {
        // Taken from the Qt installation in use, so no search path has to be set up for the tests.
        const QString lrelease = QLibraryInfo::path(QLibraryInfo::BinariesPath) + "/lrelease";
        for (int i = 0; i < TSY_LANGUAGE_COUNT && error.isEmpty(); ++i) {
            const QString file = QString::fromLatin1(LanguageAt(i).file);
            // English has no file, because its texts are the source texts themselves.
            if (file.isEmpty())
                continue;
            const QString ts = m_dir.filePath(file + ".ts");
            QFile f(ts);
            if (!f.open(QIODevice::WriteOnly)) {
                error = "cannot write " + ts;
                break;
            }
            // The context must be StringTable and the source must be the exact English text, since
            // LoadStringId looks translations up by both. With the German file "Version" becomes
            // "Version-TSY_German.qm", so the result names the file that was loaded.
            f.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n"
                    "<context><name>StringTable</name>\n<message><source>Version</source><translation>Version-"
                    + file.toUtf8() + "</translation></message>\n</context>\n</TS>\n");
            // Writes out buffered data before lrelease, a separate process, reads the file.
            f.close();
            QProcess p;
            p.start(lrelease, {"-silent", ts, "-qm", m_dir.filePath(file)});
            // A timeout of 20 seconds, a non-zero exit code and a missing output file all count as
            // failure.
            if (!p.waitForFinished(20000) || p.exitCode() != 0 || !QFile::exists(m_dir.filePath(file)))
                error = "lrelease failed for " + file + ": " + QString::fromLocal8Bit(p.readAllStandardError());
        }
    }
    QTemporaryDir m_dir;
};

// State at the moment the main dialog would open. The -1 defaults differ from TRUE and FALSE and
// from the expected language ids, so a start that never reached the dialog cannot pass for one
// that did.
struct SeenAtDialog {
    int langId = -1;
    BOOL multi = -1;
    QString version;
    QString model;
    int records = -1;
};

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QmFiles::Get().error.isEmpty()) << QmFiles::Get().error.toStdString();
        ASSERT_TRUE(QDir(m_root.path()).mkpath("MultiLang"));
        SetLanguageRoot(m_root.path());
        // English by default, so the language of the machine running the tests has no influence.
        // Tests that need another one override it again before Start.
        SetSystemPrimaryLanguageOverride(0x09);
        // Reports success without starting a process.
        theApp.m_pfnStartProcess = [this](const QString&, const QString&) {
            ++m_starts;
            return true;
        };
        // Runs in place of the main dialog and answers as if it had been closed. It captures this,
        // so TearDown must remove it before the fixture is destroyed.
        theApp.m_pfnRunMainDialog = [this] {
            m_seen.langId = g_wLangID;
            m_seen.multi = theApp.m_bMultiLanguage;
            m_seen.version = LoadStringId(578);
            m_seen.model = g_strModelName;
            m_seen.records = g_mapPrinterInfo.GetCount();
            return int(QDialog::Rejected);
        };
    }
    // ExitInstance comes first, while the language folder and the profile still exist. It also
    // runs after tests that never started the application and after one that has already called
    // it, so it must tolerate both.
    void TearDown() override
    {
        theApp.ExitInstance();
        g_wLangID = TSY_LANGID_ENGLISH;
        theApp.m_pfnRunMainDialog = nullptr;
        theApp.m_pfnStartProcess = nullptr;
        SetLanguageRoot(QString());
        SetSystemPrimaryLanguageOverride(-1);
        g_strModelName.clear();
    }

    // Copies every translation file except the one at the given index; the default -1 matches no
    // index and leaves none out.
    void InstallAll(int except = -1)
    {
        for (int i = 0; i < TSY_LANGUAGE_COUNT; ++i) {
            if (i == except || !*LanguageAt(i).file)
                continue;
            ASSERT_TRUE(QFile::copy(QmFiles::Get().PathOf(i), LanguageFilePath(i))) << i;
        }
    }
    // No language has index -100, so that result means nothing has been stored.
    int StoredLanguage() { return GetProfileInt("CurrentSettings", "Language", -100); }
    // FALSE is the normal result here: the dialog hook has already run and filled m_seen by the
    // time InitInstance returns.
    void Start() { EXPECT_EQ(FALSE, theApp.InitInstance()); }

    TempProfile m_profile;
    QTemporaryDir m_root;
    SeenAtDialog m_seen;
    int m_starts = 0;
};

// The position in the table is what the profile stores, so names, files and ids are checked index
// by index. Reordering the table would change the meaning of an index already stored.
TEST_F(LanguageTest, TableMatchesTheLanguageList)
{
    const QStringList names = EnglishStringId(234).split(';', Qt::SkipEmptyParts);
    ASSERT_EQ(TSY_LANGUAGE_COUNT, names.size());
    const char* files[] = {"TSY_Chinese_S.qm", "TSY_Chinese_T.qm", "", "TSY_French.qm", "TSY_German.qm",
                           "TSY_Hungarian.qm", "TSY_Italian.qm", "TSY_Japanese.qm", "TSY_Korean.qm",
                           "TSY_Polish.qm", "TSY_Russian.qm", "TSY_Spanish.qm"};
    // Both Chinese entries share the low ten bits, the primary language: 0x7C04 & 0x3FF is 0x04.
    // The lookup must therefore compare the full id to tell index 1 from index 0.
    const int ids[] = {0x0004, 0x7C04, 0x0009, 0x000C, 0x0007, 0x000E, 0x0010, 0x0011, 0x0012, 0x0015, 0x0019, 0x000A};
    for (int i = 0; i < TSY_LANGUAGE_COUNT; ++i) {
        EXPECT_EQ(names[i], QString(LanguageAt(i).name));
        EXPECT_STREQ(files[i], LanguageAt(i).file);
        EXPECT_EQ(ids[i], LanguageAt(i).langId);
        // The main dialog's list selection runs the table backwards.
        EXPECT_EQ(i, LanguageIndexOfId(ids[i]));
    }
    EXPECT_EQ(m_root.path() + "/MultiLang/TSY_German.qm", LanguageFilePath(4));
    EXPECT_TRUE(LanguageFilePath(2).isEmpty());
    // The indexes run from 0 to 11, so 12 is the first one past the end and gives an empty path,
    // as English does.
    EXPECT_TRUE(LanguageFilePath(12).isEmpty());
    // 0x0409 is not in the table as such, yet it must lead to English at index 2.
    EXPECT_EQ(2, LanguageIndexOfId(0x0409));
}

struct SystemCase {
    int primary;
    int index;
    int langId;
    const char* version;
};

class SystemLanguageTest : public LanguageTest, public ::testing::WithParamInterface<SystemCase> {};

// With nothing in the profile the system's primary language decides, and the index found is
// written back, so the next start finds a stored value.
TEST_P(SystemLanguageTest, NoStoredValueFollowsTheSystem)
{
    const SystemCase& c = GetParam();
    InstallAll();
    SetSystemPrimaryLanguageOverride(c.primary);
    Start();
    EXPECT_EQ(TRUE, m_seen.multi);
    EXPECT_EQ(c.langId, m_seen.langId);
    EXPECT_EQ(QString(c.version), m_seen.version);
    EXPECT_EQ(c.index, StoredLanguage());
}

// A plain "Version" means English without a translation. Primary language 0x04 fits both Chinese
// entries and must give index 0.
INSTANTIATE_TEST_SUITE_P(
    Systems, SystemLanguageTest,
    ::testing::Values(SystemCase{0x07, 4, 0x07, "Version-TSY_German.qm"},
                      SystemCase{0x04, 0, 0x04, "Version-TSY_Chinese_S.qm"},
                      SystemCase{0x0A, 11, 0x0A, "Version-TSY_Spanish.qm"},
                      SystemCase{0x19, 10, 0x19, "Version-TSY_Russian.qm"},
                      SystemCase{0x13, 2, 0x09, "Version"},   // Dutch: not in the list
                      SystemCase{0x09, 2, 0x09, "Version"},
                      SystemCase{0x00, 2, 0x09, "Version"}));

struct StoredCase {
    int stored;
    int langId;
    const char* version;
};

class StoredLanguageTest : public LanguageTest, public ::testing::WithParamInterface<StoredCase> {};

// The system is set to German, which no case expects, so a German result would show that the
// stored index was ignored. The indexes 12 and 40 are outside the table: the program runs in
// English, but the stored number stays as it was.
TEST_P(StoredLanguageTest, StoredIndexWinsOverTheSystem)
{
    const StoredCase& c = GetParam();
    InstallAll();
    SetSystemPrimaryLanguageOverride(0x07);
    ASSERT_TRUE(WriteProfileInt("CurrentSettings", "Language", c.stored));
    Start();
    EXPECT_EQ(c.langId, m_seen.langId);
    EXPECT_EQ(QString(c.version), m_seen.version);
    EXPECT_EQ(c.stored, StoredLanguage());
}

INSTANTIATE_TEST_SUITE_P(Stored, StoredLanguageTest,
                         ::testing::Values(StoredCase{1, 0x7C04, "Version-TSY_Chinese_T.qm"},
                                           StoredCase{3, 0x0C, "Version-TSY_French.qm"},
                                           StoredCase{2, 0x09, "Version"},
                                           StoredCase{11, 0x0A, "Version-TSY_Spanish.qm"},
                                           StoredCase{12, 0x09, "Version"},
                                           StoredCase{40, 0x09, "Version"}));

// The German file is present and the system is German, but one missing file is enough to switch
// the language feature off as a whole. Nothing is stored, so a later start with all files can
// still follow the system.
TEST_F(LanguageTest, OneFileMissingKeepsEnglishAndWritesNothing)
{
    InstallAll(9); // no Polish
    SetSystemPrimaryLanguageOverride(0x07);
    Start();
    EXPECT_EQ(FALSE, m_seen.multi);
    EXPECT_EQ(0x09, m_seen.langId);
    EXPECT_EQ(QString("Version"), m_seen.version);
    EXPECT_EQ(-100, StoredLanguage());
    EXPECT_EQ(nullptr, g_hLangResource);
}

TEST_F(LanguageTest, NoFolderAtAllKeepsEnglish)
{
    // SetUp created this folder, so it has to be removed again to test a start without it.
    ASSERT_TRUE(QDir(m_root.path() + "/MultiLang").removeRecursively());
    SetSystemPrimaryLanguageOverride(0x07);
    Start();
    EXPECT_EQ(FALSE, m_seen.multi);
    EXPECT_EQ(0x09, m_seen.langId);
    EXPECT_EQ(-100, StoredLanguage());
}

// Separates a missing file from a broken one. All files exist, so the feature stays on; only
// loading the German one fails, which gives English while index 4 remains stored.
TEST_F(LanguageTest, UnreadableFileFallsBackToEnglishButKeepsTheIndex)
{
    // Leaves the German file out because a broken one is written in its place below.
    InstallAll(4);
    QFile bad(LanguageFilePath(4));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a translation");
    bad.close();
    ASSERT_TRUE(WriteProfileInt("CurrentSettings", "Language", 4));
    Start();
    EXPECT_EQ(TRUE, m_seen.multi);
    EXPECT_EQ(0x09, m_seen.langId);
    EXPECT_EQ(QString("Version"), m_seen.version);
    EXPECT_EQ(4, StoredLanguage());
}

// Switches from German to French to English without a restart. Each step must remove the
// translation before it: if the French one stayed installed, English would still show
// "Version-TSY_French.qm". The free function and the class's static one are mixed to show that
// they act on the same state.
TEST_F(LanguageTest, ChangingLanguageReplacesTheLoadedTranslation)
{
    InstallAll();
    ASSERT_EQ(TRUE, SelectLanguage(4));
    EXPECT_EQ(0x07, g_wLangID);
    EXPECT_EQ(QString("Version-TSY_German.qm"), LoadStringId(578));
    ASSERT_EQ(TRUE, CTessalyApp::SelectLanguage(3));
    EXPECT_EQ(0x0C, g_wLangID);
    EXPECT_EQ(QString("Version-TSY_French.qm"), LoadStringId(578));
    EXPECT_EQ(3, StoredLanguage());
    ASSERT_EQ(TRUE, SelectLanguage(2));
    EXPECT_EQ(0x09, g_wLangID);
    EXPECT_EQ(QString("Version"), LoadStringId(578));
    EXPECT_EQ(nullptr, g_hLangResource);
    EXPECT_EQ(2, StoredLanguage());
}

// After shutdown the text must be the English source again, which shows that the translator was
// removed and not merely that the handle was cleared.
TEST_F(LanguageTest, ShutdownReleasesTheTranslation)
{
    InstallAll();
    SelectLanguage(8);
    EXPECT_EQ(QString("Version-TSY_Korean.qm"), LoadStringId(578));
    theApp.ExitInstance();
    EXPECT_EQ(nullptr, g_hLangResource);
    EXPECT_EQ(QString("Version"), LoadStringId(578));
}

} // namespace
