// Font Artist's exchanges without the dialog, against the in-process scripted printer:
// the progress the write and the read-back report, the table read back from scripted
// replies, and where a short reply or a failed write ends them.
#include "common/ScriptedPrinterTest.h"
#include "fontartist/FontExchange.h"
#include "sim/RecordingSleeper.h"
#include "sim/TestPort.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace tsysim;

namespace {

class FontExchangeTest : public ScriptedPrinterTest {
protected:
    // Records the progress as "=pos" and "+step".
    FontProgress Recorder()
    {
        FontProgress p;
        p.setPos = [this](int n) { m_progress.push_back("=" + std::to_string(n)); };
        p.step = [this](int n) { m_progress.push_back("+" + std::to_string(n)); };
        return p;
    }
    // Every code of ASCII mode answers with row 0 = code FF and row 1 = its complement
    // (Font A: 24 rows of two bytes); the reply to oddCode is one byte short, or one
    // byte too long when longer.
    void ScriptAsciiFontAReplies(int oddCode = -1, bool longer = false)
    {
        for (int code = 0x20; code <= 0x7F; ++code) {
            Bytes r(48, 0);
            r[0] = std::uint8_t(code);
            r[1] = 0xFF;
            r[2] = std::uint8_t(~code);
            if (code == oddCode && longer)
                r.push_back(0);
            else if (code == oddCode)
                r.pop_back();
            m_printer->ReplyTo(B({0x08, 0x46, 0x52, code, 'A'}), r);
        }
    }

    std::vector<std::string> m_progress;
};

struct WriteCase {
    const char* name;
    int nInterface;
    DWORD chunkPause;
    const char* step;
};

class FontWrite : public FontExchangeTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(FontWrite, StreamInChunksWithItsProgress)
{
    const WriteCase& c = GetParam();
    Connect(c.nInterface, ReplyArrival::Block);
    FontTable table{};
    table[5][0][0] = 1;
    EXPECT_EQ(FontExchangeResult::Ok, WriteFontToPrinter(1, 0, table, Recorder()));
    const QByteArray stream = BuildFontWriteStream(1, 0, table);
    ASSERT_EQ(6149, stream.size()) << "two chunks";
    const Bytes expected(stream.begin(), stream.end());
    EXPECT_EQ(expected, m_printer->Written()) << HexDiff(m_printer->Written(), expected);
    EXPECT_EQ(std::vector<std::string>({"=0", "=1", "=2", "=3", c.step, c.step, "=100"}), m_progress);
    EXPECT_EQ(std::vector<DWORD>({1000, c.chunkPause, c.chunkPause, 100}), m_sleeper.Pauses());
}

INSTANTIATE_TEST_SUITE_P(Links, FontWrite,
    ::testing::Values(WriteCase{"Serial", INTERFACE_SERIAL, 200, "+32"}, WriteCase{"Usb", INTERFACE_USB, 10, "+1"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST_F(FontExchangeTest, AShortChunkEndsTheWrite)
{
    Connect(INTERFACE_SERIAL, ReplyArrival::ByteByByte);
    m_printer->ShortWriteAt(4096 + 10);
    EXPECT_EQ(FontExchangeResult::WriteFailed, WriteFontToPrinter(1, 0, FontTable{}, Recorder()));
    EXPECT_EQ(4096u + 10, m_printer->Written().size());
    EXPECT_EQ(std::vector<std::string>({"=0", "=1", "=2", "=3", "+32"}), m_progress) << "no end position";
    EXPECT_EQ(std::vector<DWORD>({1000, 200}), m_sleeper.Pauses());
}

TEST_F(FontExchangeTest, ReadBackDecodesEveryCodeOfTheRange)
{
    Connect(INTERFACE_LAN, ReplyArrival::Block);
    ScriptAsciiFontAReplies();
    const FontReadBack read = ReadFontFromPrinter(0, 0, Recorder());
    ASSERT_EQ(FontExchangeResult::Ok, read.result);
    for (int box = 0; box < 32; ++box)
        EXPECT_EQ(FontGlyph{}, read.table[box]) << "box " << box << " lies outside ASCII mode";
    for (int code = 0x20; code <= 0x7F; ++code) {
        FontGlyph g{};
        for (int c = 0; c < 12; ++c) { // Font A is 12 dots wide
            g[0][c] = c >= 8 || (code & (0x80 >> c)) ? 1 : 0;
            g[1][c] = c < 8 && (~code & (0x80 >> c)) ? 1 : 0;
        }
        EXPECT_EQ(g, read.table[code]) << "code " << code;
    }
    std::vector<std::string> progress{"=1", "=2"};
    progress.insert(progress.end(), 48, "+1"); // one step every odd code
    EXPECT_EQ(progress, m_progress);
    EXPECT_EQ(std::vector<DWORD>(96, 31), m_sleeper.Pauses());
}

TEST_F(FontExchangeTest, AShortReplyEndsTheReadBack)
{
    Connect(INTERFACE_LAN, ReplyArrival::Block);
    ScriptAsciiFontAReplies(0x25);
    const FontReadBack read = ReadFontFromPrinter(0, 0, Recorder());
    EXPECT_EQ(FontExchangeResult::ShortReply, read.result);
    EXPECT_EQ(6u * 5, m_printer->Written().size()) << "no request after the short reply";
    EXPECT_EQ(std::count(m_progress.begin(), m_progress.end(), "+1"), 2);
}

// USB delivers each reply as one block: a block of 49 bytes for a 48-byte glyph is no
// reply of that code either, and its extra byte must not end up in the next glyph.
TEST_F(FontExchangeTest, AUsbBlockOneByteTooLongEndsTheReadBack)
{
    Connect(INTERFACE_USB, ReplyArrival::Block);
    ScriptAsciiFontAReplies(0x25, true);
    const FontReadBack read = ReadFontFromPrinter(0, 0, Recorder());
    EXPECT_EQ(FontExchangeResult::ShortReply, read.result);
    EXPECT_EQ(6u * 5, m_printer->Written().size()) << "no request after the long reply";
    EXPECT_EQ(std::vector<DWORD>(6, 64), m_printer->ReadSizes());
    std::vector<DWORD> pauses;
    for (int code = 0x20; code < 0x25; ++code)
        pauses.insert(pauses.end(), {30, 10});
    pauses.push_back(30); // none behind the refused block
    EXPECT_EQ(pauses, m_sleeper.Pauses());
}

TEST_F(FontExchangeTest, AnUnsentRequestEndsTheReadBack)
{
    Connect(INTERFACE_SERIAL, ReplyArrival::ByteByByte);
    m_printer->ShortWriteAt(3);
    EXPECT_EQ(FontExchangeResult::RequestFailed, ReadFontFromPrinter(1, 2, Recorder()).result);
    EXPECT_TRUE(m_printer->ReadSizes().empty());
}

TEST_F(FontExchangeTest, SelfTestReportsAFailedWrite)
{
    Connect(INTERFACE_SERIAL, ReplyArrival::ByteByByte);
    EXPECT_TRUE(PrintFontSelfTest(0));
    const QByteArray line = BuildSelfTestBuffer(0);
    m_printer->ShortWriteAt(m_printer->Written().size() + 1 + std::size_t(line.size()) - 1);
    EXPECT_FALSE(PrintFontSelfTest(0));
}

} // namespace
