// The main dialog's Command Test Editor button: the editor runs modally and is gone when
// it closes; whatever it returns, the connection and the main dialog stay.
#include "MainDialogFixture.h"
#include "app/core/PrefsStatic.h"
#include "cmdtest/CommandTestDlg.h"
#include "common/ModalDriver.h"
#include "sim/SimPrinter.h"

#include <QPointer>
#include <QTest>

namespace {

using C = CTessalyDlg;

class CommandTestButtonTest : public MainDialogTest {};

TEST_F(CommandTestButtonTest, OpensTheEditorModallyAndKeepsTheConnection)
{
    tsysim::SimPrinter sim(tsysim::SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    WriteLanProfile(sim.TcpPort());
    auto& dlg = MakeDialog();
    QTest::mouseClick(dlg.GetDlgItem(C::IDC_CONNECT), Qt::LeftButton);
    ASSERT_EQ(m_messages.Ids(), std::vector<unsigned>{114});
    ASSERT_TRUE(Enabled(C::IDC_COMMANDTEST));
    m_queueCalls.clear();

    for (int result : {QDialog::Rejected, QDialog::Accepted}) {
        QPointer<CCommandTestDlg> seen;
        QString rightText;
        bool parentless = false;
        bool waitCursor = false;
        tsytest::WhenModal<CCommandTestDlg>([&](CCommandTestDlg* editor) {
            seen = editor;
            rightText = editor->m_Banner->m_strRightText;
            parentless = editor->parentWidget() == nullptr;
            waitCursor = dlg.cursor().shape() == Qt::WaitCursor;
            // The editor is live: a button of it reaches the printer.
            QTest::mouseClick(editor->GetDlgItem(CCommandTestDlg::IDC_FEED), Qt::LeftButton);
            QTest::mouseClick(editor->GetDlgItem(CCommandTestDlg::IDC_WRITE_COMMAND), Qt::LeftButton);
            editor->done(result);
        });
        sim.ClearReceived();
        QTest::mouseClick(dlg.GetDlgItem(C::IDC_COMMANDTEST), Qt::LeftButton);
        EXPECT_TRUE(seen.isNull()) << "the editor is deleted when it closes";
        EXPECT_EQ(rightText, "HW-460C");
        EXPECT_TRUE(parentless);
        EXPECT_TRUE(waitCursor);
        EXPECT_NE(dlg.cursor().shape(), Qt::WaitCursor);
        ASSERT_TRUE(sim.WaitForBytes(1, 2000));
        EXPECT_EQ(sim.Received(), tsysim::B({0x0A}));
        // Connected as before, the main dialog open.
        EXPECT_TRUE(g_PortMng.IsOpen());
        EXPECT_TRUE(Enabled(C::IDC_DISCONNECT));
        EXPECT_FALSE(Enabled(C::IDC_CONNECT));
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), 0);
        EXPECT_TRUE(m_queueCalls.empty());
    }
}

} // namespace
