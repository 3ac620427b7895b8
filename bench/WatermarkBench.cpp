// A full watermark page rendered to the printer's 1-bit raster and wrapped in its
// download command, as the watermark download does it.
#include "BenchInputs.h"

#include "watermark/WatermarkRender.h"

#include <benchmark/benchmark.h>

using namespace tsybench;

namespace {

// The page of a printer 576 dots wide at the tool's default height and brightness.
constexpr int kPageWidth = 576;
constexpr int kPageHeight = 330;
constexpr int kPageBrightness = 50;

std::unique_ptr<_LAYER_INFO> Shape(int type, LayerRect rc, COLORREF line, COLORREF fill, int width)
{
    auto l = std::make_unique<_LAYER_INFO>();
    l->nType = type;
    l->rcPos = rc;
    l->crLine = line;
    l->crFill = fill;
    l->nLineWidth = width;
    return l;
}

std::unique_ptr<_LAYER_INFO> Text(const QString& text, LayerRect rc, int height, int rotate, COLORREF fill)
{
    auto l = std::make_unique<_LAYER_INFO>();
    LayerFont f;
    f.lfHeight = height;
    f.lfWeight = 700;
    l->SetText(text, f, 0, rotate, 20);
    l->rcPos = rc;
    l->crFill = fill;
    return l;
}

// Three texts, a picture, and a frame, an ellipse and two lines; head (topmost) first.
bool BuildPage(LayerList& layers)
{
    const QString logo = InputDir() + QStringLiteral("/watermark_logo_240x120.bmp");
    const bool written = WriteBmp24(logo, 240, 120, [](int x, int y) -> quint32 {
        return ((x / 12 + y / 12) % 2) ? 0xFFFFFFu : quint32((x * 255 / 240) << 8);
    });
    if (!written)
        return false;
    layers.push_back(Text(QStringLiteral("THANK YOU FOR SHOPPING"), {24, 16, 552, 70}, -40, 0, CLR_NONE_WM));
    layers.push_back(Text(QStringLiteral("Open 7 days 08:00-22:00"), {24, 270, 400, 310}, -24, 0, 0xFFFFFF));
    layers.push_back(Text(QStringLiteral("COPY"), {520, 90, 560, 260}, -32, 1, CLR_NONE_WM));
    auto picture = std::make_unique<_LAYER_INFO>();
    picture->rcPos = {300, 110, 540, 230};
    if (!picture->LoadBitmap(logo))
        return false;
    layers.push_back(std::move(picture));
    layers.push_back(Shape(LAYER_ELLIPSE, {40, 90, 280, 250}, 0x000000, 0x808080, 3));
    layers.push_back(Shape(LAYER_LINE, {0, 80, 575, 80}, 0x000000, CLR_NONE_WM, 1));
    layers.push_back(Shape(LAYER_LINE, {0, 329, 575, 0}, 0x404040, CLR_NONE_WM, 5));
    layers.push_back(Shape(LAYER_RECTANGLE, {4, 4, 572, 326}, 0x000000, 0xC0C0C0, 4));
    return true;
}

void wm_raster_page_576x330(benchmark::State& state)
{
    LayerList layers;
    if (!BuildPage(layers)) {
        state.SkipWithError("the page's picture could not be made");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        const QImage img = RenderPage(layers, kPageWidth, kPageHeight, kPageBrightness, qRgb(255, 255, 255));
        const std::vector<BYTE> command = BuildDownloadCommand(MakeRasterBlock(img, kPageWidth, kPageHeight));
        bytes = command.size();
        benchmark::DoNotOptimize(command.data());
    }
    state.SetLabel(std::to_string(layers.size()) + " objects, " + std::to_string(bytes) + " bytes");
}
BENCHMARK(wm_raster_page_576x330)->Unit(benchmark::kMillisecond);

} // namespace
