/*
 * Converts dot grids to the byte layouts of the user-font file and of the printer's commands, and
 * back. The code page mode picks the first box, and the loops over boxes run from there to the end
 * of the table. The font type limits how much of the 28 by 14 grid the printer streams carry,
 * while a file holds the whole grid, which is why the packing helpers take the width as an
 * argument. No state is kept between calls.
 */
#include "FontGlyph.h"

void ClearGlyph(FontGlyph& g)
{
    for (auto& row : g)
        row.fill(0);
}

FontTypeInfo GetFontTypeInfo(int nFontType)
{
    switch (nFontType) {
    case 0: return {12, 24, 'A'};
    case 1: return {9, 17, 'B'};
    default: return {9, 24, 'C'};
    }
}

int FirstCode(int nMode) { return nMode == 0 ? 0x20 : 0x80; }
// Box = code - FirstCode + FirstBox. In mode 0 that makes box and code equal (41h is box 65); in
// mode 1 code 85h is box 5.
int FirstBox(int nMode) { return nMode == 0 ? 32 : 0; }
int GlyphCount(int nMode) { return nMode == 0 ? 96 : 128; }

int UftFileSize(int nMode) { return 2 + GlyphCount(nMode) * UFT_GLYPH_BYTES; }

namespace {
// Columns 0..7 of a row, column 0 in bit 7.
BYTE PackLow(const std::array<int, FONT_COLS>& row, int nWidth)
{
    BYTE b = 0;
    for (int c = 0; c < 8 && c < nWidth; ++c)
        if (row[c])
            b |= static_cast<BYTE>(0x80 >> c);
    return b;
}
// Columns 8..nWidth-1 of a row, column 8 in bit 7.
BYTE PackHigh(const std::array<int, FONT_COLS>& row, int nWidth)
{
    // For a 9 dot wide font just column 8 is packed, so the byte is 80h or 0; dots drawn further
    // right do not reach the printer.
    BYTE b = 0;
    for (int c = 8; c < nWidth && c < FONT_COLS; ++c)
        if (row[c])
            b |= static_cast<BYTE>(0x80 >> (c - 8));
    return b;
}
} // namespace

QByteArray BuildUftFile(int nMode, int nFontType, const FontTable& table)
{
    QByteArray out;
    out.reserve(UftFileSize(nMode));
    out.append(static_cast<char>(nMode));
    out.append(static_cast<char>(nFontType));
    for (int i = FirstBox(nMode); i < FONT_BOXES; ++i) {
        for (const auto& row : table[i]) {
            out.append(static_cast<char>(PackLow(row, FONT_COLS)));
            out.append(static_cast<char>(PackHigh(row, FONT_COLS)));
        }
    }
    return out;
}

bool ParseUftFile(const QByteArray& data, UftContents& out)
{
    if (data.size() < 2)
        return false;
    const int nMode = static_cast<BYTE>(data[0]);
    const int nFontType = static_cast<BYTE>(data[1]);
    // The mode is checked before UftFileSize, which would size any value but 0 as mode 1. The
    // length check then covers every read through p below.
    if ((nMode != 0 && nMode != 1) || data.size() < UftFileSize(nMode))
        return false;
    // Filled apart from out, so a rejected file leaves the caller's contents as they were.
    UftContents parsed;
    parsed.nMode = nMode;
    parsed.nFontType = nFontType;
    for (auto& g : parsed.table)
        ClearGlyph(g);
    const auto* p = reinterpret_cast<const BYTE*>(data.constData()) + 2;
    for (int i = FirstBox(nMode); i < FONT_BOXES; ++i) {
        for (int r = 0; r < FONT_ROWS; ++r, p += 2) {
            for (int c = 0; c < 8; ++c)
                parsed.table[i][r][c] = (p[0] & (0x80 >> c)) ? 1 : 0;
            for (int c = 8; c < FONT_COLS; ++c)
                parsed.table[i][r][c] = (p[1] & (0x80 >> (c - 8))) ? 1 : 0;
        }
    }
    out = parsed;
    return true;
}

QByteArray BuildFontWriteStream(int nMode, int nFontType, const FontTable& table)
{
    const FontTypeInfo ft = GetFontTypeInfo(nFontType);
    // Mode 1 fills the buffer exactly (128 glyphs of 2 x H bytes). Mode 0 has 96 glyphs: for Font
    // A they end at 5 + 4608 = 4613 of 6149 bytes, and the last 1536 stay zero.
    QByteArray out(5 + 256 * ft.nHeight, '\0');
    out[0] = 0x08;
    out[1] = 'F';
    out[2] = 'W';
    out[3] = static_cast<char>(nMode);
    out[4] = static_cast<char>(ft.byLetter);
    int pos = 5;
    for (int i = FirstBox(nMode); i < FONT_BOXES; ++i) {
        for (int r = 0; r < ft.nHeight; ++r) {
            out[pos++] = static_cast<char>(PackLow(table[i][r], ft.nWidth));
            out[pos++] = static_cast<char>(PackHigh(table[i][r], ft.nWidth));
        }
    }
    return out;
}

QByteArray BuildFontReadRequest(int nCode, int nFontType)
{
    QByteArray out(5, '\0');
    out[0] = 0x08;
    out[1] = 'F';
    out[2] = 'R';
    out[3] = static_cast<char>(nCode);
    out[4] = static_cast<char>(GetFontTypeInfo(nFontType).byLetter);
    return out;
}

int FontReadReplySize(int nFontType) { return 2 * GetFontTypeInfo(nFontType).nHeight; }

void DecodeFontReadReply(const BYTE* pReply, int nFontType, FontGlyph& g)
{
    const FontTypeInfo ft = GetFontTypeInfo(nFontType);
    // Dots are set but not cleared here, so a grid that is used again needs ClearGlyph first.
    for (int r = 0; r < ft.nHeight; ++r) {
        const BYTE a = pReply[2 * r];
        const BYTE b = pReply[2 * r + 1];
        for (int c = 0; c < 8; ++c)
            if (a & (0x80 >> c))
                g[r][c] = 1;
        for (int c = 8; c < ft.nWidth; ++c)
            if (b & (0x80 >> (c - 8)))
                g[r][c] = 1;
    }
}

QByteArray BuildSelfTestBuffer(int nMode)
{
    QByteArray out;
    out.append('\0');
    const int first = FirstCode(nMode);
    // Mode 0 gives 96 pairs, six full lines. Mode 1 stops at FEh with 127 pairs: seven full lines
    // and a last one of 15 pairs without a line feed.
    const int last = nMode == 0 ? 0x7F : 0xFE;
    int pairs = 0;
    for (int code = first; code <= last; ++code) {
        out.append(static_cast<char>(code));
        out.append(' ');
        if (++pairs % 16 == 0)
            out.append('\n');
    }
    return out;
}

int SelfTestFeedCount(int nMode) { return nMode == 0 ? 6 : 7; }
