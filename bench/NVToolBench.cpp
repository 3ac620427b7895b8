// The NV image tool on a 12-megapixel BMP: reading the file (the imaging kit, and Qt
// alone for reference), the conversion the builders print from, the download data of
// each NV function as the Download button builds it, and the transformed preview the
// dialog redraws after a brightness or dither change.
#include "BenchInputs.h"

#include "nvtool/ImageConvert.h"
#include "nvtool/NVBuilders.h"
#include "nvtool/imagekit/ImageKit.h"

#include <QImage>
#include <QImageReader>
#include <benchmark/benchmark.h>
#include <functional>

using namespace tsybench;

namespace {

// The list item the tool makes when the picture is added: no dither, brightness 0.
_NV_IMAGE_ITEM PhotoItem(const QString& path, int nType)
{
    _NV_IMAGE_ITEM item;
    item.byNumber = 1;
    item.strPath = path;
    item.strFileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    item.nDither = -1;
    item.nBrightness = 0;
    item.nType = nType;
    UINT w = kPhotoWidth;
    UINT h = kPhotoHeight;
    LimitImageSize(kPrinterWidth, &w, &h);
    item.dwSize = DWORD(h) * DWORD((w + 7) / 8);
    return item;
}

bool PhotoReady(benchmark::State& state)
{
    if (Photo12mpBmp().isEmpty()) {
        state.SkipWithError("the 12-megapixel BMP could not be written");
        return false;
    }
    return true;
}

// Reports a run in which the code showed a message (a picture left out, a size limit).
void FailOnMessages(benchmark::State& state)
{
    const std::vector<unsigned> ids = TakeMessages();
    if (!ids.empty()) {
        const std::string text = "message " + std::to_string(ids.front()) + " shown";
        state.SkipWithError(text.c_str());
    }
}

void qt_read_bmp_12mp(benchmark::State& state)
{
    if (!PhotoReady(state))
        return;
    for (auto _ : state) {
        QImageReader reader(Photo12mpBmp());
        const QImage img = reader.read();
        if (img.isNull()) {
            state.SkipWithError("Qt could not read the BMP");
            break;
        }
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(qt_read_bmp_12mp)->Unit(benchmark::kMillisecond);

void nv_load_bmp_12mp(benchmark::State& state)
{
    if (!PhotoReady(state))
        return;
    for (auto _ : state) {
        CxImage img;
        if (!img.Load(Photo12mpBmp(), CXIMAGE_FORMAT_BMP)) {
            state.SkipWithError("the imaging kit could not load the BMP");
            break;
        }
        benchmark::DoNotOptimize(img.GetWidth());
    }
}
BENCHMARK(nv_load_bmp_12mp)->Unit(benchmark::kMillisecond);

// Load, width limit, reduction to black and white: the picture every builder reads.
void nv_render_bmp_12mp(benchmark::State& state)
{
    if (!PhotoReady(state))
        return;
    for (auto _ : state) {
        const std::unique_ptr<CNVPixelSource> src = RenderImage(Photo12mpBmp(), -1, 0, NV_TYPE_BIT_IMAGE, kPrinterWidth);
        if (!src) {
            state.SkipWithError("the picture did not render");
            break;
        }
        benchmark::DoNotOptimize(src->GetWidth());
    }
}
BENCHMARK(nv_render_bmp_12mp)->Unit(benchmark::kMillisecond);

using ItemBuilder = std::function<BOOL(const std::vector<_NV_IMAGE_ITEM*>&, NVDownloadBuild&)>;

// One picture through an item builder, as the Download button does it.
void RunDownloadBuild(benchmark::State& state, int nType, const ItemBuilder& build)
{
    if (!PhotoReady(state))
        return;
    _NV_IMAGE_ITEM item = PhotoItem(Photo12mpBmp(), nType);
    const std::vector<_NV_IMAGE_ITEM*> images{&item};
    TakeMessages();
    int nTotal = 0;
    for (auto _ : state) {
        NVDownloadBuild out;
        if (!build(images, out) || out.nImageCount != 1) {
            state.SkipWithError("no download data was built");
            break;
        }
        nTotal = out.nTotalLength;
        benchmark::DoNotOptimize(out.items.data());
    }
    FailOnMessages(state);
    state.SetLabel(std::to_string(nTotal) + " bytes");
}

void nv_data_bit_image_fsq_bmp_12mp(benchmark::State& state)
{
    RunDownloadBuild(state, NV_TYPE_BIT_IMAGE, [](const auto& images, auto& out) {
        return NVBuildNVBitImageItems(images, kPrinterWidth, out);
    });
}
BENCHMARK(nv_data_bit_image_fsq_bmp_12mp)->Unit(benchmark::kMillisecond);

void nv_data_graphics_1tone_bmp_12mp(benchmark::State& state)
{
    RunDownloadBuild(state, NV_TYPE_GRAPHICS, [](const auto& images, auto& out) {
        return NVBuildNVGraphicsItems(images, kPrinterWidth, out);
    });
}
BENCHMARK(nv_data_graphics_1tone_bmp_12mp)->Unit(benchmark::kMillisecond);

void nv_data_graphics_4tone_bmp_12mp(benchmark::State& state)
{
    RunDownloadBuild(state, NV_TYPE_GRAYSCALE, [](const auto& images, auto& out) {
        return NVBuildNVGraphicsItems(images, kPrinterWidth, out);
    });
}
BENCHMARK(nv_data_graphics_4tone_bmp_12mp)->Unit(benchmark::kMillisecond);

void nv_data_two_color_bmp_12mp(benchmark::State& state)
{
    RunDownloadBuild(state, NV_TYPE_TWO_COLOR, [](const auto& images, auto& out) {
        return NVBuildTwoColorItems(images, kPrinterWidth, out);
    });
}
BENCHMARK(nv_data_two_color_bmp_12mp)->Unit(benchmark::kMillisecond);

// The old NV bit image (ESC * bands) at the resolution dialog's density: 0 single,
// 1 double. Quad density is left out: at the full printable width its block is over
// the size table's 65,535 bytes, so the picture is refused (message 174).
void nv_data_esc_star_bmp_12mp(benchmark::State& state)
{
    const int nDensity = int(state.range(0));
    RunDownloadBuild(state, NV_TYPE_OLD_BIT_IMAGE, [nDensity](const auto& images, auto& out) {
        return NVBuildOldBitImageItems(images, nDensity, kPrinterWidth, out);
    });
}
BENCHMARK(nv_data_esc_star_bmp_12mp)
    ->ArgName("density")
    ->Arg(NV_DENSITY_SINGLE)
    ->Arg(NV_DENSITY_DOUBLE)
    ->Unit(benchmark::kMillisecond);

// The transformed view after a control changed: the file converted again, then made
// into the surface the view paints.
void RunPreview(benchmark::State& state, int nDither, int nBrightness)
{
    if (!PhotoReady(state))
        return;
    for (auto _ : state) {
        CxImage img;
        if (!ConvertImageForView(Photo12mpBmp(), nDither, nBrightness, FALSE, kPrinterWidth, img) || !img.IsValid()) {
            state.SkipWithError("the preview did not convert");
            break;
        }
        const QImage display = img.ToQImage();
        benchmark::DoNotOptimize(display.constBits());
    }
}

// Brightness slider released at +10, no dither.
void nv_preview_brightness_bmp_12mp(benchmark::State& state)
{
    RunPreview(state, -1, 10);
}
BENCHMARK(nv_preview_brightness_bmp_12mp)->Unit(benchmark::kMillisecond);

// A row of the dither combo chosen, brightness 0: method 0 Floyd-Steinberg, 1 ordered
// 4x4, 7 Bayer 4x4, 8 Bayer 8x8.
void nv_preview_dither_bmp_12mp(benchmark::State& state)
{
    RunPreview(state, int(state.range(0)), 0);
}
BENCHMARK(nv_preview_dither_bmp_12mp)
    ->ArgName("method")
    ->Arg(0)
    ->Arg(1)
    ->Arg(7)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond);

} // namespace
