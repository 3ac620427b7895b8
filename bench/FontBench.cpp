// The bytes of a full user-font download (every glyph of the 80h..FFh page) for each
// font type, as Write to Printer builds them before sending.
#include "fontartist/FontGlyph.h"

#include <benchmark/benchmark.h>

namespace {

// Every box holds a glyph with a different dot pattern.
FontTable FullTable()
{
    FontTable table{};
    for (int box = 0; box < FONT_BOXES; ++box)
        for (int r = 0; r < FONT_ROWS; ++r)
            for (int c = 0; c < FONT_COLS; ++c)
                table[box][r][c] = ((r * 7 + c * 3 + box) % 5) < 2 ? 1 : 0;
    return table;
}

// range(0) is the font type: 0 Font A, 1 Font B, 2 Font C.
void fa_font_download_page1(benchmark::State& state)
{
    const int nFontType = int(state.range(0));
    const FontTable table = FullTable();
    int bytes = 0;
    for (auto _ : state) {
        const QByteArray stream = BuildFontWriteStream(1, nFontType, table);
        bytes = int(stream.size());
        benchmark::DoNotOptimize(stream.constData());
    }
    state.SetLabel(std::to_string(bytes) + " bytes");
}
BENCHMARK(fa_font_download_page1)->ArgName("font")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
