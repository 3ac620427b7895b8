// The NV image tool's stored list value (path and conversion settings): the input is
// the stored text (UTF-8). What is read stays within the settings the tool offers, and
// the value the tool writes back for it reads back the same.
#include "FuzzSupport.h"
#include "nvtool/NVImageList.h"
#include <algorithm>
#include <iterator>

TSY_FUZZ_INIT()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString value = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const NVImageListEntry e = ParseImageListValue(value);
    TSY_FUZZ_CHECK(std::find(std::begin(g_nDitherMethods), std::end(g_nDitherMethods), e.nDither)
                       != std::end(g_nDitherMethods),
                   "a dither method the combo offers");
    TSY_FUZZ_CHECK(e.nBrightness >= -30 && e.nBrightness <= 30, "brightness within -30..30");
    TSY_FUZZ_CHECK(value.startsWith(e.strPath), "the path is the start of the value");

    const QString stored = FormatImageListValue(e.strPath, e.nDither, 0, 0, 0, 0, e.nBrightness, e.nType);
    const NVImageListEntry back = ParseImageListValue(stored);
    TSY_FUZZ_CHECK(back.strPath == e.strPath, "path reads back");
    TSY_FUZZ_CHECK(back.nDither == e.nDither, "dither reads back");
    TSY_FUZZ_CHECK(back.nBrightness == e.nBrightness, "brightness reads back");
    TSY_FUZZ_CHECK(back.nType == e.nType, "type reads back");
    return 0;
}
