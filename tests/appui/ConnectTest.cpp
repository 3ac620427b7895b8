// Connect through the real dialog against the simulated printer, over TCP loopback and
// over a pseudo-terminal standing for a serial line.
#include "MainDialogFixture.h"
#include "common/ModalDriver.h"
#include "sim/SimPrinter.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

using C = CTessalyDlg;
using tsysim::B;
using tsysim::Bytes;
using tsysim::HexDiff;

namespace {
// ESC @, ESC = 1, GS a 0, GS I C, GS I 3.
const Bytes kIdentification = B({0x1B, 0x40, 0x1B, 0x3D, 0x01, 0x1D, 0x61, 0x00, 0x1D, 0x49, 0x43, 0x1D, 0x49, 0x03});
// The two questions contained in kIdentification. The serial tests use them as keys to script the
// simulator's reply to one question.
const Bytes kAskModelName = B({0x1D, 0x49, 0x43});
const Bytes kAskPrinterType = B({0x1D, 0x49, 0x03});

// Fixes the element type to DWORD, and the parentheses of the call keep the commas of the list
// from splitting the arguments of EXPECT_EQ.
std::vector<DWORD> V(std::initializer_list<DWORD> l) { return l; }
} // namespace

// Drives a connect the way a user does, by a click on the dialog held in m_dlg, so MakeDialog has
// to run before ClickConnect. The two Expect methods check the controls for the connected and the
// disconnected state.
class ConnectTest : public MainDialogTest {
protected:
    void ClickConnect() { QTest::mouseClick(m_dlg->GetDlgItem(C::IDC_CONNECT), Qt::LeftButton); }

    // Valid for a connect as HW-460C with its record unchanged, because the tool buttons follow
    // the switches of the model's record.
    void ExpectConnectedState()
    {
        for (int id : {C::IDC_DISCONNECT, C::IDC_VMSM, C::IDC_COMMANDTEST})
            EXPECT_TRUE(Enabled(id)) << id;
        for (int id : {C::IDC_RADIO_SERIAL, C::IDC_RADIO_PARALLEL, C::IDC_RADIO_USB, C::IDC_RADIO_LAN,
                       C::IDC_RADIO_WLAN, C::IDC_PORT, C::IDC_BAUDRATE, C::IDC_DATABITS, C::IDC_PARITY,
                       C::IDC_STOPBITS, C::IDC_FLOWCONTROL, C::IDC_IPADDRESS, C::IDC_NETPORT, C::IDC_CONNECT,
                       C::IDC_LANGUAGE})
            EXPECT_FALSE(Enabled(id)) << id;
        // HW-460C allows the NV image tool only.
        EXPECT_TRUE(Enabled(C::IDC_NVTOOL));
        EXPECT_EQ(qobject_cast<QPushButton*>(m_dlg->GetDlgItem(C::IDC_NVTOOL))->text(),
                  "NV Image Tool\n(Non-Volatile Image Tool)");
        // A tool that the model does not allow loses its caption as well as being disabled.
        for (int id : {C::IDC_WATERMARK, C::IDC_FONTARTIST}) {
            EXPECT_FALSE(Enabled(id)) << id;
            EXPECT_TRUE(qobject_cast<QPushButton*>(m_dlg->GetDlgItem(id))->text().isEmpty()) << id;
        }
    }

    // Leaves out the address and serial fields, because which of them are enabled again depends on
    // the selected interface. Tests that care check those themselves.
    void ExpectDisconnectedState()
    {
        EXPECT_TRUE(Enabled(C::IDC_CONNECT));
        EXPECT_TRUE(Enabled(C::IDC_RADIO_SERIAL));
        for (int id : {C::IDC_DISCONNECT, C::IDC_VMSM, C::IDC_NVTOOL, C::IDC_COMMANDTEST})
            EXPECT_FALSE(Enabled(id)) << id;
        EXPECT_FALSE(g_PortMng.IsOpen());
    }
};

TEST_F(ConnectTest, LanPrinterIsIdentifiedAndTheSettingsAreSaved)
{
    tsysim::SimPrinter sim(tsysim::SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    WriteLanProfile(sim.TcpPort());
    auto& dlg = MakeDialog();
    dlg.m_cbBaudRate->setCurrentIndex(4); // saved although disabled
    // Drops pauses from building the dialog, so the list checked below belongs to this connect
    // alone: four sends up to the name question, 200 ms before its reply is read, the send of the
    // type question and 200 ms again.
    m_sleeper.Clear();

    ClickConnect();

    // The bytes reach the simulator asynchronously, so the test waits for the full count before it
    // compares them.
    ASSERT_TRUE(sim.WaitForBytes(kIdentification.size(), 2000));
    EXPECT_EQ(sim.Received(), kIdentification) << HexDiff(sim.Received(), kIdentification);
    ASSERT_EQ(m_messages.Ids(), std::vector<unsigned>{114});
    EXPECT_EQ(m_messages.Messages()[0].type, unsigned(MB_ICONINFORMATION));
    EXPECT_EQ(m_messages.Messages()[0].text, "The printer is connected.");
    EXPECT_EQ(g_strModelName, "HW-460C");
    EXPECT_TRUE(g_PortMng.IsOpen());
    EXPECT_EQ(g_PortMng.m_nInterface, INTERFACE_LAN);
    EXPECT_EQ(g_PortMng.m_PortSettings.strPortName, "127.0.0.1");
    EXPECT_EQ(g_PortMng.m_PortSettings.nNetPort, sim.TcpPort());
    // One block read 200 ms after each question; 1 ms after every send.
    EXPECT_EQ(m_sleeper.Pauses(), V({1, 1, 1, 1, 200, 1, 200}));
    // The queues are restored before the redirect even on a first connect, so the redirect starts
    // from a known state.
    EXPECT_EQ(m_queueCalls, (std::vector<std::string>{"restore", "redirect 127.0.0.1"}));
    // The record's switches were parsed on success.
    EXPECT_EQ(CurrentPrinterInfo()->bMemSwitch[11], 1);

    // The whole profile is compared, so an extra key would fail as well. Serial settings are
    // stored as list positions, not values, and are written although the connect is over LAN.
    const ProfileSnapshot expected = {
        {"CurrentSettings/Interface", "3"},    {"CurrentSettings/PortNum", "0"},
        {"CurrentSettings/Baudrate", "4"},     {"CurrentSettings/Databits", "3"},
        {"CurrentSettings/Stopbits", "0"},     {"CurrentSettings/Parity", "2"},
        {"CurrentSettings/Flowcontrol", "0"},  {"CurrentSettings/Net_IP1", "127"},
        {"CurrentSettings/Net_IP2", "0"},      {"CurrentSettings/Net_IP3", "0"},
        {"CurrentSettings/Net_IP4", "1"},
        {"CurrentSettings/Net_PortNumber", std::to_string(sim.TcpPort())},
    };
    EXPECT_EQ(Profile(), expected);
    ExpectConnectedState();

    // Disconnect closes the line and gives the queues back; the model stays.
    m_queueCalls.clear();
    QTest::mouseClick(dlg.GetDlgItem(C::IDC_DISCONNECT), Qt::LeftButton);
    ExpectDisconnectedState();
    // The simulator notices the closed connection a little later than the dialog, hence the wait.
    EXPECT_TRUE(sim.WaitForEvents(tsysim::SimEvent::Disconnected, 1, 2000));
    EXPECT_EQ(m_queueCalls, std::vector<std::string>{"restore"});
    EXPECT_EQ(g_strModelName, "HW-460C");
    // LAN is still selected, so the address field comes back while the serial port list stays
    // disabled.
    EXPECT_TRUE(Enabled(C::IDC_IPADDRESS));
    EXPECT_FALSE(Enabled(C::IDC_PORT));
}

TEST_F(ConnectTest, RecordWithoutNvToolDisablesItsButtonForGood)
{
    tsysim::SimPrinter sim(tsysim::SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    WriteLanProfile(sim.TcpPort());
    // Find gives access to the record that the connect itself will read, so this edit takes effect
    // at the next click.
    g_mapPrinterInfo.Find("HW-460C")->bNVImageTool = 0;
    auto& dlg = MakeDialog();
    ClickConnect();
    ASSERT_EQ(m_messages.Ids(), std::vector<unsigned>{114});
    auto* nv = qobject_cast<QPushButton*>(dlg.GetDlgItem(C::IDC_NVTOOL));
    EXPECT_FALSE(nv->isEnabled());
    EXPECT_TRUE(nv->text().isEmpty());
    dlg.OnDisconnect();
    // The switch is put back and the button is enabled again, but the earlier connect emptied its
    // text and nothing on this path sets it anew.
    g_mapPrinterInfo.Find("HW-460C")->bNVImageTool = 1;
    ClickConnect();
    EXPECT_TRUE(nv->isEnabled());
    EXPECT_TRUE(nv->text().isEmpty()) << "a lost caption does not come back";
}

// One way for the identification to fail. The text in what also becomes the test's name, so two
// cases must not differ only in spaces or punctuation.
struct RefusalCase {
    const char* what;
    std::string modelName; // reply to GS I C ("" with silent: nothing at all)
    // Reply to GS I 3, which matters only if the name was accepted.
    int typeByte;
    bool silent;
    // 113 when the name does not match the selected model, 112 when the name matches but the type
    // byte does not.
    unsigned message;
};

class ConnectRefusal : public ConnectTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ConnectRefusal, ShowsItsMessageClosesThePortAndWritesNothing)
{
    const auto& c = GetParam();
    tsysim::SimPrinter sim(tsysim::SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    sim.SetModelName(c.modelName);
    sim.SetTypeByte(static_cast<std::uint8_t>(c.typeByte));
    sim.SetSilent(c.silent);
    WriteLanProfile(sim.TcpPort());
    auto& dlg = MakeDialog();
    // Taken after the dialog is built, so that only writes by the failed connect would show as a
    // difference.
    const ProfileSnapshot before = Profile();

    ClickConnect();

    ASSERT_EQ(m_messages.Ids(), std::vector<unsigned>{c.message}) << c.what;
    EXPECT_EQ(m_messages.Messages()[0].type, unsigned(MB_ICONWARNING));
    EXPECT_EQ(Profile(), before) << "nothing is written to the profile";
    // The second restore undoes the redirect, which had already been made when the identification
    // failed.
    EXPECT_EQ(m_queueCalls, (std::vector<std::string>{"restore", "redirect 127.0.0.1", "restore"}));
    ExpectDisconnectedState();
    EXPECT_TRUE(Enabled(C::IDC_IPADDRESS));
    // Only a failed type check empties the model name.
    EXPECT_EQ(g_strModelName, c.message == 112 ? "" : "HW-460C");
    // The simulator sees the connection end, so the port was really closed and not just marked as
    // closed.
    ASSERT_TRUE(sim.WaitForEvents(tsysim::SimEvent::Disconnected, 1, 2000));
    (void)dlg;
}

// The name is compared with regard to case, so "hw-460c" is refused. A name or alias of a
// different model is refused too, although the table knows it. The silent printer fails on the
// name, so its type byte, which would be right, does not help.
INSTANTIATE_TEST_SUITE_P(Lan, ConnectRefusal, ::testing::Values(
    RefusalCase{"target name in lower case", "hw-460c", 0x6F, false, 113},
    RefusalCase{"another model", "VQ-610C", 0x6F, false, 113},
    RefusalCase{"another model's alias", "VQ-611", 0x6F, false, 113},
    RefusalCase{"type of another model", "HW-460C", 0x62, false, 112},
    RefusalCase{"type 00", "HW-460C", 0x00, false, 112},
    RefusalCase{"type FF", "HW-460C", 0xFF, false, 112},
    RefusalCase{"type 80", "HW-460C", 0x80, false, 112},
    RefusalCase{"silent printer", "HW-460C", 0x6F, true, 113}),
    [](const ::testing::TestParamInfo<RefusalCase>& i) {
        // GoogleTest takes only letters, digits and underscores in a test name, so "type FF"
        // becomes type_FF. The cast is needed because isalnum is undefined for negative char
        // values.
        std::string n = i.param.what;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// The five ids replace those in the model's record, and 0xFF marks an entry that is not in use.
struct TypeByteCase {
    const char* what;
    BYTE ids[5];
    int reply;
    unsigned message;
};

class ConnectTypeByte : public ConnectTest, public ::testing::WithParamInterface<TypeByteCase> {};

TEST_P(ConnectTypeByte, ComparesUnsignedBytesAndSkipsSpareEntries)
{
    const auto& c = GetParam();
    tsysim::SimPrinter sim(tsysim::SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    sim.SetTypeByte(static_cast<std::uint8_t>(c.reply));
    // Copies exactly five bytes over the record's list, before the click that compares the reply
    // with it.
    std::copy(std::begin(c.ids), std::end(c.ids), g_mapPrinterInfo.Find("HW-460C")->byModelIDs);
    WriteLanProfile(sim.TcpPort());
    MakeDialog();
    ClickConnect();
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{c.message}) << c.what;
}

// 0x85 is 133 unsigned but -123 as a signed char, so a comparison of mixed signedness would miss
// the listed byte. A reply of 0xFF equals the spare entries in value and is still refused with
// 112, because they do not take part in the comparison.
INSTANTIATE_TEST_SUITE_P(Lan, ConnectTypeByte, ::testing::Values(
    TypeByteCase{"byte above 7F that the record lists", {0x85, 0x63, 0x45, 0x20, 0x12}, 0x85, 114},
    TypeByteCase{"the record's last entry", {0x6F, 0x63, 0x45, 0x20, 0x12}, 0x12, 114},
    TypeByteCase{"FF against spare entries", {0x6F, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFF, 112},
    TypeByteCase{"listed byte beside spare entries", {0x6F, 0xFF, 0xFF, 0xFF, 0xFF}, 0x6F, 114}));

TEST_F(ConnectTest, TypeFailureClearsTheDrawnModelName)
{
    tsysim::SimPrinter sim(tsysim::SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    sim.SetTypeByte(0x62);
    WriteLanProfile(sim.TcpPort());
    auto& dlg = MakeDialog();
    // Renders the dialog anew on each call and counts the pixels darker than 64 of 255 inside the
    // name area. The bounds are inclusive because QRect's bottom and right are the last row and
    // column inside the rectangle.
    auto darkPixels = [&] {
        const QImage img = dlg.grab().toImage();
        int n = 0;
        const QRect r = dlg.ModelNameRect();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += qGray(img.pixel(x, y)) < 64;
        return n;
    };
    // Makes sure the name is drawn at first; without this, the zero at the end would prove
    // nothing.
    ASSERT_GT(darkPixels(), 0);
    ClickConnect();
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{112});
    EXPECT_EQ(darkPixels(), 0);
}

TEST_F(ConnectTest, BlockReplyNameIsCutAtFifteenCharacters)
{
    tsysim::SimPrinter sim(tsysim::SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    // Even a record that lists the full 16-character name cannot take it over a block read.
    sim.SetModelName("HW-460C-EXTENDED");
    // The reply is cut to "HW-460C-EXTENDE", which is neither the model name nor this alias, so
    // the connect ends with 113.
    g_mapPrinterInfo.Find("HW-460C")->strAliasNames = "HW-460C-EXTENDED";
    WriteLanProfile(sim.TcpPort());
    MakeDialog();
    ClickConnect();
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{113});
}

TEST_F(ConnectTest, UnusableTcpPortIsRefusedBeforeAnyPortIsMade)
{
    tsysim::SimPrinter sim(tsysim::SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    WriteLanProfile(sim.TcpPort());
    auto& dlg = MakeDialog();
    const ProfileSnapshot before = Profile();
    // An empty field, zero, the first number above the 16-bit range, and a number too large even
    // for 64 bits, which must not wrap round to a usable port.
    for (const char* text : {"", "0", "65536", "99999999999999999999"}) {
        m_messages.Clear();
        m_queueCalls.clear();
        dlg.m_edtNetPort->setText(text);
        ClickConnect();
        EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{480}) << text;
        EXPECT_EQ(g_PortMng.Port(), nullptr) << text;
        // Only the restore at the start of a connect happens. The check comes before the redirect,
        // so there is nothing to undo.
        EXPECT_EQ(m_queueCalls, std::vector<std::string>{"restore"}) << text;
        EXPECT_TRUE(Enabled(C::IDC_CONNECT));
    }
    EXPECT_EQ(Profile(), before);
    // A connection would show up at the simulator with a delay, so the test gives it time before
    // it checks that none came.
    QTest::qWait(50);
    EXPECT_TRUE(sim.Events().empty()) << "no connection was attempted";

    // A port in range connects.
    m_messages.Clear();
    // The same dialog connects once the number is valid, so the refusals came from the text and
    // left nothing blocked.
    dlg.m_edtNetPort->setText(QString::number(sim.TcpPort()));
    ClickConnect();
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{114});
}

// Cleared fields give 0.0.0.0, which Linux would take for this machine; that and the
// broadcast and multicast addresses are refused by the network port before it connects.
TEST_F(ConnectTest, AddressThatCannotBeAPrinterFailsWith246AndNeverConnects)
{
    tsysim::SimPrinter sim(tsysim::SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    WriteLanProfile(sim.TcpPort());
    auto& dlg = MakeDialog();
    const ProfileSnapshot before = Profile();
    // The fields hold text as a user would type it, so a cleared field can be told from a typed 0.
    struct {
        const char* what;
        const char* fields[4];
    } cases[] = {{"cleared fields", {"", "", "", ""}},
                 {"broadcast", {"255", "255", "255", "255"}},
                 {"multicast", {"224", "0", "0", "1"}}};
    for (const auto& c : cases) {
        m_messages.Clear();
        for (int i = 0; i < 4; ++i)
            dlg.m_ipAddress->Field(i)->setText(QString::fromLatin1(c.fields[i]));
        ClickConnect();
        // Two messages appear in this order: 246 gives the reason and 480 reports that the port
        // could not be opened. An unusable port number gives 480 alone.
        ASSERT_EQ(m_messages.Ids(), (std::vector<unsigned>{246, 480})) << c.what;
        EXPECT_TRUE(m_messages.Messages()[0].text.startsWith("Error : Failed to connected ")) << c.what;
        EXPECT_FALSE(g_PortMng.IsOpen()) << c.what;
        ExpectDisconnectedState();
    }
    EXPECT_EQ(Profile(), before);
    QTest::qWait(50);
    EXPECT_TRUE(sim.Events().empty()) << "no connection reached the printer";
    EXPECT_TRUE(sim.Received().empty());
}

TEST_F(ConnectTest, WlanConnectsAsWlan)
{
    tsysim::SimPrinter sim(tsysim::SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    WriteLanProfile(sim.TcpPort());
    // Has to follow WriteLanProfile, which prepares the network settings, and precede MakeDialog,
    // which reads the interface.
    WriteProfileInt("CurrentSettings", "Interface", INTERFACE_WLAN);
    MakeDialog();
    ClickConnect();
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{114});
    EXPECT_EQ(g_PortMng.m_nInterface, INTERFACE_WLAN);
    EXPECT_EQ(GetProfileInt("CurrentSettings", "Interface", -1), INTERFACE_WLAN);
}

TEST_F(ConnectTest, ConnectCanBePressedAgainAfterAFailure)
{
    tsysim::SimPrinter sim(tsysim::SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    sim.SetTypeByte(0x62);
    WriteLanProfile(sim.TcpPort());
    MakeDialog();
    ClickConnect();
    // The simulator keeps running, and only its type byte changes between the two clicks, so the
    // second connect differs from the first in nothing else.
    sim.SetTypeByte(0x6F);
    ClickConnect();
    EXPECT_EQ(m_messages.Ids(), (std::vector<unsigned>{112, 114}));
    EXPECT_EQ(g_strModelName, "HW-460C");
    // The first attempt restores, redirects and restores again on failure; the second starts with
    // its own restore. That gives two restores in a row.
    EXPECT_EQ(m_queueCalls, (std::vector<std::string>{"restore", "redirect 127.0.0.1", "restore", "restore",
                                                      "redirect 127.0.0.1"}));
}

// ---------------------------------------------------------------------------------
// Serial line

class SerialConnectTest : public ConnectTest {
protected:
    // Prepares a serial line as COM3 and stores it in the profile, so a test only has to build the
    // dialog and click.
    void SetUp() override
    {
        ConnectTest::SetUp();
        // Serial reads wait only a few real milliseconds: give the printer time to answer
        // within the pauses (m_answered: until it has).
        m_sleeper.SetDivisor(2);
        ASSERT_TRUE(m_sim.Start());
        // COM3 leads to the simulator's pseudo-terminal.
        m_sim.UseAsComPort(3);
        WriteProfileInt("CurrentSettings", "Interface", INTERFACE_SERIAL);
        // The stored number is a position in the port list counted from 0, so 2 selects COM3.
        WriteProfileInt("CurrentSettings", "PortNum", 2);
    }
    // The order of these members matters: m_answered is declared last and therefore destroyed
    // first, so its callback is gone before the simulator it waits for.
    tsysim::SimPrinter m_sim{tsysim::SimPrinter::Pty};
    tsysim::ScopedBeforeWait m_answered{m_sleeper, [this] { m_sim.WaitIdle(); }};
};

TEST_F(SerialConnectTest, SerialPrinterIsIdentifiedByteByByte)
{
    auto& dlg = MakeDialog();
    ASSERT_EQ(dlg.m_cbPort->currentText(), "COM3");
    dlg.m_cbFlowControl->setCurrentIndex(2);
    m_sleeper.Clear();
    ClickConnect();

    ASSERT_TRUE(m_sim.WaitForBytes(kIdentification.size(), 2000));
    EXPECT_EQ(m_sim.Received(), kIdentification) << HexDiff(m_sim.Received(), kIdentification);
    ASSERT_EQ(m_messages.Ids(), std::vector<unsigned>{114});
    EXPECT_EQ(g_PortMng.m_nInterface, INTERFACE_SERIAL);
    EXPECT_EQ(g_PortMng.m_PortSettings.strPortName, "COM3");
    // The rate comes from position 2 of the list, and the profile below stores that position, not
    // 9600.
    EXPECT_EQ(g_PortMng.m_PortSettings.dwBaudRate, 9600u);
    // Opening pause, 200 ms before the name, 100 ms before the type byte.
    EXPECT_EQ(m_sleeper.Pauses(), V({100, 200, 100}));
    EXPECT_EQ(m_queueCalls, (std::vector<std::string>{"restore", "redirect COM3"}));
    // There are no Net_ keys here: a serial connect saves the serial settings only, while a LAN
    // connect saves both kinds.
    const ProfileSnapshot expected = {
        {"CurrentSettings/Interface", "0"},   {"CurrentSettings/PortNum", "2"},
        {"CurrentSettings/Baudrate", "2"},    {"CurrentSettings/Databits", "3"},
        {"CurrentSettings/Stopbits", "0"},    {"CurrentSettings/Parity", "2"},
        {"CurrentSettings/Flowcontrol", "2"},
    };
    EXPECT_EQ(Profile(), expected);
    ExpectConnectedState();
}

TEST_F(SerialConnectTest, NameWithoutClosingNulEndsAtTheSilence)
{
    // The leading underscore belongs to the reply and not to the name, since the connect succeeds
    // as HW-460C. With no NUL at the end, the name is complete when a read finds nothing more.
    m_sim.AddReply(kAskModelName, B("_HW-460C"));
    MakeDialog();
    ClickConnect();
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{114});
}

TEST_F(SerialConnectTest, LaterTypeByteIsAcceptedAfterAllTenFurtherReads)
{
    // A wrong byte, four unknown ones, then the right one (the fifth further byte).
    m_sim.AddReply(kAskPrinterType, B({0x62, 0x01, 0x02, 0x03, 0x04, 0x6F}));
    MakeDialog();
    m_sleeper.Clear();
    ClickConnect();
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{114});
    // After the name: 100 ms before the first read, then ten reads 100 ms apart; the five
    // that find nothing each close the port, wait 150 ms and reopen it (100 ms).
    std::vector<DWORD> expected = {100, 200, 100};
    // Reads 0 to 4 find 01, 02, 03, 04 and 6F. The match in read 4 does not end the loop, so reads
    // 5 to 9 still run and find nothing. That makes 3 + 10 + 5 * 2 = 23 pauses in all.
    for (int i = 0; i < 10; ++i) {
        expected.push_back(100);
        if (i >= 5) {
            expected.push_back(150);
            expected.push_back(100);
        }
    }
    EXPECT_EQ(m_sleeper.Pauses(), expected);
}

TEST_F(SerialConnectTest, ByteWiseNameIsNotCut)
{
    m_sim.SetModelName("HW-460C-EXTENDED");
    // Read byte by byte, all 16 characters arrive and match the alias, whereas the block read over
    // TCP loses the last one and is refused.
    g_mapPrinterInfo.Find("HW-460C")->strAliasNames = "HW-460C-EXTENDED";
    MakeDialog();
    ClickConnect();
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{114});
    // An alias only serves to recognise the printer; the model name stays that of the record.
    EXPECT_EQ(g_strModelName, "HW-460C");
}

TEST_F(SerialConnectTest, SilentSerialPrinterGivesAnEmptyName)
{
    m_sim.SetSilent(true);
    MakeDialog();
    const ProfileSnapshot before = Profile();
    ClickConnect();
    // No reply counts as a wrong name and not as a failure to open, because the line itself opened
    // normally.
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{113});
    EXPECT_EQ(Profile(), before);
    ExpectDisconnectedState();
}

TEST_F(SerialConnectTest, MissingDeviceCannotBeOpened)
{
    // Ends the simulated device after SetUp has assigned it to COM3, so the port name is known but
    // nothing is left to open.
    m_sim.HangUp();
    MakeDialog();
    ClickConnect();
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{480});
    // Unlike an unusable TCP port number, this failure comes after the redirect, so a second
    // restore has to undo it.
    EXPECT_EQ(m_queueCalls, (std::vector<std::string>{"restore", "redirect COM3", "restore"}));
    ExpectDisconnectedState();
}

// ---------------------------------------------------------------------------------
// Tool results

using tsytest::EndNextModal;

TEST_F(ConnectTest, SettingsManagerCancelReloadsTheNetworkFieldsAndKeepsTheConnection)
{
    tsysim::SimPrinter sim(tsysim::SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    WriteLanProfile(sim.TcpPort());
    auto& dlg = MakeDialog();
    ClickConnect();
    ASSERT_EQ(m_messages.Ids(), std::vector<unsigned>{114});
    // As if the printer's network settings had been changed and stored meanwhile.
    WriteProfileInt("CurrentSettings", "Net_IP4", 9);
    WriteProfileString("CurrentSettings", "Net_PortNumber", "9107");
    m_queueCalls.clear();

    QString ran;
    // Must be armed before the click, because the click does not return until the modal dialog has
    // ended. It stores the class name of that dialog in ran.
    EndNextModal(QDialog::Rejected, &ran);
    QTest::mouseClick(dlg.GetDlgItem(C::IDC_VMSM), Qt::LeftButton);
    EXPECT_EQ(ran, "CVMSManagerDlg");
    // Field numbers start at 0, so Field(3) shows Net_IP4. The new value proves that the fields
    // were read from the profile again after the cancel.
    EXPECT_EQ(dlg.m_ipAddress->Field(3)->text(), "9");
    EXPECT_EQ(dlg.m_edtNetPort->text(), "9107");
    EXPECT_TRUE(g_PortMng.IsOpen());
    EXPECT_TRUE(Enabled(C::IDC_DISCONNECT));
    // The connection was kept, so the queues stay redirected and no call is made.
    EXPECT_TRUE(m_queueCalls.empty());
}

TEST_F(ConnectTest, ToolEndingWithOkDisconnects)
{
    tsysim::SimPrinter sim(tsysim::SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    WriteLanProfile(sim.TcpPort());
    auto& dlg = MakeDialog();
    // Both tools run in the same dialog, so the second pass also shows that a new connect works
    // after the disconnect caused by the first tool.
    for (int tool : {int(C::IDC_VMSM), int(C::IDC_NVTOOL)}) {
        m_messages.Clear();
        ClickConnect();
        ASSERT_EQ(m_messages.Ids(), std::vector<unsigned>{114}) << tool;
        m_queueCalls.clear();
        QString ran;
        EndNextModal(QDialog::Accepted, &ran);
        QTest::mouseClick(dlg.GetDlgItem(tool), Qt::LeftButton);
        EXPECT_EQ(ran, tool == C::IDC_VMSM ? "CVMSManagerDlg" : "CNVToolDlg");
        ExpectDisconnectedState();
        // A single restore comes from the disconnect; the calls of the connect were cleared before
        // the tool was opened.
        EXPECT_EQ(m_queueCalls, std::vector<std::string>{"restore"}) << tool;
    }
}

TEST_F(ConnectTest, NvToolCancelKeepsTheConnection)
{
    tsysim::SimPrinter sim(tsysim::SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    WriteLanProfile(sim.TcpPort());
    auto& dlg = MakeDialog();
    ClickConnect();
    EndNextModal(QDialog::Rejected);
    QTest::mouseClick(dlg.GetDlgItem(C::IDC_NVTOOL), Qt::LeftButton);
    EXPECT_TRUE(g_PortMng.IsOpen());
    EXPECT_TRUE(Enabled(C::IDC_DISCONNECT));
    // Closing the command test editor keeps the connection too.
    QString ran;
    EndNextModal(QDialog::Rejected, &ran);
    QTest::mouseClick(dlg.GetDlgItem(C::IDC_COMMANDTEST), Qt::LeftButton);
    EXPECT_EQ(ran, "CCommandTestDlg");
    EXPECT_TRUE(g_PortMng.IsOpen());
    // The 114 of the first connect is still the only message, so neither tool reported anything or
    // connected anew.
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{114});
}
