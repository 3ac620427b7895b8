// Font Artist's read-back of the printer's font (BS F R). The first byte picks the font
// type, the code page mode and the connection; the rest is served as the printer's
// replies to the whole read-back. Then the same rest as the reply for one code: a reply
// is decoded only when exactly the reply size arrived, from a buffer of exactly that size.
#include "FuzzReplyPort.h"
#include "FuzzSupport.h"
#include "fontartist/FontExchange.h"
#include "fontartist/FontGlyph.h"
#include <vector>

TSY_FUZZ_INIT()

namespace {
void ReadBack(const std::uint8_t* data, std::size_t size)
{
    const int nFontType = data[0] % 3;
    const int nMode = (data[0] >> 2) & 1;
    static const int kInterfaces[3] = {INTERFACE_SERIAL, INTERFACE_PARALLEL, INTERFACE_USB};
    const int nInterface = kInterfaces[(data[0] >> 3) % 3];
    const std::size_t rest = size - 1;
    tsyfuzz::ReplyScope scope(data + 1, rest, ReplyArrival::Block, nInterface);
    int steps = 0;
    FontProgress progress;
    progress.step = [&steps](int) { ++steps; };
    const FontReadBack read = ReadFontFromPrinter(nMode, nFontType, progress);
    TSY_FUZZ_CHECK(read.result != FontExchangeResult::RequestFailed, "requests are written");
    const std::size_t whole = std::size_t(GlyphCount(nMode)) * std::size_t(FontReadReplySize(nFontType));
    // Serial and parallel read each reply at its size: the read-back holds exactly when
    // every reply came whole.
    if (nInterface != INTERFACE_USB)
        TSY_FUZZ_CHECK((read.result == FontExchangeResult::Ok) == (rest >= whole), "whole replies, whole table");
    if (read.result != FontExchangeResult::Ok)
        return;
    TSY_FUZZ_CHECK(steps == GlyphCount(nMode) / 2, "a step every odd code");
    const FontTypeInfo ft = GetFontTypeInfo(nFontType);
    for (int box = 0; box < FONT_BOXES; ++box)
        for (int r = 0; r < FONT_ROWS; ++r)
            for (int c = 0; c < FONT_COLS; ++c) {
                const bool inRange = box >= FirstBox(nMode) && r < ft.nHeight && c < ft.nWidth;
                TSY_FUZZ_CHECK(inRange || read.table[box][r][c] == 0, "dots only inside the font and the range");
            }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    ReadBack(data, size);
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
