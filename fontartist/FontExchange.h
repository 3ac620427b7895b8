#pragma once
// Font Artist's exchanges with the printer, without widgets: the font write (BS F W in
// chunks of one transfer), the read-back of every code of a range (BS F R) and the
// self-test print. They go through g_PortMng, the reply reader and the sleeper, report
// progress through a callback and return a result kind the dialog turns into its message.
#include "fontartist/FontGlyph.h"
#include <functional>

// How an exchange moves a progress bar: to a position, or on by a step (a bar past its
// top starts over). Either may be empty.
struct FontProgress {
    std::function<void(int nPos)> setPos;
    std::function<void(int nStep)> step;
};

enum class FontExchangeResult {
    Ok,
    WriteFailed,   // a chunk of the write stream did not go out whole on one link
    RequestFailed, // a read request did not go out
    ShortReply,    // a read reply was not of the reply size
};

// Writes the glyphs of the mode's range (nMode 0 or 1) as font type nFontType: after
// 1000 ms the stream in chunks of 4096 bytes, 10 ms (USB) or 200 ms (otherwise) after
// each, then 100 ms. Ok or WriteFailed (nothing more written after the failed chunk).
FontExchangeResult WriteFontToPrinter(int nMode, int nFontType, const FontTable& table, const FontProgress& progress);

struct FontReadBack {
    FontExchangeResult result = FontExchangeResult::Ok;
    // When Ok: the glyphs of the mode's range in their boxes, every other box clear.
    FontTable table{};
};
// Reads every code of the mode's range back: the request, then the reply of
// FontReadReplySize bytes (parallel: gathered from at most 31 reads 1 ms apart after
// 100 ms; USB: one block of up to 64 bytes after 30 ms, then 10 ms; serial and network:
// one read after 31 ms). The first failure ends it with RequestFailed or ShortReply.
FontReadBack ReadFontFromPrinter(int nMode, int nFontType, const FontProgress& progress);

// The self-test print: LF, the self-test line, the mode's line feeds. Writes are not
// checked (the dialog shows nothing either way); true when every write went out whole.
bool PrintFontSelfTest(int nMode);
