// The reply reader against a scripted printer: what each function reads, how often, after
// which pauses, and where it stops on a printer that never ends its reply.
#include "link/ReplyReader.h"
#include "sim/RecordingSleeper.h"
#include "sim/TestPort.h"
#include <gtest/gtest.h>
#include <functional>

using namespace tsysim;

namespace {

class ReplyReaderTest : public ::testing::Test {
protected:
    void Connect(ReplyArrival arrival)
    {
        m_printer = std::make_unique<TestPrinter>(arrival);
        _PORT_SETTINGS s;
        s.strPortName = arrival == ReplyArrival::Block ? QStringLiteral("127.0.0.1") : QStringLiteral("COM1");
        s.nNetPort = arrival == ReplyArrival::Block ? 9100 : 0;
        g_PortMng.SetSettings(s, INTERFACE_LAN);
        ASSERT_TRUE(g_PortMng.Open());
        ASSERT_EQ(ReplyReader::Arrival(), arrival);
    }
    void TearDown() override { m_printer.reset(); }

    RecordingSleeper m_sleeper;
    std::unique_ptr<TestPrinter> m_printer;
};

TEST_F(ReplyReaderTest, ABlockAfterItsPause)
{
    Connect(ReplyArrival::Block);
    m_printer->QueueReply(B({0x37, 0x21, '0', '1', 0x00}));
    BYTE buf[16] = {};
    EXPECT_EQ(ReplyReader::ReadBlock(buf, sizeof buf, ReplyReader::AfterAgainWhenEmpty(200)), 5u);
    EXPECT_EQ(Bytes(buf, buf + 5), B({0x37, 0x21, '0', '1', 0x00}));
    EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({200}));
    EXPECT_EQ(m_printer->ReadSizes(), std::vector<DWORD>({16}));
}

// Nothing comes: each read costs the manager's reopen, and the block is read once more
// after its own pause.
TEST_F(ReplyReaderTest, AnEmptyBlockIsReadOnceMore)
{
    Connect(ReplyArrival::Block);
    m_printer->SetSilent(true);
    BYTE buf[4] = {};
    EXPECT_EQ(ReplyReader::ReadBlock(buf, sizeof buf, ReplyReader::AfterAgainWhenEmpty(200, 200)), 0u);
    EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({200, 150, 200, 150}));
    EXPECT_EQ(m_printer->ReadSizes(), std::vector<DWORD>(4, 4));
    m_sleeper.Clear();
    EXPECT_EQ(ReplyReader::ReadBlock(buf, sizeof buf, ReplyReader::After(31)), 0u);
    EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({31, 150})) << "no second read unless asked";
}

struct TextCase {
    const char* name;
    ReplyArrival arrival;
    Bytes reply;
    QByteArray text;
    std::size_t reads;
};

class ReplyText : public ReplyReaderTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ReplyText, GsIText)
{
    const TextCase& c = GetParam();
    Connect(c.arrival);
    m_printer->QueueReply(c.reply);
    ReplyReader::Text how;
    how.pauseMs = 200;
    how.nMaxBytes = 128;
    how.nBlockSize = 16;
    int shown = 0;
    how.onByte = [&shown](const QByteArray&) { ++shown; };
    EXPECT_EQ(ReplyReader::ReadText(c.arrival, how), c.text);
    EXPECT_EQ(m_printer->ReadSizes().size(), c.reads);
    EXPECT_EQ(m_sleeper.Pauses().front(), 200u);
    if (c.arrival == ReplyArrival::ByteByByte) {
        EXPECT_EQ(shown, c.text.size()) << "the caller sees the text grow";
    }
}

const Bytes kLong = B("_ABCDEFGHIJKLMNOPQRSTUVWXYZ") + B({0});

INSTANTIATE_TEST_SUITE_P(Table, ReplyText,
    ::testing::Values(
        TextCase{"BytesToTheNul", ReplyArrival::ByteByByte, B("_HW-460C") + B({0, 'x'}), "HW-460C", 9},
        // "_" bytes are dropped wherever they stand; a silent line (read twice: the
        // manager reopens once) ends the text.
        TextCase{"BytesUnderscoresDropped", ReplyArrival::ByteByByte, B("_A_B"), "AB", 4 + 2},
        TextCase{"BytesNeverEnding", ReplyArrival::ByteByByte, Bytes(300, 'A'), QByteArray(128, 'A'), 128},
        TextCase{"BlockCutAtItsSize", ReplyArrival::Block, kLong, "ABCDEFGHIJKLMNO", 1},
        TextCase{"BlockToTheNul", ReplyArrival::Block, B("_HW-460C") + B({0, 'x'}), "HW-460C", 1},
        // The first byte is not looked at.
        TextCase{"BlockFirstByteSkipped", ReplyArrival::Block, B("XHW"), "HW", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A serial printer whose fifth further byte is accepted: all ten further reads are made.
TEST_F(ReplyReaderTest, TypeByteWithItsFurtherReads)
{
    Connect(ReplyArrival::ByteByByte);
    m_printer->QueueReply(B({0x01, 0x02, 0x03, 0x04, 0x05, 0x6F, 0x07, 0x08, 0x09, 0x0A, 0x0B}));
    ReplyReader::TypeByte how;
    how.pauseMs = 100;
    how.furtherReads = 10;
    how.pauseBeforeEachMs = 100;
    EXPECT_TRUE(ReplyReader::ReadTypeByte(ReplyArrival::ByteByByte, [](BYTE b) { return b == 0x6F; }, how));
    EXPECT_EQ(m_printer->ReadSizes(), std::vector<DWORD>(11, 1));
    EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>(11, 100));
}

TEST_F(ReplyReaderTest, TypeByteOfABlockIsItsFirstByte)
{
    Connect(ReplyArrival::Block);
    m_printer->QueueReply(B({0x12, 0x6F}));
    ReplyReader::TypeByte how;
    how.pauseMs = 200;
    how.furtherReads = 10; // not for a block
    EXPECT_FALSE(ReplyReader::ReadTypeByte(ReplyArrival::Block, [](BYTE b) { return b == 0x6F; }, how));
    EXPECT_EQ(m_printer->ReadSizes(), std::vector<DWORD>({16}));
    EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({200}));
}

// A line that babbles without the byte looked for, or without a NUL, is left after the
// bound.
TEST_F(ReplyReaderTest, SkipsAreBounded)
{
    Connect(ReplyArrival::ByteByByte);
    m_printer->QueueReply(Bytes(600, 0x20));
    EXPECT_FALSE(ReplyReader::SkipToByte(0x37, 256));
    EXPECT_EQ(m_printer->ReadSizes().size(), 256u);
    ReplyReader::SkipToNul(5, 0, 1);
    EXPECT_EQ(m_printer->ReadSizes().size(), 261u);
    EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>(5, 1));
}

TEST_F(ReplyReaderTest, BytesStopAtTheNulOrTheEmptyReads)
{
    Connect(ReplyArrival::ByteByByte);
    m_printer->QueueReply(B({0x37, 0x72, 0x40, 'A', '1', 0x00, 'x'}));
    BYTE buf[16] = {};
    EXPECT_EQ(ReplyReader::ReadBytes(buf, sizeof buf, 2, true), 6u);
    EXPECT_EQ(Bytes(buf, buf + 6), B({0x37, 0x72, 0x40, 'A', '1', 0x00}));
    EXPECT_EQ(ReplyReader::ReadBytes(buf, 4, 2, false), 1u) << "the x, then three empty reads";
    EXPECT_EQ(m_printer->ReadSizes().size(), 6u + 1u + 3u * 2u) << "each empty read is read again after a reopen";
}

// A line that stays silent is left once 15 s have passed on the sleeper's clock,
// however many reads the caller allows: each read that brings nothing costs the
// manager's reopen pause, so the clock moves with the reads.
struct CapCase {
    const char* name;
    std::function<DWORD(BYTE* buf, DWORD size, int allowed)> read;
};

class ReplyCap : public ReplyReaderTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(ReplyCap, ASilentLineIsLeftAfterTheCap)
{
    Connect(ReplyArrival::ByteByByte);
    m_printer->SetSilent(true);
    const int allowed = 5000;
    BYTE buf[16] = {};
    EXPECT_EQ(GetParam().read(buf, sizeof buf, allowed), 0u);
    const DWORD spent = m_sleeper.Total();
    EXPECT_GE(spent, 15000u);
    EXPECT_LT(spent, 15000u + 200) << "one round past the cap at most";
    EXPECT_LT(m_printer->ReadSizes().size(), std::size_t(allowed) / 10) << "the cap ended it, not the count";
}

INSTANTIATE_TEST_SUITE_P(Table, ReplyCap,
    ::testing::Values(
        CapCase{"Gathered",
                [](BYTE* buf, DWORD size, int allowed) { return ReplyReader::ReadGathered(buf, size, 0, allowed, 1); }},
        CapCase{"Bytes",
                [](BYTE* buf, DWORD size, int allowed) { return ReplyReader::ReadBytes(buf, size, allowed, false); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplyReaderTest, BlocksToTheNulAreCutAtTheBuffer)
{
    Connect(ReplyArrival::Block);
    m_printer->QueueReply(Bytes(10, 'k') + B({0}));
    BYTE buf[6] = {};
    EXPECT_EQ(ReplyReader::ReadBlocksToNul(buf, sizeof buf, 255), 6u);
    EXPECT_EQ(Bytes(buf, buf + 6), Bytes(6, 'k'));
    EXPECT_EQ(m_printer->ReadSizes(), std::vector<DWORD>({255}));
}

} // namespace
