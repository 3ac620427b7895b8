// Get's switch reads and Set's switch frame without the manager: a scripted printer in
// the process, every byte written compared exactly.
#include "VmsmTestUtil.h"
#include "link/PortMng.h"
#include "sim/TestPort.h"
#include "vmsm/VMSMStatus.h"
#include <gtest/gtest.h>

using tsysim::B;
using tsysim::Bytes;
using tsysim::operator+;

namespace {

Bytes ToBytes(const QByteArray& a) { return Bytes(a.begin(), a.end()); }
Bytes ToBytes(const BYTE* p, std::size_t n) { return Bytes(p, p + n); }

// Each test scripts the printer's replies, opens the global port manager on it, calls one function
// and compares the bytes the printer received.
class SwitchFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vmsmtest::UseModel("HW-460C");
        m_info = CurrentPrinterInfo();
        ASSERT_NE(m_info, nullptr);
        // Switches 1 and 3 only.
        std::fill(std::begin(m_info->bMemSwitch), std::end(m_info->bMemSwitch), 0);
        // bMemSwitch is indexed by the switch number itself, while the rows of nPin start at 0:
        // switch 3 is bMemSwitch[3] but nPin[2].
        m_info->bMemSwitch[1] = 1;
        m_info->bMemSwitch[3] = 1;
        // The two rows differ, so a swapped row changes the bytes. Sent from pin 8 down, switch 1
        // goes out as 01010101 and switch 3 as 12222222.
        for (int p = 1; p < VMSM_COLUMNS; ++p) {
            m_st.nPin[0][p] = p % 2 ? PIN_ON : PIN_OFF;
            m_st.nPin[2][p] = p == 8 ? PIN_ON : PIN_NO_CHANGE;
        }
    }
    // The port manager outlives the test, so its link is closed here, while m_printer still
    // exists.
    void TearDown() override { g_PortMng.Close(); }

    void Open()
    {
        _PORT_SETTINGS s;
        s.strPortName = QStringLiteral("127.0.0.1");
        s.nNetPort = 9100;
        ASSERT_TRUE(g_PortMng.SetSettings(s, INTERFACE_LAN));
        ASSERT_TRUE(g_PortMng.Open());
    }

    // The expected bytes come from the command builder itself, so these tests check which switches
    // go out and in what order, not the layout of the command.
    Bytes Switch(int n) const { return ToBytes(MakeWriteSwitchCommand(n, m_st.nPin[n - 1])); }

    tsysim::RecordingSleeper m_sleeper;
    tsysim::TestPrinter m_printer{ReplyArrival::Block};
    _PRINTER_INFO* m_info = nullptr;
    _VMSM_STATUS m_st;
    int m_steps = 0;
};

TEST_F(SwitchFrameTest, FrameCarriesTheListedSwitchesThenPowerSaveAndSelect)
{
    const Bytes enter = ToBytes(g_cmdEnterUserMode, sizeof g_cmdEnterUserMode);
    m_printer.ReplyTo(enter, B({0x37, 0x20, 0x00}));
    Open();
    const VmsmPowerSaveChoice ps{true, 30};

    EXPECT_TRUE(WriteSwitchFrame(m_info, m_st, &ps, [this] { ++m_steps; }));

    // Switch 3 follows switch 1 directly, as an unlisted switch sends nothing. Power save and
    // select come only after the user setting mode is left.
    const Bytes expected = enter + Switch(1) + Switch(3) +
                           ToBytes(g_cmdExitUserMode, sizeof g_cmdExitUserMode) +
                           ToBytes(MakePowerSaveCommand(true, 30)) +
                           ToBytes(g_cmdSelectPrinter, sizeof g_cmdSelectPrinter);
    EXPECT_EQ(m_printer.Written(), expected) << tsysim::HexDiff(m_printer.Written(), expected);
    // Unlisted switches are steps too: 1 for entering and 12 of the 13 switches make 13.
    EXPECT_EQ(m_steps, 13) << "after entering and after every switch but the twelfth";
    EXPECT_EQ(m_printer.Links(), 1);
}

TEST_F(SwitchFrameTest, ShortWriteStopsTheFrameButTheModeIsLeft)
{
    const Bytes enter = ToBytes(g_cmdEnterUserMode, sizeof g_cmdEnterUserMode);
    m_printer.ReplyTo(enter, B({0x37, 0x20, 0x00}));
    // Switch 3 is taken in part.
    const std::size_t cut = enter.size() + Switch(1).size() + 4;
    // The entering command has 8 bytes and a switch command 15, so the cut falls at 8 + 15 + 4 =
    // 27, inside switch 3.
    m_printer.ShortWriteAt(cut);
    Open();
    const VmsmPowerSaveChoice ps{true, 30};

    EXPECT_FALSE(WriteSwitchFrame(m_info, m_st, &ps, nullptr));

    const Bytes sw3 = Switch(3);
    // The leaving command goes out even after the failed write, as the printer would otherwise
    // stay in the user setting mode. Power save and select are left out.
    const Bytes expected = enter + Switch(1) + Bytes(sw3.begin(), sw3.begin() + 4) +
                           ToBytes(g_cmdExitUserMode, sizeof g_cmdExitUserMode);
    EXPECT_EQ(m_printer.Written(), expected) << tsysim::HexDiff(m_printer.Written(), expected);
}

// The printer takes the command that leaves the user setting mode in part: the frame
// fails there, and neither the power-save setting nor ESC = 1 follows.
TEST_F(SwitchFrameTest, AShortWriteOfTheLeavingCommandEndsTheFrame)
{
    const Bytes enter = ToBytes(g_cmdEnterUserMode, sizeof g_cmdEnterUserMode);
    const Bytes exit = ToBytes(g_cmdExitUserMode, sizeof g_cmdExitUserMode);
    m_printer.ReplyTo(enter, B({0x37, 0x20, 0x00}));
    m_printer.ShortWriteAt(enter.size() + Switch(1).size() + Switch(3).size() + 4);
    Open();
    const VmsmPowerSaveChoice ps{true, 30};

    EXPECT_FALSE(WriteSwitchFrame(m_info, m_st, &ps, nullptr));

    const Bytes expected = enter + Switch(1) + Switch(3) + Bytes(exit.begin(), exit.begin() + 4);
    EXPECT_EQ(m_printer.Written(), expected) << tsysim::HexDiff(m_printer.Written(), expected);
    // The 100 is there although the leaving command went out only in part, and no further pause
    // follows it.
    EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({200, 100})) << "the reply to entering, the pause after leaving";
    EXPECT_EQ(m_printer.Links(), 1);
}

// Over the network, Set is done only once the printer's network stack has acknowledged
// the frame's last bytes: a line that drops in the two seconds after them fails it.
TEST_F(SwitchFrameTest, ALineDroppedInThePauseAfterTheFrameFailsIt)
{
    const Bytes enter = ToBytes(g_cmdEnterUserMode, sizeof g_cmdEnterUserMode);
    const Bytes frame = enter + Switch(1) + Switch(3) + ToBytes(g_cmdExitUserMode, sizeof g_cmdExitUserMode) +
                        ToBytes(g_cmdSelectPrinter, sizeof g_cmdSelectPrinter);
    // The held line is the control: with the same replies and delayed acknowledgements it
    // succeeds, so the second pass fails because of the drop alone.
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "line dropped" : "line held");
        tsysim::TestPrinter printer(ReplyArrival::Block);
        printer.DelayAcknowledgements(true);
        printer.ReplyTo(enter, B({0x37, 0x20, 0x00}));
        Open();
        EXPECT_EQ(WriteSwitchFrame(m_info, m_st, nullptr, nullptr, [&] {
                      if (drop)
                          printer.DropLine();
                  }),
                  !drop);
        // On the dropped line the printer's record holds just the entering command. On the held
        // line it holds the whole frame, without power save because no choice was passed.
        const Bytes expected = drop ? enter : frame;
        EXPECT_EQ(printer.Link(1), expected) << tsysim::HexDiff(printer.Link(1), expected);
        // Closes the link before this pass's printer goes out of scope, so the next pass opens a
        // new one.
        g_PortMng.Close();
    }
}

TEST_F(SwitchFrameTest, ReadsOnlyListedSwitchesAndSaysWhenOneWasIncomplete)
{
    // After two header bytes come pins 8 down to 1, so pins 8, 7 and 1 are on and the rest off.
    m_printer.ReplyTo(ToBytes(MakeReadSwitchCommand(1)), B({0x37, 0x21, '1', '1', '0', '0', '0', '0', '0', '1', 0}));
    // Only two of the eight pins arrive. This one reply makes the whole read return false, yet the
    // row of switch 1 is kept.
    m_printer.ReplyTo(ToBytes(MakeReadSwitchCommand(3)), B({0x37, 0x21, '1', '0'}));
    Open();
    _VMSM_STATUS st;
    st.nPin[1][1] = PIN_ON; // switch 2 is not listed: its row stays

    EXPECT_FALSE(ReadListedSwitches(m_info, st, [this] { ++m_steps; }));

    const Bytes expected = ToBytes(MakeReadSwitchCommand(1)) + ToBytes(MakeReadSwitchCommand(3));
    EXPECT_EQ(m_printer.Written(), expected) << tsysim::HexDiff(m_printer.Written(), expected);
    // Every switch is a step, whether it is unlisted, read in full or incomplete.
    EXPECT_EQ(m_steps, VMSM_SWITCHES);
    // Pins 8..1 arrive in that order.
    const std::int32_t row1[VMSM_COLUMNS] = {0, PIN_ON, PIN_OFF, PIN_OFF, PIN_OFF, PIN_OFF, PIN_OFF, PIN_ON, PIN_ON};
    EXPECT_TRUE(std::equal(std::begin(row1), std::end(row1), st.nPin[0]));
    EXPECT_EQ(st.nPin[1][1], PIN_ON);
    for (int p = 0; p < VMSM_COLUMNS; ++p)
        EXPECT_EQ(st.nPin[2][p], 0) << "an incomplete reply leaves a row of zeros, pin " << p;
}

} // namespace
