/*
 * Runs the application's start and shutdown through the global theApp, with the main dialog and
 * the launch of a new process replaced by function hooks. The hooks append to m_events, so a test
 * can check what happened and in which order. RunWithResult installs the dialog hook and calls
 * InitInstance, which runs the dialog and then decides on the restart. The last test uses its own
 * dialog hook to count how often the profile is opened.
 */
#include "AppTestSupport.h"
#include "app/core/Language.h"
#include "app/core/PrinterInfo.h"
#include "app/core/TessalyApp.h"
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLanguageRoot(m_noLanguages.path());
        theApp.m_pfnStartProcess = [this](const QString& program, const QString& dir) {
            m_events << "start " + program + " in " + dir;
            return true;
        };
    }
    void TearDown() override
    {
        // A test may have called ExitInstance already, so it has to bear a second call. The hooks
        // capture this fixture while theApp outlives it, so they are cleared here.
        theApp.ExitInstance();
        theApp.m_pfnRunMainDialog = nullptr;
        theApp.m_pfnStartProcess = nullptr;
        SetLanguageRoot(QString());
        g_strModelName.clear();
    }
    void RunWithResult(int result)
    {
        theApp.m_pfnRunMainDialog = [this, result] {
            // The values are read while the dialog would be running, which proves that model name
            // and table are set before it opens.
            m_events << QString("dialog model=%1 records=%2").arg(g_strModelName).arg(g_mapPrinterInfo.GetCount());
            m_events << "dialog destroyed";
            return result;
        };
        // InitInstance returns FALSE whatever the dialog returned, because the program's work is
        // over once the dialog closes.
        EXPECT_EQ(FALSE, theApp.InitInstance());
    }

    TempProfile m_profile;
    QTemporaryDir m_noLanguages;
    QStringList m_events;
};

TEST_F(StartupTest, OkRestartsTheProgramAfterTheDialogIsGone)
{
    RunWithResult(QDialog::Accepted);
    const QString exe = QCoreApplication::applicationFilePath();
    const QStringList expected = {"dialog model=HW-460C records=13", "dialog destroyed",
                                  "start " + exe + " in " + QCoreApplication::applicationDirPath()};
    EXPECT_EQ(expected, m_events);
}

TEST_F(StartupTest, CancelEndsWithoutRestart)
{
    RunWithResult(QDialog::Rejected);
    // The two events are those of the dialog hook; a restart would add a third.
    EXPECT_EQ(2, m_events.size());
}

TEST_F(StartupTest, FailedRestartIsIgnored)
{
    theApp.m_pfnStartProcess = [this](const QString&, const QString&) {
        m_events << "start failed";
        return false;
    };
    RunWithResult(QDialog::Accepted);
    EXPECT_EQ(3, m_events.size());
    EXPECT_EQ(0, theApp.ExitInstance());
}

TEST_F(StartupTest, ShutdownFreesTheModelTable)
{
    RunWithResult(QDialog::Rejected);
    // The table is still filled after InitInstance returns; ExitInstance is what empties it.
    EXPECT_EQ(13, g_mapPrinterInfo.GetCount());
    EXPECT_EQ(0, theApp.ExitInstance());
    EXPECT_EQ(0, g_mapPrinterInfo.GetCount());
}

TEST_F(StartupTest, LanguageFileNamesAreKeptByTheApplication)
{
    RunWithResult(QDialog::Rejected);
    EXPECT_EQ(FALSE, theApp.m_bMultiLanguage);
    EXPECT_EQ(QString("TSY_German.qm"), theApp.m_strLangLibraries[4]);
    EXPECT_TRUE(theApp.m_strLangLibraries[2].isEmpty());
}

TEST_F(StartupTest, TheProfileIsOpenedOnce)
{
    // Every translation file is there (empty ones that do not load), so the language is
    // read and written back as at a real start.
    QTemporaryDir languages;
    ASSERT_TRUE(QDir().mkpath(languages.path() + "/MultiLang"));
    for (int i = 0; i < TSY_LANGUAGE_COUNT; ++i) {
        if (LanguageFilePath(i).isEmpty())
            continue;
        // Only the file name is taken from LanguageFilePath, since its folder still belongs to the
        // empty language root set in SetUp.
        QFile f(languages.path() + "/MultiLang/" + QFileInfo(LanguageFilePath(i)).fileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    SetLanguageRoot(languages.path());
    ASSERT_TRUE(WriteProfileInt("CurrentSettings", "Interface", 3));
    CloseSharedProfile();

    // The counter runs on across tests, so only the difference counts. The profile was closed just
    // above, so the first access at start has to open it again.
    const int before = ProfileOpenCount();
    theApp.m_pfnRunMainDialog = [] {
        // What the main dialog reads when it opens and writes after a Connect.
        int sum = 0;
        for (const char* key : {"Interface", "PortNum", "Baudrate", "Databits", "Stopbits", "Parity", "Flowcontrol"})
            sum += GetProfileInt("CurrentSettings", key, 0);
        // Only Interface was stored, as 3; the other six keys fall back to 0.
        EXPECT_EQ(3, sum);
        EXPECT_EQ(QString("9100"), GetProfileString("CurrentSettings", "Net_PortNumber", "9100"));
        EXPECT_TRUE(WriteProfileInt("CurrentSettings", "PortNum", 1));
        EXPECT_TRUE(WriteProfileString("CurrentSettings", "Net_PortNumber", "9101"));
        return int(QDialog::Rejected);
    };
    EXPECT_EQ(FALSE, theApp.InitInstance());
    EXPECT_EQ(TRUE, theApp.m_bMultiLanguage);
    EXPECT_EQ(0, theApp.ExitInstance());
    EXPECT_EQ(1, ProfileOpenCount() - before);
    EXPECT_GE(GetProfileInt("CurrentSettings", "Language", -1), 0); // written at start
}

} // namespace
