#include "AppTestSupport.h"
#include "app/core/PrinterInfo.h"
#include "app/core/TessalyApp.h"
#include <QCoreApplication>
#include <QDialog>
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
        theApp.ExitInstance();
        theApp.m_pfnRunMainDialog = nullptr;
        theApp.m_pfnStartProcess = nullptr;
        SetLanguageRoot(QString());
        g_strModelName.clear();
    }
    void RunWithResult(int result)
    {
        theApp.m_pfnRunMainDialog = [this, result] {
            m_events << QString("dialog model=%1 records=%2").arg(g_strModelName).arg(g_mapPrinterInfo.GetCount());
            m_events << "dialog destroyed";
            return result;
        };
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

} // namespace
