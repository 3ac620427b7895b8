// The imaging kit's pictures: the input is a picture file behind four bytes that choose
// its type (by the extension the file is given) and the settings it is converted with:
// byte 0 the type, byte 1 the dither row, byte 2 the brightness, byte 3 grey (bit 0) and
// the way it is loaded (bits 1-2: decoded from memory, shown in a view, rendered for the
// printer, or read as the watermark tool reads it: by content, the dots a page can show).
// The kit is called only through its public functions.
#include "FuzzSupport.h"
#include "nvtool/ImageConvert.h"
#include "nvtool/NVImageList.h"
#include "watermark/WatermarkRender.h"
#include <iterator>

TSY_FUZZ_INIT()

namespace {
const char* const kExtensions[] = {"bmp", "jpg", "png", "tif", "mng", "jng", "jp2", "j2k", "pnm", "ras", "gif"};
constexpr UINT kMaxWidth = 576;

// Larger pictures are within the kit's limit (the suite tests it) but their cost is
// their size: in this instrumented build half a megapixel took up to half of the second
// after which the run calls an input a hang, and more on a busy machine. So pictures that
// declare more than 2^18 dots (a quarter of that second at most, at rest) are left out,
// by the size the kit itself checks for the type the file is given and for its content.
constexpr long long kMaxFuzzDots = 1LL << 18;
bool DeclaresTooManyDots(const std::uint8_t* file, std::size_t size, const char* ext)
{
    for (DWORD format : {CxImage::GetTypeIdFromName(QString::fromLatin1(ext)), DWORD(CXIMAGE_FORMAT_BY_CONTENT)}) {
        const QSize s = CxDeclaredSize(file, size, format);
        if ((long long)(s.width()) * s.height() > kMaxFuzzDots)
            return true;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const char* ext = kExtensions[data[0] % std::size(kExtensions)];
    const int nDither = g_nDitherMethods[data[1] % std::size(g_nDitherMethods)];
    const int nBrightness = int(data[2] % 61) - 30;
    const bool bGrey = (data[3] & 1) != 0;
    const int nWay = (data[3] >> 1) % 4;
    const std::uint8_t* file = data + 4;
    const std::size_t fileSize = size - 4;
    const bool bBmp = data[0] % std::size(kExtensions) == 0;
    if (DeclaresTooManyDots(file, fileSize, ext))
        return 0;

    if (nWay == 0) {
        // In memory, as the kit decodes every file.
        CxImage mem;
        const bool decoded = mem.Decode(file, fileSize, CxImage::GetTypeIdFromName(QString::fromLatin1(ext)));
        TSY_FUZZ_CHECK(decoded == mem.IsValid(), "a decoded picture is valid");
        if (!decoded)
            return 0;
        TSY_FUZZ_CHECK(CxImageBitmapBytes(mem.GetWidth(), mem.GetHeight(), mem.GetBpp()) <= CXIMAGE_MAX_MEMORY,
                       "within the kit's size limit");
        const WORD bpp = mem.GetBpp();
        TSY_FUZZ_CHECK(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24, "a bit depth the kit keeps");
        TSY_FUZZ_CHECK(bpp == 24 || mem.GetPalette().size() == (std::size_t(1) << bpp), "a full palette");
        return 0;
    }

    // From a file, as the list and its views load it.
    const QString path = tsyfuzz::WriteTempFile(QStringLiteral("picture.") + QLatin1String(ext), file, fileSize);
    if (nWay == 1) {
        // The list takes a BMP only when its size can be read.
        UINT w = 0, h = 0;
        if (bBmp && !GetBitmapFileSize(path, &w, &h))
            return 0;
        CxImage img;
        if (ConvertImageForView(path, nDither, nBrightness, bGrey ? TRUE : FALSE, kMaxWidth, img))
            TSY_FUZZ_CHECK(img.IsValid() && img.GetWidth() <= kMaxWidth, "converted within the printable width");
    } else if (nWay == 2) {
        const auto source = RenderImage(path, nDither, nBrightness, bGrey ? 4 : 1, kMaxWidth);
        if (source)
            TSY_FUZZ_CHECK(source->GetWidth() <= kMaxWidth, "rendered within the printable width");
    } else {
        // An object as large as its picture at the page's corner, and one moved up and
        // left (byte 3, bit 0: far enough to leave small pictures out).
        const std::int32_t off = bGrey ? -3000 : -7;
        const auto pictures = LoadPictureFile(path, {ShownPictureDots({0, 0, INT32_MAX, INT32_MAX}),
                                                     ShownPictureDots({off, off, INT32_MAX, INT32_MAX})});
        for (const auto& picture : pictures) {
            const QRect& kept = picture->rcKept;
            TSY_FUZZ_CHECK(QRect(QPoint(0, 0), picture->size).contains(kept) || kept.isEmpty(), "kept within the picture");
            TSY_FUZZ_CHECK(kept.width() <= kMaxPageDots && kept.height() <= kMaxPageDots, "no more than a page shows");
            TSY_FUZZ_CHECK(kept.isEmpty() == picture->dots.isNull(), "dots exactly where some are kept");
            TSY_FUZZ_CHECK(picture->dots.size() == kept.size(), "shown at its size");
        }
        // Drawn by Qt as kept (a palette dot beyond the file's table reads black).
        if (!pictures.empty()) {
            LayerList page;
            page.push_back(std::make_unique<_LAYER_INFO>());
            page[0]->rcPos = {-7, -7, 64, 32};
            page[0]->hBitmap = pictures.back();
            TSY_FUZZ_CHECK(!RenderPage(page, 64, 32, 0, qRgb(255, 255, 255)).isNull(), "a page is drawn");
        }
    }
    return 0;
}
