/*
 * Converts between the editor's hexadecimal command text and the bytes it stands for, and supplies
 * the ready-made commands. There are two readers: CommandTextToBytes works token by token for
 * writing to the printer, while CommandTextToFileBytes narrows the text and lets ParseHexText walk
 * it pair by pair for a file. Both get their values from PairValue, so a character that is no
 * hexadecimal digit ends a pair and raises no error. BytesToCommandText goes the other way.
 */
#include "CommandText.h"
#include <QStringList>
#include <algorithm>
#include <vector>

// The closing space keeps commands apart when they are appended to each other; without it "1b 21
// 00" and "0a" would join into the token "000a".
const char* const CMD_TEXT_FONT_A = "1b 21 00 ";
const char* const CMD_TEXT_FONT_B = "1b 21 01 ";
const char* const CMD_TEXT_BOLD_ON = "1b 45 01 ";
const char* const CMD_TEXT_BOLD_OFF = "1b 45 00 ";
const char* const CMD_TEXT_UNDERLINE_ON = "1b 2d 01 ";
const char* const CMD_TEXT_UNDERLINE_OFF = "1b 2d 00 ";
const char* const CMD_TEXT_ALIGN_LEFT = "1b 61 00 ";
const char* const CMD_TEXT_ALIGN_CENTER = "1b 61 01 ";
const char* const CMD_TEXT_ALIGN_RIGHT = "1b 61 02 ";
const char* const CMD_TEXT_PAPER_CUT = "0a 1d 56 42 00 ";
const char* const CMD_TEXT_FEED = "0a ";
const char* const CMD_TEXT_DRAWER1 = "1b 70 00 19 ff ";
const char* const CMD_TEXT_DRAWER2 = "1b 70 01 19 ff ";

// The cut text above begins with 0a and this does not; TestStringBytes() has already ended its
// last line.
const BYTE CMD_BYTES_CUT[4] = {0x1D, 0x56, 0x42, 0x00};
const BYTE CMD_BYTES_SELF_TEST[7] = {0x1D, 0x28, 0x41, 0x02, 0x00, 0x01, 0x02};

namespace {
// The printer's code table numbers in the order of the code page list.
const BYTE kCodepageCodes[CMD_CODEPAGE_COUNT] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x10, 0x11, 0x12, 0x13, 0x15, 0x16, 0x17,
    0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24,
    0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30,
};

int HexDigit(unsigned c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

// Value of the leading hexadecimal digits of a pair; 0 when the first is none.
template <typename Get>
BYTE PairValue(int nChars, Get charAt)
{
    // "1b" gives 1 * 16 + 11 = 27, "1x" gives 1 and "x1" gives 0.
    int value = 0;
    for (int i = 0; i < nChars; ++i) {
        const int d = HexDigit(charAt(i));
        if (d < 0)
            break;
        value = value * 16 + d;
    }
    return BYTE(value);
}

BYTE PairValue(const QString& s, int from)
{
    const int n = std::min<int>(2, int(s.size()) - from);
    return PairValue(n, [&](int i) { return unsigned(s.at(from + i).unicode()); });
}

bool IsSeparator(unsigned char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\b';
}
} // namespace

QByteArray CommandTextToBytes(const QString& strText)
{
    QString copy = strText;
    copy.replace(QLatin1String("\r\n"), QLatin1String(" "));
    QByteArray out;
    out.reserve(copy.size());
    const QStringList tokens = copy.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& token : tokens) {
        const ushort first = token.at(0).unicode();
        if (first == 0x0D || first == 0x0A || first == 0x09 || first == 0x08)
            continue;
        // A token gives one or two bytes, taken from its first four characters: "1b2" gives 1b and
        // 02.
        out.append(char(PairValue(token, 0)));
        if (token.size() > 2)
            out.append(char(PairValue(token, 2)));
    }
    return out;
}

// pOut needs room for (nLength + 1) / 2 bytes and a closing 0, which the returned count leaves
// out.
int ParseHexText(BYTE* pOut, int nLength, const char* pText)
{
    if (!pOut)
        return 0;
    pOut[0] = 0;
    if (!pText || nLength <= 0)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(pText);
    int n = nLength;
    while (n > 0 && IsSeparator(p[n - 1]))
        --n;
    int count = 0;
    int i = 0;
    while (i < n) {
        while (i < n && IsSeparator(p[i]))
            ++i;
        if (i >= n)
            break;
        // A pair may take in a separator: in "1 2" the first pair is "1" and the blank, which
        // gives 1.
        const int chars = i + 1 < n ? 2 : 1;
        pOut[count++] = PairValue(chars, [&](int k) { return unsigned(p[i + k]); });
        i += 2;
    }
    pOut[count] = 0;
    return count;
}

QByteArray CommandTextToNarrow(const QString& strText)
{
    QByteArray narrow(strText.size(), '\0');
    for (int i = 0; i < strText.size(); ++i) {
        const ushort c = strText.at(i).unicode();
        narrow[i] = c < 0x80 ? char(c) : '?';
    }
    return narrow;
}

QByteArray CommandTextToFileBytes(const QString& strText)
{
    const QByteArray narrow = CommandTextToNarrow(strText);
    // This is more than ParseHexText can fill, and leaves one byte for empty text, where it still
    // writes a 0.
    std::vector<BYTE> buffer(size_t(narrow.size()) * 2 + 1, 0);
    const int count = ParseHexText(buffer.data(), int(narrow.size()), narrow.constData());
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), count);
}

QString BytesToCommandText(const QByteArray& data)
{
    static const char digits[] = "0123456789abcdef";
    QString text;
    text.reserve(data.size() * 3);
    for (char ch : data) {
        // A plain char may be signed, and a byte such as 0xff would then give a negative index.
        const auto b = static_cast<unsigned char>(ch);
        text.append(QLatin1Char(digits[b >> 4]));
        text.append(QLatin1Char(digits[b & 0x0F]));
        text.append(QLatin1Char(' '));
    }
    return text;
}

QString LineSpacingText(BOOL bDefault, int nLineSpacing)
{
    if (bDefault)
        return QStringLiteral("1b 32 ");
    // The low byte is written as two digits: 30 gives 1e, 5 gives 05 and 300 gives 2c.
    return QStringLiteral("1b 33 ") + QStringLiteral("%1 ").arg(nLineSpacing & 0xFF, 2, 16, QLatin1Char('0'));
}

int CodepageCode(int nIndex)
{
    // -1 marks a bad index, since 0 is a valid code, that of the first entry.
    if (nIndex < 0 || nIndex >= CMD_CODEPAGE_COUNT)
        return -1;
    return kCodepageCodes[nIndex];
}

QString CodepageText(int nIndex)
{
    const int code = CodepageCode(nIndex);
    if (code < 0)
        return QString();
    return QStringLiteral("1b 74 ") + QStringLiteral("%1 ").arg(code, 2, 16, QLatin1Char('0'));
}

QByteArray TestStringBytes()
{
    QByteArray out;
    for (int line = 1; line <= 5; ++line)
        out.append(QStringLiteral("Command test string : Line %1\n").arg(line).toLatin1());
    return out;
}
