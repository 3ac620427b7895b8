// Hexadecimal text to bytes under both rules, bytes back to text, and the fixed texts.
#include "cmdtest/CommandText.h"
#include "sim/SimPrinter.h"

#include <gtest/gtest.h>
#include <vector>

using tsysim::B;
using tsysim::Bytes;

namespace {

// Checks the conversions between editor text and printer bytes without opening a dialog. A table
// runs each text through the rule for sending and the rule for saving, since the two differ on
// long tokens and control characters. Further tests call ParseHexText on raw buffers, turn bytes
// into text and back, and compare the fixed texts for line spacing, code pages and the test print.
// ToBytes turns Qt's char array into unsigned bytes so that results compare with the expected
// lists.
Bytes ToBytes(const QByteArray& a)
{
    return Bytes(reinterpret_cast<const std::uint8_t*>(a.constData()),
                 reinterpret_cast<const std::uint8_t*>(a.constData()) + a.size());
}

struct HexCase {
    const char* name;
    const char* text;     // editor text, line breaks as CR LF
    Bytes writeCommand;   // what "Write Command" sends
    Bytes commandFile;    // what a saved command file holds
};

// GoogleTest finds this function by its signature and prints the row's name on a failure. The
// suite passes no name generator, so its tests are otherwise only numbered.
void PrintTo(const HexCase& c, std::ostream* os) { *os << c.name; }

class HexTextTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexTextTest, BothRules)
{
    const HexCase& c = GetParam();
    // Latin-1 maps each byte to one character, so \xe9 reaches the converters as a single
    // non-ASCII character.
    const QString text = QString::fromLatin1(c.text);
    const Bytes sent = ToBytes(CommandTextToBytes(text));
    EXPECT_EQ(sent, c.writeCommand) << tsysim::HexDiff(sent, c.writeCommand);
    const Bytes file = ToBytes(CommandTextToFileBytes(text));
    EXPECT_EQ(file, c.commandFile) << tsysim::HexDiff(file, c.commandFile);
}

// Digits are taken in pairs, and a lone last digit is its own value: abc gives AB 0C. A bad first
// digit makes the pair 00, a bad second one leaves the first digit's value: 4g gives 04. With 1b
// TAB 40, the sending rule sees one token, pairs the TAB with the 4 into 00 and drops the 0 as
// fifth character. The literal "\xe9" "5" is split because a hex escape would otherwise take in
// the 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexTextTest,
    ::testing::Values(
        HexCase{"Empty", "", {}, {}},
        HexCase{"SpacesAndLineBreaksOnly", "  \r\n \r\n  ", {}, {}},
        HexCase{"Simple", "1d 61 ff 0a", B({0x1D, 0x61, 0xFF, 0x0A}), B({0x1D, 0x61, 0xFF, 0x0A})},
        HexCase{"UpperCase", "1B 4A", B({0x1B, 0x4A}), B({0x1B, 0x4A})},
        HexCase{"RunsOfSpaces", "   1b     40   ", B({0x1B, 0x40}), B({0x1B, 0x40})},
        HexCase{"TwoLines", "1b\r\n40", B({0x1B, 0x40}), B({0x1B, 0x40})},
        HexCase{"OneDigit", "5", B({0x05}), B({0x05})},
        HexCase{"OneDigitThenPair", "5 1b", B({0x05, 0x1B}), B({0x05, 0x1B})},
        HexCase{"FourDigitToken", "1b40", B({0x1B, 0x40}), B({0x1B, 0x40})},
        HexCase{"ThreeDigitToken", "abc", B({0xAB, 0x0C}), B({0xAB, 0x0C})},
        // The token rule drops what lies behind the fourth character; the pair rule runs on.
        HexCase{"FiveDigitToken", "12345", B({0x12, 0x34}), B({0x12, 0x34, 0x05})},
        HexCase{"BadSecondDigit", "4g", B({0x04}), B({0x04})},
        HexCase{"BadDigits", "zz", B({0x00}), B({0x00})},
        HexCase{"BadDigitsBetween", "1b zz 40", B({0x1B, 0x00, 0x40}), B({0x1B, 0x00, 0x40})},
        // A token that begins with a TAB is skipped whole; for a file the TAB only separates.
        HexCase{"TabToken", "1b \t40", B({0x1B}), B({0x1B, 0x40})},
        HexCase{"TabBetweenPairs", "1b\t40", B({0x1B, 0x00}), B({0x1B, 0x40})},
        HexCase{"BackspaceToken", "1b \b40 0a", B({0x1B, 0x0A}), B({0x1B, 0x40, 0x0A})},
        HexCase{"AppendedRunsOn", "1b1b 21 00 ", B({0x1B, 0x1B, 0x21, 0x00}), B({0x1B, 0x1B, 0x21, 0x00})},
        HexCase{"PaperCutText", "0a 1d 56 42 00 ", B({0x0A, 0x1D, 0x56, 0x42, 0x00}),
                B({0x0A, 0x1D, 0x56, 0x42, 0x00})},
        HexCase{"NonAsciiCharacter", "1b \xe9" "5 40", B({0x1B, 0x00, 0x40}), B({0x1B, 0x00, 0x40})}));

TEST(ParseHexText, StoresAZeroBehindTheBytesAndStaysInsideItsBuffer)
{
    const char text[] = "1b 40 5";
    // The array's size counts the closing zero, which is not part of the text: n is 7.
    const int n = int(sizeof text) - 1;
    // Filled with 0xEE so that cells the parser leaves alone can be told from a stored zero.
    std::vector<BYTE> out(size_t(2 * n + 1), 0xEE);
    EXPECT_EQ(ParseHexText(out.data(), n, text), 3);
    EXPECT_EQ(out[0], 0x1B);
    EXPECT_EQ(out[1], 0x40);
    EXPECT_EQ(out[2], 0x05);
    EXPECT_EQ(out[3], 0x00);
    // Three bytes and the zero fill cells 0 to 3; the untouched marker shows that writing ended
    // there.
    EXPECT_EQ(out[4], 0xEE);

    // Separators only: nothing stored but the terminating zero.
    std::vector<BYTE> none(9, 0xEE);
    // The returned count leaves out the terminating zero, and a TAB separates here just as a space
    // does.
    EXPECT_EQ(ParseHexText(none.data(), 4, " \r\n\t"), 0);
    EXPECT_EQ(none[0], 0x00);
    // A length of zero reads nothing of the text.
    EXPECT_EQ(ParseHexText(none.data(), 0, "1b"), 0);
}

TEST(ParseHexText, ReadsOnlyTheGivenLength)
{
    // The text goes on behind the length; those characters are not read.
    BYTE out[5] = {};
    // Two characters make one byte, although the text holds enough for two.
    EXPECT_EQ(ParseHexText(out, 2, "1b40"), 1);
    EXPECT_EQ(out[0], 0x1B);
}

TEST(CommandText, LoadedBytesAsText)
{
    EXPECT_EQ(BytesToCommandText(QByteArray("\x1b\x40\x0a", 3)), "1b 40 0a ");
    // The length is passed explicitly because a byte array built from a plain string would end at
    // the first zero.
    EXPECT_EQ(BytesToCommandText(QByteArray("\x00\xff", 2)), "00 ff ");
    EXPECT_EQ(BytesToCommandText(QByteArray()), "");
    // Back through the file rule: every byte value survives.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    // Generated text consists of two-digit pairs with a space behind each, a form on which both
    // rules agree.
    EXPECT_EQ(CommandTextToFileBytes(BytesToCommandText(all)), all);
    EXPECT_EQ(CommandTextToBytes(BytesToCommandText(all)), all);
}

TEST(CommandText, LineSpacing)
{
    EXPECT_EQ(LineSpacingText(FALSE, 0), "1b 33 00 ");
    EXPECT_EQ(LineSpacingText(FALSE, 10), "1b 33 0a ");
    // 15 and 16 sit on either side of the step from a padded digit to two digits, 0f and 10.
    EXPECT_EQ(LineSpacingText(FALSE, 15), "1b 33 0f ");
    EXPECT_EQ(LineSpacingText(FALSE, 16), "1b 33 10 ");
    EXPECT_EQ(LineSpacingText(FALSE, 255), "1b 33 ff ");
    // With TRUE the given 40 plays no part: the command is a different one and carries no value.
    EXPECT_EQ(LineSpacingText(TRUE, 40), "1b 32 ");
}

TEST(CommandText, CodepageCodesFollowTheListIndex)
{
    // The codes have gaps, so they can't be computed as the index: 0 to 5 map to themselves, 6 to
    // 9 to index + 10 and 10 to 37 to index + 11. Index 10 gives 21, which is 0x15.
    const int expected[CMD_CODEPAGE_COUNT] = {
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x10, 0x11, 0x12, 0x13, 0x15, 0x16, 0x17,
        0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24,
        0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30};
    for (int i = 0; i < CMD_CODEPAGE_COUNT; ++i)
        EXPECT_EQ(CodepageCode(i), expected[i]) << "index " << i;
    EXPECT_EQ(CodepageText(0), "1b 74 00 ");
    EXPECT_EQ(CodepageText(10), "1b 74 15 ");
    EXPECT_EQ(CodepageText(15), "1b 74 1a ");
    EXPECT_EQ(CodepageText(37), "1b 74 30 ");
    // An index on either side of the list, -1 or 38, gives an empty text and not a command with a
    // wrong code.
    EXPECT_EQ(CodepageText(-1), "");
    EXPECT_EQ(CodepageText(38), "");
}

TEST(CommandText, TestPrintIsFiveLinesOf29Bytes)
{
    const QByteArray text = TestStringBytes();
    ASSERT_EQ(text.size(), 145);
    EXPECT_EQ(text.left(29), QByteArray("Command test string : Line 1\n"));
    EXPECT_EQ(text.mid(116), QByteArray("Command test string : Line 5\n"));
}

} // namespace
