// Watermark files with shapes far off the page, huge pens and huge fonts: each renders a
// page quickly, and what lies on the page is what the plain drawing gives.
#include "common/MessageRecorder.h"
#include "watermark/WatermarkDialogs.h"
#include "watermark/WatermarkDlg.h"
#include "watermark/WatermarkRender.h"
#include "watermark/WatermarkView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <random>

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
// Far above a page's worth of work even under the sanitizers; a line walked dot by dot
// from one end of the coordinate range to the other takes seconds. Counted in the
// thread's CPU time, which other work on the machine does not stretch.
constexpr qint64 kPageBudgetMs = 500;

qint64 ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void Put(QByteArray& b, std::int32_t v)
{
    const auto u = std::uint32_t(v);
    for (int i = 0; i < 4; ++i)
        b.append(char(u >> (8 * i)));
}

// A file of one object: empty name, header 100, one object, brightness 0.
QByteArray Header()
{
    QByteArray b;
    ArchiveWriteString(b, QString());
    Put(b, 100);
    Put(b, 1);
    Put(b, 0);
    return b;
}

QByteArray ShapeFile(int type, LayerRect rc, int width, COLORREF line, COLORREF fill)
{
    QByteArray b = Header();
    for (std::int32_t v : {std::int32_t(type), rc.left, rc.top, rc.right, rc.bottom, std::int32_t(width),
                           std::int32_t(line), std::int32_t(fill)})
        Put(b, v);
    return b;
}

QByteArray TextFile(LayerRect rc, const QString& text, std::int32_t height, int rotate)
{
    QByteArray b = Header();
    for (std::int32_t v : {std::int32_t(LAYER_TEXT), rc.left, rc.top, rc.right, rc.bottom})
        Put(b, v);
    ArchiveWriteString(b, text);
    Put(b, 0);
    const std::int32_t escapement[4] = {0, 900, 2700, 1800};
    for (std::int32_t v : {height, 0, escapement[rotate], 0, 400})
        Put(b, v);
    b.append("\0\0\0\1\2\1\0\0", 8);
    const char16_t face[32] = {u'A', u'r', u'i', u'a', u'l'};
    b.append(reinterpret_cast<const char*>(face), sizeof(face));
    Put(b, 0);
    Put(b, rotate);
    return b;
}

QImage Render(const LayerList& layers, int w = 576, int h = 330)
{
    return RenderPage(layers, w, h, 0, kWhite);
}

QImage RenderFile(const QByteArray& file, qint64* ms = nullptr)
{
    WatermarkFileData d;
    EXPECT_TRUE(ParseWatermarkFile(file, d));
    const qint64 start = ThreadCpuMs();
    QImage img = Render(d.layers);
    if (ms)
        *ms = ThreadCpuMs() - start;
    return img;
}

int Ink(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) != kWhite;
    return n;
}

LayerList OneLine(LayerRect rc, int width = 1)
{
    LayerList l;
    l.push_back(std::make_unique<_LAYER_INFO>());
    l[0]->nType = LAYER_LINE;
    l[0]->rcPos = rc;
    l[0]->crLine = 0;
    l[0]->nLineWidth = width;
    return l;
}

// The thin line as it is walked dot by dot over its whole length, end point left out.
QImage WalkedLine(LayerRect rc, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kWhite);
    std::int64_t x = rc.left;
    std::int64_t y = rc.top;
    const std::int64_t dx = std::llabs(std::int64_t(rc.right) - rc.left);
    const std::int64_t dy = -std::llabs(std::int64_t(rc.bottom) - rc.top);
    const int sx = rc.left < rc.right ? 1 : -1;
    const int sy = rc.top < rc.bottom ? 1 : -1;
    std::int64_t err = dx + dy;
    for (std::int64_t n = std::max(dx, -dy); n > 0; --n) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            img.setPixel(int(x), int(y), qRgb(0, 0, 0));
        const std::int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return img;
}

} // namespace

TEST(RenderBounds, ThinLineDrawsTheDotsOfTheWholeWalk)
{
    // Lines in every direction, most of them reaching far past a small page.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> far(-3000, 3000);
    std::uniform_int_distribution<int> near(-8, 48);
    for (int i = 0; i < 600; ++i) {
        const bool shortLine = i % 3 == 0;
        auto pick = [&] { return shortLine ? near(rng) : far(rng); };
        const LayerRect rc{pick(), pick(), pick(), pick()};
        const QImage got = Render(OneLine(rc), 40, 24);
        ASSERT_EQ(got, WalkedLine(rc, 40, 24)) << rc.left << "," << rc.top << " - " << rc.right << "," << rc.bottom;
    }
}

TEST(RenderBounds, FilesWithShapesFarOffThePageRenderAPageQuickly)
{
    struct Case {
        const char* name;
        QByteArray file;
        int ink; // dots inked on the 576 x 330 page, -1: not checked here
    };
    const int kPage = 576 * 330;
    const Case cases[] = {
        // The 48-byte file: one thin line along the top row, a billion dots long.
        {"long line", ShapeFile(LAYER_LINE, {0, 0, 1000000000, 0}, 1, 0, CLR_NONE_WM), 576},
        {"line across the whole range", ShapeFile(LAYER_LINE, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 1, 0, CLR_NONE_WM), 330},
        {"line backwards from the far end", ShapeFile(LAYER_LINE, {INT_MAX, 5, INT_MIN, 5}, 1, 0, CLR_NONE_WM), 576},
        {"thick long line", ShapeFile(LAYER_LINE, {INT_MIN, 100, INT_MAX, 100}, 7, 0, CLR_NONE_WM), 576 * 7},
        {"huge pen line", ShapeFile(LAYER_LINE, {10, 10, 20, 20}, INT_MAX, 0, CLR_NONE_WM), kPage},
        {"huge pen rectangle", ShapeFile(LAYER_RECTANGLE, {0, 0, 50, 50}, INT_MAX, 0, 0xFFFFFF), 2500},
        {"huge pen ellipse", ShapeFile(LAYER_ELLIPSE, {0, 0, 50, 50}, INT_MAX, 0, CLR_NONE_WM), -1},
        {"huge pen far rectangle", ShapeFile(LAYER_RECTANGLE, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, INT_MAX, 0, 0xFF), kPage},
        {"huge rectangle", ShapeFile(LAYER_RECTANGLE, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 3, 0, 0xFF), kPage},
        {"huge ellipse", ShapeFile(LAYER_ELLIPSE, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 3, 0, 0xFF), kPage},
        {"huge ring", ShapeFile(LAYER_ELLIPSE, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 3, 0, CLR_NONE_WM), 0},
        {"inverted huge ellipse", ShapeFile(LAYER_ELLIPSE, {INT_MAX, INT_MAX, INT_MIN, INT_MIN}, 1, CLR_NONE_WM, 0), kPage},
        {"negative rectangle", ShapeFile(LAYER_RECTANGLE, {-1000000000, -1000000000, -5, -5}, 2, 0, 0), 0},
        {"negative line", ShapeFile(LAYER_LINE, {INT_MIN, -1, -1, INT_MIN}, 1, 0, CLR_NONE_WM), 0},
        {"huge font", TextFile({0, 0, 100, 100}, QStringLiteral("IW"), INT_MAX, 0), -1},
        {"huge negative font", TextFile({0, -2000, 100, 100}, QStringLiteral("IW"), INT_MIN, 0), -1},
        {"huge font far off", TextFile({INT_MAX, INT_MIN, INT_MIN, INT_MAX}, QStringLiteral("IW"), 1000000, 3), 0},
        {"long text", TextFile({0, 0, 100, 100}, QString(1000000, QLatin1Char('W')), -20, 0), -1},
    };
    for (const Case& c : cases) {
        qint64 ms = 0;
        const QImage img = RenderFile(c.file, &ms);
        EXPECT_LT(ms, kPageBudgetMs) << c.name;
        if (c.ink >= 0) {
            EXPECT_EQ(Ink(img), c.ink) << c.name;
        }
    }
    // The huge letters do reach the page.
    EXPECT_GT(Ink(RenderFile(TextFile({0, -2000, 100, 100}, QStringLiteral("IW"), INT_MIN, 0))), 0);
}

TEST(RenderBounds, OnPagePartOfAFarLineIsTheLineWithinThePage)
{
    struct Case {
        LayerRect far;  // reaching far past the page
        LayerRect near; // the same line, ending just past it
        int width;
    };
    const Case cases[] = {
        {{0, 0, 1000000000, 0}, {0, 0, 577, 0}, 1},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 331, 331}, 1},
        // Scaled copies through the same page point: same slope, same dots.
        {{0, 0, 2000000000, 1000000000}, {0, 0, 2000, 1000}, 1},
        {{-1000000000, 500000000, 1000000000, -500000000}, {-2000, 1000, 2000, -1000}, 1},
        {{250 + 35000000, 150 - 1000000000, 250 - 35000000, 150 + 1000000000}, {320, -1850, 180, 2150}, 1},
        {{250 + 35000000, 150 - 1000000000, 250 - 35000000, 150 + 1000000000}, {320, -1850, 180, 2150}, 3},
        {{0, 0, 2000000000, 1000000000}, {0, 0, 2000, 1000}, 5},
        {{-1000000000, 500000000, 1000000000, -500000000}, {-2000, 1000, 2000, -1000}, 9},
        {{-2000000, -6850, 2000000, 7150}, {-2000, 143, 2000, 157}, 1},
        {{-2000000, -6850, 2000000, 7150}, {-2000, 143, 2000, 157}, 4},
    };
    for (const Case& c : cases) {
        const QImage far = Render(OneLine(c.far, c.width));
        const QImage near = Render(OneLine(c.near, c.width));
        EXPECT_GT(Ink(near), 0) << c.near.right;
        EXPECT_EQ(far, near) << c.far.left << "," << c.far.top << " - " << c.far.right << "," << c.far.bottom
                             << " width " << c.width;
    }
}

// The operator opens such a file, selects the object, moves it with the keys and drags
// it: handles, tracker and moves stay within the coordinate range.
TEST(RenderBounds, ObjectAtTheEdgeOfTheRangeCanBeSelectedMovedAndDrawn)
{
    MessageRecorder rec;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("edge.kwi"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ShapeFile(LAYER_ELLIPSE, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, INT_MAX, 0, 0xFF));
    }
    CWatermarkDlg dlg;
    dlg.AddPage(QStringLiteral("Watermark Tool"));
    dlg.show();
    CWatermarkView* view = dlg.View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->OpenFile(path));
    ASSERT_EQ(dlg.m_pAttrDlg->m_ctrlList->topLevelItemCount(), 1);
    dlg.m_pAttrDlg->m_ctrlList->setCurrentItem(dlg.m_pAttrDlg->m_ctrlList->topLevelItem(0));
    ASSERT_NE(view->m_pSelected, nullptr);
    EXPECT_EQ(Ink(view->RenderCanvas()), 576 * 330);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Down);
    view->repaint();
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(view->m_pSelected->rcPos, (LayerRect{INT_MIN, INT_MIN, INT_MAX - 1, INT_MAX - 1}));
    // A press inside selects it; dragging right moves every edge, the right one stops at
    // the end of the range.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(140, 100), view->mapToGlobal(QPointF(140, 100)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(view, &move);
    view->repaint();
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(140, 100));
    EXPECT_EQ(view->m_pSelected->rcPos.right, INT_MAX);
    EXPECT_EQ(view->m_pSelected->rcPos.left, INT_MIN + 40);
    view->repaint();
}
