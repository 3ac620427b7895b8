// Pictures on a watermark page: read through the imaging kit, kept at most at the size
// of the page, decoded once for all the objects that name the same file, and nothing a
// damaged file leaves out ever reaching the page or the printer.
#include "common/MessageRecorder.h"
#include "common/TestFileChooser.h"
#include "nvtool/ImageTestFiles.h"
#include "watermark/WatermarkRender.h"
#include "watermark/WatermarkView.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

bool Write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}
bool Write(const QString& path, const std::string& data)
{
    return Write(path, QByteArray(data.data(), qsizetype(data.size())));
}

// Dots that are not pure white on the page as drawn, and set bits in the raster sent.
int PageInk(CWatermarkView& view)
{
    const QImage page = view.RenderCanvas();
    int n = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            n += (page.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
    return n;
}
int RasterInk(CWatermarkView& view)
{
    const std::vector<BYTE> raster = view.MakeDownloadImage();
    int n = 0;
    for (std::size_t i = 9; i < raster.size(); ++i)
        n += __builtin_popcount(raster[i]);
    return n;
}

std::unique_ptr<_LAYER_INFO> PictureObject(const QString& path, LayerRect rc)
{
    auto l = std::make_unique<_LAYER_INFO>();
    l->nType = LAYER_BITMAP;
    l->strBitmapPath = path;
    l->rcPos = rc;
    return l;
}

} // namespace

TEST(WatermarkPictures, WhatADamagedFileLeavesOutIsNeverInk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A white 64 x 64 bitmap cut after 1 KB (five rows), and a 64 x 64 bitmap of runs
    // whose only run paints ten dots with entry 0 (white) before "end of bitmap".
    const QString cut = dir.filePath(QStringLiteral("cut.bmp"));
    const std::string white = imgtest::BmpFile(64, 64, 24, {}, std::string(64 * 64 * 3, '\xFF'));
    ASSERT_TRUE(Write(cut, white.substr(0, 1024)));
    const QString runs = dir.filePath(QStringLiteral("runs.bmp"));
    ASSERT_TRUE(Write(runs, imgtest::BmpFile(64, 64, 8, {{255, 255, 255}}, std::string("\x0A\x00\x00\x01", 4), 1)));

    MessageRecorder rec;
    TestFileChooser files;
    CWatermarkView view;
    view.m_nBrightness = 0; // every dot of an object as it is
    ASSERT_EQ(0, RasterInk(view));

    // As new objects: the cut file is refused, the runs give a white picture.
    files.Answer(cut);
    view.EditBitmap(-1);
    files.Answer(runs);
    view.EditBitmap(-1);
    EXPECT_EQ(0, PageInk(view));
    EXPECT_EQ(0, RasterInk(view));
    EXPECT_EQ(std::vector<unsigned>{475}, rec.Ids());
    EXPECT_EQ(1u, view.m_listLayers.size());
    ASSERT_FALSE(view.m_listLayers.empty());
    EXPECT_EQ(QSize(64, 64), view.m_listLayers.front()->hBitmap.size());

    // As a stored page that names both.
    LayerList stored;
    stored.push_back(PictureObject(cut, {0, 0, 64, 64}));
    stored.push_back(PictureObject(runs, {64, 0, 128, 64}));
    const QString page = dir.filePath(QStringLiteral("page.kwi"));
    ASSERT_TRUE(Write(page, StoreWatermarkFile(QStringLiteral("p"), 100, 0, stored)));
    ASSERT_TRUE(view.OpenFile(page));
    EXPECT_EQ(0, PageInk(view));
    EXPECT_EQ(0, RasterInk(view));
    ASSERT_EQ(2u, view.m_listLayers.size());
    EXPECT_TRUE(view.m_listLayers[0]->hBitmap.isNull());
    EXPECT_EQ(QSize(64, 64), view.m_listLayers[1]->hBitmap.size());
}

TEST(WatermarkPictures, TenObjectsOnOneLargePictureShareOneCopyAtThePagesSize)
{
    // 8192 x 4096, black left half: a PNG of a few kilobytes.
    QImage big(8192, 4096, QImage::Format_Mono);
    big.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    big.fill(1);
    for (int y = 0; y < big.height(); ++y)
        std::memset(big.scanLine(y), 0, 4096 / 8);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.save(&buffer, "PNG"));
    big = QImage();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(Write(path, png));

    LayerList stored;
    for (int i = 0; i < 10; ++i)
        stored.push_back(PictureObject(path, {i * 10, i * 5, i * 10 + 40, i * 5 + 30}));
    const QString page = dir.filePath(QStringLiteral("page.kwi"));
    ASSERT_TRUE(Write(page, StoreWatermarkFile(QStringLiteral("p"), 100, 50, stored)));

    MessageRecorder rec;
    CWatermarkView view;
    ASSERT_TRUE(view.OpenFile(page));
    ASSERT_EQ(10u, view.m_listLayers.size());
    // Kept at 576 x 288 (the page is 576 x 330), one copy for all; the stored rectangles
    // stay as they were.
    const QImage& first = view.m_listLayers[0]->hBitmap;
    EXPECT_EQ(QSize(576, 288), first.size());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(first.cacheKey(), view.m_listLayers[i]->hBitmap.cacheKey()) << i;
        EXPECT_EQ(stored[i]->rcPos, view.m_listLayers[i]->rcPos) << i;
    }
    EXPECT_EQ(qRgb(0, 0, 0), first.pixel(280, 287));
    EXPECT_EQ(qRgb(255, 255, 255), first.pixel(300, 0));

    // A new object takes the kept size as its rectangle.
    _LAYER_INFO added;
    ASSERT_TRUE(added.LoadBitmap(path, view.m_nPageWidth, view.m_nPageHeight));
    EXPECT_EQ((LayerRect{0, 0, 576, 288}), added.rcPos);
    EXPECT_TRUE(rec.Ids().empty());
}

TEST(WatermarkPictures, KeptAtMostAtThePagesSizeNearestDotProportionsKept)
{
    // Four columns of distinct colours over two rows; the second row a shade apart.
    QImage img(4, 2, QImage::Format_RGB32);
    for (int x = 0; x < 4; ++x) {
        img.setPixel(x, 0, qRgb(40 * x, 0, 0));
        img.setPixel(x, 1, qRgb(40 * x, 1, 0));
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("p.bmp"));
    ASSERT_TRUE(img.save(path, "BMP"));

    struct Case {
        int pageW, pageH;
        std::vector<std::vector<QRgb>> want; // rows
    };
    const QRgb c0 = qRgb(0, 0, 0), c2 = qRgb(80, 0, 0), c0b = qRgb(0, 1, 0), c1b = qRgb(40, 1, 0),
               c2b = qRgb(80, 1, 0), c3b = qRgb(120, 1, 0), c1 = qRgb(40, 0, 0), c3 = qRgb(120, 0, 0);
    const Case cases[] = {
        {576, 330, {{c0, c1, c2, c3}, {c0b, c1b, c2b, c3b}}}, // fits: as it is
        {4, 2, {{c0, c1, c2, c3}, {c0b, c1b, c2b, c3b}}},
        {2, 2, {{c0, c2}}},                                   // the width decides: 2 x 1
        {4, 1, {{c0, c2}}},                                   // the height decides: 2 x 1
        {1, 1, {{c0}}},
        {0, 0, {{c0}}},                                       // still one dot
    };
    for (const Case& c : cases) {
        _LAYER_INFO l;
        l.rcPos = {5, 7, 0, 0};
        ASSERT_TRUE(l.LoadBitmap(path, c.pageW, c.pageH)) << c.pageW << "x" << c.pageH;
        const int h = int(c.want.size()), w = int(c.want[0].size());
        ASSERT_EQ(QSize(w, h), l.hBitmap.size()) << c.pageW << "x" << c.pageH;
        EXPECT_EQ((LayerRect{5, 7, 5 + w, 7 + h}), l.rcPos);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(c.want[y][x], l.hBitmap.pixel(x, y)) << c.pageW << "x" << c.pageH << " at " << x << "," << y;
    }
}

TEST(WatermarkPictures, TheContentDecidesTheFormat)
{
    // A GIF of two dots, white and (10, 20, 30), saved under a bitmap's name; and a
    // bitmap under a GIF's name.
    const std::string gif = std::string("GIF89a\x02\x00\x01\x00\x80\x00\x00", 13) + std::string("\xFF\xFF\xFF\x0A\x14\x1E", 6)
                            + std::string("\x2C\x00\x00\x00\x00\x02\x00\x01\x00\x00", 10)
                            + std::string("\x02\x02\x44\x0A\x00\x3B", 6);
    QImage bmp(3, 1, QImage::Format_RGB32);
    bmp.fill(qRgb(1, 2, 3));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString gifPath = dir.filePath(QStringLiteral("logo.bmp"));
    const QString bmpPath = dir.filePath(QStringLiteral("logo.gif"));
    ASSERT_TRUE(Write(gifPath, gif));
    ASSERT_TRUE(bmp.save(bmpPath, "BMP"));

    _LAYER_INFO l;
    ASSERT_TRUE(l.LoadBitmap(gifPath, 576, 330));
    ASSERT_EQ(QSize(2, 1), l.hBitmap.size());
    EXPECT_EQ(qRgb(255, 255, 255), l.hBitmap.pixel(0, 0));
    EXPECT_EQ(qRgb(10, 20, 30), l.hBitmap.pixel(1, 0));
    ASSERT_TRUE(l.LoadBitmap(bmpPath, 576, 330));
    EXPECT_EQ(QSize(3, 1), l.hBitmap.size());
    EXPECT_EQ(qRgb(1, 2, 3), l.hBitmap.pixel(2, 0));
}
