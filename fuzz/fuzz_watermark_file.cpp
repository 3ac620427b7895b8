// The watermark tool's file (.kwi) parser: the input is the file. A file that parses is
// stored again the way Save does; that image must parse and store to itself.
#include "FuzzSupport.h"
#include "watermark/WatermarkFile.h"

TSY_FUZZ_INIT()

namespace {
QByteArray Store(const WatermarkFileData& d)
{
    return StoreWatermarkFile(d.strName, d.nHeaderValue, d.nBrightness, d.layers);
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
    return 0;
}
