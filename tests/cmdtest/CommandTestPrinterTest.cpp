// The command test editor against the simulated printer: the exact bytes on the line.
#include "CmdTestSupport.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

using cmdtest::CmdTestFixture;
using tsysim::B;
using tsysim::Bytes;
using tsysim::Cat;
using tsysim::SimPrinter;
using C = CCommandTestDlg;

namespace {

// Drives the editor dialog with simulated keys and mouse clicks and compares the bytes a simulated
// printer receives with hand-written ones. A test connects the port to its SimPrinter before it
// clicks anything; Type and the command buttons fill the editor, a click on the write button sends
// it, and ExpectReceived checks the result. The fixture's records of messages and pauses show what
// the operator was told and whether the dialog waited. TestPrint joins the five numbered lines
// that the print tests expect ahead of the cut.
Bytes TestPrint()
{
    Bytes b;
    for (int i = 1; i <= 5; ++i)
        b = tsysim::operator+(b, B("Command test string : Line " + std::to_string(i) + "\n"));
    return b;
}

class CommandTestPrinterTest : public CmdTestFixture {
protected:
    void Click(C& dlg, int id) { QTest::mouseClick(dlg.GetDlgItem(id), Qt::LeftButton); }

    // Types the lines into the editor, Enter between them, as the operator does.
    static void Type(C& dlg, std::initializer_list<const char*> lines)
    {
        QPlainTextEdit* edit = dlg.CommandEdit();
        edit->setFocus();
        bool first = true;
        for (const char* line : lines) {
            // Enter goes between lines only, so {"1b", "40 1b 61 01"} leaves one line break and
            // none at the end.
            if (!first)
                QTest::keyClick(edit, Qt::Key_Return);
            QTest::keyClicks(edit, QString::fromLatin1(line));
            first = false;
        }
    }

    static void ExpectReceived(SimPrinter& sim, const Bytes& expected)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller's
        // later checks still run.
        ASSERT_TRUE(sim.WaitForBytes(expected.size(), 3000)) << tsysim::HexDiff(sim.Received(), expected);
        // Leave a moment for anything unexpected behind the expected bytes.
        QTest::qWait(20);
        // The wait above looks at the number of bytes only; this compares their values and catches
        // any that came in addition.
        EXPECT_EQ(sim.Received(), expected) << tsysim::HexDiff(sim.Received(), expected);
    }
};

TEST_F(CommandTestPrinterTest, TypedCommandOnTwoLinesOverTcp)
{
    SimPrinter sim(SimPrinter::Tcp);
    ASSERT_TRUE(Connect(sim));
    C dlg;
    dlg.show();
    Type(dlg, {"1b 40 1d 61 ff", "0a 1b40 zz"});
    // Checking the text first tells a typing problem from a conversion problem.
    EXPECT_EQ(dlg.CommandEdit()->toPlainText(), "1b 40 1d 61 ff\n0a 1b40 zz");
    Click(dlg, C::IDC_WRITE_COMMAND);
    // The line break separates ff from 0a, the four-digit token 1b40 becomes two bytes, and zz,
    // which has no valid digit, becomes a single 0x00.
    ExpectReceived(sim, B({0x1B, 0x40, 0x1D, 0x61, 0xFF, 0x0A, 0x1B, 0x40, 0x00}));
    EXPECT_TRUE(m_messages.Ids().empty());
}

TEST_F(CommandTestPrinterTest, ButtonTextsSentAsTheirCommands)
{
    SimPrinter sim(SimPrinter::Tcp);
    ASSERT_TRUE(Connect(sim));
    C dlg;
    dlg.show();
    // Bold is clicked twice on purpose: the first click inserts the command ending in 01, the
    // second the one ending in 00, so the dialog has to remember the state between clicks.
    for (int id : {C::IDC_FONT_B, C::IDC_BOLD, C::IDC_UNDERLINE, C::IDC_ALIGN_CENTER, C::IDC_DRAWER1, C::IDC_DRAWER2,
                   C::IDC_FEED, C::IDC_BOLD, C::IDC_PAPER_CUT})
        Click(dlg, id);
    Click(dlg, C::IDC_WRITE_COMMAND);
    // The cut from this button carries a line feed 0A in front of 1D 56 42 00; the cut after the
    // test print has none.
    ExpectReceived(sim, Cat({B({0x1B, 0x21, 0x01}), B({0x1B, 0x45, 0x01}), B({0x1B, 0x2D, 0x01}),
                             B({0x1B, 0x61, 0x01}), B({0x1B, 0x70, 0x00, 0x19, 0xFF}),
                             B({0x1B, 0x70, 0x01, 0x19, 0xFF}), B({0x0A}), B({0x1B, 0x45, 0x00}),
                             B({0x0A, 0x1D, 0x56, 0x42, 0x00})}));
}

TEST_F(CommandTestPrinterTest, NothingToSendPutsNothingOnTheLine)
{
    SimPrinter sim(SimPrinter::Tcp);
    ASSERT_TRUE(Connect(sim));
    C dlg;
    dlg.show();
    // An empty editor does nothing; a text of separators only writes no byte, and a
    // write of nothing is no failure: the connection is not made anew.
    Click(dlg, C::IDC_WRITE_COMMAND);
    Type(dlg, {"   ", "  "});
    Click(dlg, C::IDC_WRITE_COMMAND);
    // Clearing removes the typed blanks, so the line feed is the editor's only content. Its single
    // byte gives the test something to wait for and shows that the two writes before it sent
    // nothing.
    Click(dlg, C::IDC_CLEAR_COMMAND);
    Click(dlg, C::IDC_FEED);
    Click(dlg, C::IDC_WRITE_COMMAND);
    ExpectReceived(sim, B({0x0A}));
    // Waits until the connection is recorded before the events are copied; the count below then
    // fails if a second connection was made.
    EXPECT_TRUE(sim.WaitForEvents(tsysim::SimEvent::Connected, 1, 1000));
    const auto events = sim.Events();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const tsysim::SimEvent& e) { return e.kind == tsysim::SimEvent::Connected; }),
              1);
    EXPECT_TRUE(m_messages.Ids().empty());
}

TEST_F(CommandTestPrinterTest, PrintTestStringThenCut)
{
    SimPrinter sim(SimPrinter::Tcp);
    ASSERT_TRUE(Connect(sim));
    C dlg;
    dlg.show();
    Type(dlg, {"1b 40"});
    Click(dlg, C::IDC_PRINT_TEST);
    // Five lines of 29 bytes and the four bytes of the cut: 149 in all, with no 1B 40 from the
    // editor in front.
    ExpectReceived(sim, Cat({TestPrint(), B({0x1D, 0x56, 0x42, 0x00})}));
    // The editor's text plays no part.
    EXPECT_EQ(dlg.CommandEdit()->toPlainText(), "1b 40");
}

TEST_F(CommandTestPrinterTest, SelfTestWaitsForThePrintUnderTheWaitCursor)
{
    SimPrinter sim(SimPrinter::Tcp);
    ASSERT_TRUE(Connect(sim));
    C dlg;
    dlg.show();
    Click(dlg, C::IDC_SELF_TEST);
    ExpectReceived(sim, B({0x1D, 0x28, 0x41, 0x02, 0x00, 0x01, 0x02}));
    const auto pauses = m_sleeper.Pauses();
    // Calling back() on an empty list is undefined, so the test must stop here if no pause was
    // recorded.
    ASSERT_FALSE(pauses.empty());
    // Only the last pause is checked, which leaves room for others before it.
    EXPECT_EQ(pauses.back(), 4300u);
    EXPECT_TRUE(m_messages.Ids().empty());
    // A null pointer means that no override cursor is left, so the wait cursor was taken back
    // after the pause.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(CommandTestPrinterTest, SelfTestWithoutAPrinterSaysSoAndDoesNotWait)
{
    // No port: the write fails at once.
    g_PortMng.Close();
    C dlg;
    dlg.show();
    Click(dlg, C::IDC_SELF_TEST);
    // The whole list is compared: exactly one message, and the test stops here otherwise, because
    // the next lines read element 0.
    ASSERT_EQ(m_messages.Ids(), std::vector<unsigned>{195});
    EXPECT_EQ(m_messages.Messages()[0].text, "Printer is disconnected.");
    EXPECT_EQ(m_messages.Messages()[0].type, unsigned(MB_ICONWARNING));
    const auto pauses = m_sleeper.Pauses();
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 4300u), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(CommandTestPrinterTest, SelfTestAfterThePrinterWentAwayOverTcp)
{
    SimPrinter sim(SimPrinter::Tcp);
    ASSERT_TRUE(Connect(sim));
    C dlg;
    dlg.show();
    // The printer is gone and takes no new connection: the reopen fails, message 245 of
    // the network port and then the editor's own.
    sim.StopListening();
    // Dropping comes after StopListening; in the other order a reconnect could succeed in between.
    sim.DropConnections(true);
    QTest::qWait(50);
    Click(dlg, C::IDC_SELF_TEST);
    const auto ids = m_messages.Ids();
    ASSERT_FALSE(ids.empty());
    // Just the last message is fixed, since the port may report its own failure first.
    EXPECT_EQ(ids.back(), 195u);
    const auto pauses = m_sleeper.Pauses();
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 4300u), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(CommandTestPrinterTest, TypedCommandAndTestPrintOverASerialLine)
{
    SimPrinter sim(SimPrinter::Pty);
    ASSERT_TRUE(Connect(sim));
    C dlg;
    dlg.show();
    Type(dlg, {"1b", "40 1b 61 01"});
    Click(dlg, C::IDC_WRITE_COMMAND);
    Click(dlg, C::IDC_PRINT_TEST);
    // Both clicks must arrive in order as one stream: 5 typed bytes, 145 of text, 4 of the cut.
    ExpectReceived(sim, Cat({B({0x1B, 0x40, 0x1B, 0x61, 0x01}), TestPrint(), B({0x1D, 0x56, 0x42, 0x00})}));
}

} // namespace
