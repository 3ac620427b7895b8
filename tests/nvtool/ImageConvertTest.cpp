// The kit's image operations and the conversion pipeline on small inputs.
#include "ImageTestFiles.h"
#include "nvtool/ImageConvert.h"
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace imgtest;

namespace {
CxImage Grey(UINT w, UINT h, BYTE level)
{
    CxImage img;
    EXPECT_TRUE(img.Create(w, h, 24));
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x)
            img.SetPixelColor(long(x), long(y), MakeColorRef(level, level, level));
    return img;
}

CxImage Colour(const Picture& p)
{
    CxImage img;
    EXPECT_TRUE(img.Create(p.w, p.h, 24));
    for (UINT y = 0; y < p.h; ++y)
        for (UINT x = 0; x < p.w; ++x)
            img.SetPixelColor(long(x), long(y), MakeColorRef(p.at(x, y).r, p.at(x, y).g, p.at(x, y).b));
    return img;
}

// "B" for black and "W" for white, one text per row.
std::vector<std::string> Dots(const CxImage& img)
{
    std::vector<std::string> rows;
    for (DWORD y = 0; y < img.GetHeight(); ++y) {
        std::string r;
        for (DWORD x = 0; x < img.GetWidth(); ++x) {
            COLORREF c = img.GetPixelColor(long(x), long(y));
            r += c == MakeColorRef(0, 0, 0) ? 'B' : (c == MakeColorRef(255, 255, 255) ? 'W' : '?');
        }
        rows.push_back(r);
    }
    return rows;
}

using Rows = std::vector<std::string>;
} // namespace

TEST(ImageConvert, NearestOfBlackAndWhite)
{
    struct Case {
        Rgb c;
        char dot;
    };
    const Case cases[] = {
        {{128, 128, 128}, 'W'}, // 3 x 127^2 to white beats 3 x 128^2 to black
        {{127, 127, 127}, 'B'},
        {{255, 0, 0}, 'B'},
        {{255, 255, 0}, 'W'},
        {{255, 128, 0}, 'W'}, // channel sum 383 is the first white, 382 the last black
        {{255, 127, 0}, 'B'},
        {{255, 126, 1}, 'B'},
        {{255, 127, 1}, 'W'},
        {{0, 0, 0}, 'B'},
        {{255, 255, 255}, 'W'},
    };
    for (const Case& c : cases) {
        CxImage img = Colour(Picture(1, 1, c.c));
        ASSERT_TRUE(img.DecreaseBpp(1, false, nullptr, 2));
        EXPECT_EQ(1, img.GetBpp());
        EXPECT_EQ(std::string(1, c.dot), Dots(img)[0]) << int(c.c.r) << "," << int(c.c.g) << "," << int(c.c.b);
    }
    // Palette entries: 0 black, 1 white.
    CxImage img = Colour(Picture(1, 1));
    img.DecreaseBpp(1, false, nullptr, 2);
    EXPECT_EQ(1, img.GetPixelIndex(0, 0));
    EXPECT_EQ(CLR_INVALID, img.GetPixelColor(1, 0));
}

TEST(ImageConvert, BrightnessClamps)
{
    CxImage img;
    ASSERT_TRUE(img.Create(3, 1, 24));
    img.SetPixelColor(0, 0, MakeColorRef(230, 10, 20));
    img.SetPixelColor(1, 0, MakeColorRef(0, 128, 255));
    img.SetPixelColor(2, 0, MakeColorRef(225, 226, 30));
    CxImage up = img, down = img;
    ASSERT_TRUE(up.Light(30, 0));
    EXPECT_EQ(MakeColorRef(255, 40, 50), up.GetPixelColor(0, 0));
    EXPECT_EQ(MakeColorRef(30, 158, 255), up.GetPixelColor(1, 0));
    EXPECT_EQ(MakeColorRef(255, 255, 60), up.GetPixelColor(2, 0));
    ASSERT_TRUE(down.Light(-30, 0));
    EXPECT_EQ(MakeColorRef(200, 0, 0), down.GetPixelColor(0, 0));
    EXPECT_EQ(MakeColorRef(0, 98, 225), down.GetPixelColor(1, 0));
    CxImage same = img;
    ASSERT_TRUE(same.Light(0, 0));
    EXPECT_EQ(img.GetPixelColor(0, 0), same.GetPixelColor(0, 0));

    // A palette picture changes its palette, not its indexes.
    CxImage pal;
    ASSERT_TRUE(pal.Create(2, 1, 8));
    pal.SetPaletteColor(7, 240, 100, 5);
    pal.SetPixelIndex(1, 0, 7);
    ASSERT_TRUE(pal.Light(20, 0));
    EXPECT_EQ(8, pal.GetBpp());
    EXPECT_EQ(7, pal.GetPixelIndex(1, 0));
    EXPECT_EQ(MakeColorRef(255, 120, 25), pal.GetPixelColor(1, 0));
    EXPECT_EQ(MakeColorRef(20, 20, 20), pal.GetPixelColor(0, 0));
}

TEST(ImageConvert, GreyWeights)
{
    Picture p(5, 1);
    p.at(0, 0) = {255, 0, 0};
    p.at(1, 0) = {0, 255, 0};
    p.at(2, 0) = {0, 0, 255};
    p.at(3, 0) = {255, 255, 255};
    p.at(4, 0) = {10, 200, 30};
    CxImage img = Colour(p);
    ASSERT_TRUE(img.GrayScale());
    EXPECT_EQ(8, img.GetBpp());
    const BYTE want[5] = {76, 149, 29, 255, BYTE((306 * 10 + 601 * 200 + 117 * 30) >> 10)};
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(want[x], img.GetPixelIndex(x, 0)) << x;
        EXPECT_EQ(MakeColorRef(want[x], want[x], want[x]), img.GetPixelColor(x, 0));
    }
}

TEST(ImageConvert, WidthLimitAndHeightRounding)
{
    struct Case {
        UINT w, h, max, outW, outH;
    };
    const Case cases[] = {
        {640, 100, 576, 576, 90},
        {1000, 300, 576, 576, 172},
        {577, 10, 576, 576, 9},
        {576, 10, 576, 576, 10},
        {9, 3, 576, 9, 3},
        // Far wider than high: a row is kept rather than none.
        {8192, 1, 576, 576, 1},
        {1153, 2, 576, 576, 1},
    };
    for (const Case& c : cases) {
        UINT w = c.w, h = c.h;
        LimitImageSize(c.max, &w, &h);
        EXPECT_EQ(c.outW, w) << c.w << "x" << c.h;
        EXPECT_EQ(c.outH, h) << c.w << "x" << c.h;
    }

    // Through a file: a 640-dot picture is resampled, a 576-dot one is not.
    QTemporaryDir dir;
    const QString wide = dir.filePath("wide.bmp"), fits = dir.filePath("fits.bmp");
    ASSERT_TRUE(WriteFile(wide, Bmp24(Picture(640, 100))));
    ASSERT_TRUE(WriteFile(fits, Bmp24(Picture(576, 7))));
    CxImage img;
    ASSERT_TRUE(LoadLimitedImage(wide, 576, img));
    EXPECT_EQ(576u, img.GetWidth());
    EXPECT_EQ(90u, img.GetHeight());
    ASSERT_TRUE(LoadLimitedImage(fits, 576, img));
    EXPECT_EQ(576u, img.GetWidth());
    EXPECT_EQ(7u, img.GetHeight());
}

TEST(ImageConvert, NearestPixelResample)
{
    // Columns 0..4 in distinct colours; 5 -> 3 takes columns 0, 1 and 3 (x * 5 / 3).
    Picture p(5, 2);
    for (UINT x = 0; x < 5; ++x) {
        p.at(x, 0) = {BYTE(x * 10), 0, 0};
        p.at(x, 1) = {BYTE(x * 10), 1, 0};
    }
    CxImage img = Colour(p);
    ASSERT_TRUE(img.Resample(3, 1, 1));
    EXPECT_EQ(MakeColorRef(0, 0, 0), img.GetPixelColor(0, 0));
    EXPECT_EQ(MakeColorRef(10, 0, 0), img.GetPixelColor(1, 0));
    EXPECT_EQ(MakeColorRef(30, 0, 0), img.GetPixelColor(2, 0));

    // A palette picture keeps its depth and palette.
    CxImage pal;
    ASSERT_TRUE(pal.Create(4, 4, 4));
    pal.SetPaletteColor(3, 1, 2, 3);
    pal.SetPixelIndex(2, 2, 3);
    ASSERT_TRUE(pal.Resample(2, 2, 1));
    EXPECT_EQ(4, pal.GetBpp());
    EXPECT_EQ(3, pal.GetPixelIndex(1, 1));
    EXPECT_EQ(0, pal.GetPixelIndex(0, 0));
}

TEST(ImageConvert, FloydSteinbergOnSmallInputs)
{
    CxImage g = Grey(4, 1, 100);
    ASSERT_TRUE(g.Dither(0));
    EXPECT_EQ(1, g.GetBpp());
    EXPECT_EQ((Rows{"BWBB"}), Dots(g));

    // Uniform 128: black first at the top left, then a checkerboard.
    CxImage half = Grey(2, 2, 128);
    ASSERT_TRUE(half.Dither(0));
    EXPECT_EQ((Rows{"BW", "WB"}), Dots(half));

    CxImage white = Grey(3, 3, 255), black = Grey(3, 3, 0);
    white.Dither(0);
    black.Dither(0);
    EXPECT_EQ((Rows{"WWW", "WWW", "WWW"}), Dots(white));
    EXPECT_EQ((Rows{"BBB", "BBB", "BBB"}), Dots(black));
    // 129 is above the threshold.
    CxImage above = Grey(1, 1, 129);
    above.Dither(0);
    EXPECT_EQ((Rows{"W"}), Dots(above));
}

TEST(ImageConvert, FloydSteinbergWeights)
{
    // The first pixel, grey 128, is black and passes on an error of 128: 56 to the right,
    // 24 below left, 40 below, 8 below right. Each case puts one neighbour where its
    // share just reaches 128 (black) or 129 (white); white neighbours of 255 stay white
    // and pass on nothing. A white pixel of 207 passes on -48 (-21 to the right).
    struct Case {
        const char* name;
        UINT w, h;
        std::vector<BYTE> grey; // rows top first
        Rows want;
    };
    const Case cases[] = {
        {"right 7/16 to 128", 2, 1, {128, 72}, {"BB"}},
        {"right 7/16 to 129", 2, 1, {128, 73}, {"BW"}},
        {"below 5/16 to 128", 1, 2, {128, 88}, {"B", "B"}},
        {"below 5/16 to 129", 1, 2, {128, 89}, {"B", "W"}},
        {"below left 3/16 to 128", 2, 2, {255, 128, 104, 255}, {"WB", "BW"}},
        {"below left 3/16 to 129", 2, 2, {255, 128, 105, 255}, {"WB", "WW"}},
        {"below right 1/16 to 128", 2, 2, {128, 255, 255, 120}, {"BW", "WB"}},
        {"below right 1/16 to 129", 2, 2, {128, 255, 255, 121}, {"BW", "WW"}},
        {"negative error to 128", 2, 1, {207, 149}, {"WB"}},
        {"negative error to 129", 2, 1, {207, 150}, {"WW"}},
    };
    for (const Case& c : cases) {
        CxImage img;
        ASSERT_TRUE(img.Create(c.w, c.h, 24));
        for (UINT i = 0; i < c.w * c.h; ++i)
            img.SetPixelColor(long(i % c.w), long(i / c.w), MakeColorRef(c.grey[i], c.grey[i], c.grey[i]));
        ASSERT_TRUE(img.Dither(0)) << c.name;
        EXPECT_EQ(c.want, Dots(img)) << c.name;
    }
}

TEST(ImageConvert, OrderedMatrices)
{
    // Method 1 takes the matrix times 16 as thresholds: 120 lights the cells 0..7.
    CxImage m1 = Grey(4, 4, 120);
    ASSERT_TRUE(m1.Dither(1));
    EXPECT_EQ((Rows{"WBWB", "BWBW", "WBWB", "BWBW"}), Dots(m1));
    // Bayer 4 x 4 centres each step: 120 lights the cells 0..6 only.
    CxImage m7 = Grey(4, 4, 120);
    ASSERT_TRUE(m7.Dither(7));
    EXPECT_EQ((Rows{"WBWB", "BWBW", "WBWB", "BBBW"}), Dots(m7));
    // Bayer 8 x 8 at 128 lights the 32 cells below 32.
    CxImage m8 = Grey(8, 8, 128);
    ASSERT_TRUE(m8.Dither(8));
    EXPECT_EQ((Rows{"WBWBWBWB", "BWBWBWBW", "WBWBWBWB", "BWBWBWBW", "WBWBWBWB", "BWBWBWBW", "WBWBWBWB",
                  "BWBWBWBW"}),
        Dots(m8));
    CxImage m8low = Grey(8, 2, 10);
    m8low.Dither(8);
    EXPECT_EQ((Rows{"WBBBBBBB", "BBBBBBBB"}), Dots(m8low)); // 10 > 4 m + 2 for m = 0 and 1 only
    for (long method : {1L, 7L, 8L}) {
        CxImage w = Grey(8, 8, 255), b = Grey(8, 8, 0);
        w.Dither(method);
        b.Dither(method);
        EXPECT_EQ(Rows(8, "WWWWWWWW"), Dots(w)) << method;
        EXPECT_EQ(Rows(8, "BBBBBBBB"), Dots(b)) << method;
    }
    CxImage bad = Grey(2, 2, 10);
    EXPECT_FALSE(bad.Dither(2));
}

// Levels that light a lopsided set of cells of the 4 x 4 matrix (rows 0 8 2 10 / 12 4 14 6 /
// 3 11 1 9 / 15 7 13 5, times 16), so that the matrix read by columns shows.
TEST(ImageConvert, OrderedDitherReadsTheMatrixByRows)
{
    struct {
        BYTE level;
        Rows dots;
    } cases[] = {
        {40, {"WBWB", "BBBB", "BBWB", "BBBB"}},  // cells 0, 1, 2
        {100, {"WBWB", "BWBW", "WBWB", "BBBW"}}, // cells 0..6
        {200, {"WWWW", "WWBW", "WWWW", "BWBW"}}, // all but 13, 14, 15
    };
    for (const auto& c : cases) {
        CxImage img = Grey(4, 4, c.level);
        ASSERT_TRUE(img.Dither(1));
        EXPECT_EQ(c.dots, Dots(img)) << int(c.level);
        // The pattern repeats every four dots both ways.
        CxImage big = Grey(8, 8, c.level);
        ASSERT_TRUE(big.Dither(1));
        const Rows rows = Dots(big);
        for (int y = 0; y < 8; ++y)
            EXPECT_EQ(c.dots[y % 4] + c.dots[y % 4], rows[size_t(y)]) << int(c.level) << " row " << y;
    }
}

TEST(ImageConvert, PipelineSteps)
{
    QTemporaryDir dir;
    Picture p(4, 1);
    p.at(0, 0) = {128, 128, 128};
    p.at(1, 0) = {127, 127, 127};
    p.at(2, 0) = {100, 100, 100};
    p.at(3, 0) = {250, 250, 250};
    const QString path = dir.filePath("steps.bmp");
    ASSERT_TRUE(WriteFile(path, Bmp24(p)));

    auto dots = [&](int nDither, int nBrightness, int nType) {
        std::unique_ptr<CNVPixelSource> s = RenderImage(path, nDither, nBrightness, nType, 576);
        std::string r;
        for (UINT x = 0; s && x < s->GetWidth(); ++x) {
            COLORREF c = s->GetPixel(long(x), 0);
            r += c == 0 ? 'B' : (c == 0xFFFFFF ? 'W' : '?');
        }
        return r;
    };
    EXPECT_EQ("WBBW", dots(-1, 0, 1));
    EXPECT_EQ("WWWW", dots(-1, 30, 1)); // 100 + 30 = 130 is nearer white
    EXPECT_EQ("BBBW", dots(-1, -1, 1));
    EXPECT_EQ("BWBW", dots(0, -28, 1)); // grey 100, 99, 72 and 222: diffusion

    // Grayscale keeps the colours; the source view keeps everything.
    std::unique_ptr<CNVPixelSource> grey = RenderImage(path, -1, 5, 4, 576);
    ASSERT_TRUE(grey);
    EXPECT_EQ(MakeColorRef(133, 133, 133), grey->GetPixel(0, 0));
    EXPECT_EQ(CLR_INVALID, grey->GetPixel(4, 0));
    EXPECT_EQ(CLR_INVALID, grey->GetPixel(0, -1));

    CxImage view;
    ASSERT_TRUE(ConvertImageForView(path, NV_DITHER_SOURCE_VIEW, 30, FALSE, 576, view));
    EXPECT_EQ(24, view.GetBpp());
    EXPECT_EQ(MakeColorRef(128, 128, 128), view.GetPixelColor(0, 0));
    ASSERT_TRUE(ConvertImageForView(path, -1, 0, TRUE, 576, view));
    EXPECT_EQ(8, view.GetBpp());
    ASSERT_TRUE(ConvertImageForView(path, 7, 0, FALSE, 576, view));
    EXPECT_EQ(1, view.GetBpp());
    const QImage shown = view.ToQImage();
    EXPECT_EQ(QSize(4, 1), shown.size());

    // No extension, an unknown one, or a file that does not decode.
    EXPECT_FALSE(ConvertImageForView(dir.filePath("noext"), -1, 0, FALSE, 576, view));
    EXPECT_FALSE(view.IsValid());
    ASSERT_TRUE(WriteFile(dir.filePath("text.bmp"), "not a picture"));
    EXPECT_EQ(nullptr, RenderImage(dir.filePath("text.bmp"), -1, 0, 1, 576));
    EXPECT_EQ(nullptr, RenderImage(path + ".gif", -1, 0, 1, 576));
    EXPECT_EQ("bmp", GetFileExtension("/a/b.c/logo.bmp"));
    EXPECT_EQ("", GetFileExtension("/a/b/logo"));
}

TEST(ImageConvert, OneBitPictureStaysAsItIsWithoutBrightness)
{
    // A one-bit picture with a coloured palette: no reduction without a brightness change.
    QTemporaryDir dir;
    Picture p(2, 1);
    p.at(0, 0) = {200, 0, 0};
    const QString path = dir.filePath("red.bmp");
    ASSERT_TRUE(WriteFile(path, BmpIndexed(p, 1, {{200, 0, 0}, {255, 255, 255}})));
    std::unique_ptr<CNVPixelSource> s = RenderImage(path, -1, 0, 6, 576);
    ASSERT_TRUE(s);
    EXPECT_EQ(MakeColorRef(200, 0, 0), s->GetPixel(0, 0));
    // With brightness, a palette that is not black and white takes the change.
    s = RenderImage(path, -1, 20, 6, 576);
    EXPECT_EQ(MakeColorRef(220, 20, 20), s->GetPixel(0, 0));
    EXPECT_EQ(MakeColorRef(255, 255, 255), s->GetPixel(1, 0));
}

TEST(ImageConvert, StretchKeepsBlackDots)
{
    Picture p(4, 4);
    p.at(3, 3) = {0, 0, 0};
    p.at(0, 0) = {255, 0, 0};
    const CNVPixelSource half = ToSource(p).StretchKeepBlack(2, 2);
    EXPECT_EQ(MakeColorRef(255, 0, 0), half.GetPixel(0, 0));
    EXPECT_EQ(0u, half.GetPixel(1, 1));
    EXPECT_EQ(0xFFFFFFu, half.GetPixel(1, 0));
    // An odd width: the last target column takes the rest.
    Picture q(5, 1);
    q.at(4, 0) = {0, 0, 0};
    const CNVPixelSource h2 = ToSource(q).StretchKeepBlack(2, 1);
    EXPECT_EQ(0xFFFFFFu, h2.GetPixel(0, 0));
    EXPECT_EQ(0u, h2.GetPixel(1, 0));
    EXPECT_EQ(0u, ToSource(q).StretchKeepBlack(0, 1).GetWidth());
}
