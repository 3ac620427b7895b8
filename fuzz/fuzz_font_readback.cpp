// Font Artist's read-back of the printer's font (BS F R): the input is the printer's
// reply for one code. The first byte picks the font type; the dialog decodes a reply
// only when exactly the reply size arrived, from a buffer of exactly that size.
#include "FuzzSupport.h"
#include "fontartist/FontGlyph.h"
#include <vector>

TSY_FUZZ_INIT()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int nFontType = int(data[0] % 4) - 1; // -1..2: the combo's choices and one beyond
    const int S = FontReadReplySize(nFontType);
    if (size - 1 < std::size_t(S))
        return 0; // not a whole reply: the dialog stops with its message
    const std::vector<BYTE> reply(data + 1, data + 1 + S);
    const FontTypeInfo ft = GetFontTypeInfo(nFontType);
    FontGlyph g;
    ClearGlyph(g);
    DecodeFontReadReply(reply.data(), nFontType, g);
    for (int r = 0; r < FONT_ROWS; ++r)
        for (int c = 0; c < FONT_COLS; ++c) {
            bool set = false;
            if (r < ft.nHeight && c < ft.nWidth)
                set = c < 8 ? (reply[2 * r] & (0x80 >> c)) : (reply[2 * r + 1] & (0x80 >> (c - 8)));
            TSY_FUZZ_CHECK((g[r][c] != 0) == set, "a dot is set exactly where the reply has its bit");
        }
    return 0;
}
