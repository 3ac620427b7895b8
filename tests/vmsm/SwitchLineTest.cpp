// Get's switch read on a line that misbehaves: stray bytes before a serial reply, a
// block reply one pin short. The scripted printer in the process; every byte written
// compared exactly.
#include "VmsmTestUtil.h"
#include "common/ScriptedPrinterTest.h"
#include "vmsm/VMSMStatus.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using tsysim::B;
using tsysim::Bytes;
using tsysim::operator+;

namespace {

Bytes ToBytes(const QByteArray& a) { return Bytes(a.begin(), a.end()); }

// Pins 8 down to 1 as the printer sends them.
const std::string kPins = "01100101";

struct SwitchReplyCase {
    const char* name;
    int nInterface;
    ReplyArrival arrival;
    Bytes reply;
    bool complete;
    std::vector<DWORD> reads;
};

class SwitchReply : public ScriptedPrinterTest, public ::testing::WithParamInterface<SwitchReplyCase> {};

TEST_P(SwitchReply, IsTakenOnlyWhole)
{
    const SwitchReplyCase& c = GetParam();
    Connect(c.nInterface, c.arrival);
    m_printer->ReplyTo(ToBytes(MakeReadSwitchCommand(5)), c.reply);
    std::int32_t row[VMSM_COLUMNS];
    std::fill(std::begin(row), std::end(row), 99);

    EXPECT_EQ(ReadMemSwitch(5, row), c.complete);

    EXPECT_EQ(m_printer->Written(), ToBytes(MakeReadSwitchCommand(5)));
    EXPECT_EQ(m_printer->ReadSizes(), c.reads);
    EXPECT_EQ(row[0], 0);
    for (int p = 1; p <= 8; ++p)
        EXPECT_EQ(row[p], c.complete ? PinFromReplyChar(BYTE(kPins[std::size_t(8 - p)])) : 0) << "pin " << p;
}

const Bytes kReply = B({0x37, 0x21}) + B(kPins) + B({0});
// One read of one byte a stray byte and one for the 37h, then the rest in one read.
std::vector<DWORD> SerialReads(int strays, bool found)
{
    std::vector<DWORD> reads(std::size_t(found ? strays + 1 : 256), 1);
    if (found)
        reads.push_back(10);
    return reads;
}

INSTANTIATE_TEST_SUITE_P(Table, SwitchReply, ::testing::Values(
    SwitchReplyCase{"SerialReply", INTERFACE_SERIAL, ReplyArrival::ByteByByte, kReply, true, SerialReads(0, true)},
    // The search for the 37h reads 256 bytes: the 256th may be the header, a 257th
    // is not read.
    SwitchReplyCase{"SerialAfter255StrayBytes", INTERFACE_SERIAL, ReplyArrival::ByteByByte,
                    Bytes(255, 0x12) + kReply, true, SerialReads(255, true)},
    SwitchReplyCase{"SerialAfter256StrayBytes", INTERFACE_SERIAL, ReplyArrival::ByteByByte,
                    Bytes(256, 0x12) + kReply, false, SerialReads(256, false)},
    SwitchReplyCase{"BlockOnePinShort", INTERFACE_LAN, ReplyArrival::Block,
                    B({0x37, 0x21}) + B(kPins.substr(0, 7)), false, {16}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
