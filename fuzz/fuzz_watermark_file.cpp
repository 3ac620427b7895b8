// The watermark tool's file (.kwi) parser: the input is the file. A file that parses is
// stored again the way Save does; that image must parse and store to itself. Then its
// picture objects, all made to name one small picture, are read as Open reads them and
// moved once: every object holds the dots it shows.
#include "FuzzSupport.h"
#include "watermark/LayerPictures.h"
#include "watermark/WatermarkFile.h"
#include <QImage>
#include <algorithm>
#include <climits>

TSY_FUZZ_INIT()

namespace {
QByteArray Store(const WatermarkFileData& d)
{
    return StoreWatermarkFile(d.strName, d.nHeaderValue, d.nBrightness, d.layers);
}

const QSize kPictureSize(40, 30);

const QString& Picture()
{
    static const QString path = [] {
        QImage img(kPictureSize, QImage::Format_Indexed8);
        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        img.fill(1);
        const QString p = tsyfuzz::TempFolder() + QStringLiteral("/picture.png");
        TSY_FUZZ_CHECK(img.save(p, "PNG"), "the picture is written");
        return p;
    }();
    return path;
}

void CheckHeld(const LayerList& layers)
{
    for (const auto& l : layers) {
        if (l->nType != LAYER_BITMAP)
            continue;
        TSY_FUZZ_CHECK(l->hBitmap && l->hBitmap->size == kPictureSize, "every picture object has its picture");
        const QRect shown = ShownPictureDots(l->rcPos) & QRect(QPoint(0, 0), kPictureSize);
        TSY_FUZZ_CHECK(shown.isEmpty() || l->hBitmap->rcKept.contains(shown), "an object holds the dots it shows");
        TSY_FUZZ_CHECK(l->hBitmap->dots.size() == l->hBitmap->rcKept.size(), "dots as kept");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray file = tsyfuzz::Bytes(data, size);
    WatermarkFileData parsed;
    parsed.strName = QStringLiteral("untouched");
    if (!ParseWatermarkFile(file, parsed)) {
        TSY_FUZZ_CHECK(parsed.strName == QLatin1String("untouched") && parsed.layers.empty(),
                       "a refused file leaves the document untouched");
        return 0;
    }
    TSY_FUZZ_CHECK(parsed.layers.size() <= std::size_t(file.size()) / 20, "every object takes 20 bytes or more");
    const QByteArray saved = Store(parsed);
    WatermarkFileData again;
    TSY_FUZZ_CHECK(ParseWatermarkFile(saved, again), "a saved page opens");
    TSY_FUZZ_CHECK(again.layers.size() == parsed.layers.size(), "every object comes back");
    TSY_FUZZ_CHECK(Store(again) == saved, "a saved page opens and saves to the same bytes");

    for (auto& l : parsed.layers)
        l->strBitmapPath = Picture();
    CLayerPictures pictures;
    pictures.Open(parsed.layers);
    CheckHeld(parsed.layers);
    for (auto& l : parsed.layers) {
        l->rcPos.left = std::max<std::int32_t>(l->rcPos.left, INT32_MIN + 3) - 3;
        l->rcPos.top = std::max<std::int32_t>(l->rcPos.top, INT32_MIN + 2) - 2;
    }
    pictures.Update(parsed.layers);
    CheckHeld(parsed.layers);
    return 0;
}
