// Every dialog of the command test editor: labels tied to their fields, nothing cut off.
#include "CmdTestSupport.h"
#include "cmdtest/CMD_CodepageDlg.h"
#include "cmdtest/CMD_LineSpacingDlg.h"
#include "cmdtest/CheckStatusDlg.h"
#include "cmdtest/CheckStatusViews.h"
#include "common/DialogSweep.h"

#include <QTest>

namespace {

class DialogSweepTest : public cmdtest::CmdTestFixture {
};

} // namespace

TEST_F(DialogSweepTest, CommandTestDialogs)
{
    g_strModelName = QStringLiteral("HW-460C");
    CCommandTestDlg editor;
    dialogsweep::ExpectClean(&editor, "editor");
    CCMD_CodepageDlg codepage;
    dialogsweep::ExpectClean(&codepage, "code page");
    CCMD_LineSpacingDlg spacing;
    dialogsweep::ExpectClean(&spacing, "line spacing");

    // The status check with both of its pages.
    _PRINTER_INFO* info = CurrentPrinterInfo();
    ASSERT_NE(info, nullptr);
    info->bStatusBack = 1;
    CCheckStatusDlg status;
    status.AddStatusPages();
    dialogsweep::ExpectClean(&status, "status check, real-time page");
    ASSERT_NE(status.CsbView(), nullptr);
    QTest::mouseClick(status.GetDlgItem(CCheckStatusDlg::IDC_RADIO_ENABLE), Qt::LeftButton);
    ASSERT_TRUE(status.CsbView()->isVisible());
    dialogsweep::ExpectClean(&status, "status check, status-back page");
}
