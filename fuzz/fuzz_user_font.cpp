// Font Artist's user-font file (.uft) parser: the input is the file. A file that parses
// saves to its own first bytes, but for the two unused low bits of each row's second byte.
#include "FuzzSupport.h"
#include "fontartist/FontGlyph.h"

TSY_FUZZ_INIT()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray file = tsyfuzz::Bytes(data, size);
    UftContents out;
    out.nFontType = -5;
    if (!ParseUftFile(file, out)) {
        TSY_FUZZ_CHECK(out.nFontType == -5, "a refused file leaves the table untouched");
        return 0;
    }
    const int n = UftFileSize(out.nMode);
    TSY_FUZZ_CHECK(file.size() >= n, "the whole layout was there");
    QByteArray expected = file.left(n);
    for (int i = 3; i < n; i += 2)
        expected[i] = char(expected[i] & 0xFC);
    TSY_FUZZ_CHECK(BuildUftFile(out.nMode, out.nFontType, out.table) == expected, "save gives back the file");
    // The loaded font goes to the printer as it is.
    const QByteArray stream = BuildFontWriteStream(out.nMode, out.nFontType, out.table);
    TSY_FUZZ_CHECK(stream.size() == 5 + 256 * GetFontTypeInfo(out.nFontType).nHeight, "write stream size");
    return 0;
}
