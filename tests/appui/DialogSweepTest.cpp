// The main dialog: labels tied to their fields, nothing cut off, on every interface.
#include "MainDialogFixture.h"
#include "common/DialogSweep.h"

TEST_F(MainDialogTest, SweepOfEveryInterface)
{
    CTessalyDlg& dlg = MakeDialog();
    for (int id : {CTessalyDlg::IDC_RADIO_SERIAL, CTessalyDlg::IDC_RADIO_PARALLEL, CTessalyDlg::IDC_RADIO_USB,
                   CTessalyDlg::IDC_RADIO_LAN, CTessalyDlg::IDC_RADIO_WLAN}) {
        Button(id)->click();
        const QStringList faults = dialogsweep::Faults(&dlg);
        EXPECT_TRUE(faults.isEmpty()) << Button(id)->text().toStdString() << ":\n  "
                                      << faults.join(QStringLiteral("\n  ")).toStdString();
    }
}
