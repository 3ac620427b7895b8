#include "WatermarkRender.h"

#include "app/core/PrefsStatic.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdlib>

namespace {
// No page is taller or wider than this (the page size dialog's limit), so no letter
// needs to be either.
constexpr int kMaxFontPixels = 4096;
// Four letters to a dot of the widest page: the letters of a longer line lie past
// the page's edge.
constexpr int kMaxDrawnChars = 4 * kMaxFontPixels;
} // namespace

QFont LayerFontToQFont(const LayerFont& lf)
{
    // A positive height asks for the cell, a negative one for the character height;
    // 0 takes the font mapper's default size.
    QFont f;
    if (lf.lfHeight > 0) {
        f = MakeCellHeightFont(lf.FaceName(), std::min(lf.lfHeight, kMaxFontPixels), lf.lfWeight);
    } else {
        f = QFont(lf.FaceName());
        f.setPixelSize(lf.lfHeight < 0 ? int(std::min<std::int64_t>(-std::int64_t(lf.lfHeight), kMaxFontPixels)) : 16);
        f.setWeight(FontWeightFromCss(lf.lfWeight));
    }
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferMatch));
    return f;
}

namespace {

// The rectangle with its edges in order, kept within a range where sizes cannot overflow.
QRect NormalRect(const LayerRect& rc)
{
    auto clamp = [](std::int32_t v) { return std::clamp<std::int32_t>(v, -(1 << 24), 1 << 24); };
    const int l = std::min(clamp(rc.left), clamp(rc.right));
    const int r = std::max(clamp(rc.left), clamp(rc.right));
    const int t = std::min(clamp(rc.top), clamp(rc.bottom));
    const int b = std::max(clamp(rc.top), clamp(rc.bottom));
    return QRect(l, t, r - l, b - t);
}

void FillClipped(QImage& img, const QRect& r, QRgb c)
{
    const QRect a = r.intersected(img.rect());
    for (int y = a.top(); y <= a.bottom() && !a.isEmpty(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = a.left(); x <= a.right(); ++x)
            row[x] = c;
    }
}

// A one-dot line that leaves out its end point, as a thin pen draws it. The walk from
// (x0,y0) towards (x1,y1) moves one dot along the longer axis at every step k, and along
// the shorter axis floor((2k * shorter + longer) / (2 * longer)) dots in all after k steps;
// only the steps whose longer-axis dot lies on the image are visited, so a line far
// longer than the page costs no more than one across it.
void ThinLine(QImage& img, int x0, int y0, int x1, int y1, QRgb c)
{
    __extension__ typedef __int128 Wide; // 2k * shorter reaches 2^65
    const std::int64_t dx = std::llabs(std::int64_t(x1) - x0);
    const std::int64_t dy = std::llabs(std::int64_t(y1) - y0);
    const bool xMajor = dx >= dy;
    const std::int64_t longer = xMajor ? dx : dy;
    const std::int64_t shorter = xMajor ? dy : dx;
    if (longer == 0)
        return;
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    const std::int64_t m0 = xMajor ? x0 : y0; // start on the longer axis
    const std::int64_t n0 = xMajor ? y0 : x0;
    const int sm = xMajor ? sx : sy;
    const int sn = xMajor ? sy : sx;
    const std::int64_t extent = xMajor ? img.width() : img.height();
    // Steps k in [0, longer) whose dot m0 + sm * k lies in [0, extent).
    std::int64_t kFirst = 0;
    std::int64_t kEnd = 0;
    if (sm > 0) {
        kFirst = std::max<std::int64_t>(0, -m0);
        kEnd = std::min(longer, extent - m0);
    } else {
        kFirst = std::max<std::int64_t>(0, m0 - (extent - 1));
        kEnd = std::min(longer, m0 + 1);
    }
    for (std::int64_t k = kFirst; k < kEnd; ++k) {
        const std::int64_t moved = std::int64_t((Wide(2) * k * shorter + longer) / (Wide(2) * longer));
        const std::int64_t m = m0 + sm * k;
        const std::int64_t n = n0 + sn * moved;
        const std::int64_t x = xMajor ? m : n;
        const std::int64_t y = xMajor ? n : m;
        if (x >= 0 && y >= 0 && x < img.width() && y < img.height())
            reinterpret_cast<QRgb*>(img.scanLine(int(y)))[x] = c;
    }
}

void FillEllipse(QImage& img, const QRectF& r, QRgb c)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(c));
    QPainterPath path;
    path.addEllipse(r);
    p.drawPath(path);
}

// Cuts the segment a-b to the part inside r (Liang-Barsky); false when none is.
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& r)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    double t0 = 0.0;
    double t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const QPointF start = a;
    a = start + QPointF(dx, dy) * t0;
    b = start + QPointF(dx, dy) * t1;
    return true;
}

int PenWidthOnPage(int nLineWidth, int nPageWidth, int nPageHeight)
{
    // A pen twice as wide as the page's width and height together covers the whole page
    // from anywhere on it: no wider pen shows more.
    const std::int64_t most = 2 * (std::int64_t(std::max(0, nPageWidth)) + std::max(0, nPageHeight));
    return int(std::clamp<std::int64_t>(nLineWidth, 1, std::max<std::int64_t>(1, std::min<std::int64_t>(most, 1 << 24))));
}

} // namespace

void DrawLayer(QImage& img, const _LAYER_INFO& l)
{
    const bool pen = l.crLine != CLR_NONE_WM;
    const bool brush = l.crFill != CLR_NONE_WM;
    const QRgb penColour = ColorRefToRgb(l.crLine);
    const QRgb brushColour = ColorRefToRgb(l.crFill);
    const int w = PenWidthOnPage(l.nLineWidth, img.width(), img.height());
    switch (l.nType) {
    case LAYER_BITMAP: {
        if (!l.hBitmap)
            break;
        // Unscaled from the picture's top left corner into the rectangle; only the part
        // on the image is copied, from the dots the object holds.
        const LayerPicture& picture = *l.hBitmap;
        const std::int64_t left = l.rcPos.left;
        const std::int64_t top = l.rcPos.top;
        const std::int64_t right = std::min<std::int64_t>(std::int64_t(l.rcPos.right), left + picture.size.width());
        const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(l.rcPos.bottom), top + picture.size.height());
        const std::int64_t x0 = std::max<std::int64_t>(left, 0);
        const std::int64_t y0 = std::max<std::int64_t>(top, 0);
        const std::int64_t x1 = std::min<std::int64_t>(right, img.width());
        const std::int64_t y1 = std::min<std::int64_t>(bottom, img.height());
        if (x1 <= x0 || y1 <= y0)
            break;
        const QRect shown(int(x0 - left), int(y0 - top), int(x1 - x0), int(y1 - y0)); // in the picture
        const QRect held = shown & picture.rcKept;
        if (held.isEmpty())
            break;
        // Qt draws the kept dots as they are, each at its own place.
        QPainter p(&img);
        p.drawImage(QPoint(int(left + held.x()), int(top + held.y())), picture.dots,
                    held.translated(-picture.rcKept.topLeft()));
        break;
    }
    case LAYER_TEXT: {
        if (brush)
            FillClipped(img, NormalRect(l.rcPos), brushColour);
        if (l.crText == CLR_NONE_WM || l.strText.isEmpty())
            break;
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setRenderHint(QPainter::Antialiasing, false);
        const QFont f = LayerFontToQFont(l.lfFont);
        p.setFont(f);
        p.setPen(QColor(ColorRefToRgb(l.crText)));
        int x = l.rcPos.left;
        int y = l.rcPos.top;
        switch (l.nRotate) {
        case 1: y = l.rcPos.bottom; break;
        case 2: x = l.rcPos.right; break;
        case 3: x = l.rcPos.right; y = l.rcPos.bottom; break;
        default: break;
        }
        // The point is the top left of the text cell, turned counter-clockwise by the
        // escapement.
        p.translate(x, y);
        p.rotate(-double(l.lfFont.lfEscapement) / 10.0);
        p.drawText(QPoint(0, p.fontMetrics().ascent()), l.strText.left(kMaxDrawnChars));
        break;
    }
    case LAYER_LINE:
        if (!pen)
            break;
        if (w == 1) {
            ThinLine(img, l.rcPos.left, l.rcPos.top, l.rcPos.right, l.rcPos.bottom, penColour);
        } else {
            // Only the part of the line near the image: the pen's round ends at the cuts
            // lie a pen width outside it.
            QPointF a(l.rcPos.left, l.rcPos.top);
            QPointF b(l.rcPos.right, l.rcPos.bottom);
            const double margin = 2.0 * w + 2.0;
            const QRectF near(-margin, -margin, img.width() + 2 * margin, img.height() + 2 * margin);
            if (!near.contains(a) || !near.contains(b)) {
                if (!ClipSegment(a, b, near))
                    break;
            }
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(QPen(QColor(penColour), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(a, b);
        }
        break;
    case LAYER_RECTANGLE: {
        // The frame lies inside the rectangle.
        const QRect r = NormalRect(l.rcPos);
        if (pen) {
            const QRect inner = r.adjusted(w, w, -w, -w);
            if (inner.width() <= 0 || inner.height() <= 0) {
                FillClipped(img, r, penColour);
            } else {
                if (brush)
                    FillClipped(img, inner, brushColour);
                FillClipped(img, QRect(r.left(), r.top(), r.width(), w), penColour);
                FillClipped(img, QRect(r.left(), r.bottom() + 1 - w, r.width(), w), penColour);
                FillClipped(img, QRect(r.left(), r.top() + w, w, r.height() - 2 * w), penColour);
                FillClipped(img, QRect(r.right() + 1 - w, r.top() + w, w, r.height() - 2 * w), penColour);
            }
        } else if (brush) {
            FillClipped(img, r, brushColour);
        }
        break;
    }
    case LAYER_ELLIPSE: {
        const QRect r = NormalRect(l.rcPos);
        const QRectF rf(r.left(), r.top(), r.width(), r.height());
        if (pen) {
            // A ring of the pen's width inside the rectangle, then the fill within it.
            if (!brush) {
                QPainter p(&img);
                p.setRenderHint(QPainter::Antialiasing, false);
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(penColour));
                QPainterPath ring;
                ring.setFillRule(Qt::OddEvenFill);
                ring.addEllipse(rf);
                if (rf.width() > 2 * w && rf.height() > 2 * w)
                    ring.addEllipse(rf.adjusted(w, w, -w, -w));
                p.drawPath(ring);
            } else {
                FillEllipse(img, rf, penColour);
                if (rf.width() > 2 * w && rf.height() > 2 * w)
                    FillEllipse(img, rf.adjusted(w, w, -w, -w), brushColour);
            }
        } else if (brush) {
            FillEllipse(img, rf, brushColour);
        }
        break;
    }
    default:
        break;
    }
}

void ApplyBrightnessPattern(QImage& img, int left, int top, int right, int bottom, UINT nBrightness)
{
    static const int M[3][3] = {{1, 5, 8}, {7, 9, 3}, {4, 2, 6}};
    if (nBrightness == 0 || nBrightness > 100)
        return;
    const int level = int(nBrightness / 10);
    const int x0 = std::max(left, 0);
    const int y0 = std::max(top, 0);
    const int x1 = std::min(right, img.width());
    const int y1 = std::min(bottom, img.height());
    for (int y = y0; y < y1; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = x0; x < x1; ++x) {
            if (M[x % 3][y % 3] <= level)
                row[x] = 0xFFFFFFFFu;
        }
    }
}

void DrawLayers(QImage& img, const LayerList& layers, int nBrightness)
{
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const _LAYER_INFO& l = **it;
        DrawLayer(img, l);
        ApplyBrightnessPattern(img, l.rcPos.left, l.rcPos.top, l.rcPos.right, l.rcPos.bottom, UINT(nBrightness));
    }
}

QImage RenderPage(const LayerList& layers, int nWidth, int nHeight, int nBrightness, QRgb background)
{
    if (nWidth <= 0 || nHeight <= 0)
        return QImage();
    QImage img(nWidth, nHeight, QImage::Format_RGB32);
    if (img.isNull())
        return img;
    img.fill(background);
    DrawLayers(img, layers, nBrightness);
    return img;
}

std::vector<BYTE> MakeRasterBlock(const QImage& img, UINT nWidth, UINT nHeight)
{
    const std::size_t r = nWidth / 8 + (nWidth % 8 ? 1 : 0);
    const std::size_t x = r * 8;
    std::vector<BYTE> block(9 + r * nHeight, 0);
    const BYTE header[9] = {0x00, 0x08, 0x57, 0x44, 0x01, BYTE(x % 256), BYTE((x / 256) & 0xFF),
                            BYTE(nHeight % 256), BYTE((nHeight / 256) & 0xFF)};
    std::copy(header, header + 9, block.begin());
    const QImage src = img.format() == QImage::Format_RGB32 ? img : img.convertToFormat(QImage::Format_RGB32);
    for (UINT y = 0; y < nHeight && int(y) < src.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(int(y)));
        BYTE* out = block.data() + 9 + r * y;
        for (UINT xx = 0; xx < nWidth && int(xx) < src.width(); ++xx) {
            if ((row[xx] & 0x00FFFFFFu) != 0x00FFFFFFu)
                out[xx / 8] |= BYTE(0x80 >> (xx % 8));
        }
    }
    return block;
}

std::vector<BYTE> BuildDownloadCommand(const std::vector<BYTE>& raster)
{
    // Sized once and copied into: appending to a 4-byte vector trips GCC 12's
    // -Warray-bounds at -O3.
    static const BYTE head[4] = {0x08, 0x57, 0x45, 0x00};
    std::vector<BYTE> out(sizeof head + raster.size());
    std::copy(head, head + sizeof head, out.begin());
    std::copy(raster.begin(), raster.end(), out.begin() + sizeof head);
    return out;
}

std::vector<BYTE> BuildWatermarkOnOff(bool on)
{
    return {0x08, 0x57, 0x45, BYTE(on ? 0x01 : 0x00)};
}

std::vector<BYTE> BuildPermanentSet(bool on)
{
    return {0x1D, 0x28, 0x45, 0x03, 0x00, 0x01, 0x49, 0x4E,
            0x1D, 0x28, 0x45, 0x0A, 0x00, 0x03, 0x06, 0x32, 0x32, BYTE(on ? 0x31 : 0x30), 0x32, 0x32, 0x32, 0x32, 0x32,
            0x1D, 0x28, 0x45, 0x04, 0x00, 0x02, 0x4F, 0x55, 0x54};
}

std::vector<BYTE> BuildTestPrint()
{
    std::vector<BYTE> out(4028, 0);
    std::size_t pos = 0;
    auto put = [&](const char* s) {
        for (; *s; ++s)
            out[pos++] = BYTE(*s);
    };
    put("Watermark Test Start.....\n");
    put("----------------------------------------\n");
    for (int i = 0; i < 40; ++i) {
        put("ABCDEFGHIJ       123456789\n");
        pos += 10;
    }
    return out;
}
