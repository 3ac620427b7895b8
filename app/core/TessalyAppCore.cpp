// The application object's start-up, restart and shutdown, kept apart from the main
// dialog so that they build and test without it: the program's main supplies the run of
// the main dialog (TessalyApp.cpp).
#include "app/core/TessalyApp.h"
#include "app/core/PrinterInfo.h"
#include "app/core/Profile.h"
#include "app/core/SharedFunctions.h"
#include <QDialog>
#include <QProcess>

CTessalyApp theApp;

CTessalyApp::CTessalyApp()
{
    m_pfnStartProcess = [](const QString& program, const QString& workingDir) {
        return QProcess::startDetached(program, QStringList(), workingDir);
    };
}

void CTessalyApp::InitPrinterInfo(const QString& strTargetModel)
{
    ::InitPrinterInfo(strTargetModel);
}

void CTessalyApp::ClearPrinterInfo()
{
    ::ClearPrinterInfo();
}

BOOL CTessalyApp::InitInstance()
{
    // The profile needs no set-up here: Profile.cpp names it "VALMO" and the
    // executable's base name.
    ReleaseLanguage();
    g_wLangID = TSY_LANGID_ENGLISH;

    for (int i = 0; i < TSY_LANGUAGE_COUNT; ++i)
        m_strLangLibraries[i] = QString::fromLatin1(LanguageAt(i).file);
    m_bMultiLanguage = AllLanguageFilesPresent();
    // A partial set of translations serves nobody: English and no language list.
    if (m_bMultiLanguage)
        SelectLanguage(GetProfileInt(QStringLiteral("CurrentSettings"), QStringLiteral("Language"), -1));

    InitPrinterInfo(QString::fromLatin1(TARGET_MODEL_NAME));

    const int result = m_pfnRunMainDialog ? m_pfnRunMainDialog() : int(QDialog::Rejected);
    // The dialog is gone by now (port closed, queues restored), so the new copy finds
    // the port free.
    if (result == QDialog::Accepted)
        Restart();
    return FALSE;
}

int CTessalyApp::ExitInstance()
{
    ReleaseLanguage();
    ClearPrinterInfo();
    CloseSharedProfile();
    return 0;
}

void CTessalyApp::Restart()
{
    const QString program = GetExecutablePath();
    if (program.isEmpty() || !m_pfnStartProcess)
        return;
    // The old and the new process overlap while this one ends; a failed start is ignored.
    m_pfnStartProcess(program, FolderOfPath(program));
}
