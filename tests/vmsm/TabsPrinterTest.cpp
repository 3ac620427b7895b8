// The automatic-cut and Bluetooth tabs against the simulated printer: the exact bytes
// they send, what they make of the replies, their messages and pauses.
#include "VmsmTestUtil.h"
#include "common/MessageRecorder.h"
#include "link/PortEthernet.h"
#include "link/PortMng.h"
#include "vmsm/VMSM_AutoCutDlg.h"
#include "vmsm/VMSM_BluetoothDlg.h"
#include "sim/RecordingSleeper.h"
#include "sim/TestPort.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using tsysim::B;
using tsysim::Bytes;
using tsysim::operator+;
using tsysim::SimPrinter;
using vmsmtest::Cat;
using vmsmtest::Choose;

namespace {

const Bytes kReset = B({0x1B, 0x40});
// The length 04 00 has its low byte first and counts the four bytes after it, 30 40 4B 43.
const Bytes kKeyList = B({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x40, 0x4B, 0x43});
const Bytes kReadLogo = B({0x08, 0x41, 0x52, 0x44, 0xFF});
const Bytes kClearLogo = B({0x08, 0x41, 0x43, 0x52, 0xFF});

// Builds one Bluetooth query. The letter comes back as the third byte of the reply: Query(0x19,
// 'R') is 1F 19 69 52 and its answer starts with "7BR".
Bytes Query(int prefix2, char letter) { return B({0x1F, prefix2, 0x69, letter}); }

// Gives each test a running simulated printer and an open port to it. The port manager, the
// network receive timeout, the printer information and the profile root are shared by the whole
// process, so TearDown has to put them back for the next test.
class PrinterTabTest : public ::testing::TestWithParam<SimPrinter::Transport> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        SetProfileRoot(m_tmp.path());
        // Keeps the previous timeout, as the setting is static and outlives this test.
        m_prevReceiveMs = CPortEthernet::SetReceiveTimeoutMs(300);
        vmsmtest::UseModel(QStringLiteral("HW-460C"));
        m_sim = std::make_unique<SimPrinter>(GetParam());
        ASSERT_TRUE(m_sim->Start());
        // Lets the simulator finish its work before a pause goes on, so that a scripted reply does
        // not depend on how long the pause really lasts. The hook outlives single calls, hence the
        // check that there is still a simulator.
        m_sleeper.SetBeforeWait([this] {
            if (m_sim)
                m_sim->WaitIdle();
        });
        g_PortMng.SetSettings(m_sim->PortSettings(), m_sim->Interface());
        ASSERT_TRUE(g_PortMng.Open());
        // Drops the pauses made while opening, so that the lists compared later hold only what the
        // test itself caused.
        m_sleeper.Clear();
    }
    // Runs even when an ASSERT in SetUp stopped it halfway, so m_sim may still be null. The port
    // is closed while the simulator is still there to see it.
    void TearDown() override
    {
        g_PortMng.Close();
        if (m_sim)
            m_sim->Stop();
        CPortEthernet::SetReceiveTimeoutMs(m_prevReceiveMs);
        ClearPrinterInfo();
        SetProfileRoot(QString());
    }
    // Compares everything received since the start or the last ClearReceived, so a test that
    // checks several steps clears before each one. Waiting for the expected number of bytes keeps
    // the test from comparing too early; a shortfall costs up to 3 seconds and then shows in the
    // diff.
    void ExpectReceived(const Bytes& expected)
    {
        m_sim->WaitForBytes(expected.size(), 3000);
        QTest::qWait(20); // anything beyond the expectation would show up here
        const Bytes got = m_sim->Received();
        EXPECT_EQ(expected, got) << tsysim::HexDiff(got, expected);
    }
    // The dialog's own pauses (the network port paces its sends with 1 ms ones).
    std::vector<DWORD> LongPauses() const
    {
        // Order is kept, so a test can compare the result as a sequence and not only as a set of
        // lengths.
        std::vector<DWORD> v;
        for (DWORD ms : m_sleeper.Pauses())
            if (ms > 1)
                v.push_back(ms);
        return v;
    }
    std::vector<unsigned> Ids() const { return m_messages.Ids(); }

    QTemporaryDir m_tmp;
    MessageRecorder m_messages;
    vmsmtest::ShortSleeper m_sleeper;
    int m_prevReceiveMs = 0;
    // Declared last and therefore destroyed first, before the sleeper whose hook refers to it.
    std::unique_ptr<SimPrinter> m_sim;
};

std::string TransportName(const ::testing::TestParamInfo<SimPrinter::Transport>& i)
{
    return i.param == SimPrinter::Tcp ? "Tcp" : "Pty";
}

// --- Automatic cut and logo --------------------------------------------------------

class AutoCutTest : public PrinterTabTest {
protected:
    // The dialog is built only after the base has chosen the model and opened the port, and goes
    // first in TearDown, while the printer information is still set.
    void SetUp() override
    {
        PrinterTabTest::SetUp();
        m_tab = std::make_unique<CVMSM_AutoCutDlg>();
    }
    void TearDown() override
    {
        m_tab.reset();
        PrinterTabTest::TearDown();
    }
    // Null if the control is not a check box, so a wrong id fails at the first use of the result.
    QCheckBox* Check(int id) const { return qobject_cast<QCheckBox*>(m_tab->GetDlgItem(id)); }
    std::unique_ptr<CVMSM_AutoCutDlg> m_tab;
};

INSTANTIATE_TEST_SUITE_P(Transports, AutoCutTest, ::testing::Values(SimPrinter::Tcp, SimPrinter::Pty), TransportName);

// A suite name of its own, so that its tests can be instantiated for TCP alone while those of
// AutoCutTest run on both transports.
class AutoCutTcpTest : public AutoCutTest {};

} // namespace

TEST_P(AutoCutTest, ReadsKeyCodesAndSettings)
{
    // Only the two queries get an answer; the reset sent ahead of the key query has none.
    m_sim->AddReply(kKeyList, B("7r@A1B2C3") + B({0}));
    // Top logo B2 centred, bottom logo A1 right, at power-on (04 is ignored).
    m_sim->AddReply(kReadLogo, B("_B2") + B({1}) + B("A1") + B({2, 0x0F, 0}));
    EXPECT_TRUE(m_tab->ReadKeyCodes());
    EXPECT_TRUE(m_tab->ReadSettings());
    // One reset in all: it goes before the key codes and is not repeated before the settings.
    ExpectReceived(Cat({kReset, kKeyList, kReadLogo}));
    EXPECT_EQ(std::vector<DWORD>({1000, 1000}), LongPauses());
    EXPECT_TRUE(Ids().empty());

    QComboBox* top = m_tab->TopKeyCombo();
    // "None" takes row 0, so the key codes fill rows 1 to 3 in the order of the reply and the
    // count is 1 + 3.
    ASSERT_EQ(4, top->count());
    EXPECT_EQ(QStringLiteral("None"), top->itemText(0));
    EXPECT_EQ(QStringLiteral("C3"), top->itemText(3));
    EXPECT_EQ(4, m_tab->BottomKeyCombo()->count());
    EXPECT_EQ(QStringLiteral("B2"), top->currentText());
    // The alignment byte is the row itself: 1 is centred and 2 is right.
    EXPECT_EQ(1, m_tab->TopAlignCombo()->currentIndex());
    EXPECT_EQ(QStringLiteral("A1"), m_tab->BottomKeyCombo()->currentText());
    EXPECT_EQ(2, m_tab->BottomAlignCombo()->currentIndex());
    // The flags are 0Fh. Bit 10h, which the cover setting adds when written, is clear, so 1031
    // stays unchecked.
    EXPECT_TRUE(Check(1032)->isChecked());
    EXPECT_FALSE(Check(1031)->isChecked());
    EXPECT_TRUE(Check(1030)->isChecked());
    EXPECT_TRUE(m_tab->EnableRadio()->isChecked());
    EXPECT_FALSE(m_tab->DisableRadio()->isChecked());

    // The manager enables the radios; the rest follows "Enable".
    m_tab->ShowStatus(TRUE);
    EXPECT_TRUE(top->isEnabled());
    EXPECT_TRUE(m_tab->GetDlgItem(1033)->isEnabled());
    // Checked but not open to change: 1030 stays disabled even while "Enable" is chosen.
    EXPECT_FALSE(Check(1030)->isEnabled());
    m_tab->DisableRadio()->click();
    EXPECT_FALSE(top->isEnabled());
    EXPECT_FALSE(Check(1031)->isEnabled());
}

TEST_P(AutoCutTest, UnusableRepliesChangeNothing)
{
    // The first case fails at the header of both replies. In the second the key list is empty, yet
    // the settings reply is well formed: key ZZ, alignment 2, flags 01h.
    struct Case {
        Bytes keys;
        Bytes settings;
    } cases[] = {
        {B("7x@A1") + B({0}), B("7B2") + B({1, 0, 0, 0, 0x01, 0})}, // wrong headers
        {B("7r@") + B({0}), B("_ZZ") + B({2, 0, 0, 0, 0x01, 0})}, // no image; a key not listed
    };
    for (const Case& c : cases) {
        // Without this the rules of the previous case would still be there for the same two
        // queries.
        m_sim->ClearRules();
        m_sim->AddReply(kKeyList, c.keys);
        m_sim->AddReply(kReadLogo, c.settings);
        // A known start, so that a 2 found later can only have come from the reply.
        m_tab->TopAlignCombo()->setCurrentIndex(0);
        EXPECT_FALSE(m_tab->ReadKeyCodes());
        EXPECT_EQ(1, m_tab->TopKeyCombo()->count());
        EXPECT_EQ(0, m_tab->TopKeyCombo()->currentIndex());
        // Tells the two cases apart by the header of their settings reply: '7' is refused, '_' is
        // accepted.
        const bool usable = c.settings[0] == '_';
        EXPECT_EQ(usable, m_tab->ReadSettings() != FALSE);
        // A key that is not listed stays on "None" but its alignment is taken; with no
        // other flag, "Disable".
        EXPECT_EQ(0, m_tab->TopKeyCombo()->currentIndex());
        EXPECT_EQ(usable ? 2 : 0, m_tab->TopAlignCombo()->currentIndex());
        // After a refused reply neither radio is checked: the dialog does not fall back to
        // "Disable" by itself.
        EXPECT_EQ(usable, m_tab->DisableRadio()->isChecked());
        EXPECT_FALSE(m_tab->EnableRadio()->isChecked());
    }
    EXPECT_TRUE(Ids().empty());
}

INSTANTIATE_TEST_SUITE_P(Tcp, AutoCutTcpTest, ::testing::Values(SimPrinter::Tcp), TransportName);

TEST_P(AutoCutTcpTest, WritesSettingsAndTestPrint)
{
    m_sim->AddReply(kKeyList, B("7r@A1B2") + B({0}));
    // A settings reply of zeros: no keys and no flags, which the dialog shows as "Disable".
    m_sim->AddReply(kReadLogo, B("_") + B({0, 0, 0, 0, 0, 0, 0, 0}));
    m_tab->ReadKeyCodes();
    m_tab->ReadSettings();
    ASSERT_TRUE(m_tab->DisableRadio()->isChecked());
    m_tab->ShowStatus(TRUE);

    // "Disable": only the clear command.
    m_sim->ClearReceived();
    EXPECT_TRUE(m_tab->WriteSettings());
    ExpectReceived(kClearLogo);

    // Top logo B2 centred, no bottom logo, when the cover is closed.
    m_tab->EnableRadio()->click();
    // Row 2 is B2, since row 0 is "None" and A1 is row 1.
    Choose(m_tab->TopKeyCombo(), 2);
    Choose(m_tab->TopAlignCombo(), 1);
    Check(1031)->click();
    m_sim->ClearReceived();
    m_sleeper.Clear();
    EXPECT_TRUE(m_tab->WriteSettings());
    // The clear command goes first here too. "None" for the bottom logo is sent as 00 00 with
    // alignment 00. The flags 15h are 05h, present in both writes of this test, plus 10h for the
    // cover setting.
    ExpectReceived(Cat({kClearLogo, B({0x08, 0x41, 0x57, 0x07, 0x00, 'B', '2', 0x01, 0, 0, 0, 0x15})}));
    EXPECT_EQ(std::vector<DWORD>({1000}), LongPauses());

    // Both logos, at power-on.
    Choose(m_tab->BottomKeyCombo(), 1);
    Choose(m_tab->BottomAlignCombo(), 2);
    // This second click clears 1031 again. With 1032 set instead, the flags become 05h + 0Ah =
    // 0Fh.
    Check(1031)->click();
    Check(1032)->click();
    m_sim->ClearReceived();
    EXPECT_TRUE(m_tab->WriteSettings());
    ExpectReceived(Cat({kClearLogo, B({0x08, 0x41, 0x57, 0x07, 0x00, 'B', '2', 0x01, 'A', '1', 0x02, 0x0F})}));

    m_sim->ClearReceived();
    QTest::mouseClick(qobject_cast<QPushButton*>(m_tab->GetDlgItem(1033)), Qt::LeftButton);
    // Line feed, centring (ESC a 1), the text, another line feed and the cut (GS V 66 0). The text
    // has to be fed out before the cut.
    ExpectReceived(B({0x0A, 0x1B, 0x61, 0x01}) + B("KORVANT POS PRINTER") + B({0x0A, 0x1D, 0x56, 0x42, 0x00}));
    EXPECT_TRUE(Ids().empty());

    // A write the port does not take: message 524, nothing more.
    g_PortMng.Close();
    // With the port closed the first write already fails. Exactly one message is expected, so the
    // failure must not be reported again for the second command.
    EXPECT_FALSE(m_tab->WriteSettings());
    ASSERT_EQ(1u, m_messages.Messages().size());
    EXPECT_EQ(524u, m_messages.Messages()[0].id);
    EXPECT_EQ(QStringLiteral("Error : Failed to write data!"), m_messages.Messages()[0].text);
    EXPECT_EQ(unsigned(MB_ICONWARNING), m_messages.Messages()[0].type);
}

TEST_P(AutoCutTcpTest, OtherNvFunctionSendsNoKeyQuery)
{
    // Changes the shared printer information; TearDown clears it again.
    CurrentPrinterInfo()->nNVType = 1;
    // Reports success though nothing is asked: not even the reset goes out, and both lists hold
    // just "None".
    EXPECT_TRUE(m_tab->ReadKeyCodes());
    EXPECT_EQ(1, m_tab->TopKeyCombo()->count());
    EXPECT_EQ(1, m_tab->BottomKeyCombo()->count());
    // There is no expected byte to wait for, so a fixed delay gives a wrongly sent query time to
    // arrive before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(0u, m_sim->ReceivedCount());
}

TEST_P(AutoCutTcpTest, PreviewDrawsTheChosenBlocks)
{
    m_sim->AddReply(kKeyList, B("7r@A1") + B({0}));
    m_tab->ReadKeyCodes();
    m_tab->ShowStatus(TRUE);
    const QSize size(200, 180);
    // Before "Enable": a white frame with its black outline.
    QImage img = m_tab->RenderPreview(size);
    EXPECT_EQ(QColor(Qt::white), img.pixelColor(100, 30));
    EXPECT_EQ(QColor(Qt::black), img.pixelColor(0, 90));
    m_tab->EnableRadio()->click();
    img = m_tab->RenderPreview(size);
    // "Enable" alone draws no block: both keys are still "None", and the rectangles stay null
    // until RenderPreview runs with a key chosen.
    EXPECT_TRUE(m_tab->m_rcTopLogo.isNull());
    EXPECT_TRUE(m_tab->m_rcBottomLogo.isNull());
    EXPECT_EQ(QColor(Qt::white), img.pixelColor(5, 22)); // no block for "None"

    Choose(m_tab->TopKeyCombo(), 1);
    Choose(m_tab->TopAlignCombo(), 2); // right
    Choose(m_tab->BottomKeyCombo(), 1);
    img = m_tab->RenderPreview(size);
    // The top block is 160 wide in a picture 200 wide, so right alignment starts it at 200 - 160 =
    // 40. The bottom one keeps the default left alignment and ends at 130 + 30 = 160, as far from
    // the lower edge as the top block is from the upper: 20.
    EXPECT_EQ(QRect(40, 20, 160, 30), m_tab->m_rcTopLogo);
    EXPECT_EQ(QRect(0, 130, 160, 30), m_tab->m_rcBottomLogo);
    // Two pixels inside the block's corner at (40, 20); the next check, at x = 20, lies left of
    // the block and must stay white.
    EXPECT_EQ(QColor(Qt::black), img.pixelColor(42, 22));
    EXPECT_EQ(QColor(Qt::white), img.pixelColor(20, 22));
    EXPECT_EQ(QColor(Qt::black), img.pixelColor(2, 158));
}

// Over USB the replies are read as blocks, each cut to what the reply buffer holds.
TEST(AutoCutUsbTest, RepliesReadAsBlocksAndCutAtTheBuffer)
{
    // No fixture here, so the test sets up the shared state itself and clears the printer
    // information and profile root at its end.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    SetProfileRoot(tmp.path());
    vmsmtest::UseModel(QStringLiteral("HW-460C"));
    MessageRecorder messages;
    vmsmtest::ShortSleeper sleeper;
    struct Case {
        const char* what;
        Bytes keys;
        Bytes settings; // empty: not read
        int keyCount;   // entries after "None"
    } cases[] = {
        // Top B2 centred, bottom A1 right, at power-on; the settings reply runs on past
        // the 32 bytes its buffer holds.
        {"settings cut", B("7r@A1B2") + B({0}), B("_B2") + B({1}) + B("A1") + B({2, 0x0B}) + B(std::string(40, 'x')),
         2},
        // 300 bytes of key codes: the buffer keeps 255, so the pairs at 3 to 253.
        {"keys cut", B("7r@") + B(std::string(296, 'K')) + B({0}), Bytes(), 126},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new simulator for each case, so the received bytes start empty and no rule is left
        // over.
        SimPrinter sim(SimPrinter::Pty);
        ASSERT_TRUE(sim.Start());
        // Declared after sim and so ended before it: the hook holds sim by reference and must not
        // outlive it.
        tsysim::ScopedBeforeWait answered(sleeper, [&sim] { sim.WaitIdle(); });
        _PORT_SETTINGS usb;
        // The USB port is opened on the simulator's pseudo-terminal by its path.
        usb.strPortName = sim.DevicePath();
        ASSERT_TRUE(g_PortMng.SetSettings(usb, INTERFACE_USB));
        ASSERT_TRUE(g_PortMng.Open());
        sim.AddReply(kKeyList, c.keys);
        if (!c.settings.empty())
            sim.AddReply(kReadLogo, c.settings);
        CVMSM_AutoCutDlg tab;
        EXPECT_TRUE(tab.ReadKeyCodes());
        // In the second case 255 bytes less the 3 of the header leave 252, which is 126 pairs, and
        // "None" makes 127 rows.
        EXPECT_EQ(1 + c.keyCount, tab.TopKeyCombo()->count());
        EXPECT_EQ(1 + c.keyCount, tab.BottomKeyCombo()->count());
        if (!c.settings.empty()) {
            EXPECT_TRUE(tab.ReadSettings());
            EXPECT_EQ(QStringLiteral("B2"), tab.TopKeyCombo()->currentText());
            EXPECT_EQ(1, tab.TopAlignCombo()->currentIndex());
            EXPECT_EQ(QStringLiteral("A1"), tab.BottomKeyCombo()->currentText());
            EXPECT_EQ(2, tab.BottomAlignCombo()->currentIndex());
            EXPECT_TRUE(qobject_cast<QCheckBox*>(tab.GetDlgItem(1032))->isChecked());
            EXPECT_TRUE(tab.EnableRadio()->isChecked());
            // 2 + 9 + 5 = 16 bytes. The long replies must not make the dialog send anything more.
            sim.WaitForBytes(kReset.size() + kKeyList.size() + kReadLogo.size(), 3000);
            EXPECT_EQ(Cat({kReset, kKeyList, kReadLogo}), sim.Received());
        }
        g_PortMng.Close();
    }
    EXPECT_TRUE(messages.Ids().empty());
    ClearPrinterInfo();
    SetProfileRoot(QString());
}

// --- Bluetooth -------------------------------------------------------------------

namespace {
// Adds the Bluetooth dialog and scripts for its queries. A rule added later for the same query
// wins, so a test first scripts a working module and then replaces single answers.
class BluetoothTest : public PrinterTabTest {
protected:
    void SetUp() override
    {
        PrinterTabTest::SetUp();
        m_tab = std::make_unique<CVMSM_BluetoothDlg>();
    }
    void TearDown() override
    {
        m_tab.reset();
        PrinterTabTest::TearDown();
    }
    // A module in normal mode: mode 2, encryption on, name, a PIN, reconnection 1,3,10.
    void ScriptNormal()
    {
        // The six answers a read in normal mode needs. The reconnection query alone has 19h as its
        // second byte; the other five have 1Fh.
        m_sim->AddReply(Query(0x1F, 'O'), B("7BO0") + B({0}));
        m_sim->AddReply(Query(0x1F, 'c'), B("7Bc2") + B({0}));
        m_sim->AddReply(Query(0x1F, 's'), B("7Bs1") + B({0}));
        m_sim->AddReply(Query(0x1F, 'd'), B("7BdKV Printer") + B({0}));
        m_sim->AddReply(Query(0x1F, 'k'), B("7Bk4321") + B({0}));
        m_sim->AddReply(Query(0x19, 'R'), B("7BR1,3,10") + B({0}));
    }
    // The four answers asked for only in iOS mode. Here the firmware query is the one with 1Fh,
    // the other three take 19h.
    void ScriptMfi()
    {
        m_sim->AddReply(Query(0x1F, 'F'), B("7BF2.1") + B({0}));
        m_sim->AddReply(Query(0x19, 'H'), B("7BH1.0") + B({0}));
        m_sim->AddReply(Query(0x19, 'P'), B("7BPcom.korvant.pos") + B({0}));
        m_sim->AddReply(Query(0x19, 'S'), B("7BSSN0042") + B({0}));
    }
    // In the order the dialog asks, since ExpectReceived compares the bytes as one sequence.
    static Bytes NormalQueries()
    {
        return Cat({Query(0x1F, 'O'), Query(0x1F, 'c'), Query(0x1F, 's'), Query(0x1F, 'd'), Query(0x1F, 'k'),
                    Query(0x19, 'R')});
    }
    // Reads a label or a line edit; the id has to name one of the two, as the second cast is used
    // unchecked.
    QString Text(int id) const
    {
        QWidget* w = m_tab->GetDlgItem(id);
        if (auto* l = qobject_cast<QLabel*>(w))
            return l->text();
        return qobject_cast<QLineEdit*>(w)->text();
    }
    QRadioButton* Radio(int id) const { return qobject_cast<QRadioButton*>(m_tab->GetDlgItem(id)); }
    bool Enabled(int id) const { return m_tab->GetDlgItem(id)->isEnabled(); }
    void ClickGet() { qobject_cast<QPushButton*>(m_tab->GetDlgItem(1055))->click(); }

    std::unique_ptr<CVMSM_BluetoothDlg> m_tab;
};
} // namespace

INSTANTIATE_TEST_SUITE_P(Tcp, BluetoothTest, ::testing::Values(SimPrinter::Tcp), TransportName);

TEST_P(BluetoothTest, StartsWithOnlyGetStatus)
{
    // Everything that Set would send is closed until a read has succeeded; 1056, the Set button,
    // is closed too.
    for (int id : {1045, 1044, 1054, 896, 901, 1056, 1042, 1068, 2011, 2012})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(1055));
    ASSERT_EQ(3, m_tab->m_cbMode->count());
    EXPECT_EQ(QStringLiteral("Mode 1"), m_tab->m_cbMode->itemText(0));
    EXPECT_EQ(-1, m_tab->m_cbMode->currentIndex());
    // The PIN is typed and shown masked, also after a read has filled it in.
    EXPECT_EQ(QLineEdit::Password, qobject_cast<QLineEdit*>(m_tab->GetDlgItem(896))->echoMode());
    EXPECT_TRUE(Text(1060).isEmpty());
}

TEST_P(BluetoothTest, GetInNormalMode)
{
    ScriptNormal();
    // Creating the dialog is done by now; only the pauses of the read are to be compared.
    m_sleeper.Clear();
    ClickGet();
    // The port is opened anew first (a new connection), then the six queries.
    ExpectReceived(NormalQueries());
    // Two connections: the one opened in SetUp and the one Get makes.
    EXPECT_TRUE(m_sim->WaitForEvents(tsysim::SimEvent::Connected, 2, 1000));
    // The whole sequence is compared, so changing, adding or reordering one pause in the read
    // breaks this test. The last one is 1000 ms in normal mode and 2000 ms in iOS mode.
    EXPECT_EQ(std::vector<DWORD>({100, 150, 100, 200, 200, 200, 100, 200, 100, 200, 200, 1000}), LongPauses());
    ASSERT_EQ(std::vector<unsigned>({235u}), Ids());
    EXPECT_EQ(QStringLiteral("Successfully read the configuration status of Bluetooth."), m_messages.Messages()[0].text);
    EXPECT_EQ(unsigned(MB_ICONINFORMATION), m_messages.Messages()[0].type);

    EXPECT_EQ(QStringLiteral("Normal"), Text(1062));
    // These four labels belong to the iOS queries, which are not sent in normal mode.
    for (int id : {1059, 1058, 1060, 1061})
        EXPECT_EQ(QStringLiteral("N/A"), Text(id)) << id;
    // The reply "7Bc2" carries the mode counted from 1, the list counts from 0: 2 becomes row 1.
    EXPECT_EQ(1, m_tab->m_cbMode->currentIndex());
    EXPECT_TRUE(Radio(1044)->isChecked());
    EXPECT_FALSE(Radio(1045)->isChecked());
    EXPECT_EQ(QStringLiteral("KV Printer"), Text(901));
    EXPECT_EQ(QStringLiteral("4321"), Text(896));
    EXPECT_TRUE(Radio(1068)->isChecked());
    EXPECT_FALSE(Radio(1042)->isChecked());
    EXPECT_EQ(QStringLiteral("3"), Text(2011));
    EXPECT_EQ(QStringLiteral("10"), Text(2012));
    for (int id : {1045, 1044, 1054, 896, 901, 1055, 1056, 1042, 1068, 2011, 2012})
        EXPECT_TRUE(Enabled(id)) << id;
    // The message never carries the PIN.
    EXPECT_FALSE(m_messages.Messages()[0].text.contains(QStringLiteral("4321")));
}

TEST_P(BluetoothTest, GetInIosModeAsksTheMfiInformation)
{
    ScriptNormal();
    ScriptMfi();
    // Added after ScriptNormal, so this mode 1 is answered instead of its mode 0. The same goes
    // for the reconnection reply below.
    m_sim->AddReply(Query(0x1F, 'O'), B("7BO1") + B({0}));
    m_sim->AddReply(Query(0x19, 'R'), B("7BR0,3,10") + B({0}));
    ClickGet();
    // The extra four come after all six normal queries, though the mode is known from the first.
    ExpectReceived(Cat({NormalQueries(), Query(0x1F, 'F'), Query(0x19, 'H'), Query(0x19, 'P'), Query(0x19, 'S')}));
    EXPECT_EQ(std::vector<unsigned>({235u}), Ids());
    EXPECT_EQ(QStringLiteral("iOS"), Text(1062));
    EXPECT_EQ(QStringLiteral("Ver. 2.1"), Text(1059));
    EXPECT_EQ(QStringLiteral("Ver. 1.0"), Text(1058));
    EXPECT_EQ(QStringLiteral("com.korvant.pos"), Text(1060));
    EXPECT_EQ(QStringLiteral("SN0042"), Text(1061));
    EXPECT_EQ(2000u, m_sleeper.Pauses().back());
    // Reconnection off: the numbers are shown in disabled edits.
    EXPECT_TRUE(Radio(1042)->isChecked());
    EXPECT_EQ(QStringLiteral("3"), Text(2011));
    EXPECT_FALSE(Enabled(2011));
    EXPECT_FALSE(Enabled(2012));
    // Switching reconnection on opens both edits at once, without another read.
    Radio(1068)->click();
    EXPECT_TRUE(Enabled(2011));
    EXPECT_TRUE(Enabled(2012));
}

TEST_P(BluetoothTest, BadRepliesStopTheReadWithTheirMessage)
{
    // One bad reply for each of the ten queries, every one with a message id of its own. ios marks
    // those sent only in iOS mode. The PIN reply holds 1 + 17 = 18 characters, over the limit of
    // 16.
    struct Case {
        Bytes query;
        Bytes reply;
        unsigned id;
        const char* text;
        bool ios;
    } cases[] = {
        {Query(0x1F, 'O'), B("7BX0") + B({0}), 237, "Failed to read the operation mode status of Bluetooth.", false},
        {Query(0x1F, 'c'), B("7Bc4") + B({0}), 239, "Failed to read the connection mode status of Bluetooth.", false},
        {Query(0x19, 'R'), B("7BR1,,10") + B({0}), 243,
         "Failed to read the [Auto Reconnection Mode] status of Bluetooth.", false},
        {Query(0x19, 'S'), B("7BSSN"), 249, "Failed to read the Bluetooth serial number.", true},
        {Query(0x1F, 's'), B("7Bs1x"), 240, "Failed to read the encryption mode status of Bluetooth.", false},
        {Query(0x1F, 'd'), B("7Bd") + B({0}), 241, "Failed to read the Bluetooth device name.", false},
        {Query(0x1F, 'k'), B("7BkA") + B(std::string(17, '9')) + B({0}), 242, "Failed to read the Bluetooth PIN code.",
         false},
        {Query(0x1F, 'F'), B("7BH2.1") + B({0}), 244, "Failed to read the Bluetooth firmware version.", true},
        {Query(0x19, 'H'), B("7BH1.0"), 247, "Failed to read the Bluetooth hardware version.", true},
        {Query(0x19, 'P'), B("7BX") + B({0}), 248, "Failed to read the Bluetooth protocol string.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        m_sim->ClearRules();
        ScriptNormal();
        ScriptMfi();
        if (c.ios)
            m_sim->AddReply(Query(0x1F, 'O'), B("7BO1") + B({0}));
        // Has to come last, so that the bad reply takes the place of the good one scripted above.
        m_sim->AddReply(c.query, c.reply);
        m_messages.Clear();
        ClickGet();
        // Exactly one message: the read stops at the fault and the success message 235 must not
        // follow.
        ASSERT_EQ(std::vector<unsigned>({c.id}), Ids());
        EXPECT_EQ(QString::fromLatin1(c.text), m_messages.Messages()[0].text);
        EXPECT_EQ(unsigned(MB_ICONWARNING), m_messages.Messages()[0].type);
        // Get can be tried again, but Set stays closed, as the fields do not hold a complete
        // configuration.
        EXPECT_TRUE(Enabled(1055));
        EXPECT_FALSE(Enabled(1056));
        EXPECT_FALSE(Enabled(901));
        // The name and PIN read before the failure are dropped.
        EXPECT_TRUE(Text(901).isEmpty());
        EXPECT_TRUE(Text(896).isEmpty());
        // The copy of the PIN held by the dialog has to go as well, not only the text in the edit.
        EXPECT_TRUE(m_tab->m_strPIN.isEmpty());
        // The serial number is the last of the four iOS queries, so the mode and protocol labels
        // were filled before it failed.
        if (c.id == 249) {
            EXPECT_EQ(QStringLiteral("iOS"), Text(1062)); // what earlier steps showed stays
            EXPECT_EQ(QStringLiteral("com.korvant.pos"), Text(1060));
        }
    }
}

// The success of Set waits for the printer's network stack. Commands the line lost
// before it acknowledged them go once more over a new link, and then Set succeeds; a
// printer that cannot be reached again gets no success, and neither does one whose stack
// took both commands but that reset the connection before reading them.
TEST(BluetoothSetOverTheNetwork, SucceedsOnlyOnceThePrinterHasBothCommands)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    SetProfileRoot(tmp.path());
    vmsmtest::UseModel(QStringLiteral("HW-460C"));
    // BeforeAck and PrinterGone both lose unacknowledged bytes and differ in whether the next open
    // works. In TakenNeverRead the bytes are acknowledged, but the printer does not read them.
    enum class Loss { BeforeAck, PrinterGone, TakenNeverRead };
    const struct {
        const char* name;
        Loss loss;
    } cases[] = {{"reopened", Loss::BeforeAck}, {"printer gone", Loss::PrinterGone},
                 {"taken, never read, reset", Loss::TakenNeverRead}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        tsysim::TestPrinter printer(ReplyArrival::Block);
        printer.DelayAcknowledgements(c.loss != Loss::TakenNeverRead);
        printer.SetReading(c.loss != Loss::TakenNeverRead);
        ASSERT_TRUE(g_PortMng.SetSettings(tsysim::SettingsFor(INTERFACE_LAN), INTERFACE_LAN));
        ASSERT_TRUE(g_PortMng.Open());
        // The line drops during the pause after the second command.
        tsysim::RecordingSleeper sleeper(
            [&printer, &c](DWORD ms) -> DWORD {
                if (ms == 2000) {
                    printer.DropLine();
                    // One refused open has to be enough for Set to give up; were it to try again,
                    // the commands would turn up on the second link.
                    if (c.loss == Loss::PrinterGone)
                        printer.RefuseOpens(1);
                }
                return 0;
            },
            tsysim::RecordingSleeper::Clock::Fake);
        CVMSM_BluetoothDlg tab;
        EXPECT_EQ(c.loss == Loss::BeforeAck ? TRUE : FALSE, tab.WriteStatus());
        // Reading is turned on again before the links are examined, so that the empty first link
        // does not merely come from the printer still holding back.
        printer.SetReading(true);
        EXPECT_EQ(printer.Link(1), Bytes());
        const Bytes again = printer.Link(2);
        if (c.loss == Loss::BeforeAck) {
            // Stops the case before the iterators below could run past the end of a reply that is
            // too short.
            ASSERT_GE(again.size(), 6u);
            EXPECT_EQ(Bytes(again.begin(), again.begin() + 3), B({0x1F, 0x1F, 0x70}));
            // 19h occurs only in the reconnection command, 1F 19 72, so counting it counts how
            // often that command was sent.
            EXPECT_EQ(1, std::count(again.begin(), again.end(), 0x19)) << "the reconnection command follows once";
            EXPECT_TRUE(messages.Ids().empty());
        } else {
            EXPECT_EQ(again, Bytes()) << "nothing the printer's stack had taken is sent again";
            EXPECT_EQ(std::vector<unsigned>({251u}), messages.Ids());
        }
        // The same three pauses in every case: neither a lost line nor a refused open adds a
        // further wait.
        EXPECT_EQ(std::vector<DWORD>({1000, 2000, 150}), sleeper.Pauses());
    }
    ClearPrinterInfo();
    SetProfileRoot(QString());
}

TEST_P(BluetoothTest, SetWritesTheConfigurationAndAsksTheManagerToClose)
{
    ScriptNormal();
    ClickGet();
    ASSERT_EQ(std::vector<unsigned>({235u}), Ids());
    // Row 2 is sent as "3", and encryption off as "0" before it, which gives the "03" expected
    // below.
    m_tab->m_cbMode->setCurrentIndex(2);
    Radio(1045)->click();
    qobject_cast<QLineEdit*>(m_tab->GetDlgItem(896))->setText(QString());
    qobject_cast<QLineEdit*>(m_tab->GetDlgItem(2012))->setText(QString());
    // requestOk is how the tab asks the manager to close.
    QSignalSpy ok(m_tab.get(), &CVMSM_BluetoothDlg::requestOk);
    m_sim->ClearReceived();
    m_messages.Clear();
    m_sleeper.Clear();
    qobject_cast<QPushButton*>(m_tab->GetDlgItem(1056))->click();
    // An empty PIN puts the first 0D right after m; an empty interval goes as "0".
    ExpectReceived(Cat({B({0x1F, 0x1F, 0x70}) + B("03") + B({0x0D}) + B("KV Printer") + B({0x0D}),
                        B({0x1F, 0x19, 0x72}) + B("E3,0") + B({0x0D})}));
    EXPECT_EQ(std::vector<DWORD>({1000, 2000}), LongPauses());
    ASSERT_EQ(std::vector<unsigned>({236u}), Ids());
    EXPECT_EQ(QStringLiteral("Successfully set the configuration status of Bluetooth.\r\nReboot the printer."),
              m_messages.Messages()[0].text);
    EXPECT_EQ(unsigned(MB_ICONINFORMATION), m_messages.Messages()[0].type);
    // Emitted by the button's path only: the direct WriteStatus call below succeeds too, yet the
    // count is still 1 at the end.
    EXPECT_EQ(1, ok.count());

    // Reconnection off.
    Radio(1042)->click();
    m_sim->ClearReceived();
    EXPECT_TRUE(m_tab->WriteStatus());
    ExpectReceived(Cat({B({0x1F, 0x1F, 0x70}) + B("03") + B({0x0D}) + B("KV Printer") + B({0x0D}),
                        B({0x1F, 0x19, 0x72, 0x44})}));

    // A count too long for the command buffer is never sent. (After a successful Set
    // the manager closes; here the tab reads the printer again by itself.)
    m_tab->OnGetStatus();
    // With the interval 10 the command would be 3 + 1 + 130 + 1 + 2 + 1 = 138 bytes.
    qobject_cast<QLineEdit*>(m_tab->GetDlgItem(2011))->setText(QString(130, QLatin1Char('9')));
    m_sim->ClearReceived();
    // The read just made left its own message 235, which would spoil the check for 251.
    m_messages.Clear();
    qobject_cast<QPushButton*>(m_tab->GetDlgItem(1056))->click();
    // The configuration is already out when the reconnection command turns out too long, so a
    // failed Set can still have changed the printer.
    ExpectReceived(B({0x1F, 0x1F, 0x70}) + B("124321") + B({0x0D}) + B("KV Printer") + B({0x0D}));
    ASSERT_EQ(std::vector<unsigned>({251u}), Ids());
    EXPECT_EQ(QStringLiteral("Failed to set the bluetooth [Auto reconnection mod] informations."),
              m_messages.Messages()[0].text);
    EXPECT_EQ(unsigned(MB_ICONWARNING), m_messages.Messages()[0].type);
    EXPECT_EQ(1, ok.count());
    EXPECT_TRUE(Enabled(1056)); // enabled again for another try
    EXPECT_TRUE(Enabled(896));
}
