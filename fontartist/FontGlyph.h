#pragma once
// The glyph model Font Artist shares: a 28 by 14 grid of dots, the font types that use
// its top left corner, the code page modes, user-font files (.uft) and the printer's
// font write (BS F W) and read (BS F R) commands. No widgets here.
#include "link/WinTypes.h"
#include <QByteArray>
#include <array>
#include <vector>

constexpr int FONT_ROWS = 28;
constexpr int FONT_COLS = 14;
constexpr int FONT_BOXES = 128;
// Bytes of one glyph in a user-font file: 28 rows of two bytes.
constexpr int UFT_GLYPH_BYTES = FONT_ROWS * 2;
// Chunk size of the font write stream.
constexpr int FONT_WRITE_CHUNK = 4096;

// Cells [row][column]; 0 is a clear dot, anything else a set one.
using FontGlyph = std::array<std::array<int, FONT_COLS>, FONT_ROWS>;

void ClearGlyph(FontGlyph& g);

struct FontTypeInfo {
    int nWidth;    // columns sent and read
    int nHeight;   // rows sent and read
    BYTE byLetter; // 'A', 'B' or 'C'
};
// Size and letter of a font type; any value but 0 and 1 counts as Font C.
FontTypeInfo GetFontTypeInfo(int nFontType);

// Code page mode 0 holds 20h..7Fh in boxes 32..127; any other mode 80h..FFh in 0..127.
int FirstCode(int nMode);
int FirstBox(int nMode);
int GlyphCount(int nMode);

// The whole table: one glyph per box.
using FontTable = std::array<FontGlyph, FONT_BOXES>;

// Size of a user-font file of a mode: 5378 (mode 0) or 7170 (mode 1).
int UftFileSize(int nMode);
// The bytes of a user-font file: mode, font type, then the whole grid of each glyph
// of the mode's range. nMode must be 0 or 1.
QByteArray BuildUftFile(int nMode, int nFontType, const FontTable& table);

struct UftContents {
    int nMode = 1;
    int nFontType = 0;
    FontTable table{}; // boxes outside the mode's range are clear
};
// Parses a user-font file; false (out untouched) when the mode is not 0 or 1 or the
// file is shorter than the mode's layout. The font type byte is taken as it is, and
// bytes behind the last glyph are not looked at.
bool ParseUftFile(const QByteArray& data, UftContents& out);

// The font write stream: 08 46 57, mode, letter, the range's glyphs (H rows of two
// bytes), zeros up to 5 + 256 x H bytes.
QByteArray BuildFontWriteStream(int nMode, int nFontType, const FontTable& table);
// The read request of one code: 08 46 52 code letter.
QByteArray BuildFontReadRequest(int nCode, int nFontType);
// Bytes the printer answers per code: 2 x H.
int FontReadReplySize(int nFontType);
// Sets the dots a read reply of FontReadReplySize bytes carries (columns 0 to W-1 of
// rows 0 to H-1); other cells are left as they are.
void DecodeFontReadReply(const BYTE* pReply, int nFontType, FontGlyph& g);
// The self-test line: 00, then code and space for every code of the range (up to FEh
// in mode 1), a line feed after every 16 pairs.
QByteArray BuildSelfTestBuffer(int nMode);
// Line feeds that follow the self-test line: 6 in mode 0, 7 otherwise.
int SelfTestFeedCount(int nMode);
