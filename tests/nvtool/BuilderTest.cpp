// Byte-exact tests of the NV command-data builders, directly on the worked picture and
// through the whole pipeline from picture files on disk.
#include "ImageTestFiles.h"
#include "common/MessageRecorder.h"
#include "nvtool/NVBuilders.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace imgtest;

namespace {
using Bytes = std::vector<BYTE>;

// A builder that failed hands back null, which becomes an empty vector here. The byte comparison
// then fails with a readable dump instead of reading through a null pointer. The count must not
// exceed what the builder wrote, since it is not checked against anything.
Bytes Block(const std::unique_ptr<BYTE[]>& p, int n)
{
    return p && n > 0 ? Bytes(p.get(), p.get() + n) : Bytes();
}

// Each part converts to Bytes on its own, so brace lists, Repeat results and already joined blocks
// can be mixed in one call. Order is kept, and an empty part adds nothing.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& b : parts)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Zero or fewer times gives an empty vector. The whole group is repeated, not each byte: {0xFC,
// 0x00} twice is FC 00 FC 00.
Bytes Repeat(const Bytes& b, int times)
{
    Bytes out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Both arguments are evaluated twice, once for the comparison and once for the dump, so they must
// have no side effects. A vector written as Bytes{...} needs its own parentheses at the call,
// because the preprocessor splits macro arguments at commas inside braces.
#define EXPECT_BYTES(expected, got)                                                                  \
    EXPECT_EQ(expected, got) << "expected:\n" << Hex(expected) << "\ngot:\n" << Hex(got)

// The worked picture as FS q data: 4 columns FC 00, 2 white, the red column FF C0,
// 3 white and 6 filler columns.
const Bytes kFsq = Cat({{0x02, 0x00, 0x02, 0x00}, Repeat({0xFC, 0x00}, 4), Repeat({0x00, 0x00}, 2), {0xFF, 0xC0},
    Repeat({0x00, 0x00}, 3), Repeat({0x00, 0x00}, 6)});

// NV graphics, one colour: rows 0-5 F2 00 (block and column), rows 6-9 02 00.
const Bytes kGraphicsMono = Cat({{0x1D, 0x38, 0x4C, 0x1F, 0x00, 0x00, 0x00, 0x30, 0x43, 0x34, 0x00, 0x00, 0x01,
                                    0x10, 0x00, 0x0A, 0x00, 0x31},
    Repeat({0xF2, 0x00}, 6), Repeat({0x02, 0x00}, 4)});

// Four tones: black is level 12 (planes 1, 2), red has luma 76, level 9 (planes 1, 4).
const Bytes kGraphicsGrey = Cat({{0x1D, 0x38, 0x4C, 0x5E, 0x00, 0x00, 0x00, 0x30, 0x43, 0x34, 0x00, 0x00, 0x04,
                                    0x10, 0x00, 0x0A, 0x00},
    {0x31}, Repeat({0xF2, 0x00}, 6), Repeat({0x02, 0x00}, 4),
    {0x32}, Repeat({0xF0, 0x00}, 6), Repeat({0x00, 0x00}, 4),
    {0x33}, Repeat({0x00, 0x00}, 10),
    {0x34}, Repeat({0x02, 0x00}, 10)});

// Two colours: the block in plane "1", the red column in plane "2".
const Bytes kTwoColor = Cat({{0x02, 0x10, 0x00, 0x0A, 0x00}, {0x31}, Repeat({0xF0, 0x00}, 6),
    Repeat({0x00, 0x00}, 4), {0x32}, Repeat({0x02, 0x00}, 10)});

// One pass prints the same w columns twice, black first and colour second; only a carriage return
// lies between them, so both land on the same line, and the feed comes last. The length is 2 w +
// 20: black data starts at byte 8, colour data at byte 17 + w, and the feed is the last byte.
// Tests that index into a band rely on these offsets.
Bytes BandPass(BYTE m, UINT w, const Bytes& black, const Bytes& colour, BYTE feed)
{
    Bytes head = {0x1B, 0x2A, m, BYTE(w & 0xFF), BYTE(w >> 8)};
    return Cat({{0x1B, 0x72, 0x00}, head, black, {0x0D}, {0x1B, 0x72, 0x01}, head, colour, {0x1B, 0x4A, feed}});
}

// Ten rows need two bands of eight. The block covers rows 0-5, so it is FC in the first band and
// absent from the second; the red column fills the first band (FF) and has rows 8 and 9 left for
// the second (C0). The density byte m is the only difference between the single and double
// results.
Bytes Bands(BYTE m)
{
    return Cat({BandPass(m, 10, {0xFC, 0xFC, 0xFC, 0xFC, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0}, 0x10),
        BandPass(m, 10, Bytes(10, 0), {0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0}, 0x10)});
}

// Quad: passes start at rows 0, 1, 9 (10 is past the picture), each sampling every
// second row.
const Bytes kQuad = Cat({BandPass(1, 10, {0xE0, 0xE0, 0xE0, 0xE0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0xF8, 0, 0, 0}, 0x01),
    BandPass(1, 10, {0xE0, 0xE0, 0xE0, 0xE0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0xF8, 0, 0, 0}, 0x07),
    BandPass(1, 10, Bytes(10, 0), {0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0}, 0x01)});
} // namespace

// The lengths follow from the layout. FS q: 4 + 16 columns x 2 bytes = 36. Graphics: 17 header
// bytes, then a marker and 20 raster bytes per plane, so 38 for one plane and 101 for four.
// Two-colour: 5 + 2 x 21 = 47. Bands: 2 x 40 = 80, and the three quad passes 120.
TEST(BuilderWorkedPicture, EveryBlockBuilderGivesItsBytes)
{
    const CNVPixelSource src = ToSource(WorkedPicture());
    CJImage3 b;
    const BYTE key[2] = {0, 0};
    int n = 0;
    auto p = b.MakeNVBitImage(&src, 10, 10, &n);
    EXPECT_EQ(36, n);
    EXPECT_BYTES(kFsq, Block(p, n));

    p = b.MakeNVGraphics(&n, &src, 10, 10, key, 1);
    EXPECT_EQ(38, n);
    EXPECT_BYTES(kGraphicsMono, Block(p, n));

    p = b.MakeNVGraphics(&n, &src, 10, 10, key, 4);
    EXPECT_EQ(101, n);
    EXPECT_BYTES(kGraphicsGrey, Block(p, n));

    p = b.MakeTwoColorImage(576, &n, &src, 10, 10);
    EXPECT_EQ(47, n);
    EXPECT_BYTES(kTwoColor, Block(p, n));

    // The count must be cleared here: MakeBitImageSingle adds its length to it, and the 47 left by
    // the two-colour call would be included.
    n = 0;
    p = b.MakeBitImageSingle(&n, &src, 10, 10);
    EXPECT_EQ(80, n);
    EXPECT_BYTES(Bands(0), Block(p, n));

    n = 0;
    p = b.MakeBitImageDouble(&n, &src, 10, 10);
    EXPECT_BYTES(Bands(1), Block(p, n));

    n = 0;
    p = b.MakeBitImageQuad(&src, 10, 10, &n);
    EXPECT_EQ(120, n);
    EXPECT_BYTES(kQuad, Block(p, n));
}

// A caller that forgets to zero the count gets a length larger than the block and would read past
// its end. Here 5 + 80 = 85.
TEST(BuilderWorkedPicture, BandLengthsAddToTheCallersCount)
{
    const CNVPixelSource src = ToSource(WorkedPicture());
    CJImage3 b;
    int n = 5;
    b.MakeBitImageSingle(&n, &src, 10, 10);
    EXPECT_EQ(85, n);
}

// With every dot set, the padding stands out. Ten dots become FF C0, eight bits and then two from
// the top of the next byte. FS q fills its columns up to 16 with six white ones, while the raster
// rows are filled up to two bytes.
TEST(BuilderEdges, AllBlackTenByTenMatchesTheKnownBlocks)
{
    const CNVPixelSource src = ToSource(Picture(10, 10, {0, 0, 0}));
    CJImage3 b;
    int n = 0;
    auto p = b.MakeNVBitImage(&src, 10, 10, &n);
    EXPECT_BYTES(Cat({{0x02, 0x00, 0x02, 0x00}, Repeat({0xFF, 0xC0}, 10), Repeat({0, 0}, 6)}), Block(p, n));
    const BYTE key[2] = {0, 0};
    p = b.MakeNVGraphics(&n, &src, 10, 10, key, 1);
    EXPECT_BYTES(Cat({{0x1D, 0x38, 0x4C, 0x1F, 0, 0, 0, 0x30, 0x43, 0x34, 0, 0, 0x01, 0x10, 0x00, 0x0A, 0x00, 0x31},
                     Repeat({0xFF, 0xC0}, 10)}),
        Block(p, n));
}

TEST(BuilderEdges, PixelClassesAtTheLightLimit)
{
    // One pixel per case at (0, 0) of a 1 x 1 picture.
    struct Case {
        Rgb c;
        // Expected value of the byte holding the pixel in each format. Dot (0, 0) is the top bit
        // in all of them, so 0x80 means set; the first two are FS q and one-tone graphics, the
        // next pair the two-colour planes, the last pair the two halves of a band.
        BYTE fsq, mono, black, colour, bandBlack, bandColour;
    };
    // The second row shows that one channel at 240 is enough to make a pixel dark even when the
    // others are 255. The two-colour planes use the same limit, but a band treats everything
    // except exact white as a dot, so 250 grey is blank in three formats and a colour dot in the
    // fourth.
    const Case cases[] = {
        {{241, 241, 241}, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}, // light, but a colour dot in a band
        {{240, 255, 255}, 0x80, 0x80, 0x00, 0x80, 0x00, 0x80},
        {{0, 0, 0}, 0x80, 0x80, 0x80, 0x00, 0x80, 0x00},
        {{255, 0, 0}, 0x80, 0x80, 0x00, 0x80, 0x00, 0x80},
        {{250, 250, 250}, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},
        {{255, 255, 255}, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    };
    CJImage3 b;
    const BYTE key[2] = {0, 0};
    for (const Case& c : cases) {
        Picture pic(1, 1, c.c);
        const CNVPixelSource src = ToSource(pic);
        SCOPED_TRACE(testing::Message() << int(c.c.r) << "," << int(c.c.g) << "," << int(c.c.b));
        int n = 0;
        auto p = b.MakeNVBitImage(&src, 1, 1, &n);
        // A single column is filled up to eight, with one byte per column for the one row.
        ASSERT_EQ(4 + 8, n);
        EXPECT_EQ(c.fsq, p[4]);
        p = b.MakeNVGraphics(&n, &src, 1, 1, key, 1);
        // Byte 17 is the plane marker, so the raster begins at 18.
        EXPECT_EQ(c.mono, p[18]);
        p = b.MakeTwoColorImage(576, &n, &src, 1, 1);
        // After the 5 header bytes come marker, black row, marker, colour row: bytes 5 to 8.
        EXPECT_EQ(c.black, p[6]);
        EXPECT_EQ(c.colour, p[8]);
        n = 0;
        p = b.MakeBitImageSingle(&n, &src, 1, 1);
        // 2 x 1 + 20. With one column, the black byte is at 8 and the colour byte at 18.
        ASSERT_EQ(22, n);
        EXPECT_EQ(c.bandBlack, p[8]);
        EXPECT_EQ(c.bandColour, p[18]);
    }
}

TEST(BuilderEdges, FourToneLevels)
{
    // The pairs sit on both sides of each threshold, so a limit moved by one fails. Only luma 255
    // gives level 0; a luma of 254 already prints as level 5.
    const std::pair<int, int> levels[] = {{255, 0}, {254, 5}, {219, 5}, {218, 6}, {182, 6}, {181, 7}, {146, 7},
        {145, 8}, {91, 8}, {90, 9}, {55, 9}, {54, 10}, {36, 10}, {35, 11}, {18, 11}, {17, 12}, {0, 12}};
    for (auto [luma, code] : levels)
        EXPECT_EQ(code, NVGreyLevelCode(luma)) << "luma " << luma;
    // White must come out as exactly 255, or blank paper would get the tone of level 5. The
    // fraction is dropped, not rounded: green at about 0.587 x 255 = 149.7 gives 149.
    EXPECT_EQ(255, NVLuma(MakeColorRef(255, 255, 255)));
    EXPECT_EQ(76, NVLuma(MakeColorRef(255, 0, 0)));
    EXPECT_EQ(149, NVLuma(MakeColorRef(0, 255, 0)));
    EXPECT_EQ(29, NVLuma(MakeColorRef(0, 0, 255)));

    // Planes of a 4 x 1 row: white, level 5 grey, level 8 grey, black.
    Picture pic(4, 1);
    pic.at(1, 0) = {230, 230, 230};
    pic.at(2, 0) = {100, 100, 100};
    pic.at(3, 0) = {0, 0, 0};
    const CNVPixelSource src = ToSource(pic);
    // Four dots fit in one byte, so each plane needs a single byte for the one row.
    BYTE planes[4][1] = {};
    BYTE* pp[4] = {planes[0], planes[1], planes[2], planes[3]};
    CJImage3 b;
    EXPECT_EQ(1, b.MakeRasterPlanes(pp, &src, 4, 1, 4));
    // Dots run from the top bit down: x = 1 is 0x40, x = 2 is 0x20, x = 3 is 0x10. Greys 230 and
    // 100 have levels 5 and 8, so plane 1 holds x = 2 and x = 3, which is 0x30.
    EXPECT_EQ(0x30, planes[0][0]); // 8 and 12
    EXPECT_EQ(0x50, planes[1][0]); // 5 and 12
    EXPECT_EQ(0x00, planes[2][0]);
    EXPECT_EQ(0x40, planes[3][0]); // 5
}

TEST(BuilderEdges, QuadPassesStartOneThenEightRowsLower)
{
    // One column, only row 9 black: which pass sees it, and at which bit, shows the rows
    // each pass samples. Passes start at 0, 1, 9, 10, 18, 19 while below the height.
    struct Case {
        UINT h;
        Bytes blackPerPass;
    };
    // A pass starting at row s samples s, s + 2, up to s + 14. Row 9 is the fifth sample of the
    // pass from row 1, hence 0x80 >> 4 = 0x08, and the first sample of the pass from row 9, hence
    // 0x80. Passes from even rows never meet it. At height 19 the start at 19 drops out, leaving
    // five passes.
    const Case cases[] = {
        {20, {0x00, 0x08, 0x80, 0x00, 0x00, 0x00}},
        {19, {0x00, 0x08, 0x80, 0x00, 0x00}},
        {10, {0x00, 0x08, 0x80}},
        {2, {0x00, 0x00}},
    };
    CJImage3 b;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.h);
        Picture pic(1, c.h);
        // Height 2 has no row 9, so its picture stays white and the case checks only the number of
        // passes and their feeds.
        if (c.h > 9)
            pic.at(0, 9) = {0, 0, 0};
        const CNVPixelSource src = ToSource(pic);
        int n = 0;
        auto p = b.MakeBitImageQuad(&src, 1, c.h, &n);
        const size_t passes = c.blackPerPass.size();
        ASSERT_EQ(int(passes * 22), n);
        Bytes black, feeds;
        for (size_t i = 0; i < passes; ++i) {
            // One column makes each pass 22 bytes, with its black byte at 8 and its feed at 21.
            black.push_back(p[22 * i + 8]);
            feeds.push_back(p[22 * i + 21]);
        }
        EXPECT_BYTES(c.blackPerPass, black);
        for (size_t i = 0; i < passes; ++i)
            EXPECT_EQ(i % 2 == 0 ? 0x01 : 0x07, feeds[i]) << "pass " << i;
    }
}

TEST(BuilderEdges, WidthsAndHeightsInHeaders)
{
    CJImage3 b;
    const BYTE key[2] = {0, 0};
    // Nine dots wide: two bytes a row, x = 16.
    const CNVPixelSource nine(9, 2);
    // Two rows of two bytes make 4 raster bytes. The header carries the filled-up width 16, not 9,
    // so that the printer reads as many bytes as are sent.
    int n = 0;
    auto p = b.MakeNVGraphics(&n, &nine, 9, 2, key, 1);
    ASSERT_EQ(17 + 1 + 4, n);
    EXPECT_EQ(0x10, p[13]);
    EXPECT_EQ(0x00, p[14]);
    p = b.MakeTwoColorImage(576, &n, &nine, 9, 2);
    ASSERT_EQ(5 + 2 * 5, n);
    EXPECT_EQ(0x10, p[1]);
    // The two-colour width is first limited.
    p = b.MakeTwoColorImage(8, &n, &nine, 9, 2);
    // Limiting to 8 dots comes before the filling up, so each row is one byte: two planes of a
    // marker and two rows each.
    ASSERT_EQ(5 + 2 * 3, n);
    EXPECT_EQ(0x08, p[1]);

    // Height 2041 with FS q: 256 column bytes, yL 0, yH 1.
    const CNVPixelSource tall(1, 2041);
    p = b.MakeNVBitImage(&tall, 1, 2041, &n);
    ASSERT_EQ(4 + 8 * 256, n);
    EXPECT_BYTES((Bytes{0x01, 0x00, 0x00, 0x01}), Block(p, 4));

    // A 288-column single-density band is 596 bytes; 1 to 7 rows give one band.
    const CNVPixelSource wide(288, 7);
    // 2 x 288 + 20 = 596. Seven rows and one row give the same length because a partial band is
    // still sent with full column bytes.
    n = 0;
    b.MakeBitImageSingle(&n, &wide, 288, 7);
    EXPECT_EQ(596, n);
    n = 0;
    b.MakeBitImageDouble(&n, &wide, 288, 1);
    EXPECT_EQ(596, n);
    // No rows: no band and no block.
    n = 0;
    // Callers must treat null as a picture with nothing to send; the count keeps its value.
    EXPECT_EQ(nullptr, b.MakeBitImageSingle(&n, &wide, 288, 0));
    EXPECT_EQ(0, n);
}

// The failure contracts differ. MakeNVBitImage leaves the length as it was, while the graphics and
// two-colour builders set it to 0. The returned pointer is therefore the reliable sign of failure,
// not the length.
TEST(BuilderEdges, SizeLimitsOnBothSides)
{
    CJImage3 b;
    const BYTE key[2] = {0, 0};
    const CNVPixelSource big(576, 3556);
    int n = -1;
    // FS q: 576 x 434 column bytes + 4 = 249,988 fits; 435 column bytes does not.
    EXPECT_NE(nullptr, b.MakeNVBitImage(&big, 576, 3472, &n));
    EXPECT_EQ(4 + 576 * 434, n);
    n = -1;
    EXPECT_EQ(nullptr, b.MakeNVBitImage(&big, 576, 3473, &n));
    EXPECT_EQ(-1, n) << "the length is left unchanged";
    // GS 8 L and two-colour: 72 x 3555 + 17 (or + 5) fits, 72 x 3556 does not.
    EXPECT_NE(nullptr, b.MakeNVGraphics(&n, &big, 576, 3555, key, 1));
    EXPECT_EQ(17 + 1 + 72 * 3555, n);
    EXPECT_EQ(nullptr, b.MakeNVGraphics(&n, &big, 576, 3556, key, 1));
    EXPECT_EQ(0, n);
    // The limit applies to one plane: this accepted block holds two of them, 5 + 2 x (1 + 255,960)
    // = 511,927 bytes.
    EXPECT_NE(nullptr, b.MakeTwoColorImage(576, &n, &big, 576, 3555));
    EXPECT_EQ(nullptr, b.MakeTwoColorImage(576, &n, &big, 576, 3556));
    EXPECT_EQ(0, n);
    // A band has room for 7989 columns.
    const CNVPixelSource band(7990, 1);
    n = 0;
    EXPECT_NE(nullptr, b.MakeBitImageSingle(&n, &band, 7989, 1));
    // 7989 columns make 15,998 bytes; one more column would make 16,000.
    EXPECT_EQ(2 * 7989 + 20, n);
    n = 0;
    EXPECT_EQ(nullptr, b.MakeBitImageSingle(&n, &band, 7990, 1));
    EXPECT_EQ(0, n);
}

// ---- The item builders through the whole pipeline from files on disk ----

namespace {
// Each test writes picture files, describes them with items and passes these to a builder, then
// compares the download items that come out. The builders take plain pointers, so the fixture has
// to own the items until the test ends.
class BuilderItems : public testing::Test {
protected:
    QTemporaryDir dir;
    // Held by pointer so that an item's address stays valid when the vector grows; several items
    // are often created within one builder call.
    std::vector<std::unique_ptr<_NV_IMAGE_ITEM>> owned;

    QString Write(const QString& name, const std::string& data)
    {
        QString path = dir.filePath(name);
        EXPECT_TRUE(WriteFile(path, data));
        return path;
    }
    // The result is owned by the fixture and must not be deleted. The file name is the part after
    // the last slash, and it is what the tests expect as the name of the download item. Both
    // dither -1 and brightness 0 are the defaults, so a test names only the settings it is about.
    _NV_IMAGE_ITEM* Item(const QString& path, int nDither = -1, int nBrightness = 0, int nType = 1, DWORD dwSize = 20)
    {
        auto it = std::make_unique<_NV_IMAGE_ITEM>();
        it->strPath = path;
        it->strFileName = path.mid(path.lastIndexOf('/') + 1);
        it->nDither = nDither;
        it->nBrightness = nBrightness;
        it->nType = nType;
        it->dwSize = dwSize;
        owned.push_back(std::move(it));
        return owned.back().get();
    }
    static Bytes Data(const _NV_DOWNLOAD_ITEM& it) { return Block(it.pData, it.nLength); }
};
} // namespace

TEST_F(BuilderItems, SameBytesFromABitmapFile)
{
    const QString path = Write("logo.bmp", Bmp24(WorkedPicture()));
    MessageRecorder rec;
    NVDownloadBuild out;

    // Type 0 is passed on purpose, so that the check below can see the builder overwrite it in the
    // caller's item.
    _NV_IMAGE_ITEM* item = Item(path, -1, 0, 0);
    ASSERT_TRUE(NVBuildNVBitImageItems({item}, 576, out));
    ASSERT_EQ(1u, out.items.size());
    EXPECT_EQ("logo.bmp", out.items[0]->strName);
    EXPECT_EQ(0, out.items[0]->nImageSize);
    EXPECT_BYTES(kFsq, Data(*out.items[0]));
    EXPECT_EQ(1, item->nType) << "the NV bit image builder sets every picture's type to 1";

    // The same result object is used again: a build replaces the earlier items, so the count is 1
    // and not 2. Unlike the bit image builder, this one carries the item's size, 20, into its
    // result.
    ASSERT_TRUE(NVBuildNVGraphicsItems({Item(path, -1, 0, 2, 20)}, 576, out));
    ASSERT_EQ(1u, out.items.size());
    EXPECT_EQ(20, out.items[0]->nImageSize);
    EXPECT_BYTES(kGraphicsMono, Data(*out.items[0]));

    // A grayscale item keeps its colours for the four tone planes.
    ASSERT_TRUE(NVBuildNVGraphicsItems({Item(path, -1, 0, 4)}, 576, out));
    EXPECT_BYTES(kGraphicsGrey, Data(*out.items[0]));

    // Quad density works on the rendered picture, where red became black.
    ASSERT_TRUE(NVBuildOldBitImageItems({Item(path, -1, 0, 0)}, NV_DENSITY_QUAD, 576, out));
    ASSERT_EQ(2u, out.items.size());
    // Each of the first two passes samples every second row: three rows of the block give E0 and
    // five rows of the column give F8. The pass from row 9 sees only the column's last row, 0x80.
    // The colour halves are empty because the column is now black.
    const Bytes quadBlackColumn = {0xE0, 0xE0, 0xE0, 0xE0, 0, 0, 0xF8, 0, 0, 0};
    const Bytes quadLow = {0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0};
    const Bytes quad = Cat({BandPass(1, 10, quadBlackColumn, Bytes(10, 0), 0x01),
        BandPass(1, 10, quadBlackColumn, Bytes(10, 0), 0x07), BandPass(1, 10, quadLow, Bytes(10, 0), 0x01)});
    EXPECT_BYTES(quad, Data(*out.items[1]));
    // The head item lists each block's length as two bytes, high byte first: 0x0078 = 120.
    EXPECT_BYTES((Bytes{0x00, 0x78}), Data(*out.items[0]));

    EXPECT_TRUE(rec.Messages().empty());
}

TEST_F(BuilderItems, TwoColourKeepsTheColourOfAOneBitPicture)
{
    MessageRecorder rec;
    NVDownloadBuild out;
    // Through the pipeline a true-colour picture is reduced to black and white first.
    const QString rgb = Write("rgb.bmp", Bmp24(WorkedPicture()));
    ASSERT_TRUE(NVBuildTwoColorItems({Item(rgb, -1, 0, 6, 20)}, 576, out));
    // The former red column joins the black plane: F0 for the block plus 02 for x = 6 gives F2 in
    // rows 0-5, and plane "2" stays empty.
    const Bytes allBlack = Cat({{0x02, 0x10, 0x00, 0x0A, 0x00}, {0x31}, Repeat({0xF2, 0x00}, 6),
        Repeat({0x02, 0x00}, 4), {0x32}, Repeat({0x00, 0x00}, 10)});
    EXPECT_BYTES(allBlack, Data(*out.items[0]));
    EXPECT_EQ(1, out.nImageCount);
    EXPECT_EQ(47, out.nTotalLength);
    EXPECT_EQ(20, out.items[0]->nImageSize);

    // A one-bit picture with a red entry keeps it: the column goes to plane "2".
    Picture redOnly(10, 10);
    for (UINT y = 0; y < 10; ++y)
        redOnly.at(6, y) = {255, 0, 0};
    const QString red = Write("red.bmp", BmpIndexed(redOnly, 1, {{255, 255, 255}, {255, 0, 0}}));
    ASSERT_TRUE(NVBuildTwoColorItems({Item(red, -1, 0, 6)}, 576, out));
    const Bytes colourColumn = Cat({{0x02, 0x10, 0x00, 0x0A, 0x00}, {0x31}, Repeat({0x00, 0x00}, 10), {0x32},
        Repeat({0x02, 0x00}, 10)});
    EXPECT_BYTES(colourColumn, Data(*out.items[0]));
    EXPECT_TRUE(rec.Messages().empty());
}

TEST_F(BuilderItems, OldBitImageSingleDensityHalvesKeepingBlackDots)
{
    const QString path = Write("a.bmp", Bmp24(WorkedPicture()));
    MessageRecorder rec;
    NVDownloadBuild out;
    ASSERT_TRUE(NVBuildOldBitImageItems({Item(path)}, NV_DENSITY_SINGLE, 576, out));
    ASSERT_EQ(2u, out.items.size());
    // 5 x 5 after halving: the block covers columns 0-1 and rows 0-2, the column x = 3.
    const Bytes band = BandPass(0, 5, {0xE0, 0xE0, 0x00, 0xF8, 0x00}, Bytes(5, 0), 0x10);
    EXPECT_BYTES(band, Data(*out.items[1]));
    EXPECT_EQ(NV_HEAD_ITEM_NAME, out.items[0]->strName);
    EXPECT_BYTES((Bytes{0x00, 0x1E}), Data(*out.items[0]));

    // Double density halves only the height: 10 x 5.
    ASSERT_TRUE(NVBuildOldBitImageItems({Item(path)}, NV_DENSITY_DOUBLE, 576, out));
    // The width stays 10, so the length is 2 x 10 + 20 = 40, or 0x28.
    const Bytes dbl = BandPass(1, 10, {0xE0, 0xE0, 0xE0, 0xE0, 0, 0, 0xF8, 0, 0, 0}, Bytes(10, 0), 0x10);
    EXPECT_BYTES(dbl, Data(*out.items[1]));
    EXPECT_BYTES((Bytes{0x00, 0x28}), Data(*out.items[0]));
}

// The head item comes first, with two length bytes per picture in list order, 6 in all. It is an
// item of its own but is not counted as an image, so there are four items and an image count of 3.
TEST_F(BuilderItems, ThreePicturesGiveAHeadItemAndThreeItems)
{
    const QString a = Write("a.bmp", Bmp24(WorkedPicture()));
    const QString b = Write("b.bmp", Bmp24(Picture(16, 16, {0, 0, 0})));
    const QString c = Write("c.bmp", Bmp24(Picture(4, 4)));
    MessageRecorder rec;
    NVDownloadBuild out;
    ASSERT_TRUE(NVBuildOldBitImageItems({Item(a), Item(b), Item(c)}, NV_DENSITY_SINGLE, 576, out));
    ASSERT_EQ(4u, out.items.size());
    EXPECT_EQ("HeadCommnad", out.items[0]->strName);
    EXPECT_EQ(6, out.items[0]->nLength);
    EXPECT_EQ("a.bmp", out.items[1]->strName);
    EXPECT_EQ("b.bmp", out.items[2]->strName);
    EXPECT_EQ("c.bmp", out.items[3]->strName);
    // 5, 8 and 2 columns: one band each of 2 w + 20 bytes.
    EXPECT_BYTES((Bytes{0x00, 30, 0x00, 36, 0x00, 24}), Data(*out.items[0]));
    EXPECT_EQ(3, out.nImageCount);
}

TEST_F(BuilderItems, EmptyListShowsTheInformationAndBuildsNothing)
{
    MessageRecorder rec;
    NVDownloadBuild out;
    // The unary plus turns each lambda into a plain function pointer; without it the four have
    // different types and cannot share one list.
    for (auto build : {+[](NVDownloadBuild& o) { return NVBuildNVBitImageItems({}, 576, o); },
             +[](NVDownloadBuild& o) { return NVBuildNVGraphicsItems({}, 576, o); },
             +[](NVDownloadBuild& o) { return NVBuildTwoColorItems({}, 576, o); },
             +[](NVDownloadBuild& o) { return NVBuildOldBitImageItems({}, 0, 576, o); }}) {
        EXPECT_FALSE(build(out));
        EXPECT_TRUE(out.items.empty());
    }
    ASSERT_EQ(4u, rec.Messages().size());
    for (const RecordedMessage& m : rec.Messages()) {
        EXPECT_EQ(171u, m.id);
        EXPECT_EQ(unsigned(MB_ICONINFORMATION), m.type);
    }
}

TEST_F(BuilderItems, PictureThatDoesNotRenderIsLeftOutAndCountsCoverTheRest)
{
    const QString good = Write("good.bmp", Bmp24(WorkedPicture()));
    // The path is never written, so loading this picture fails.
    const QString gone = dir.filePath("gone.bmp");
    MessageRecorder rec;
    NVDownloadBuild out;
    ASSERT_TRUE(NVBuildOldBitImageItems({Item(good), Item(gone), Item(good)}, NV_DENSITY_SINGLE, 576, out));
    ASSERT_EQ(3u, out.items.size());
    // The size table must skip the lost picture too: an entry for it would pair the lengths with
    // the wrong blocks.
    EXPECT_BYTES((Bytes{0x00, 0x1E, 0x00, 0x1E}), Data(*out.items[0]));
    EXPECT_EQ(2, out.nImageCount);
    EXPECT_EQ((std::vector<unsigned>{169}), rec.Ids());

    ASSERT_TRUE(NVBuildTwoColorItems({Item(gone), Item(good)}, 576, out));
    EXPECT_EQ(1u, out.items.size());
    EXPECT_EQ(1, out.nImageCount);
    EXPECT_EQ(47, out.nTotalLength);

    // Nothing left: no dialog is to open.
    EXPECT_FALSE(NVBuildNVBitImageItems({Item(gone)}, 576, out));
    EXPECT_TRUE(out.items.empty());
}

TEST_F(BuilderItems, PictureOverTheSizeLimitIsLeftOutWithAMessage)
{
    // 576 x 3480 dots: 576 x 435 column bytes exceed the FS q limit.
    Picture tall(576, 3480);
    const QString big = Write("big.bmp", BmpIndexed(tall, 1, {{0, 0, 0}, {255, 255, 255}}));
    const QString small = Write("small.bmp", Bmp24(WorkedPicture()));
    MessageRecorder rec;
    NVDownloadBuild out;
    ASSERT_TRUE(NVBuildNVBitImageItems({Item(big), Item(small)}, 576, out));
    ASSERT_EQ(1u, out.items.size());
    EXPECT_EQ("small.bmp", out.items[0]->strName);
    EXPECT_EQ(1, out.nImageCount);
    ASSERT_EQ(1u, rec.Messages().size());
    EXPECT_EQ(174u, rec.Messages()[0].id);
    EXPECT_EQ(unsigned(MB_ICONWARNING), rec.Messages()[0].type);

    // A picture of one row gives no band at single density: left out as well.
    const QString row = Write("row.bmp", Bmp24(Picture(10, 1, {0, 0, 0})));
    EXPECT_FALSE(NVBuildOldBitImageItems({Item(row)}, NV_DENSITY_SINGLE, 576, out));
    EXPECT_EQ(174u, rec.Messages().back().id);
}

// The table has two bytes per length. Passes start twice in every nine rows, 228 for 1024 rows, so
// the block would be 228 x 1172 = 267,216 bytes. The picture is dropped with a warning, and the
// head item keeps only the entry of the small one.
TEST_F(BuilderItems, OldBitImageBlockTooLongForTheSizeTableIsLeftOut)
{
    // Quad density of 576 x 1024 dots: over 200 passes of 1172 bytes, far beyond 65,535.
    const QString big = Write("big.bmp", BmpIndexed(Picture(576, 1024), 1, {{0, 0, 0}, {255, 255, 255}}));
    const QString small = Write("small.bmp", Bmp24(WorkedPicture()));
    MessageRecorder rec;
    NVDownloadBuild out;
    ASSERT_TRUE(NVBuildOldBitImageItems({Item(big), Item(small)}, NV_DENSITY_QUAD, 576, out));
    ASSERT_EQ(2u, out.items.size());
    EXPECT_EQ("small.bmp", out.items[1]->strName);
    EXPECT_EQ(2, out.items[0]->nLength);
    EXPECT_EQ((std::vector<unsigned>{174}), rec.Ids());
}

TEST_F(BuilderItems, BrightnessKeepsAOneBitLogoBlackAndWhite)
{
    const QString logo = Write("logo.bmp", BmpIndexed(WorkedPicture(), 1, {{0, 0, 0}, {255, 255, 255}}));
    // The red column is not in this palette: it is stored as entry 0, black.
    MessageRecorder rec;
    NVDownloadBuild plain, darker, lighter;
    ASSERT_TRUE(NVBuildNVBitImageItems({Item(logo, -1, 0)}, 576, plain));
    ASSERT_TRUE(NVBuildNVBitImageItems({Item(logo, -1, -30)}, 576, darker));
    ASSERT_TRUE(NVBuildNVBitImageItems({Item(logo, -1, 30)}, 576, lighter));
    // FS q prints black and red alike, so the worked bytes still apply. If darkening brought white
    // down to 240 or lower, every white dot would print.
    EXPECT_BYTES(kFsq, Data(*plain.items[0]));
    EXPECT_BYTES(kFsq, Data(*darker.items[0])) << "white paper must not turn into dark dots";
    EXPECT_BYTES(kFsq, Data(*lighter.items[0]));

    // The band builders see exact black and white only.
    NVDownloadBuild bands;
    ASSERT_TRUE(NVBuildOldBitImageItems({Item(logo, -1, 30)}, NV_DENSITY_QUAD, 576, bands));
    const Bytes data = Data(*bands.items[1]);
    // The length is asserted first because the next check indexes straight into the data.
    ASSERT_EQ(120u, data.size());
    // Colour data starts at byte 27 for ten columns, and 6 more reaches the former red column. A
    // black raised by the brightness setting would no longer be exact black and would show up
    // here.
    EXPECT_EQ(0x00, data[8 + 10 + 1 + 8 + 6]) << "no colour dot in the first colour pass";
}

TEST_F(BuilderItems, WidePictureIsLimitedBeforeBuilding)
{
    // 1000 x 16 black: limited to 576 x 9 (16 x 576 / 1000).
    const QString wide = Write("wide.bmp", Bmp24(Picture(1000, 16, {0, 0, 0})));
    MessageRecorder rec;
    NVDownloadBuild out;
    ASSERT_TRUE(NVBuildNVGraphicsItems({Item(wide)}, 576, out));
    // Data returns a temporary; binding it to a const reference keeps it alive to the end of the
    // test.
    const Bytes& d = Data(*out.items[0]);
    // 576 dots are 72 bytes a row, and the height 9.216 is cut to 9 rows. The width field is low
    // byte first.
    ASSERT_EQ(size_t(17 + 1 + 72 * 9), d.size());
    EXPECT_EQ(0x40, d[13]); // 576 = 0x240
    EXPECT_EQ(0x02, d[14]);
    EXPECT_EQ(9, d[15]);
}
