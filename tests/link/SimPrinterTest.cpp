// The simulated printer itself: later tests trust its parser and its answers.
#include "link/PortEthernet.h"
#include "link/PortMng.h"
#include "sim/RecordingSleeper.h"
#include "sim/SimPrinter.h"
#include <gtest/gtest.h>
#include <thread>

using namespace tsysim;

namespace {

// Fixture that joins a simulated printer on TCP to a port manager of its own instead of the global
// one. Bytes really travel between the two, so a test waits for a reply, a byte count or a command
// before it looks at the printer's state.
class Sim : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Start());
        // The bound is static and outlives the test, so the previous value is kept for TearDown. A
        // short one lets the reads that expect nothing end soon.
        bound = CPortEthernet::SetReceiveTimeoutMs(300);
        ASSERT_TRUE(mng.SetSettings(sim.PortSettings(), sim.Interface()));
        ASSERT_TRUE(mng.Open());
    }
    void TearDown() override
    {
        mng.Close();
        CPortEthernet::SetReceiveTimeoutMs(bound);
    }
    void Send(const Bytes& b) { ASSERT_EQ(mng.Write(b.data(), static_cast<DWORD>(b.size())), b.size()); }
    // Waits for exactly n reply bytes.
    Bytes Reply(std::size_t n)
    {
        Bytes got;
        std::uint8_t buf[256];
        // Each read asks just for what is still missing, so bytes beyond n stay on the line for a
        // later check. An empty read ends the loop, and the short result then fails the caller's
        // comparison.
        while (got.size() < n) {
            DWORD k = mng.Read(buf, static_cast<DWORD>(std::min<std::size_t>(sizeof buf, n - got.size())));
            if (!k)
                break;
            got.insert(got.end(), buf, buf + k);
        }
        return got;
    }

    // Members are destroyed in reverse order, so the manager goes before the sleeper and the
    // printer it uses.
    SimPrinter sim{SimPrinter::Tcp};
    RecordingSleeper sleeper;
    CPortMng mng;
    int bound = 0;
};

TEST_F(Sim, AnswersQueriesSplitAcrossPackets)
{
    const Bytes q = B({0x1B, 0x40, 0x1D, 0x49, 0x43, 0x1D, 0x49, 0x03, 0x10, 0x04, 0x01});
    // One byte per write with a real pause between, so the parser has to keep an unfinished
    // command across reads.
    for (std::uint8_t b : q) {
        Send(Bytes{b});
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const Bytes expected = B({'_', 'H', 'W', '-', '4', '6', '0', 'C', 0, 0x6F, 0x12});
    EXPECT_EQ(Reply(expected.size()), expected);
    EXPECT_EQ(sim.Received(), q);
    EXPECT_EQ(sim.Commands(), std::vector<Bytes>({B({0x1B, 0x40}), B({0x1D, 0x49, 0x43}), B({0x1D, 0x49, 0x03}),
                                  B({0x10, 0x04, 0x01})}));
}

TEST_F(Sim, SettableIdentity)
{
    sim.SetModelName("HW-460X");
    sim.SetTypeByte(0xFF);
    sim.SetInfoText('A', "9.99");
    sim.SetStatusByte(2, 0x16);
    // The type query is sent here with the digit '3' (0x33) and still gets the type byte, 0xFF.
    Send(B({0x1D, 0x49, 0x43, 0x1D, 0x49, 0x33, 0x1D, 0x49, 0x41, 0x10, 0x04, 0x02}));
    const Bytes expected = B({'_', 'H', 'W', '-', '4', '6', '0', 'X', 0, 0xFF, '_', '9', '.', '9', '9', 0, 0x16});
    EXPECT_EQ(Reply(expected.size()), expected);
}

TEST_F(Sim, MemorySwitchesAreReadAndWrittenInUserSettingMode)
{
    sim.SetSwitch(2, "10000001");
    Send(B({0x1D, 0x28, 0x45, 0x02, 0x00, 0x04, 0x02}));
    EXPECT_EQ(Reply(11), B({0x37, 0x21, '1', '0', '0', '0', '0', '0', '0', '1', 0x00}));

    // The length 0x0A counts the 0x03, the switch number and eight pins, pin 8 first; '2' leaves a
    // pin as it is.
    const Bytes write3 = B({0x1D, 0x28, 0x45, 0x0A, 0x00, 0x03, 0x02, '0', '2', '2', '2', '2', '2', '1', '1'});
    Send(write3);
    ASSERT_TRUE(sim.WaitForCommand(write3, 2000));
    EXPECT_EQ(sim.Switch(2), "10000001") << "ignored outside the user setting mode";

    Send(B({0x1D, 0x28, 0x45, 0x03, 0x00, 0x01, 'I', 'N'}));
    EXPECT_EQ(Reply(3), B({0x37, 0x20, 0x00}));
    EXPECT_TRUE(sim.InUserSettingMode());
    Send(write3);
    Send(B({0x1D, 0x28, 0x45, 0x04, 0x00, 0x02, 'O', 'U', 'T'}));
    // OUT was sent after the switch write, so once it is seen the write has been handled too.
    // 10000001 with 02222211 gives 00000011.
    ASSERT_TRUE(sim.WaitForCommand(B({0x1D, 0x28, 0x45, 0x04, 0x00, 0x02}), 2000));
    EXPECT_FALSE(sim.InUserSettingMode());
    EXPECT_EQ(sim.Switch(2), "00000011") << "pin 8 cleared, 2 and 1 set, the rest kept";
}

TEST_F(Sim, DataOfLengthCarryingCommandsIsNeverParsed)
{
    // GS 8 L and FS q whose data holds a GS I C; then one real GS I C.
    const Bytes gs8 = B({0x1D, 0x38, 0x4C, 0x03, 0x00, 0x00, 0x00, 0x1D, 0x49, 0x43});
    // The sizes 1 and 1 announce 1 * 1 * 8 = 8 data bytes.
    Bytes fsq = B({0x1C, 0x71, 0x01, 0x01, 0x00, 0x01, 0x00});
    const Bytes data = B({0x1D, 0x49, 0x43, 0x10, 0x04, 0x01, 0x00, 0x00});
    fsq.insert(fsq.end(), data.begin(), data.end());
    Send(gs8);
    Send(B({0x1C, 0x71, 0x01}));
    // The size bytes come in a later write than the command's start.
    Send(Bytes(fsq.begin() + 3, fsq.end()));
    Send(B({0x1D, 0x49, 0x43}));
    ASSERT_TRUE(sim.WaitForCommand(B({0x1D, 0x49, 0x43}), 2000));
    EXPECT_EQ(sim.Commands(), std::vector<Bytes>({gs8, fsq, B({0x1D, 0x49, 0x43})}));
    EXPECT_EQ(Reply(9), B("_HW-460C") + Bytes{0});
    std::uint8_t extra;
    EXPECT_EQ(mng.Read(&extra, 1), 0u) << "nothing more was answered";
}

TEST_F(Sim, RulesOverrideAndRetire)
{
    const Bytes keys = B({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x40, 0x4B, 0x43});
    sim.AddReply(keys, B({0x37, 0x72, 0x40, 'A', '1', 0x00}), 1);
    sim.AddReply(B({0x1D, 0x49, 0x43}), B("_XX") + Bytes{0});
    Send(keys);
    EXPECT_EQ(Reply(6), B({0x37, 0x72, 0x40, 'A', '1', 0x00}));
    Send(B({0x1D, 0x49, 0x43}));
    EXPECT_EQ(Reply(4), B("_XX") + Bytes{0});
    Send(keys); // the rule is spent: a GS ( L without an answer
    // Nine bytes of keys twice plus the three of the name query, 21 in all.
    ASSERT_TRUE(sim.WaitForBytes(keys.size() * 2 + 3, 2000));
    std::uint8_t extra;
    EXPECT_EQ(mng.Read(&extra, 1), 0u);
}

TEST_F(Sim, SilenceRecordsButDoesNotAnswer)
{
    sim.SetSilent(true);
    Send(B({0x1D, 0x49, 0x43}));
    ASSERT_TRUE(sim.WaitForBytes(3, 2000));
    std::uint8_t b;
    EXPECT_EQ(mng.Read(&b, 1), 0u);
    // Shows that the printer sent nothing, which the empty read alone would not prove.
    EXPECT_TRUE(sim.Sent().empty());
    EXPECT_EQ(sim.Commands().size(), 1u);
}

TEST_F(Sim, PowerSaveQueryAndSetting)
{
    sim.SetPowerSave(false, 30);
    Send(B({0x08, 0x5E, 0x50, 0x31}));
    Bytes r = Reply(4);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2], 30);
    Send(B({0x08, 0x5E, 0x50, 0x30, 0x01, 0x06}));
    // The first four bytes are enough to find the six-byte setting, whose last two switch power
    // save on and set 6 seconds.
    ASSERT_TRUE(sim.WaitForCommand(B({0x08, 0x5E, 0x50, 0x30}), 2000));
    EXPECT_TRUE(sim.PowerSaveEnabled());
    EXPECT_EQ(sim.PowerSaveSeconds(), 6);
}

} // namespace
