// The settings manager with every tab, and its waiting message: labels tied to their
// fields, nothing cut off.
#include "VmsmTestUtil.h"
#include "common/DialogSweep.h"
#include "common/MessageRecorder.h"
#include "vmsm/VMSMTabCtrl.h"
#include "vmsm/VMSManagerDlg.h"
#include "vmsm/WaitingMsgDlg.h"

#include <QTabBar>

namespace {

// Holds a message recorder for as long as each test runs.
class DialogSweep : public vmsmtest::TabTest {
protected:
    MessageRecorder m_messages;
};

} // namespace

TEST_F(DialogSweep, ManagerWithEveryTab)
{
    for (const char* model : {"HW-460C", "RZ-200B"}) {
        vmsmtest::UseModel(QString::fromLatin1(model));
        _PRINTER_INFO* info = CurrentPrinterInfo();
        ASSERT_NE(info, nullptr);
        // Both flags are set after the model is chosen, on that model's own record, and before the
        // dialog is built.
        info->bAutoCutTab = 1;
        info->bBluetoothTab = 1;
        CVMSManagerDlg dlg;
        dlg.show();
        QTabBar* bar = dlg.m_TabCtrl->TabBar();
        // Without this minimum, a bar with few or no tabs would let the loop below pass having
        // checked little.
        ASSERT_GE(bar->count(), 4) << model;
        for (int i = 0; i < bar->count(); ++i) {
            // Each tab is made current before the sweep, so a fault is reported with the model and
            // tab it appeared on.
            bar->setCurrentIndex(i);
            const QStringList faults = dialogsweep::Faults(&dlg);
            EXPECT_TRUE(faults.isEmpty()) << model << ", tab " << bar->tabText(i).toStdString() << ":\n  "
                                          << faults.join(QStringLiteral("\n  ")).toStdString();
        }
        dlg.hide();
    }
    CWaitingMsgDlg wait;
    wait.show();
    // The second sweep runs only on failure, to list the faults.
    EXPECT_TRUE(dialogsweep::Faults(&wait).isEmpty()) << dialogsweep::Faults(&wait).join(QStringLiteral("\n")).toStdString();
}
