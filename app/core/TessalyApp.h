#pragma once
// The application object: start-up, the main dialog's run, restart and shutdown.
#include "app/core/Language.h"
#include "link/WinTypes.h"
#include <QString>
#include <QStringList>
#include <functional>

class CTessalyApp {
public:
    CTessalyApp();
    virtual ~CTessalyApp() = default;
    CTessalyApp(const CTessalyApp&) = delete;
    CTessalyApp& operator=(const CTessalyApp&) = delete;

    // TRUE when every language's translation file exists; the main dialog shows its
    // language list only then.
    BOOL m_bMultiLanguage = FALSE;
    // Translation file names by language index (English: empty).
    QString m_strLangLibraries[TSY_LANGUAGE_COUNT];

    // Prepares language and model table, runs the main dialog, restarts the program when
    // it ended with OK. Always FALSE (there is no message loop after it).
    virtual BOOL InitInstance();
    // Releases the language and the model records. Returns 0.
    virtual int ExitInstance();

    // See ::SelectLanguage in Language.h.
    static BOOL SelectLanguage(int nIndex) { return ::SelectLanguage(nIndex); }
    static void InitPrinterInfo(const QString& strTargetModel);
    static void ClearPrinterInfo();

    // Runs the main dialog modally and destroys it before returning its result
    // (QDialog::Accepted stands for OK). Set by the program's main; tests replace it.
    std::function<int()> m_pfnRunMainDialog;
    // Starts a detached process; FALSE when it could not start. Tests replace it.
    std::function<bool(const QString& program, const QString& workingDir)> m_pfnStartProcess;

private:
    // Starts a new copy of the executable in its own folder; a failure is ignored.
    void Restart();
};

extern CTessalyApp theApp;

// The program: application object, start-up, shutdown. Returns the exit code.
int TessalyMain(int argc, char** argv);
