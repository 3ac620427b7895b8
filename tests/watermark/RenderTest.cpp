// Rendering the page into the printer's 1-bit raster, exact bytes for small objects.
#include "sim/SimPrinter.h"
#include "watermark/WatermarkRender.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using tsysim::B;
using tsysim::Bytes;
using tsysim::HexDiff;
using tsysim::operator+;

namespace {

const QRgb kWhite = qRgb(255, 255, 255);

// Renders the layers and packs the page into the printer's raster block, so a test compares the
// final bytes and not the picture. Brightness and background default to 0 and white, where every
// inked dot is kept and bare paper gives none.
Bytes Raster(const LayerList& layers, int w, int h, int brightness = 0, QRgb bg = kWhite)
{
    const QImage img = RenderPage(layers, w, h, brightness, bg);
    return MakeRasterBlock(img, UINT(w), UINT(h));
}

// The result carries no text and no picture. A colour of CLR_NONE_WM leaves out the pen or the
// fill, and the width counts only for the pen.
std::unique_ptr<_LAYER_INFO> Shape(int type, LayerRect rc, COLORREF line, COLORREF fill, int width = 1)
{
    auto l = std::make_unique<_LAYER_INFO>();
    l->nType = type;
    l->rcPos = rc;
    l->crLine = line;
    l->crFill = fill;
    l->nLineWidth = width;
    return l;
}

// Counts set bits from byte 9 on, because the first nine bytes are the header. Padding bits at the
// end of a row are counted too, so the counts hold only while padding stays zero.
int InkDots(const Bytes& raster)
{
    int n = 0;
    for (std::size_t i = 9; i < raster.size(); ++i)
        n += __builtin_popcount(raster[i]);
    return n;
}

} // namespace

TEST(Raster, EmptyPagesOfBothWidths)
{
    const Bytes r576 = Raster({}, 576, 330);
    // A row takes 576 / 8 = 72 bytes, so 330 rows and the nine header bytes give 72 * 330 + 9 =
    // 23769. At width 512 it is 64 * 330 + 9 = 21129.
    ASSERT_EQ(r576.size(), 23769u);
    // The last four header bytes are width and height, low byte first: 0x0240 is 576 and 0x014A is
    // 330.
    EXPECT_EQ(Bytes(r576.begin(), r576.begin() + 9), B({0x00, 0x08, 0x57, 0x44, 0x01, 0x40, 0x02, 0x4A, 0x01}));
    EXPECT_EQ(InkDots(r576), 0);
    const Bytes r512 = Raster({}, 512, 330);
    ASSERT_EQ(r512.size(), 21129u);
    EXPECT_EQ(Bytes(r512.begin(), r512.begin() + 9), B({0x00, 0x08, 0x57, 0x44, 0x01, 0x00, 0x02, 0x4A, 0x01}));
}

TEST(Raster, WidthNotAMultipleOfEightIsPadded)
{
    LayerList l;
    l.push_back(Shape(LAYER_RECTANGLE, {0, 0, 10, 2}, CLR_NONE_WM, 0));
    const Bytes got = Raster(l, 10, 2);
    // The header gives the padded width, 0x10 = 16, not 10. Each row is then two bytes: FF C0 has
    // the ten leftmost bits set and six padding bits clear.
    const Bytes expected = B({0x00, 0x08, 0x57, 0x44, 0x01, 0x10, 0x00, 0x02, 0x00, 0xFF, 0xC0, 0xFF, 0xC0});
    EXPECT_EQ(got, expected) << HexDiff(got, expected);
}

TEST(Raster, RectangleFrameLineAndBitmap)
{
    const Bytes head16x4 = B({0x00, 0x08, 0x57, 0x44, 0x01, 0x10, 0x00, 0x04, 0x00});
    {
        // A one-dot frame inside 1,0 - 6,4 (right and bottom exclusive), no fill.
        LayerList l;
        l.push_back(Shape(LAYER_RECTANGLE, {1, 0, 6, 4}, 0, CLR_NONE_WM));
        // The leftmost dot is the highest bit. 0x7C inks x 1 to 5 for the top and bottom edge, and
        // 0x44 inks only x 1 and x 5 for the two sides.
        const Bytes expected = head16x4 + B({0x7C, 0x00, 0x44, 0x00, 0x44, 0x00, 0x7C, 0x00});
        EXPECT_EQ(Raster(l, 16, 4), expected) << HexDiff(Raster(l, 16, 4), expected);
    }
    {
        // A two-dot frame filled white over a black rectangle: the fill covers what lies below.
        LayerList l;
        l.push_back(Shape(LAYER_RECTANGLE, {8, 0, 14, 4}, 0, 0xFFFFFF, 2));
        l.push_back(Shape(LAYER_RECTANGLE, {0, 0, 16, 4}, CLR_NONE_WM, 0));
        // The frame takes rows 0 and 1 from the top and rows 2 and 3 from the bottom, so a height
        // of 4 leaves no inside for the white fill and the page stays fully inked.
        const Bytes expected = head16x4 + B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        const Bytes got = Raster(l, 16, 4);
        EXPECT_EQ(got, expected) << HexDiff(got, expected);
        l[0]->crFill = 0xFFFFFF;
        l[0]->rcPos = {8, 0, 16, 4};
        l[0]->nLineWidth = 1;
        // With a one-dot frame the inside is x 9 to 14 on rows 1 and 2, which gives 0x81 there.
        // The white shows only because index 0 is the topmost layer; painted in the other order,
        // the black rectangle would hide it.
        const Bytes hole = head16x4 + B({0xFF, 0xFF, 0xFF, 0x81, 0xFF, 0x81, 0xFF, 0xFF});
        EXPECT_EQ(Raster(l, 16, 4), hole) << HexDiff(Raster(l, 16, 4), hole);
    }
    {
        // A thin line leaves out its end point; no pen draws nothing.
        LayerList l;
        l.push_back(Shape(LAYER_LINE, {0, 0, 4, 4}, 0, CLR_NONE_WM));
        const Bytes expected = B({0x00, 0x08, 0x57, 0x44, 0x01, 0x08, 0x00, 0x04, 0x00, 0x80, 0x40, 0x20, 0x10});
        EXPECT_EQ(Raster(l, 8, 4), expected) << HexDiff(Raster(l, 8, 4), expected);
        l[0]->crLine = CLR_NONE_WM;
        EXPECT_EQ(InkDots(Raster(l, 8, 4)), 0);
    }
    {
        // A 2 x 2 picture at 3,1: black, white / white, red. Every dot not pure white is ink.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QImage img(2, 2, QImage::Format_RGB32);
        img.setPixel(0, 0, qRgb(0, 0, 0));
        img.setPixel(1, 0, kWhite);
        img.setPixel(0, 1, kWhite);
        img.setPixel(1, 1, qRgb(255, 0, 0));
        const QString path = dir.filePath(QStringLiteral("p.bmp"));
        ASSERT_TRUE(img.save(path, "BMP"));
        LayerList l;
        l.push_back(std::make_unique<_LAYER_INFO>());
        l[0]->rcPos = {3, 1, 0, 0};
        ASSERT_TRUE(l[0]->LoadBitmap(path));
        // LoadBitmap sets the right and bottom edge from the picture's size: 3 + 2 = 5 and 1 + 2 =
        // 3. The left and top edge stay as the caller set them.
        EXPECT_EQ(l[0]->rcPos, (LayerRect{3, 1, 5, 3}));
        const Bytes expected = B({0x00, 0x08, 0x57, 0x44, 0x01, 0x08, 0x00, 0x03, 0x00, 0x00, 0x10, 0x08});
        EXPECT_EQ(Raster(l, 8, 3), expected) << HexDiff(Raster(l, 8, 3), expected);
        // A failed load drops the picture held before but leaves the path of the last good one, so
        // a path alone does not mean that there is a picture.
        EXPECT_FALSE(l[0]->LoadBitmap(dir.filePath(QStringLiteral("none.gif"))));
        EXPECT_FALSE(l[0]->hBitmap);
        EXPECT_EQ(l[0]->strBitmapPath, path);
    }
}

TEST(Raster, BrightnessPatternKeepsDotsByLevel)
{
    struct Case {
        int brightness;
        int dots; // of 81
    };
    // Each full ten of brightness drops one of the nine cells in a 3 x 3 pattern, and the 9 x 9
    // square holds every cell nine times. So 10 to 19 keep 8 * 9 = 72 dots, 50 keeps 4 * 9 = 36
    // and 90 keeps none. Values outside 0 to 100 act like 0.
    const Case cases[] = {{0, 81}, {9, 81}, {10, 72}, {19, 72}, {50, 36}, {59, 36},
                          {80, 9}, {89, 9}, {90, 0},  {100, 0}, {101, 81}, {-1, 81}};
    for (const Case& c : cases) {
        LayerList l;
        l.push_back(Shape(LAYER_RECTANGLE, {0, 0, 9, 9}, CLR_NONE_WM, 0));
        EXPECT_EQ(InkDots(Raster(l, 9, 9, c.brightness)), c.dots) << c.brightness;
    }
    // At 50 the cells 8, 7, 9 and 6 stay: (x mod 3, y mod 3) = (0,2), (1,0), (1,1), (2,2).
    LayerList l;
    l.push_back(Shape(LAYER_RECTANGLE, {0, 0, 3, 3}, CLR_NONE_WM, 0));
    const Bytes expected = B({0x00, 0x08, 0x57, 0x44, 0x01, 0x08, 0x00, 0x03, 0x00, 0x40, 0x40, 0xA0});
    EXPECT_EQ(Raster(l, 8, 3, 50), expected) << HexDiff(Raster(l, 8, 3, 50), expected);
    // The pattern goes by page position: an object reaching past the left edge shows the
    // same dots on the page, and a second pass changes nothing.
    LayerList off;
    // If the pattern started at the object's corner, page dot 0,1 would be cell (4 mod 3, 3 mod 3)
    // = (1,0), which stays at 50, and would be inked. The expected bytes leave it white.
    off.push_back(Shape(LAYER_RECTANGLE, {-4, -2, 3, 3}, CLR_NONE_WM, 0));
    off.push_back(Shape(LAYER_RECTANGLE, {-4, -2, 3, 3}, CLR_NONE_WM, 0));
    EXPECT_EQ(Raster(off, 8, 3, 50), expected);
}

TEST(Raster, BackgroundThatIsNotWhiteIsInk)
{
    // One step less blue is enough to ink the whole page: there is no grey threshold, only a
    // comparison with pure white.
    const Bytes got = Raster({}, 8, 2, 0, qRgb(255, 255, 254));
    EXPECT_EQ(got, B({0x00, 0x08, 0x57, 0x44, 0x01, 0x08, 0x00, 0x02, 0x00, 0xFF, 0xFF}));
}

TEST(Raster, TextDrawsInsideItsCornerAndNotWithoutColour)
{
    LayerList l;
    l.push_back(std::make_unique<_LAYER_INFO>());
    LayerFont f;
    f.lfHeight = -20;
    l[0]->rcPos = {0, 0, 100, 100};
    l[0]->SetText(QStringLiteral("IIII"), f, 0, 0, 10);
    // The rectangle is set after SetText, so the position tested here does not depend on what that
    // call does with it.
    l[0]->rcPos = {40, 20, 100, 60};
    const QImage img = RenderPage(l, 128, 64, 0, kWhite);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            if (img.pixel(x, y) != kWhite)
                ++((x >= 40 && y >= 20) ? inside : outside);
    // Only dots left of x 40 or above y 20 count as outside. Letters running past the right or
    // bottom edge of the rectangle would count as inside.
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
    l[0]->crText = CLR_NONE_WM;
    EXPECT_EQ(InkDots(Raster(l, 128, 64)), 0);
}

TEST(WatermarkCommands, BuffersHaveTheirExactBytes)
{
    EXPECT_EQ(BuildWatermarkOnOff(true), B({0x08, 0x57, 0x45, 0x01}));
    EXPECT_EQ(BuildWatermarkOnOff(false), B({0x08, 0x57, 0x45, 0x00}));
    // The two bytes after 1D 28 45 give the number of bytes that follow, low byte first. The
    // middle group says 0x0A = 10: 03, 06 and the eight digits.
    const Bytes on = B({0x1D, 0x28, 0x45, 0x03, 0x00, 0x01, 0x49, 0x4E}) +
                     B({0x1D, 0x28, 0x45, 0x0A, 0x00, 0x03, 0x06}) + B("22122222") +
                     B({0x1D, 0x28, 0x45, 0x04, 0x00, 0x02, 0x4F, 0x55, 0x54});
    EXPECT_EQ(BuildPermanentSet(true), on) << HexDiff(BuildPermanentSet(true), on);
    Bytes off = on;
    // The first group is 8 bytes and the second has 7 before its digits, so the digits start at
    // index 15 and index 17 is the third one, the only byte that differs between on and off.
    off[17] = '0';
    EXPECT_EQ(BuildPermanentSet(false), off);
    const Bytes print = BuildTestPrint();
    ASSERT_EQ(print.size(), 4028u);
    Bytes expected = B("Watermark Test Start.....\n") + B(std::string(40, '-') + "\n");
    for (int i = 0; i < 40; ++i)
        expected = expected + B("ABCDEFGHIJ       123456789\n") + Bytes(10, 0);
    // The title line is 26 bytes and the dashes 41. Each of the 40 rows is 27 characters and 10
    // zero bytes, so 26 + 41 + 40 * 37 = 1547. Zeros fill the rest up to 4028.
    ASSERT_EQ(expected.size(), 1547u);
    expected.resize(4028, 0);
    EXPECT_EQ(print, expected) << HexDiff(print, expected);
}
