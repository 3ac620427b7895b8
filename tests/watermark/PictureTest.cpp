// Pictures on a watermark page: read through the imaging kit, drawn unscaled from their
// top left corner at every page size, decoded once for all the objects that name the
// same file, kept only as far as a page can show them, and nothing a damaged file leaves
// out ever reaching the page or the printer.
#include "common/MessageRecorder.h"
#include "common/ModalDriver.h"
#include "common/TestFileChooser.h"
#include "nvtool/ImageTestFiles.h"
#include "watermark/WatermarkDialogs.h"
#include "watermark/WatermarkDlg.h"
#include "watermark/WatermarkRender.h"
#include "watermark/WatermarkView.h"

#include <QFile>
#include <QLineEdit>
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
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
// The page's dots in one row as text, "#" for ink and "." for paper.
std::string PageRow(CWatermarkView& view, int y)
{
    const QImage page = view.RenderCanvas();
    std::string s;
    for (int x = 0; x < page.width(); ++x)
        s += (page.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF ? '#' : '.';
    return s;
}

std::unique_ptr<_LAYER_INFO> PictureObject(const QString& path, LayerRect rc)
{
    auto l = std::make_unique<_LAYER_INFO>();
    l->nType = LAYER_BITMAP;
    l->strBitmapPath = path;
    l->rcPos = rc;
    return l;
}

// Writes a black-and-white PNG of width x height whose first blackColumns columns are
// black into dir as name; its path, or an empty one when it cannot be written.
QString HalfBlackPng(const QTemporaryDir& dir, const char* name, int width, int height, int blackColumns)
{
    QImage img(width, height, QImage::Format_Mono);
    img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    img.fill(1);
    for (int y = 0; y < height; ++y) {
        std::memset(img.scanLine(y), 0, std::size_t(blackColumns / 8));
        for (int x = blackColumns / 8 * 8; x < blackColumns; ++x)
            img.setPixel(x, y, 0);
    }
    const QString path = dir.filePath(QLatin1String(name));
    return img.save(path, "PNG") ? path : QString();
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
    ASSERT_TRUE(view.m_listLayers.front()->hBitmap);
    EXPECT_EQ(QSize(64, 64), view.m_listLayers.front()->hBitmap->size);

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
    EXPECT_FALSE(view.m_listLayers[0]->hBitmap);
    ASSERT_TRUE(view.m_listLayers[1]->hBitmap);
    EXPECT_EQ(QSize(64, 64), view.m_listLayers[1]->hBitmap->size);
}

// A page opened at the size the tool starts with and then made taller shows the whole of
// a picture as tall as the new page, on screen and in the data sent.
TEST(WatermarkPictures, APageMadeLargerAfterOpeningShowsAllOfItsPicture)
{
    QTemporaryDir dir;
    const QString black = HalfBlackPng(dir, "black.png", 576, 800, 576);
    ASSERT_FALSE(black.isEmpty());
    LayerList stored;
    stored.push_back(PictureObject(black, {0, 0, 576, 800}));
    const QString page = dir.filePath(QStringLiteral("tall.kwi"));
    ASSERT_TRUE(Write(page, StoreWatermarkFile(QStringLiteral("p"), 100, 0, stored)));

    MessageRecorder rec;
    TestFileChooser files;
    CWatermarkDlg dlg;
    dlg.AddPage(QStringLiteral("Watermark Tool"));
    dlg.show();
    CWatermarkView* view = dlg.View();
    ASSERT_NE(view, nullptr);
    files.Answer(page);
    dlg.OnFileOpen();
    ASSERT_EQ(1u, view->m_listLayers.size());
    EXPECT_EQ(576 * 330, PageInk(*view));

    tsytest::WhenModal<CWatermark_PaperSizeDlg>([](CWatermark_PaperSizeDlg* d) {
        d->m_edHeight->setText(QStringLiteral("800"));
        d->accept();
    });
    dlg.OnPageSize();
    ASSERT_EQ(800, view->m_nPageHeight);
    EXPECT_EQ(576 * 800, PageInk(*view));
    EXPECT_EQ(576 * 800, RasterInk(*view));
    EXPECT_EQ((LayerRect{0, 0, 576, 800}), view->m_listLayers[0]->rcPos);
    EXPECT_TRUE(rec.Ids().empty());
}

// A picture added takes its own size as its rectangle and is copied dot for dot from
// its top left corner: at 576 x 330 the page shows its top 330 rows, at 576 x 800 all
// of it.
TEST(WatermarkPictures, APictureAddedKeepsItsSizeAndIsDrawnUnscaled)
{
    QTemporaryDir dir;
    const QString path = HalfBlackPng(dir, "half.png", 500, 700, 250);
    ASSERT_FALSE(path.isEmpty());

    MessageRecorder rec;
    TestFileChooser files;
    CWatermarkView view;
    view.m_nBrightness = 0;
    files.Answer(path);
    view.EditBitmap(-1);
    ASSERT_EQ(1u, view.m_listLayers.size());
    EXPECT_EQ((LayerRect{0, 0, 500, 700}), view.m_listLayers[0]->rcPos);
    const std::string row = std::string(250, '#') + std::string(576 - 250, '.');
    EXPECT_EQ(row, PageRow(view, 0));
    EXPECT_EQ(row, PageRow(view, 329));
    EXPECT_EQ(250 * 330, PageInk(view));

    view.m_nPageHeight = 800;
    EXPECT_EQ(row, PageRow(view, 699));
    EXPECT_EQ(std::string(576, '.'), PageRow(view, 700));
    EXPECT_EQ(250 * 700, PageInk(view));
    EXPECT_EQ(250 * 700, RasterInk(view));

    // Modified, at a new place: the rectangle takes the size of the new picture.
    const QString small = HalfBlackPng(dir, "small.png", 20, 10, 20);
    ASSERT_FALSE(small.isEmpty());
    view.m_listLayers[0]->rcPos = {-5, 3, 0, 0};
    files.Answer(small);
    view.EditBitmap(0);
    EXPECT_EQ((LayerRect{-5, 3, 15, 13}), view.m_listLayers[0]->rcPos);
    EXPECT_EQ(15 * 10, PageInk(view));
    EXPECT_TRUE(rec.Ids().empty());
}

TEST(WatermarkPictures, TenObjectsOnOneLargePictureShareOneDecodeAndKeepWhatAPageCanShow)
{
    // 8192 x 4096, black up to column 4200: a PNG of a few kilobytes.
    QTemporaryDir dir;
    const QString path = HalfBlackPng(dir, "big.png", 8192, 4096, 4200);
    ASSERT_FALSE(path.isEmpty());

    LayerList stored;
    for (int i = 0; i < 10; ++i)
        stored.push_back(PictureObject(path, {i * 10, i * 5, i * 10 + 40, i * 5 + 30}));
    const QString page = dir.filePath(QStringLiteral("page.kwi"));
    ASSERT_TRUE(Write(page, StoreWatermarkFile(QStringLiteral("p"), 100, 0, stored)));

    MessageRecorder rec;
    TestFileChooser files;
    CWatermarkView view;
    ASSERT_TRUE(view.OpenFile(page));
    ASSERT_EQ(10u, view.m_listLayers.size());
    // One picture for all: the whole picture's size, the 40 x 30 dots a rectangle shows;
    // the stored rectangles stay as they were.
    const std::shared_ptr<const LayerPicture> first = view.m_listLayers[0]->hBitmap;
    ASSERT_TRUE(first);
    EXPECT_EQ(QSize(8192, 4096), first->size);
    EXPECT_EQ(QRect(0, 0, 40, 30), first->rcKept);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(first, view.m_listLayers[i]->hBitmap) << i;
        EXPECT_EQ(stored[i]->rcPos, view.m_listLayers[i]->rcPos) << i;
    }
    // Each shows its 40 x 30 black dots (the pattern is off): the first alone in row 0,
    // the tenth alone in row 74.
    view.m_nBrightness = 0;
    EXPECT_EQ(std::string(40, '#') + std::string(576 - 40, '.'), PageRow(view, 0));
    EXPECT_EQ(std::string(90, '.') + std::string(40, '#') + std::string(576 - 130, '.'), PageRow(view, 74));

    // Added, it takes its own size; a page of the largest size shows no more than
    // kMaxPageDots either way, so no more is kept.
    files.Answer(path);
    view.EditBitmap(-1);
    _LAYER_INFO* added = view.m_listLayers.front().get();
    EXPECT_EQ((LayerRect{0, 0, 8192, 4096}), added->rcPos);
    ASSERT_TRUE(added->hBitmap);
    EXPECT_EQ(QRect(0, 0, kMaxPageDots, kMaxPageDots), added->hBitmap->rcKept);

    // Moved 4000 dots left, it shows picture columns 4000 on: 200 black, then white. What
    // the page now needs is read from the file.
    for (auto& l : view.m_listLayers)
        if (l.get() != added)
            l->rcPos = {-100, -100, -50, -50};
    added->rcPos = {-4000, 0, 4192, 4096};
    EXPECT_EQ(std::string(200, '#') + std::string(576 - 200, '.'), PageRow(view, 0));
    EXPECT_EQ(200 * 330, RasterInk(view));
    EXPECT_EQ(QRect(4000, 0, kMaxPageDots, kMaxPageDots), added->hBitmap->rcKept);
    EXPECT_TRUE(rec.Ids().empty());
}

TEST(WatermarkPictures, TransparentDotsKeepTheColoursTheyAreStoredWith)
{
    // A transparent black dot and an opaque white one.
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(0, 0, 0, 0));
    img.setPixel(1, 0, qRgba(255, 255, 255, 255));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("clear.png"));
    ASSERT_TRUE(img.save(path, "PNG"));
    ASSERT_EQ(qRgba(0, 0, 0, 0), QImage(path).pixel(0, 0));

    _LAYER_INFO l;
    ASSERT_TRUE(l.LoadBitmap(path));
    LayerList page;
    page.push_back(std::make_unique<_LAYER_INFO>(l));
    const QImage drawn = RenderPage(page, 4, 1, 0, qRgb(255, 255, 255));
    EXPECT_EQ(qRgb(0, 0, 0), drawn.pixel(0, 0));
    EXPECT_EQ(qRgb(255, 255, 255), drawn.pixel(1, 0));
}

TEST(WatermarkPictures, AStoredPageOpensAndSavesByteForByte)
{
    QTemporaryDir dir;
    const QString big = HalfBlackPng(dir, "big.png", 900, 500, 450);
    ASSERT_FALSE(big.isEmpty());
    const QString small = dir.filePath(QStringLiteral("small.bmp"));
    ASSERT_TRUE(Write(small, imgtest::BmpFile(3, 2, 24, {}, std::string(2 * 12, '\0'))));
    // Rectangles smaller and larger than their pictures, inverted, off the page; a
    // picture that is gone; and a text and a shape between them.
    LayerList stored;
    stored.push_back(PictureObject(big, {10, 20, 100, 60}));
    stored.push_back(PictureObject(big, {-300, -10, 2000, 1000}));
    stored.push_back(PictureObject(small, {50, 50, 40, 40}));
    stored.push_back(PictureObject(dir.filePath(QStringLiteral("gone.gif")), {1, 2, 3, 4}));
    auto text = std::make_unique<_LAYER_INFO>();
    text->SetText(QStringLiteral("TEXT"), LayerFont{}, 0x102030, 1, 10);
    stored.push_back(std::move(text));
    auto frame = std::make_unique<_LAYER_INFO>();
    frame->nType = LAYER_RECTANGLE;
    frame->crLine = 0;
    stored.push_back(std::move(frame));
    stored.push_back(PictureObject(small, {5000, 5000, 5003, 5002}));
    const QByteArray bytes = StoreWatermarkFile(QStringLiteral("stored"), 7, 30, stored);
    const QString page = dir.filePath(QStringLiteral("page.kwi"));
    ASSERT_TRUE(Write(page, bytes));

    MessageRecorder rec;
    CWatermarkView view;
    ASSERT_TRUE(view.OpenFile(page));
    view.RenderCanvas();
    view.m_nPageHeight = 800;
    view.RenderCanvas();
    const QString again = dir.filePath(QStringLiteral("again.kwi"));
    ASSERT_TRUE(view.SaveFile(again));
    EXPECT_EQ(bytes, Read(again));
    EXPECT_TRUE(rec.Ids().empty());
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
    ASSERT_TRUE(l.LoadBitmap(gifPath));
    ASSERT_EQ(QSize(2, 1), l.hBitmap->size);
    EXPECT_EQ(MakeColorRef(255, 255, 255), l.hBitmap->dots.GetPixelColor(0, 0));
    EXPECT_EQ(MakeColorRef(10, 20, 30), l.hBitmap->dots.GetPixelColor(1, 0));
    ASSERT_TRUE(l.LoadBitmap(bmpPath));
    EXPECT_EQ(QSize(3, 1), l.hBitmap->size);
    EXPECT_EQ(MakeColorRef(1, 2, 3), l.hBitmap->dots.GetPixelColor(2, 0));
}
