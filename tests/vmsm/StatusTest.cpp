// The status record's commands, reply parsing and status files, without dialogs.
#include "VmsmTestUtil.h"
#include "common/FifoWatch.h"
#include "vmsm/VMSMStatus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using tsysim::B;
using tsysim::Bytes;

namespace {
Bytes ToBytes(const QByteArray& a) { return Bytes(a.begin(), a.end()); }

std::int32_t LE32At(const QByteArray& a, int off)
{
    return std::int32_t(std::uint32_t(std::uint8_t(a[off])) | (std::uint32_t(std::uint8_t(a[off + 1])) << 8)
                        | (std::uint32_t(std::uint8_t(a[off + 2])) << 16)
                        | (std::uint32_t(std::uint8_t(a[off + 3])) << 24));
}
} // namespace

TEST(VmsmCommands, FixedCommandsHaveTheirBytes)
{
    EXPECT_EQ(B({0x1D, 0x28, 0x45, 0x03, 0x00, 0x01, 0x49, 0x4E}),
              Bytes(g_cmdEnterUserMode, g_cmdEnterUserMode + sizeof g_cmdEnterUserMode));
    EXPECT_EQ(B({0x1D, 0x28, 0x45, 0x04, 0x00, 0x02, 0x4F, 0x55, 0x54}),
              Bytes(g_cmdExitUserMode, g_cmdExitUserMode + sizeof g_cmdExitUserMode));
    EXPECT_EQ(B({0x08, 0x5E, 0x50, 0x31}), Bytes(g_cmdPowerSaveQuery, g_cmdPowerSaveQuery + 4));
    EXPECT_EQ(B({0x1B, 0x3D, 0x01}), Bytes(g_cmdSelectPrinter, g_cmdSelectPrinter + 3));
    EXPECT_EQ(B({0x1D, 0x28, 0x45, 0x02, 0x00, 0x04, 0x0B}), ToBytes(MakeReadSwitchCommand(11)));
    EXPECT_EQ(B({0x08, 0x5E, 0x50, 0x30, 0x01, 0xFF}), ToBytes(MakePowerSaveCommand(true, 255)));
    // Only the low byte of the time goes out.
    EXPECT_EQ(B({0x08, 0x5E, 0x50, 0x30, 0x00, 0x04}), ToBytes(MakePowerSaveCommand(false, 260)));
}

TEST(VmsmCommands, WriteSwitchPutsPinEightFirstAndTwoForAnythingElse)
{
    // Column 0, pins 1..8: out-of-range values (as a loaded file may hold) go out as "2".
    const std::int32_t row[9] = {7, PIN_ON, PIN_OFF, PIN_NO_CHANGE, 3, -1, PIN_ON, PIN_OFF, PIN_ON};
    const Bytes expected = B({0x1D, 0x28, 0x45, 0x0A, 0x00, 0x03, 0x04, '1', '0', '1', '2', '2', '2', '0', '1'});
    EXPECT_EQ(expected, ToBytes(MakeWriteSwitchCommand(4, row)))
        << tsysim::HexDiff(ToBytes(MakeWriteSwitchCommand(4, row)), expected);

    const std::int32_t none[9] = {};
    EXPECT_EQ(B({0x1D, 0x28, 0x45, 0x0A, 0x00, 0x03, 0x0D, '2', '2', '2', '2', '2', '2', '2', '2'}),
              ToBytes(MakeWriteSwitchCommand(13, none)));
    EXPECT_TRUE(MakeWriteSwitchCommand(0, none).isEmpty());
    EXPECT_TRUE(MakeWriteSwitchCommand(14, none).isEmpty());
}

// --- reply parsing: both reading styles ---------------------------------------------

struct ReplyCase {
    const char* name;
    Bytes block;        // the reply as a block interface reads it
    bool complete;
    std::int32_t pins[8]; // pins 1..8 expected
};

class SwitchReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(SwitchReplyTest, BlockAndByteStylesAgree)
{
    const ReplyCase& c = GetParam();
    std::int32_t row[9];
    std::fill(std::begin(row), std::end(row), 99);
    EXPECT_EQ(c.complete, ParseSwitchReplyBlock(c.block.data(), int(c.block.size()), row));
    EXPECT_EQ(0, row[0]);
    for (int p = 1; p <= 8; ++p)
        EXPECT_EQ(c.pins[p - 1], row[p]) << "block, pin " << p;

    // The byte style sees what follows the 37h header.
    if (!c.block.empty() && c.block[0] == 0x37) {
        std::fill(std::begin(row), std::end(row), 99);
        EXPECT_EQ(c.complete, ParseSwitchReplyTail(c.block.data() + 1, int(c.block.size()) - 1, row));
        for (int p = 1; p <= 8; ++p)
            EXPECT_EQ(c.pins[p - 1], row[p]) << "byte style, pin " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchReplyTest,
    ::testing::Values(
        // 37 21 then pins 8..1, NUL.
        ReplyCase{"AllOff", B({0x37, 0x21, '0', '0', '0', '0', '0', '0', '0', '0', 0}), true,
                  {2, 2, 2, 2, 2, 2, 2, 2}},
        ReplyCase{"PinOrder", B({0x37, 0x21, '1', '0', '0', '0', '0', '0', '0', '0', 0}), true,
                  {2, 2, 2, 2, 2, 2, 2, 1}},
        ReplyCase{"PinOneOn", B({0x37, 0x21, '0', '0', '0', '0', '0', '0', '0', '1', 0}), true,
                  {1, 2, 2, 2, 2, 2, 2, 2}},
        // "2" or any other character is "no change" for that pin.
        ReplyCase{"OtherCharacters", B({0x37, 0x21, '2', 'x', '1', 0x00, '0', ' ', '1', '9', 0}), true,
                  {0, 1, 0, 2, 0, 1, 0, 0}},
        // Without the trailing NUL the eight pins are still all there.
        ReplyCase{"NoTrailingNul", B({0x37, 0x21, '1', '1', '1', '1', '0', '0', '0', '0'}), true,
                  {2, 2, 2, 2, 1, 1, 1, 1}},
        ReplyCase{"Truncated", B({0x37, 0x21, '1', '0', '1'}), false, {0, 0, 0, 0, 0, 0, 0, 0}},
        // Seven pins and no NUL: pin 1 is missing, so nothing of it is taken.
        ReplyCase{"OnePinShort", B({0x37, 0x21, '1', '1', '1', '1', '1', '1', '1'}), false,
                  {0, 0, 0, 0, 0, 0, 0, 0}},
        ReplyCase{"HeaderOnly", B({0x37}), false, {0, 0, 0, 0, 0, 0, 0, 0}},
        ReplyCase{"Empty", Bytes{}, false, {0, 0, 0, 0, 0, 0, 0, 0}},
        // A block that does not start with the header is not a reply.
        ReplyCase{"WrongHeader", B({0x38, 0x21, '1', '1', '1', '1', '1', '1', '1', '1', 0}), false,
                  {0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<ReplyCase>& i) { return std::string(i.param.name); });

TEST(VmsmReplies, PowerSaveReply)
{
    bool on = false;
    int secs = -1;
    const Bytes enabled = B({0x50, 0x01, 0xC8, 0x00});
    EXPECT_TRUE(ParsePowerSaveReply(enabled.data(), 4, &on, &secs));
    EXPECT_TRUE(on);
    EXPECT_EQ(200, secs);
    const Bytes other = B({0x00, 0x7F, 0xFF});
    EXPECT_TRUE(ParsePowerSaveReply(other.data(), 3, &on, &secs));
    EXPECT_TRUE(on); // any value other than 0 is enabled
    EXPECT_EQ(255, secs); // unsigned
    const Bytes off = B({0x50, 0x00, 0x06, 0x00});
    EXPECT_TRUE(ParsePowerSaveReply(off.data(), 4, &on, &secs));
    EXPECT_FALSE(on);
    EXPECT_EQ(6, secs);
    // Too short to hold the time: nothing is taken.
    on = true;
    secs = 42;
    EXPECT_FALSE(ParsePowerSaveReply(off.data(), 2, &on, &secs));
    EXPECT_TRUE(on);
    EXPECT_EQ(42, secs);
}

// --- status files -------------------------------------------------------------------

TEST(VmsmFiles, SavedImageHasPinsAtTheirOffsetsAndZeroRowThirteen)
{
    _VMSM_STATUS st;
    for (int r = 0; r < 13; ++r)
        for (int c = 1; c <= 8; ++c)
            st.nPin[r][c] = (r + c) % 3;
    st.nPin[3][0] = 5; // column 0 is carried as it is
    st.nPin[12][1] = PIN_ON;
    st.nDoubleByteIndex = -1;
    const QByteArray img = StatusToFileImage(st);
    ASSERT_EQ(472, img.size());
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 9; ++c)
            EXPECT_EQ(st.nPin[r][c], LE32At(img, (r * 9 + c) * 4)) << "row " << r + 1 << " col " << c;
    EXPECT_EQ(5, LE32At(img, (3 * 9) * 4));
    for (int off = 432; off < 468; ++off)
        EXPECT_EQ(0, img[off]) << off;
    EXPECT_EQ(-1, LE32At(img, 468));
    // Switch 2 pin 3 of a known value, spelled out.
    EXPECT_EQ(char((1 + 3) % 3), img[(1 * 9 + 3) * 4]);
    EXPECT_EQ(0, img[(1 * 9 + 3) * 4 + 1]);
}

TEST(VmsmFiles, LoadKeepsRowThirteenAndTakesValuesAsTheyAre)
{
    QByteArray img(472, '\0');
    auto put = [&img](int off, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            img[off + i] = char((v >> (8 * i)) & 0xFF);
    };
    put((0 * 9 + 1) * 4, PIN_ON);       // switch 1 pin 1
    put((11 * 9 + 8) * 4, PIN_OFF);     // switch 12 pin 8
    put((4 * 9 + 2) * 4, 0x12345678);   // nonsense survives a round trip
    put((6 * 9 + 0) * 4, 0xFFFFFFFFu);  // column 0 too
    put(432 + 4, PIN_ON);               // row 13 in the file: ignored
    put(468, 3);

    _VMSM_STATUS st;
    for (int c = 0; c < 9; ++c)
        st.nPin[12][c] = PIN_OFF;
    st.nPin[2][3] = PIN_ON; // replaced by the file's zero
    StatusFromFileImage(img, st);
    EXPECT_EQ(PIN_ON, st.nPin[0][1]);
    EXPECT_EQ(PIN_OFF, st.nPin[11][8]);
    EXPECT_EQ(0x12345678, st.nPin[4][2]);
    EXPECT_EQ(-1, st.nPin[6][0]);
    EXPECT_EQ(0, st.nPin[2][3]);
    EXPECT_EQ(3, st.nDoubleByteIndex);
    for (int c = 0; c < 9; ++c)
        EXPECT_EQ(PIN_OFF, st.nPin[12][c]) << c;
    // And Save gives the same rows back.
    const QByteArray again = StatusToFileImage(st);
    EXPECT_EQ(img.left(432), again.left(432));
    EXPECT_EQ(img.mid(468), again.mid(468));
}

TEST(VmsmFiles, ShortFileReadsAsZeroPaddedAndLongFileIsCut)
{
    _VMSM_STATUS st;
    st.nPin[5][5] = PIN_ON;
    st.nDoubleByteIndex = 9;
    QByteArray shortImg(8, '\0');
    shortImg[4] = char(PIN_OFF); // switch 1 pin 1
    StatusFromFileImage(shortImg, st);
    EXPECT_EQ(PIN_OFF, st.nPin[0][1]);
    EXPECT_EQ(0, st.nPin[5][5]);
    EXPECT_EQ(0, st.nDoubleByteIndex);

    QByteArray longImg(600, '\x01');
    StatusFromFileImage(longImg, st);
    EXPECT_EQ(0x01010101, st.nDoubleByteIndex);
}

TEST(VmsmFiles, SaveAndLoadThroughFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    _VMSM_STATUS st;
    st.nPin[10][4] = PIN_ON;
    st.nDoubleByteIndex = 2;
    const QString path = dir.filePath(QStringLiteral("a.sts"));
    QString err;
    ASSERT_TRUE(SaveStatusFile(path, st, &err)) << err.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(472, f.size());
    f.close();
    _VMSM_STATUS back;
    ASSERT_TRUE(LoadStatusFile(path, back, &err));
    EXPECT_EQ(PIN_ON, back.nPin[10][4]);
    EXPECT_EQ(2, back.nDoubleByteIndex);

    // A folder that does not exist: failure with a reason, nothing created.
    const QString bad = dir.filePath(QStringLiteral("missing/b.sts"));
    err.clear();
    EXPECT_FALSE(SaveStatusFile(bad, st, &err));
    EXPECT_FALSE(err.isEmpty());
    _VMSM_STATUS untouched;
    untouched.nPin[0][1] = PIN_ON;
    EXPECT_FALSE(LoadStatusFile(bad, untouched, &err));
    EXPECT_EQ(PIN_ON, untouched.nPin[0][1]);
}

// A pipe named .sts is refused unopened: opening it would wait for a writer for ever
// (and what the watch writes would load as an all-zero status).
TEST(VmsmFiles, PipeIsNotLoaded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pipe = dir.filePath(QStringLiteral("pipe.sts"));
    FifoWatch watch(pipe);
    ASSERT_TRUE(watch.Created());
    _VMSM_STATUS st;
    st.nPin[0][1] = PIN_ON;
    QString err;
    EXPECT_FALSE(LoadStatusFile(pipe, st, &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(PIN_ON, st.nPin[0][1]);
    EXPECT_FALSE(watch.ReaderSeen());
}

TEST(VmsmFiles, ExtensionRule)
{
    struct {
        const char* path;
        bool ok;
    } cases[] = {
        {"/tmp/a.sts", true}, {"/tmp/A.STS", true}, {"/tmp/a.Sts", true}, {"/tmp/asts", true},
        {"/tmp/a.st", false}, {"/tmp/a.bak", false}, {"sts", true}, {"ts", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ok, IsStatusFileName(QString::fromLatin1(c.path))) << c.path;
}
