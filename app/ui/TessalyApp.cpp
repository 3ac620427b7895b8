#include "app/core/PaintWhileWaiting.h"
#include "app/core/TessalyApp.h"
#include "app/ui/QueueRedirect.h"
#include "app/ui/TessalyDlg.h"
#include "link/LinkNotifier.h"
#include <QApplication>
#include <memory>

int TessalyMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The link reports a network port that cannot connect; the operator sees it here.
    SetLinkNotifier(LinkMessageNotifier());
    // Windows keep painting while the GUI thread waits on the printer.
    InstallPaintWhileWaiting();

    // Printer queues left held by a run that did not end properly are released here,
    // before the main dialog can hold them again; those of a copy still running stay held.
    RestoreQueuesFromJournal();

    theApp.m_pfnRunMainDialog = [] {
        auto dlg = std::make_unique<CTessalyDlg>();
        const int result = dlg->exec();
        // Destroyed before a restart is started.
        dlg.reset();
        return result;
    };
    theApp.InitInstance();
    return theApp.ExitInstance();
}
