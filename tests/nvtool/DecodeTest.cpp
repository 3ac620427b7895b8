// Decoding through Qt's readers: one small picture in every kind of bitmap the kit
// reads, PNG, JPEG and GIF, palettes and depths kept, the width limit taken while
// decoding, and damaged or implausible files refused safely.
#include "ImageTestFiles.h"
#include "nvtool/imagekit/ImageKit.h"
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

using namespace imgtest;

namespace {
const Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};
const std::vector<Rgb> kPalette = {kBlack, kWhite, kRed, kGreen, kBlue};

// The worked picture with a green and a blue dot, so that channel order shows.
Picture Sample()
{
    Picture p = WorkedPicture();
    p.at(9, 9) = kGreen;
    p.at(8, 0) = kBlue;
    return p;
}

Picture BlackAndWhite()
{
    Picture p = WorkedPicture();
    for (Rgb& c : p.px)
        if (c.r == kRed.r && c.g == kRed.g && c.b == kRed.b)
            c = kBlack;
    return p;
}

int PaletteIndex(const Rgb& c)
{
    for (size_t k = 0; k < kPalette.size(); ++k)
        if (kPalette[k].r == c.r && kPalette[k].g == c.g && kPalette[k].b == c.b)
            return int(k);
    return 0;
}

::testing::AssertionResult SamePicture(const CxImage& img, const Picture& p, int tolerance = 0)
{
    if (!img.IsValid())
        return ::testing::AssertionFailure() << "the picture did not decode";
    if (img.GetWidth() != p.w || img.GetHeight() != p.h)
        return ::testing::AssertionFailure() << "size " << img.GetWidth() << "x" << img.GetHeight();
    for (UINT y = 0; y < p.h; ++y)
        for (UINT x = 0; x < p.w; ++x) {
            COLORREF c = img.GetPixelColor(long(x), long(y));
            const Rgb& want = p.at(x, y);
            if (std::abs(int(ColorRefR(c)) - want.r) > tolerance || std::abs(int(ColorRefG(c)) - want.g) > tolerance
                || std::abs(int(ColorRefB(c)) - want.b) > tolerance)
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << ": got " << int(ColorRefR(c))
                                                     << "," << int(ColorRefG(c)) << "," << int(ColorRefB(c));
        }
    return ::testing::AssertionSuccess();
}

CxImage DecodeString(const std::string& s, DWORD format)
{
    CxImage img;
    img.Decode(reinterpret_cast<const BYTE*>(s.data()), s.size(), format);
    return img;
}

// ---- writers ----

std::string RleRow8(const std::vector<int>& idx, bool absolute)
{
    std::string s;
    if (absolute) {
        s.push_back(0);
        s.push_back(char(idx.size()));
        for (int i : idx)
            s.push_back(char(i));
        if (idx.size() & 1)
            s.push_back(0);
    } else {
        for (size_t i = 0; i < idx.size();) {
            size_t j = i;
            while (j < idx.size() && idx[j] == idx[i])
                ++j;
            s.push_back(char(j - i));
            s.push_back(char(idx[i]));
            i = j;
        }
    }
    s += std::string("\0\0", 2);
    return s;
}

std::string RleRow4(const std::vector<int>& idx, bool absolute)
{
    std::string s;
    if (absolute) {
        s.push_back(0);
        s.push_back(char(idx.size()));
        size_t bytes = (idx.size() + 1) / 2;
        for (size_t k = 0; k < bytes; ++k) {
            int hi = idx[2 * k], lo = 2 * k + 1 < idx.size() ? idx[2 * k + 1] : 0;
            s.push_back(char((hi << 4) | lo));
        }
        if (bytes & 1)
            s.push_back(0);
    } else {
        for (size_t i = 0; i < idx.size();) {
            size_t j = i;
            while (j < idx.size() && idx[j] == idx[i])
                ++j;
            s.push_back(char(j - i));
            s.push_back(char((idx[i] << 4) | idx[i]));
            i = j;
        }
    }
    s += std::string("\0\0", 2);
    return s;
}

std::string BmpRle(const Picture& p, bool four)
{
    std::string rows;
    for (UINT r = 0; r < p.h; ++r) {
        UINT y = p.h - 1 - r;
        std::vector<int> idx;
        for (UINT x = 0; x < p.w; ++x)
            idx.push_back(PaletteIndex(p.at(x, y)));
        rows += four ? RleRow4(idx, r == 0) : RleRow8(idx, r == 0);
    }
    rows += std::string("\0\1", 2);
    std::vector<Rgb> pal = kPalette;
    pal.resize(four ? 16 : 256, kBlack);
    return BmpFile(int(p.w), int(p.h), four ? 4 : 8, pal, rows, four ? 2 : 1);
}

std::string Bmp32(const Picture& p, bool bitfields)
{
    std::string rows;
    for (UINT r = 0; r < p.h; ++r) {
        UINT y = p.h - 1 - r;
        for (UINT x = 0; x < p.w; ++x) {
            rows.push_back(char(p.at(x, y).b));
            rows.push_back(char(p.at(x, y).g));
            rows.push_back(char(p.at(x, y).r));
            rows.push_back(char(0x5A));
        }
    }
    // The three masks sit where a palette would; stored as b, g, r, 0 they read as
    // 0x00FF0000, 0x0000FF00 and 0x000000FF.
    std::vector<Rgb> masks;
    if (bitfields)
        masks = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    return BmpFile(int(p.w), int(p.h), 32, masks, rows, bitfields ? 3 : 0);
}

std::string Bmp16(const Picture& p)
{
    std::string rows;
    const size_t stride = (size_t(p.w) * 2 + 3) & ~size_t(3);
    for (UINT r = 0; r < p.h; ++r) {
        UINT y = p.h - 1 - r;
        std::string row;
        for (UINT x = 0; x < p.w; ++x)
            Put16(row, unsigned((p.at(x, y).r >> 3) << 10 | (p.at(x, y).g >> 3) << 5 | (p.at(x, y).b >> 3)));
        row.resize(stride, '\0');
        rows += row;
    }
    return BmpFile(int(p.w), int(p.h), 16, {}, rows);
}

std::string Bmp24TopDown(const Picture& p)
{
    Picture flipped(p.w, p.h);
    for (UINT y = 0; y < p.h; ++y)
        for (UINT x = 0; x < p.w; ++x)
            flipped.at(x, y) = p.at(x, p.h - 1 - y);
    std::string s = Bmp24(flipped);
    int h = -int(p.h);
    std::memcpy(&s[22], &h, 4);
    return s;
}

// A picture file written by Qt ("PNG", "JPEG").
std::string QtFile(const QImage& img, const char* format, int quality = -1)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, format, quality))
        return std::string();
    return std::string(data.constData(), size_t(data.size()));
}

QImage ToQImage(const Picture& p, QImage::Format format = QImage::Format_RGB32)
{
    QImage img(int(p.w), int(p.h), QImage::Format_ARGB32);
    for (UINT y = 0; y < p.h; ++y)
        for (UINT x = 0; x < p.w; ++x)
            img.setPixel(int(x), int(y), qRgb(p.at(x, y).r, p.at(x, y).g, p.at(x, y).b));
    if (format == QImage::Format_Indexed8 || format == QImage::Format_Mono) {
        QList<QRgb> table;
        for (const Rgb& c : format == QImage::Format_Mono ? std::vector<Rgb>{kBlack, kWhite} : kPalette)
            table << qRgb(c.r, c.g, c.b);
        return img.convertToFormat(format, table);
    }
    return img.convertToFormat(format);
}

void PutBE32(std::string& s, uint32_t v)
{
    for (int k = 3; k >= 0; --k)
        s.push_back(char((v >> (8 * k)) & 0xFF));
}

uint32_t Crc32(const std::string& s)
{
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : s) {
        c ^= BYTE(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A PNG chunk with its length and check sum.
std::string Chunk(const char* type, const std::string& data)
{
    std::string s;
    PutBE32(s, uint32_t(data.size()));
    const std::string td = std::string(type, 4) + data;
    s += td;
    PutBE32(s, Crc32(td));
    return s;
}

// Qt's readers warn about every damaged file; the cut and scrambled ones are expected.
class QtWarningsMuted {
public:
    QtWarningsMuted() : m_previous(qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {})) {}
    ~QtWarningsMuted() { qInstallMessageHandler(m_previous); }
    QtWarningsMuted(const QtWarningsMuted&) = delete;
    QtWarningsMuted& operator=(const QtWarningsMuted&) = delete;

private:
    QtMessageHandler m_previous;
};

// A picture's pixels, row by row as "r,g,b " texts (for a readable difference).
std::string PixelText(const CxImage& img)
{
    std::string s;
    for (DWORD y = 0; y < img.GetHeight(); ++y) {
        for (DWORD x = 0; x < img.GetWidth(); ++x) {
            const COLORREF c = img.GetPixelColor(long(x), long(y));
            s += std::to_string(ColorRefR(c)) + "," + std::to_string(ColorRefG(c)) + "," + std::to_string(ColorRefB(c)) + " ";
        }
        s += "\n";
    }
    return s;
}
} // namespace

TEST(DecodeBmp, EveryDepthAndEncoding)
{
    const Picture p = Sample();
    struct Case {
        const char* name;
        std::string data;
        WORD bpp;
        Picture want;
        int tolerance;
    };
    const Case cases[] = {
        {"24", Bmp24(p), 24, p, 0},
        {"24 top-down", Bmp24TopDown(p), 24, p, 0},
        {"32", Bmp32(p, false), 24, p, 0},
        {"32 bit fields", Bmp32(p, true), 24, p, 0},
        // Five bits a channel: each comes back within its precision.
        {"16", Bmp16(p), 24, p, 7},
        {"8", BmpIndexed(p, 8, kPalette), 8, p, 0},
        {"4", BmpIndexed(p, 4, kPalette), 4, p, 0},
        {"1", BmpIndexed(BlackAndWhite(), 1, {kBlack, kWhite}), 1, BlackAndWhite(), 0},
        {"RLE8", BmpRle(p, false), 8, p, 0},
        {"RLE4", BmpRle(p, true), 4, p, 0},
    };
    for (const Case& c : cases) {
        CxImage img = DecodeString(c.data, CXIMAGE_FORMAT_BMP);
        EXPECT_TRUE(SamePicture(img, c.want, c.tolerance)) << c.name;
        EXPECT_EQ(c.bpp, img.GetBpp()) << c.name;
        // A palette picture keeps its palette, in the file's order, filled up to its depth.
        if (c.bpp > 1 && c.bpp <= 8) {
            ASSERT_EQ(size_t(1) << c.bpp, img.GetPalette().size()) << c.name;
            for (size_t k = 0; k < kPalette.size(); ++k) {
                const TsyRGBQuad& q = img.GetPalette()[k];
                EXPECT_EQ(MakeColorRef(kPalette[k].r, kPalette[k].g, kPalette[k].b),
                    MakeColorRef(q.rgbRed, q.rgbGreen, q.rgbBlue))
                    << c.name << " entry " << k;
            }
            for (UINT y = 0; y < p.h; ++y)
                for (UINT x = 0; x < p.w; ++x)
                    ASSERT_EQ(PaletteIndex(p.at(x, y)), img.GetPixelIndex(long(x), long(y))) << c.name;
        }
    }
}

TEST(DecodeBmp, FromDiskByExtensionAndSizeOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("logo.BMP");
    ASSERT_TRUE(WriteFile(path, Bmp24(Sample())));
    EXPECT_EQ(DWORD(CXIMAGE_FORMAT_BMP), CxImage::GetTypeIdFromName("bmp"));
    CxImage img(path, CxImage::GetTypeIdFromName("bmp"));
    EXPECT_TRUE(SamePicture(img, Sample()));
    UINT w = 0, h = 0;
    EXPECT_TRUE(GetBitmapFileSize(path, &w, &h));
    EXPECT_EQ(10u, w);
    EXPECT_EQ(10u, h);
    // A PNG named .bmp is not a bitmap, whatever Qt could make of it; a missing file neither.
    const QString png = dir.filePath("fake.bmp");
    ASSERT_TRUE(WriteFile(png, QtFile(ToQImage(Sample()), "PNG")));
    EXPECT_FALSE(GetBitmapFileSize(png, &w, &h));
    EXPECT_FALSE(CxImage(png, CXIMAGE_FORMAT_BMP).IsValid());
    EXPECT_FALSE(GetBitmapFileSize(dir.filePath("none.bmp"), &w, &h));
    // Nor is a bitmap read as another format.
    EXPECT_FALSE(CxImage(path, CXIMAGE_FORMAT_PNG).IsValid());
    EXPECT_FALSE(CxImage(path, CXIMAGE_FORMAT_UNKNOWN).IsValid());
}

TEST(DecodeFormats, PngAndJpegThroughQt)
{
    const Picture p = Sample();
    QImage alpha = ToQImage(p, QImage::Format_ARGB32);
    alpha.setPixel(0, 9, qRgba(0, 0, 0, 0));
    alpha.setPixel(1, 9, qRgba(255, 0, 0, 128));
    const Picture orange(16, 16, {255, 128, 0});
    Picture overWhite = p;
    overWhite.at(0, 9) = kWhite;
    overWhite.at(1, 9) = {255, 127, 127}; // (0 * 128 + 255 * 127 + 127) / 255
    struct Case {
        const char* name;
        std::string data;
        DWORD format;
        WORD bpp;
        Picture want;
        int tolerance;
    };
    const Case cases[] = {
        {"png rgb", QtFile(ToQImage(p), "PNG"), CXIMAGE_FORMAT_PNG, 24, p, 0},
        {"png palette", QtFile(ToQImage(p, QImage::Format_Indexed8), "PNG"), CXIMAGE_FORMAT_PNG, 8, p, 0},
        {"png bilevel", QtFile(ToQImage(BlackAndWhite(), QImage::Format_Mono), "PNG"), CXIMAGE_FORMAT_PNG, 1,
            BlackAndWhite(), 0},
        {"png grey", QtFile(ToQImage(BlackAndWhite(), QImage::Format_Grayscale8), "PNG"), CXIMAGE_FORMAT_PNG, 8,
            BlackAndWhite(), 0},
        {"png transparency over white", QtFile(alpha, "PNG"), CXIMAGE_FORMAT_PNG, 24, overWhite, 0},
        // One colour (whose channels differ), so that next to nothing is lost.
        {"jpeg", QtFile(ToQImage(orange), "JPEG", 100), CXIMAGE_FORMAT_JPG, 24, orange, 4},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.data.empty()) << c.name;
        CxImage img = DecodeString(c.data, c.format);
        EXPECT_TRUE(SamePicture(img, c.want, c.tolerance)) << c.name;
        EXPECT_EQ(c.bpp, img.GetBpp()) << c.name;
    }
    const std::pair<const char*, DWORD> names[] = {{"png", CXIMAGE_FORMAT_PNG}, {"PNG", CXIMAGE_FORMAT_PNG},
        {"jpg", CXIMAGE_FORMAT_JPG}, {"jpeg", CXIMAGE_FORMAT_JPG}, {"jpe", CXIMAGE_FORMAT_JPG},
        {"bmp", CXIMAGE_FORMAT_BMP}, {"gif", CXIMAGE_FORMAT_GIF}, {"GIF", CXIMAGE_FORMAT_GIF}, {"tif", CXIMAGE_FORMAT_UNKNOWN},
        {"ppm", CXIMAGE_FORMAT_UNKNOWN}, {"", CXIMAGE_FORMAT_UNKNOWN}};
    for (auto [ext, format] : names)
        EXPECT_EQ(format, CxImage::GetTypeIdFromName(ext)) << ext;
}

namespace {
// A GIF of two dots, white and (10, 20, 30), from a two-entry colour table.
// Two dots, white and (10, 20, 30), at the top left of a logical screen of the given
// size whose background is the white entry.
std::string TwoDotGif(const char* version = "GIF89a", unsigned screenW = 2, unsigned screenH = 1)
{
    std::string s = version;
    s += {char(screenW & 0xFF), char(screenW >> 8), char(screenH & 0xFF), char(screenH >> 8)};
    s += std::string("\x80\x00\x00", 3); // a global table of 2, background entry 0
    s += std::string("\xFF\xFF\xFF\x0A\x14\x1E", 6);
    s += std::string("\x2C\x00\x00\x00\x00\x02\x00\x01\x00\x00", 10); // the frame: 2 x 1 at 0, 0
    // Code size 2; the 3-bit codes clear, 0, 1, end.
    s += std::string("\x02\x02\x44\x0A\x00\x3B", 6);
    return s;
}

// The whole picture in one part, its format told by its content, as the watermark tool
// reads pictures; a null image when it does not load.
QImage LoadWhole(const QString& path)
{
    CxPictureFile file;
    return file.Load(path, CXIMAGE_FORMAT_BY_CONTENT) ? file.TakePart(QRect(0, 0, 1 << 30, 1 << 30)) : QImage();
}

// A small picture Qt holds, as the kit holds one, for the comparisons made on the kit's.
CxImage KitPicture(const QImage& img)
{
    CxImage out;
    if (img.isNull() || !out.Create(DWORD(img.width()), DWORD(img.height()), 24))
        return out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            out.SetPixelColor(x, y, MakeColorRef(BYTE(qRed(c)), BYTE(qGreen(c)), BYTE(qBlue(c))));
        }
    return out;
}

// A JPEG as cameras write it: an Exif segment (APP1) first, no JFIF segment.
std::string ExifJpeg(const QImage& img)
{
    std::string s = QtFile(img, "JPEG", 100);
    if (s.size() < 6 || BYTE(s[3]) != 0xE0)
        return std::string();
    const size_t app0 = (size_t(BYTE(s[4])) << 8) | BYTE(s[5]);
    // "Exif", two zero bytes, then a little-endian TIFF header with an empty directory.
    const std::string exif("\xFF\xE1\x00\x16" "Exif\0\0" "II*\0\x08\0\0\0" "\0\0" "\0\0\0\0", 22 + 2);
    return s.replace(2, 2 + app0, exif);
}
} // namespace

TEST(DecodeFormats, GifAndTheFormatTheContentShows)
{
    const Picture twoDots = [] {
        Picture p(2, 1);
        p.at(1, 0) = {10, 20, 30};
        return p;
    }();
    EXPECT_TRUE(SamePicture(DecodeString(TwoDotGif(), CXIMAGE_FORMAT_GIF), twoDots));
    EXPECT_FALSE(DecodeString(TwoDotGif(), CXIMAGE_FORMAT_BMP).IsValid());

    // By content, whatever the name says; anything else is refused.
    QTemporaryDir dir;
    const Picture p = Sample();
    struct Case {
        const char* name;
        std::string data;
        Picture want;
        int tolerance;
    };
    const Picture orange(16, 16, {255, 128, 0});
    const Case cases[] = {
        {"bmp.jpg", BmpIndexed(p, 8, kPalette), p, 0},
        {"png.bmp", QtFile(ToQImage(p), "PNG"), p, 0},
        {"jpeg.gif", QtFile(ToQImage(orange), "JPEG", 100), orange, 4},
        {"exif.bmp", ExifJpeg(ToQImage(orange)), orange, 4},
        {"gif.png", TwoDotGif(), twoDots, 0},
        {"gif87a.jpg", TwoDotGif("GIF87a"), twoDots, 0},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QLatin1String(c.name));
        ASSERT_FALSE(c.data.empty()) << c.name;
        ASSERT_TRUE(WriteFile(path, c.data));
        EXPECT_TRUE(SamePicture(KitPicture(LoadWhole(path)), c.want, c.tolerance)) << c.name;
    }
    const QString text = dir.filePath("notes.bmp");
    ASSERT_TRUE(WriteFile(text, "BM is not enough: no header follows"));
    const QString tiff = dir.filePath("scan.tif");
    ASSERT_TRUE(WriteFile(tiff, QtFile(ToQImage(p), "TIFF")));
    for (const QString& path : {text, tiff, dir.filePath("none.png")})
        EXPECT_TRUE(LoadWhole(path).isNull()) << path.toStdString();
}

TEST(DecodeFormats, AGifIsAsLargeAsItsScreen)
{
    // Qt's reader gives 16 x 1 for this one, the frame, while reading fills the whole
    // screen of 16 x 2100 with the background.
    const std::string tall = TwoDotGif("GIF89a", 16, 2100);
    Picture want(16, 2100);
    want.at(1, 0) = {10, 20, 30};
    EXPECT_TRUE(SamePicture(DecodeString(tall, CXIMAGE_FORMAT_GIF), want));
    QTemporaryDir dir;
    const QString path = dir.filePath("tall.gif");
    ASSERT_TRUE(WriteFile(path, tall));
    EXPECT_TRUE(SamePicture(CxImage(path, CXIMAGE_FORMAT_GIF), want));

    // The size the pixel limit is checked against is the screen's, read before anything
    // is decoded: a 35-byte file whose only frame is 2050 x 62 declares 2050 x 12,289,
    // and a screen one row over the limit is refused.
    std::string small = TwoDotGif("GIF89a", 2050, 12289);
    small.replace(24, 4, std::string("\x02\x08\x3E\x00", 4)); // the frame's width and height
    ASSERT_EQ(35u, small.size());
    const BYTE* bytes = reinterpret_cast<const BYTE*>(small.data());
    EXPECT_EQ(QSize(2050, 12289), CxDeclaredSize(bytes, small.size(), CXIMAGE_FORMAT_GIF));
    EXPECT_EQ(QSize(2050, 12289), CxDeclaredSize(bytes, small.size(), CXIMAGE_FORMAT_BY_CONTENT));
    EXPECT_FALSE(DecodeString(TwoDotGif("GIF89a", 8192, 4097), CXIMAGE_FORMAT_GIF).IsValid());
    EXPECT_EQ(QSize(), CxDeclaredSize(bytes, 9, CXIMAGE_FORMAT_GIF));
}

TEST(DecodeFormats, AGifScreenSideOf0IsTheFramesExtent)
{
    // Some encoders write a screen of 0. Decoding fills such a side to the first frame's
    // extent (its offset and size), and the kit takes that size, by name and by content,
    // from memory and from a file; the pixel limit holds for it as for any other.
    struct Case {
        const char* name;
        unsigned screenW, screenH, left, top, frameW;
        QSize want; // empty: refused
    };
    const Case cases[] = {
        {"0 x 0", 0, 0, 0, 0, 2, QSize(2, 1)},
        {"0 x 0, frame at 3,4", 0, 0, 3, 4, 2, QSize(5, 5)},
        {"0 wide", 0, 300, 0, 0, 2, QSize(2, 300)},
        {"0 high", 16, 0, 1, 2, 2, QSize(16, 3)},
        {"0 high, frame over the limit", 8192, 0, 0, 4096, 2, QSize()},
        {"0 wide, frame over the limit", 0, 4097, 0, 0, 8192, QSize()},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string gif = TwoDotGif("GIF89a", c.screenW, c.screenH);
        gif.replace(20, 6, std::string{char(c.left & 0xFF), char(c.left >> 8), char(c.top & 0xFF), char(c.top >> 8),
                                       char(c.frameW & 0xFF), char(c.frameW >> 8)});
        const QSize declared(int(c.screenW ? c.screenW : c.left + c.frameW), int(c.screenH ? c.screenH : c.top + 1));
        EXPECT_EQ(declared, CxDeclaredSize(reinterpret_cast<const BYTE*>(gif.data()), gif.size(), CXIMAGE_FORMAT_BY_CONTENT));
        const QString path = dir.filePath("screen.gif");
        ASSERT_TRUE(WriteFile(path, gif));
        const CxImage mem = DecodeString(gif, CXIMAGE_FORMAT_GIF);
        const CxImage file(path, CXIMAGE_FORMAT_GIF);
        const CxImage whole = KitPicture(LoadWhole(path));
        const bool byContent = whole.IsValid();
        EXPECT_EQ(!c.want.isEmpty(), mem.IsValid());
        EXPECT_EQ(!c.want.isEmpty(), file.IsValid());
        EXPECT_EQ(!c.want.isEmpty(), byContent);
        if (c.want.isEmpty())
            continue;
        for (const CxImage* img : std::initializer_list<const CxImage*>{&mem, &file, &whole}) {
            EXPECT_EQ(DWORD(c.want.width()), img->GetWidth());
            EXPECT_EQ(DWORD(c.want.height()), img->GetHeight());
            // The frame's two dots where it puts them.
            EXPECT_EQ(MakeColorRef(255, 255, 255), img->GetPixelColor(long(c.left), long(c.top)));
            EXPECT_EQ(MakeColorRef(10, 20, 30), img->GetPixelColor(long(c.left) + 1, long(c.top)));
        }
    }
}

TEST(DecodeFormats, WidthLimitTakesThePixelsResampleWould)
{
    // Odd sizes, so that the single-precision factors round in every way.
    std::mt19937 rng(7);
    Picture p(37, 23);
    for (Rgb& c : p.px)
        c = kPalette[rng() % kPalette.size()];
    Picture bw(37, 23);
    for (Rgb& c : bw.px)
        c = rng() % 2 ? kBlack : kWhite;
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::string data;
    };
    const Case cases[] = {
        {"24", Bmp24(p)},
        {"8", BmpIndexed(p, 8, kPalette)},
        {"4", BmpIndexed(p, 4, kPalette)},
        {"1", BmpIndexed(bw, 1, {kBlack, kWhite})},
        {"RLE8", BmpRle(p, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString("p%1.bmp").arg(c.name));
        ASSERT_TRUE(WriteFile(path, c.data));
        for (DWORD limit : {36u, 16u, 5u, 2u}) {
            DWORD w = 37, h = 23;
            CxLimitWidth(limit, &w, &h);
            CxImage whole(path, CXIMAGE_FORMAT_BMP);
            ASSERT_TRUE(whole.Resample(long(w), long(h), 1));
            CxImage limited;
            ASSERT_TRUE(limited.Load(path, CXIMAGE_FORMAT_BMP, limit)) << limit;
            EXPECT_EQ(w, limited.GetWidth());
            EXPECT_EQ(h, limited.GetHeight());
            EXPECT_EQ(whole.GetBpp(), limited.GetBpp());
            EXPECT_EQ(PixelText(whole), PixelText(limited)) << limit;
        }
        // At or above its width nothing changes.
        CxImage same;
        ASSERT_TRUE(same.Load(path, CXIMAGE_FORMAT_BMP, 37));
        EXPECT_EQ(PixelText(CxImage(path, CXIMAGE_FORMAT_BMP)), PixelText(same));
    }
    // A limit of 0 has nothing to give; one that would leave no row keeps one.
    const QString row = dir.filePath("row.bmp");
    ASSERT_TRUE(WriteFile(row, Bmp24(Picture(100, 1))));
    CxImage img;
    EXPECT_FALSE(img.Load(row, CXIMAGE_FORMAT_BMP, 0));
    EXPECT_FALSE(img.IsValid());
    ASSERT_TRUE(img.Load(row, CXIMAGE_FORMAT_BMP, 50)); // 1 * 50 / 100 = 0 rows
    EXPECT_EQ(50u, img.GetWidth());
    EXPECT_EQ(1u, img.GetHeight());
}

TEST(DecodeFormats, PartsAreTakenUnscaledFromOneDecodeInAFormQtDraws)
{
    std::mt19937 rng(11);
    Picture p(37, 23);
    for (Rgb& c : p.px)
        c = kPalette[rng() % kPalette.size()];
    Picture bw(37, 23);
    for (Rgb& c : bw.px)
        c = rng() % 2 ? kBlack : kWhite;
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::string data;
        QImage::Format format;
    };
    const Case cases[] = {
        {"p8.bmp", BmpIndexed(p, 8, kPalette), QImage::Format_Indexed8},
        {"p4.bmp", BmpIndexed(p, 4, kPalette), QImage::Format_Indexed8},
        {"p1.bmp", BmpIndexed(bw, 1, {kBlack, kWhite}), QImage::Format_Mono}, // parts at odd columns
        {"p24.bmp", Bmp24(p), QImage::Format_RGB32},
        {"p48.png", QtFile(ToQImage(p, QImage::Format_RGBX64), "PNG"), QImage::Format_RGB32},
        {"grey.png", QtFile(ToQImage(bw, QImage::Format_Grayscale8), "PNG"), QImage::Format_Grayscale8},
    };
    // Inside, across the right and bottom edges, from before the corner, all of it and
    // more, and wholly outside; each clipped to the picture, its colours kept.
    const std::vector<QRect> parts = {QRect(3, 4, 10, 5), QRect(30, 20, 100, 100), QRect(-5, -2, 8, 4),
                                      QRect(0, 0, 37, 23), QRect(0, 0, 4096, 4096), QRect(9, 1, 27, 3),
                                      QRect(37, 0, 5, 5), QRect()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        ASSERT_TRUE(WriteFile(path, c.data));
        const CxImage whole(path, CxImage::GetTypeIdFromName(QFileInfo(path).suffix()));
        ASSERT_TRUE(whole.IsValid());
        CxPictureFile file;
        ASSERT_TRUE(file.Load(path, CXIMAGE_FORMAT_BY_CONTENT));
        EXPECT_EQ(QSize(37, 23), file.Size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const QRect want = parts[i] & QRect(0, 0, 37, 23);
            SCOPED_TRACE(i);
            const QImage out = file.TakePart(parts[i]);
            if (want.isEmpty()) {
                EXPECT_TRUE(out.isNull());
                continue;
            }
            ASSERT_EQ(want.size(), out.size());
            EXPECT_EQ(c.format, out.format());
            for (int y = 0; y < want.height(); ++y)
                for (int x = 0; x < want.width(); ++x) {
                    const COLORREF k = whole.GetPixelColor(want.x() + x, want.y() + y);
                    ASSERT_EQ(qRgb(ColorRefR(k), ColorRefG(k), ColorRefB(k)), out.pixel(x, y)) << x << "," << y;
                }
        }
    }
    CxPictureFile none;
    EXPECT_FALSE(none.Load(dir.filePath("none.bmp"), CXIMAGE_FORMAT_BY_CONTENT));
    EXPECT_TRUE(none.TakePart(QRect(0, 0, 8, 8)).isNull());
}

// A true-colour part beyond 2048 x 2048 dots keeps 3 bytes a dot, each where it belongs,
// from Qt's 32-bit rows and from other layouts (a band of rows at a time); one at the
// limit keeps Qt's 4.
TEST(DecodeFormats, ALargeTrueColourPartKeepsThreeBytesADot)
{
    QImage src(2100, 2100, QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(src.scanLine(y));
        for (int x = 0; x < src.width(); ++x)
            row[x] = qRgb(x & 0xFF, y & 0xFF, (x / 256 + y / 256 * 9) & 0xFF);
    }
    QTemporaryDir dir;
    const QString bmp = dir.filePath("big.bmp");
    ASSERT_TRUE(src.save(bmp, "BMP"));
    const QString wide = dir.filePath("wide.png"); // 16 bits a channel
    ASSERT_TRUE(src.convertToFormat(QImage::Format_RGBX64).save(wide, "PNG", 0));
    // The second part's height is no multiple of the band: its last band is short.
    for (const QRect& large : {QRect(7, 3, 2049, 2048), QRect(5, 1, 2095, 2099)})
        for (const QString& path : {bmp, wide}) {
            SCOPED_TRACE(path.toStdString() + " " + std::to_string(large.height()));
            CxPictureFile file;
            ASSERT_TRUE(file.Load(path, CXIMAGE_FORMAT_BY_CONTENT));
            const QImage part = file.TakePart(large);
            ASSERT_EQ(QImage::Format_RGB888, part.format());
            ASSERT_EQ(large.size(), part.size());
            for (int y = 0; y < part.height(); ++y)
                for (int x = 0; x < part.width(); x += y + 3 >= part.height() ? 1 : 13)
                    ASSERT_EQ(src.pixel(large.x() + x, large.y() + y), part.pixel(x, y)) << x << "," << y;
            ASSERT_EQ(src.pixel(large.right(), large.bottom()), part.pixel(part.width() - 1, part.height() - 1));
            EXPECT_EQ(QImage::Format_RGB32, file.TakePart(QRect(7, 3, 2048, 2048)).format());
        }
}

// The 4-byte form is chosen by a part's dots in all, not by either side: a wide or tall
// part under 2048 x 2048 dots keeps 4 bytes a dot, one over it 3, whichever way it lies.
TEST(DecodeFormats, APartsDotsInAllChooseItsForm)
{
    QTemporaryDir dir;
    auto picture = [&](const char* name, int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x ^ y) >> 8));
        const QString path = dir.filePath(QLatin1String(name));
        return std::make_pair(img, img.save(path, "PNG", 0) ? path : QString());
    };
    const auto wide = picture("wide.png", 4300, 1000);
    const auto tall = picture("tall.png", 1000, 4300);
    ASSERT_FALSE(wide.second.isEmpty());
    ASSERT_FALSE(tall.second.isEmpty());
    const struct {
        const std::pair<QImage, QString>* picture;
        QRect part;
        QImage::Format format;
    } cases[] = {
        {&wide, QRect(0, 0, 4100, 1000), QImage::Format_RGB32}, // 4,100,000 dots
        {&wide, QRect(0, 0, 4300, 1000), QImage::Format_RGB888}, // 4,300,000
        {&tall, QRect(0, 0, 1000, 4100), QImage::Format_RGB32},
        {&tall, QRect(0, 0, 1000, 4300), QImage::Format_RGB888},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.part.width()) + " x " + std::to_string(c.part.height()));
        CxPictureFile file;
        ASSERT_TRUE(file.Load(c.picture->second, CXIMAGE_FORMAT_BY_CONTENT));
        const QImage part = file.TakePart(c.part);
        EXPECT_EQ(c.format, part.format());
        ASSERT_EQ(c.part.size(), part.size());
        for (const QPoint at : {QPoint(0, 0), QPoint(c.part.width() - 1, 0), QPoint(0, c.part.height() - 1),
                                QPoint(c.part.width() - 1, c.part.height() - 1), QPoint(c.part.width() / 2, c.part.height() / 3)})
            EXPECT_EQ(c.picture->first.pixel(at), part.pixel(at)) << at.x() << "," << at.y();
    }
}

// Palette pictures keep the colours their tables store, every one opaque (a transparent
// entry included), and a dot whose index lies past its table is black.
TEST(DecodeFormats, PaletteColoursAreTakenOpaqueAndIndexesPastTheTableBlack)
{
    const QRgb black = qRgb(0, 0, 0);
    const Rgb c0{200, 30, 40}, c1{20, 180, 60}, c2{10, 20, 230};
    // Rows of indexes as stored, each padded to 4 bytes.
    const std::string rows8("\x00\x01\x02\x03\xC8\xFF\x00\x00", 8);
    const std::string rows4("\x01\x2F\x00\x00", 4);  // 0, 1, 2, 15
    const std::string rows1("\x40\x00\x00\x00", 4);  // 0, 1
    QImage clear(3, 1, QImage::Format_Indexed8);
    clear.setColorTable({qRgba(10, 20, 30, 0), qRgba(200, 100, 50, 128), qRgb(1, 2, 3)});
    clear.setPixel(0, 0, 0);
    clear.setPixel(1, 0, 1);
    clear.setPixel(2, 0, 2);
    const struct {
        const char* name;
        std::string data;
        QImage::Format format;
        std::vector<QRgb> dots;
    } cases[] = {
        {"an 8-bit table of three", BmpFile(6, 1, 8, {c0, c1, c2}, rows8), QImage::Format_Indexed8,
         {qRgb(200, 30, 40), qRgb(20, 180, 60), qRgb(10, 20, 230), black, black, black}},
        {"a 4-bit table of two", BmpFile(4, 1, 4, {c0, c1}, rows4), QImage::Format_Indexed8,
         {qRgb(200, 30, 40), qRgb(20, 180, 60), black, black}},
        {"a 1-bit table of one", BmpFile(2, 1, 1, {c2}, rows1), QImage::Format_Mono, {qRgb(10, 20, 230), black}},
        {"a PNG table with transparent entries", QtFile(clear, "PNG"), QImage::Format_Indexed8,
         {qRgb(10, 20, 30), qRgb(200, 100, 50), qRgb(1, 2, 3)}},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("palette"));
        ASSERT_TRUE(WriteFile(path, c.data));
        CxPictureFile file;
        ASSERT_TRUE(file.Load(path, CXIMAGE_FORMAT_BY_CONTENT));
        const QImage part = file.TakePart(QRect(0, 0, 100, 100));
        EXPECT_EQ(c.format, part.format());
        ASSERT_EQ(QSize(int(c.dots.size()), 1), part.size());
        for (std::size_t x = 0; x < c.dots.size(); ++x)
            EXPECT_EQ(c.dots[x], part.pixel(int(x), 0)) << x;
    }
}

// The preview shows the kit's picture through Qt: every dot's colour at every depth, rows
// of odd widths included.
TEST(DecodeFormats, ThePreviewShowsEveryDotAtEveryDepth)
{
    std::mt19937 rng(3);
    for (const WORD bpp : {WORD(1), WORD(4), WORD(8), WORD(24)}) {
        SCOPED_TRACE(bpp);
        CxImage img;
        ASSERT_TRUE(img.Create(13, 3, bpp));
        for (std::size_t i = 0; i < img.GetPalette().size(); ++i)
            img.SetPaletteColor(BYTE(i), BYTE(rng()), BYTE(rng()), BYTE(rng()));
        for (long y = 0; y < 3; ++y)
            for (long x = 0; x < 13; ++x) {
                if (bpp == 24)
                    img.SetPixelColor(x, y, MakeColorRef(BYTE(rng()), BYTE(rng()), BYTE(rng())));
                else
                    img.SetPixelIndex(x, y, BYTE(rng() % (1u << bpp)));
            }
        const QImage shown = img.ToQImage();
        ASSERT_EQ(QSize(13, 3), shown.size());
        EXPECT_EQ(QImage::Format_RGB32, shown.format());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 13; ++x) {
                const COLORREF c = img.GetPixelColor(x, y);
                ASSERT_EQ(qRgb(ColorRefR(c), ColorRefG(c), ColorRefB(c)), shown.pixel(x, y)) << x << "," << y;
            }
    }
    EXPECT_TRUE(CxImage().ToQImage().isNull());
}

TEST(DecodeSafety, SizeLimit)
{
    EXPECT_EQ(268435456ULL, CxImageBitmapBytes(32768, 65536, 1));
    EXPECT_TRUE(ImageSizeAllowed(32768, 65536, 1));
    EXPECT_FALSE(ImageSizeAllowed(32768, 65537, 1));
    EXPECT_TRUE(ImageSizeAllowed(5461, 16384, 24)); // rows of 16,384 bytes
    EXPECT_FALSE(ImageSizeAllowed(5461, 16385, 24));
    EXPECT_FALSE(ImageSizeAllowed(0, 10, 24));
    EXPECT_EQ(~0ULL, CxImageBitmapBytes(1ULL << 40, 1, 24));
    // The check made on what a file will fill before it is decoded: a side of 0 or below
    // is refused whatever the product says (a 0 x 12,289 GIF screen filled over 100 MB
    // before its size was found wrong).
    struct Pixels {
        QSize size;
        bool allowed;
    };
    for (const Pixels& c : {Pixels{QSize(8192, 4096), true}, Pixels{QSize(1, 1), true}, Pixels{QSize(8192, 4097), false},
                            Pixels{QSize(0, 12289), false}, Pixels{QSize(2050, 0), false}, Pixels{QSize(0, 0), false},
                            Pixels{QSize(-1, -1), false}, Pixels{QSize(-1, 5), false}, Pixels{QSize(), false},
                            // Products that wrap in 32 bits (to 65,536 and to 0).
                            Pixels{QSize(65536, 65537), false}, Pixels{QSize(65536, 65536), false}})
        EXPECT_EQ(c.allowed, CxPixelsAllowed(c.size)) << c.size.width() << " x " << c.size.height();

    // Headers that promise huge pictures are refused before anything is allocated.
    std::string bmp = Bmp24(Picture(2, 2));
    int big = 100000;
    std::memcpy(&bmp[18], &big, 4);
    std::memcpy(&bmp[22], &big, 4);
    EXPECT_FALSE(DecodeString(bmp, CXIMAGE_FORMAT_BMP).IsValid());
    // A PNG whose header says 8193 x 4096, one row over the pixel limit.
    std::string png = QtFile(ToQImage(Picture(2, 2)), "PNG");
    ASSERT_FALSE(png.empty());
    std::string ihdr;
    PutBE32(ihdr, 8193);
    PutBE32(ihdr, 4096);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    png.replace(8, 25, Chunk("IHDR", ihdr));
    EXPECT_FALSE(DecodeString(png, CXIMAGE_FORMAT_PNG).IsValid());
}

TEST(DecodeSafety, PixelLimitOnARealPicture)
{
    // One-colour PNGs of a few kilobytes and bitmaps of a few bytes of runs: 8192 x 4096
    // is exactly the limit and decodes, one row more is refused; from memory and from a
    // file, by name and by content.
    QTemporaryDir dir;
    struct Case {
        int h;
        bool allowed;
    };
    for (const Case& c : {Case{4096, true}, Case{4097, false}}) {
        QImage img(8192, c.h, QImage::Format_Mono);
        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        img.fill(1);
        const std::string png = QtFile(img, "PNG");
        ASSERT_FALSE(png.empty());
        ASSERT_LT(png.size(), 64u * 1024u) << c.h;
        const QString path = dir.filePath(QString("big%1.png").arg(c.h));
        ASSERT_TRUE(WriteFile(path, png));

        const CxImage mem = DecodeString(png, CXIMAGE_FORMAT_PNG);
        EXPECT_EQ(c.allowed, mem.IsValid()) << c.h;
        if (c.allowed) {
            EXPECT_EQ(8192u, mem.GetWidth());
            EXPECT_EQ(4096u, mem.GetHeight());
            EXPECT_EQ(MakeColorRef(255, 255, 255), mem.GetPixelColor(8191, 4095));
        }
        EXPECT_EQ(c.allowed, CxImage(path, CXIMAGE_FORMAT_PNG).IsValid()) << c.h;
        EXPECT_EQ(c.allowed, !LoadWhole(path).isNull()) << c.h;

        // "End of bitmap" at once: every dot index 0. The bitmap check has a comparison
        // of its own.
        const CxImage runs = DecodeString(BmpFile(8192, c.h, 8, {kBlack, kWhite}, std::string("\0\1", 2), 1),
            CXIMAGE_FORMAT_BMP);
        EXPECT_EQ(c.allowed, runs.IsValid()) << c.h;
        if (c.allowed) {
            EXPECT_EQ(8192u, runs.GetWidth());
            EXPECT_EQ(4096u, runs.GetHeight());
            EXPECT_EQ(0, runs.GetPixelIndex(8191, 0));
        }
    }
}

TEST(DecodeSafety, DeclaredSizeMustFitTheFile)
{
    // 60 bytes of RLE8 bitmap declaring 4 x 33,554,435 dots, with "end of bitmap" at once.
    const std::string bomb = BmpFile(4, 33554435, 8, {kBlack}, std::string("\0\1", 2), 1);
    ASSERT_EQ(60u, bomb.size());
    QTemporaryDir dir;
    const QString path = dir.filePath("bomb.bmp");
    ASSERT_TRUE(WriteFile(path, bomb));
    UINT w = 0, h = 0;
    EXPECT_FALSE(GetBitmapFileSize(path, &w, &h));
    EXPECT_FALSE(CxImage(path, CXIMAGE_FORMAT_BMP).IsValid());
    EXPECT_FALSE(DecodeString(bomb, CXIMAGE_FORMAT_BMP).IsValid());
    // One row over the pixel limit is refused as well, while runs that leave dots out of
    // a picture within it decode, the dots left out as index 0.
    EXPECT_FALSE(DecodeString(BmpFile(8192, 4097, 8, {kBlack, kWhite}, std::string("\0\1", 2), 1),
        CXIMAGE_FORMAT_BMP).IsValid());
    std::vector<Rgb> pal = {{10, 20, 30}, kWhite};
    CxImage sparse = DecodeString(BmpFile(40, 30, 8, pal, std::string("\x03\x01\0\1", 4), 1), CXIMAGE_FORMAT_BMP);
    ASSERT_TRUE(sparse.IsValid());
    EXPECT_EQ(MakeColorRef(255, 255, 255), sparse.GetPixelColor(2, 29));
    for (long y = 0; y < 30; ++y)
        for (long x = 0; x < 40; ++x)
            if (y != 29 || x > 2) {
                ASSERT_EQ(0, sparse.GetPixelIndex(x, y)) << x << "," << y;
            }
    // Uncompressed rows that the file cannot hold, down to the last row's padding.
    const std::string good = Bmp24(Sample());
    EXPECT_FALSE(DecodeString(good.substr(0, good.size() - 31), CXIMAGE_FORMAT_BMP).IsValid());
    EXPECT_FALSE(DecodeString(good.substr(0, good.size() - 1), CXIMAGE_FORMAT_BMP).IsValid());
    EXPECT_TRUE(DecodeString(good, CXIMAGE_FORMAT_BMP).IsValid());
}

TEST(DecodeSafety, BrokenBitmapHeaders)
{
    const std::string good = BmpIndexed(Sample(), 8, kPalette);
    auto with = [&](size_t at, uint32_t v) {
        std::string s = good;
        std::memcpy(&s[at], &v, 4);
        return s;
    };
    struct Case {
        const char* name;
        std::string data;
    };
    const Case cases[] = {
        {"offset past the end", with(10, 0x7FFFFFF0)},
        {"header size past the end", with(14, 0x7FFFFFF0)},
        {"unknown header size", with(14, 20)},
        {"palette count past the end", with(46, 0xFFFFFFFF)},
        {"bits per pixel 3", with(28, 3)},
        {"embedded JPEG", with(30, 4)},
        {"RLE8 with 24 bits", Bmp24(Sample()).replace(30, 4, std::string("\x01\0\0\0", 4))},
        {"zero width", with(18, 0)},
        {"most negative height", with(22, 0x80000000)},
        {"rows cut short", good.substr(0, good.size() - 20)},
        {"no header", "BM"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(DecodeString(c.data, CXIMAGE_FORMAT_BMP).IsValid()) << c.name;
    EXPECT_TRUE(DecodeString(good, CXIMAGE_FORMAT_BMP).IsValid());

    // Runs that overshoot the row and deltas past the picture are cut.
    std::string rle = "\x7F\x01\x00\x02\xFF\xFF\x05\x02\x00\x00\x00\xFE\x01";
    std::vector<Rgb> pal(256, kBlack);
    pal[1] = kWhite;
    CxImage img = DecodeString(BmpFile(4, 3, 8, pal, rle, 1), CXIMAGE_FORMAT_BMP);
    ASSERT_TRUE(img.IsValid());
    for (long x = 0; x < 4; ++x)
        EXPECT_EQ(MakeColorRef(255, 255, 255), img.GetPixelColor(x, 2)); // bottom row: four white dots
}

TEST(DecodeSafety, EveryCutAndScrambledFileIsHandled)
{
    const Picture p = Sample();
    struct Case {
        const char* name;
        std::string data;
        DWORD format;
        size_t from = 0; // first byte scrambled
    };
    const Case cases[] = {
        {"bmp 24", Bmp24(p), CXIMAGE_FORMAT_BMP},
        // The run data only: a scrambled size would just make a large empty picture.
        {"bmp rle8", BmpRle(p, false), CXIMAGE_FORMAT_BMP, 14 + 40 + 256 * 4},
        {"bmp rle4", BmpRle(p, true), CXIMAGE_FORMAT_BMP, 14 + 40 + 16 * 4},
        {"bmp 16", Bmp16(p), CXIMAGE_FORMAT_BMP},
        {"bmp 1", BmpIndexed(BlackAndWhite(), 1, {kBlack, kWhite}), CXIMAGE_FORMAT_BMP},
        {"bmp bit fields", Bmp32(p, true), CXIMAGE_FORMAT_BMP},
        {"png", QtFile(ToQImage(p, QImage::Format_Indexed8), "PNG"), CXIMAGE_FORMAT_PNG},
        {"jpeg", QtFile(ToQImage(p), "JPEG", 90), CXIMAGE_FORMAT_JPG},
    };
    std::mt19937 rng(20240611);
    QtWarningsMuted muted;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.data.empty());
        for (size_t len = 0; len < c.data.size(); ++len) {
            CxImage img = DecodeString(c.data.substr(0, len), c.format);
            if (img.IsValid()) { // a picture from a cut file still has its stated size
                EXPECT_EQ(10u, img.GetWidth());
                EXPECT_EQ(10u, img.GetHeight());
            }
        }
        for (int round = 0; round < 300; ++round) {
            std::string s = c.data;
            for (int k = 0; k < 4; ++k)
                s[c.from + rng() % (s.size() - c.from)] = char(rng() & 0xFF);
            CxImage img = DecodeString(s, c.format);
            if (img.IsValid()) {
                EXPECT_LE((unsigned long long)(img.GetWidth()) * img.GetHeight(), CXIMAGE_MAX_PIXELS);
            }
        }
    }
}
