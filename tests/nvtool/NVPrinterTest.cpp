// The NV graphics exchanges without a dialog, against the in-process scripted printer:
// the three key-code list reads, the capacity, the commands under key codes, and the
// collectors' parsers and the automatic key-code sequence.
#include "common/ScriptedPrinterTest.h"
#include "nvtool/NVPrinter.h"
#include "sim/RecordingSleeper.h"
#include "sim/TestPort.h"
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace tsysim;
using nvprinter::Failure;

namespace {

// Drives the nvprinter exchanges directly and checks both what they return and what the printer
// recorded. A port test calls Connect first, then scripts replies on m_printer or sets the point
// of a short write, and only then runs the exchange. Written() keeps growing through a test, so
// expected streams are concatenated across calls, and m_sleeper holds the pauses in the order they
// were asked for. The key-code reads share one parameterised body fed by a table of cases. The
// last two tests need no port and call the nvdown functions on plain values.
const Bytes kEscInit = B({0x1B, 0x40});
const Bytes kKeyCodeQuery = B({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x40, 0x4B, 0x43});
const Bytes kCapacityQuery = B({0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x30});
const Bytes kRemainingQuery = B({0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x33});

class NVPrinterTest : public ScriptedPrinterTest {};

// Picks the read function under test and also which recorded pause is compared with firstPause.
enum class Reader { Download, Blocks, ByteWise };

// One row of the key-code table. The name becomes the end of the test's name, so it must be unique
// and hold only characters that GoogleTest accepts there.
struct KeyCodeCase {
    const char* name;
    Reader reader;
    int nInterface;
    ReplyArrival arrival;
    Bytes reply; // the answer to every key-code query; none when empty
    Failure failure;
    QStringList codes;
    int queries;       // key-code queries written
    DWORD firstPause;  // after the first query
};

class NVKeyCodeRead : public NVPrinterTest, public ::testing::WithParamInterface<KeyCodeCase> {};

TEST_P(NVKeyCodeRead, FromScriptedReplies)
{
    const KeyCodeCase& c = GetParam();
    Connect(c.nInterface, c.arrival);
    // An empty reply leaves the query unscripted, so the printer stays silent.
    if (!c.reply.empty())
        m_printer->ReplyTo(kKeyCodeQuery, c.reply);
    const nvprinter::KeyCodeList list = c.reader == Reader::Download ? nvprinter::ReadKeyCodesForDownload()
        : c.reader == Reader::Blocks                                  ? nvprinter::ReadKeyCodesInBlocks()
                                                                      : nvprinter::ReadKeyCodesByteWise();
    EXPECT_EQ(c.failure, list.failure);
    EXPECT_EQ(c.codes, list.codes);
    // A silent attempt counts too: BlocksSilentTwoAttempts gets no bytes at all and still expects
    // 2.
    EXPECT_EQ(c.queries, list.nReplies) << "one reply collected per query";
    Bytes expected;
    // A second attempt starts over with ESC @ and does not repeat the query alone: 2 + 9 = 11
    // bytes per attempt, 22 for two.
    for (int i = 0; i < c.queries; ++i)
        expected = expected + kEscInit + kKeyCodeQuery;
    EXPECT_EQ(expected, m_printer->Written()) << HexDiff(m_printer->Written(), expected);
    const std::vector<DWORD> pauses = m_sleeper.Pauses();
    ASSERT_FALSE(pauses.empty());
    // Over USB ESC @ and the query are 20 ms apart.
    EXPECT_EQ(c.firstPause, pauses[c.reader == Reader::Blocks ? 1 : 0]) << ::testing::PrintToString(pauses);
}

// After the three leading bytes the codes follow as pairs of characters up to the closing 00, so A
// 1 B 2 reads as "A1" and "B2".
const Bytes kTwoCodes = B({0x37, 0x72, 0x40, 'A', '1', 'B', '2', 0x00});
const Bytes kEmptyList = B({0x37, 0x72, 0x40, 0x00});
// Differs from a good reply only in its second byte, 71h for 72h. It carries a complete code, so
// NoList can come only from the header check.
const Bytes kWrongHeader = B({0x37, 0x71, 0x40, 'A', '1', 0x00});
const QStringList kA1B2{QStringLiteral("A1"), QStringLiteral("B2")};

// The same kEmptyList separates the readers: byte-wise and in blocks it gives EmptyList after one
// query, for the download NoList after two. The network row is the one with a 200 ms wait in place
// of 1000.
INSTANTIATE_TEST_SUITE_P(Readers, NVKeyCodeRead,
    ::testing::Values(
        // Status bytes ahead of the reply are skipped, byte by byte and in blocks.
        KeyCodeCase{"ByteWiseAfterAStatusByte", Reader::ByteWise, INTERFACE_SERIAL, ReplyArrival::ByteByByte,
            B({0x14}) + kTwoCodes, Failure::None, kA1B2, 1, 1000},
        KeyCodeCase{"ByteWiseEmptyList", Reader::ByteWise, INTERFACE_SERIAL, ReplyArrival::ByteByByte, kEmptyList,
            Failure::EmptyList, {}, 1, 1000},
        KeyCodeCase{"ByteWiseWrongHeader", Reader::ByteWise, INTERFACE_PARALLEL, ReplyArrival::ByteByByte,
            kWrongHeader, Failure::NoList, {}, 1, 1000},
        KeyCodeCase{"ByteWiseSilent", Reader::ByteWise, INTERFACE_SERIAL, ReplyArrival::ByteByByte, Bytes(),
            Failure::NoList, {}, 1, 1000},
        KeyCodeCase{"BlocksAfterStrayBytes", Reader::Blocks, INTERFACE_USB, ReplyArrival::Block,
            B({0x11, 0x22}) + kTwoCodes, Failure::None, kA1B2, 1, 1000},
        KeyCodeCase{"BlocksEmptyListIsNoSecondAttempt", Reader::Blocks, INTERFACE_USB, ReplyArrival::Block,
            kEmptyList, Failure::EmptyList, {}, 1, 1000},
        KeyCodeCase{"BlocksSilentTwoAttempts", Reader::Blocks, INTERFACE_USB, ReplyArrival::Block, Bytes(),
            Failure::NoList, {}, 2, 1000},
        KeyCodeCase{"DownloadOverTheNetwork", Reader::Download, INTERFACE_LAN, ReplyArrival::Block, kTwoCodes,
            Failure::None, kA1B2, 1, 200},
        // The download dialog takes a list without codes for no list, and asks again.
        KeyCodeCase{"DownloadEmptyListAsksTwice", Reader::Download, INTERFACE_USB, ReplyArrival::Block,
            kEmptyList, Failure::NoList, {}, 2, 1000}),
    [](const ::testing::TestParamInfo<KeyCodeCase>& info) { return std::string(info.param.name); });

TEST_F(NVPrinterTest, CapacityIsTheFirstReplyTheSecondIsDropped)
{
    Connect(INTERFACE_USB, ReplyArrival::Block);
    m_printer->ReplyTo(kCapacityQuery, B({0x37, 0x30}) + B("262144") + B({0x00}));
    // The two figures differ so that the result shows which reply was used.
    m_printer->ReplyTo(kRemainingQuery, B({0x37, 0x33}) + B("100000") + B({0x00}));
    const nvprinter::Capacity capacity = nvprinter::ReadCapacity();
    EXPECT_EQ(Failure::None, capacity.failure);
    EXPECT_EQ(262144, capacity.nFreeBytes);
    // ESC @ goes out once, ahead of both queries.
    const Bytes expected = kEscInit + kCapacityQuery + kRemainingQuery;
    EXPECT_EQ(expected, m_printer->Written()) << HexDiff(m_printer->Written(), expected);
    EXPECT_EQ(std::vector<DWORD>({100, 100}), m_sleeper.Pauses());
}

// The remaining-capacity query goes out short: the failure is reported with the figure
// already read.
TEST_F(NVPrinterTest, CapacityKeepsTheFigureWhenTheSecondQueryFails)
{
    Connect(INTERFACE_SERIAL, ReplyArrival::ByteByByte);
    m_printer->ReplyTo(kCapacityQuery, B({0x37, 0x30}) + B("4096") + B({0x00}));
    // 2 + 7 + 3 = 12 bytes into the stream, which lies inside the second query. The first query
    // goes out whole, so its reply is still read.
    m_printer->ShortWriteAt(kEscInit.size() + kCapacityQuery.size() + 3);
    const nvprinter::Capacity capacity = nvprinter::ReadCapacity();
    EXPECT_EQ(Failure::WriteFailed, capacity.failure);
    EXPECT_EQ(4096, capacity.nFreeBytes);
}

// Each exchange's first write goes out short: it fails without reading.
TEST_F(NVPrinterTest, AFailedQueryReadsNothing)
{
    Connect(INTERFACE_SERIAL, ReplyArrival::ByteByByte);
    // Each entry returns true when its exchange failed as expected. The reads and the type check
    // must name WriteFailed, while the delete and print commands report only a bool.
    const std::vector<std::pair<const char*, std::function<bool()>>> exchanges{
        {"download list", [] { return nvprinter::ReadKeyCodesForDownload().failure == Failure::WriteFailed; }},
        {"byte-wise list", [] { return nvprinter::ReadKeyCodesByteWise().failure == Failure::WriteFailed; }},
        {"list in blocks", [] { return nvprinter::ReadKeyCodesInBlocks().failure == Failure::WriteFailed; }},
        {"capacity",
            [] {
                const nvprinter::Capacity c = nvprinter::ReadCapacity();
                // Nothing was read before this failure, so the figure must be 0, unlike a failure
                // at the second query.
                return c.failure == Failure::WriteFailed && c.nFreeBytes == 0;
            }},
        {"delete all", [] { return !nvprinter::DeleteAllGraphics(); }},
        {"delete one", [] { return !nvprinter::DeleteKeyCode('A', '1'); }},
        {"print one", [] { return !nvprinter::PrintKeyCode('A', '1'); }},
        {"two-colour print", [] { return !nvprinter::PrintTwoColorImage(1, QByteArray()); }},
        {"two-colour delete", [] { return !nvprinter::DeleteAllTwoColor(); }},
        {"type check", [] { return nvprinter::CheckTwoColorType(nullptr, 0) == Failure::WriteFailed; }},
    };
    for (const auto& [what, failsAsWriteFailure] : exchanges) {
        // One printer serves the whole loop, so the position is counted from what earlier
        // exchanges have already written. Without that offset a later exchange would not be cut
        // short at its own first write.
        m_printer->ShortWriteAt(m_printer->Written().size() + 1);
        EXPECT_TRUE(failsAsWriteFailure()) << what;
        EXPECT_TRUE(m_printer->ReadSizes().empty()) << what;
    }
}

TEST_F(NVPrinterTest, CommandsUnderKeyCodes)
{
    Connect(INTERFACE_SERIAL, ReplyArrival::ByteByByte);
    // No reply is scripted in this test: the commands succeed on the write alone, without waiting
    // for an answer.
    EXPECT_TRUE(nvprinter::DeleteKeyCode('A', '1'));
    EXPECT_TRUE(nvprinter::PrintKeyCode(0x30, 0x7D));
    EXPECT_TRUE(nvprinter::DeleteAllGraphics());
    // The header bytes go out unchanged directly before the command, and an empty array adds
    // nothing. The explicit length 5 leaves out the literal's closing 00.
    EXPECT_TRUE(nvprinter::PrintTwoColorImage(3, QByteArray("NV:3\n", 5)));
    EXPECT_TRUE(nvprinter::PrintTwoColorImage(0, QByteArray()));
    EXPECT_TRUE(nvprinter::DeleteAllTwoColor());
    EXPECT_TRUE(nvprinter::PrintBitImage(2, 3, QByteArray("NV:2\n", 5)));
    EXPECT_TRUE(nvprinter::PrintBitImage(1, 0, QByteArray()));
    // In the GS ( L commands the two bytes after 4Ch are the length of the rest, low byte first:
    // 04 00 covers 30 42 'A' '1', and 06 00 the six bytes of the print command.
    const Bytes expected = Cat({B({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x42, 'A', '1'}),
        B({0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, 0x30, 0x7D, 0x01, 0x01}),
        B({0x1D, 0x28, 0x4C, 0x05, 0x00, 0x30, 0x41, 0x43, 0x4C, 0x52}), B("NV:3\n"),
        B({0x08, 0x5E, 0x4C, 0x04, 0x00, 0x45, 3, 0x01, 0x01}), B({0x08, 0x5E, 0x4C, 0x04, 0x00, 0x45, 0, 0x01, 0x01}),
        B({0x08, 0x5E, 0x4C, 0x05, 0x00, 0x41}), B("NV:2\n"), B({0x1C, 0x70, 2, 3}), B({0x1C, 0x70, 1, 0})});
    EXPECT_EQ(expected, m_printer->Written()) << HexDiff(m_printer->Written(), expected);
    EXPECT_TRUE(m_sleeper.Pauses().empty());
}

// A type byte that only an FF spare slot holds matches nothing.
TEST_F(NVPrinterTest, TwoColorTypeCheckSkipsSpareSlots)
{
    const BYTE types[3] = {0x63, 0xFF, 0xFF};
    Connect(INTERFACE_USB, ReplyArrival::Block);
    // Queued and not tied to the query, because both checks send identical bytes and need
    // different answers.
    m_printer->QueueReply(B({0x63}));
    EXPECT_EQ(Failure::None, nvprinter::CheckTwoColorType(types, 3));
    m_printer->QueueReply(B({0xFF}));
    // FF equals the second and third slots byte for byte and must still be refused.
    EXPECT_EQ(Failure::WrongType, nvprinter::CheckTwoColorType(types, 3));
    const Bytes check = B({0x1B, 0x40, 0x1B, 0x3D, 0x01, 0x1D, 0x61, 0x00, 0x1D, 0x49, 0x03});
    // Exactly two sequences: a wrong type is not asked for again.
    EXPECT_EQ(check + check, m_printer->Written());
}

TEST(NVReplies, Capacity)
{
    // Passing the size keeps the closing 00 in the array; built from the pointer alone it would
    // end before the first 00.
    auto reply = [](const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); };
    // The digits stand in a literal of their own because a hex escape takes in every hex digit
    // that follows it.
    EXPECT_EQ(262144, nvdown::ParseCapacityReply(reply(std::string("\x37\x30") + "262144" + std::string(1, '\0'))));
    // The second byte must be 30h: with 31h the same digits give 0.
    EXPECT_EQ(0, nvdown::ParseCapacityReply(reply(std::string("\x37\x31") + "262144" + std::string(1, '\0'))));
    // No closing 00 is needed, and at most eight digits are taken: 1234567890 gives 12345678.
    EXPECT_EQ(12345678, nvdown::ParseCapacityReply(reply(std::string("\x37\x30") + "1234567890")));
    EXPECT_EQ(0, nvdown::ParseCapacityReply(QByteArray()));
}

TEST(NVKeyCodes, AutomaticSequence)
{
    BYTE c1 = 0x30, c2 = 0x30;
    QStringList codes;
    for (int i = 0; i < 80; ++i) {
        // The code is stored before NextKeyCode changes c1 and c2 in place, so codes[0] is the
        // starting pair.
        codes << QString(QChar(c1)) + QChar(c2);
        nvdown::NextKeyCode(c1, c2);
    }
    EXPECT_EQ(QStringLiteral("00"), codes[0]);
    EXPECT_EQ(QStringLiteral("01"), codes[1]);
    // The second character runs from 30h to 7Dh, which is 78 values: index 77 is the last, '}'.
    // The next step sets it back to '0' and raises the first character, giving "10" at index 78.
    EXPECT_EQ(QStringLiteral("0}"), codes[77]);
    EXPECT_EQ(QStringLiteral("10"), codes[78]);
    EXPECT_EQ(QStringLiteral("11"), codes[79]);
}

} // namespace
