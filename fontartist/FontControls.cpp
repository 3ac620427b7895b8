/*
 * Paints and runs three widgets: a small glyph box, an enlarged drawing grid and a button with
 * pictures and a caption. The box and the grid each own a copy of their glyph and report the mouse
 * by signals, so whoever listens has to carry cells from one to the other. They paint from public
 * fields, and code that changes those from outside must call update() itself. The button takes its
 * pictures from SetBitmaps() or SetImages(), and FitCaption() can widen them only after that.
 */
#include "FontControls.h"
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace {
QImage MakeFace(int w, int h, QColor top, QColor bottom, QColor edge)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0.0, top);
    g.setColorAt(1.0, bottom);
    // A new QImage holds undefined pixels; this fill covers all of them.
    p.fillRect(img.rect(), g);
    p.setPen(edge);
    // A one-pixel pen draws a rectangle one pixel larger than its stated size, so w - 1 and h - 1
    // keep the right and bottom edges inside the picture.
    p.drawRect(0, 0, w - 1, h - 1);
    return img;
}

QImage MakeSkin()
{
    QImage img(621, 477, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, img.height());
    g.setColorAt(0.0, QColor(236, 240, 248));
    g.setColorAt(1.0, QColor(206, 214, 230));
    p.fillRect(img.rect(), g);
    return img;
}
} // namespace

QImage FontArtistBitmap(UINT nID)
{
    switch (nID) {
    case 144: return MakeSkin();
    case 137: return MakeFace(145, 25, QColor(250, 250, 255), QColor(208, 214, 236), QColor(120, 128, 160));
    // The pressed face runs from dark to light, the reverse of the normal one, which makes it look
    // pushed in.
    case 141: return MakeFace(145, 25, QColor(196, 204, 230), QColor(232, 236, 250), QColor(72, 61, 139));
    case 139: return MakeFace(145, 25, QColor(226, 226, 226), QColor(200, 200, 200), QColor(160, 160, 160));
    case 154: return MakeFace(80, 18, QColor(255, 248, 236), QColor(232, 214, 190), QColor(150, 108, 79));
    case 152: return MakeFace(80, 18, QColor(226, 204, 176), QColor(252, 242, 228), QColor(110, 80, 60));
    case 153: return MakeFace(80, 18, QColor(226, 226, 226), QColor(200, 200, 200), QColor(160, 160, 160));
    // SetImages() leaves a null picture out, or ends up with no pictures at all when it is the
    // normal one.
    default: return QImage();
    }
}

// --- CFontBox ---------------------------------------------------------------------

CFontBox::CFontBox(QWidget* parent) : QWidget(parent)
{
    ClearGlyph(m_nCells);
}

void CFontBox::SetMouseInert(bool inert) { setAttribute(Qt::WA_TransparentForMouseEvents, inert); }

QColor CFontBox::BackgroundColour() const
{
    // The order of the tests is the order of rank: a box both selected and modified is cyan, and
    // turns purple once the selection is gone.
    if (m_bDisabled)
        return Qt::white;
    if (m_bSelected)
        return QColor(224, 255, 255);
    if (!m_bModified)
        return Qt::white;
    return QColor(216, 191, 216);
}

// Width 12 gives (4, 8). Any other width gives x = 6, with y = 8 at height 24 and y = 10 at other
// heights.
QPoint CFontBox::DotOrigin() const
{
    const int x0 = m_nWidth == 12 ? 4 : 6;
    const int y0 = (m_nWidth != 12 && m_nHeight != 24) ? 10 : 8;
    return {x0, y0};
}

void CFontBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect rc = rect();
    if (m_bDisabled) {
        p.fillRect(rc, Qt::white);
    } else {
        p.fillRect(rc, BackgroundColour());
        p.setPen(Qt::black);
        p.drawRect(rc.adjusted(0, 0, -1, -1));
    }
    // The whole grid's scale, whatever part of it the font type uses.
    const int cw = width() / FONT_COLS;
    const int ch = height() / FONT_ROWS;
    const QPoint o = DotOrigin();
    // A disabled box paints its dots white on white: the cells stay in memory but cannot be seen.
    const QColor dot = m_bDisabled ? Qt::white : Qt::black;
    // Both sizes are public fields, so they are clamped to the grid before they serve as index
    // limits.
    const int rows = qBound(0, m_nHeight, FONT_ROWS);
    const int cols = qBound(0, m_nWidth, FONT_COLS);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (m_nCells[r][c])
                p.fillRect(o.x() + c * cw, o.y() + r * ch, cw, ch, dot);
}

void CFontBox::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    // Set before the signal, so a slot finds this box selected and may still change that. The box
    // never clears the flag itself, nor that of another box; the listener has to.
    m_bSelected = 1;
    const QPoint pt = e->position().toPoint();
    emit FNT_LCLICK(pt.x(), pt.y());
    update();
}

void CFontBox::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(e);
        return;
    }
    // Qt delivers the first press of a double click as an ordinary press, so FNT_LCLICK has
    // already gone out before this signal.
    m_bSelected = 1;
    const QPoint pt = e->position().toPoint();
    emit FNT_DBLCLICK(pt.x(), pt.y());
}

// --- CFontDrawing -------------------------------------------------------------------

const QColor CFontDrawing::kSetColour(25, 25, 112);
const QColor CFontDrawing::kClearColour(250, 250, 210);
const QColor CFontDrawing::kRegionColour(255, 0, 0);
const QColor CFontDrawing::kGridColour(0, 128, 0);

CFontDrawing::CFontDrawing(QWidget* parent) : QWidget(parent)
{
    ClearGlyph(m_nCells);
    // Without tracking, Qt sends moves only while a button is down, and DRM_MOVE could not follow
    // a free pointer.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
}

QRect CFontDrawing::CellRect(int row, int column) const
{
    return QRect(column * CellWidth(), row * CellHeight(), CellWidth(), CellHeight());
}

// Divides the point by the cell size: with 14-pixel cells, x = 30 is column 2. The outputs count
// only when the result is true.
bool CFontDrawing::CellAt(const QPoint& pt, int& row, int& column) const
{
    const int cw = CellWidth();
    const int ch = CellHeight();
    // The size tests come first because a widget smaller than the cell counts has cells of size 0,
    // which would divide by zero below.
    if (cw <= 0 || ch <= 0 || !rect().contains(pt))
        return false;
    column = pt.x() / cw;
    row = pt.y() / ch;
    // When the widget is not a whole multiple of the grid, the pixels left over at the right and
    // bottom give an index past the last cell.
    return column < FONT_COLS && row < FONT_ROWS;
}

void CFontDrawing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kClearColour);
    const int cw = CellWidth();
    const int ch = CellHeight();
    for (int r = 0; r < FONT_ROWS; ++r)
        for (int c = 0; c < FONT_COLS; ++c)
            p.fillRect(c * cw, r * ch, cw, ch, m_nCells[r][c] ? kSetColour : kClearColour);
    const FontTypeInfo ft = GetFontTypeInfo(m_nFontType);
    // The region lines stand just behind the last dot the font type uses: 9 dots of 14 pixels put
    // the line at x = 126.
    const int xRegion = ft.nWidth * cw;
    const int yRegion = ft.nHeight * ch;
    // Either flag is enough, so the region lines vanish only when both are off.
    if (m_bShowRegion || m_bShowGrid) {
        p.setPen(kRegionColour);
        p.drawLine(xRegion, 0, xRegion, height() - 1);
        p.drawLine(0, yRegion, width() - 1, yRegion);
    }
    // A step of 0 would keep the loops below from ever ending.
    if (m_bShowGrid && cw > 0 && ch > 0) {
        p.setPen(kGridColour);
        // The grid lines are drawn later than the region lines and skip their places, or green
        // would cover the red.
        for (int x = cw; x < width(); x += cw)
            if (x != xRegion)
                p.drawLine(x, 0, x, height() - 1);
        for (int y = ch; y < height(); y += ch)
            if (y != yRegion)
                p.drawLine(0, y, width() - 1, y);
    }
}

void CFontDrawing::mousePressEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    int r = 0;
    int c = 0;
    if ((e->button() != Qt::LeftButton && e->button() != Qt::RightButton) || !CellAt(pt, r, c)) {
        e->ignore();
        return;
    }
    // A press toggles the cell with either button. Only the moves that follow tell them apart:
    // left sets cells, right clears them.
    m_nCells[r][c] = m_nCells[r][c] ? 0 : 1;
    // Painted at once rather than queued, so the cell has changed on screen before the slots run.
    repaint(CellRect(r, c));
    if (e->button() == Qt::LeftButton) {
        emit DRM_LCLICK(pt.x(), pt.y());
        m_bLDrag = 1;
    } else {
        emit DRM_RCLICK(pt.x(), pt.y());
        m_bRDrag = 1;
    }
}

void CFontDrawing::mouseMoveEvent(QMouseEvent* e)
{
    int r = 0;
    int c = 0;
    // Moves still arrive from outside the widget while a button is held; they neither draw nor
    // report a position.
    if (!CellAt(e->position().toPoint(), r, c))
        return;
    if (m_bLDrag)
        m_nCells[r][c] = 1;
    // With both buttons down this test comes last, so the cell ends up cleared.
    if (m_bRDrag)
        m_nCells[r][c] = 0;
    if (m_bLDrag || m_bRDrag)
        repaint(CellRect(r, c));
    // Sent with or without a drag, and after the cell is written, so a listener that copies the
    // cells gets the new state.
    emit DRM_MOVE(c, r);
}

void CFontDrawing::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        // The grid holds the mouse while the left button is down: the release stays here.
        m_bLDrag = 0;
        return;
    }
    if (e->button() == Qt::RightButton) {
        m_bRDrag = 0;
        // Without a hold on the mouse, a right release away from the grid belongs to
        // the window under the pointer.
        if (!rect().contains(e->position().toPoint()))
            e->ignore();
        return;
    }
    e->ignore();
}

// --- CImageTextButton ---------------------------------------------------------------

CImageTextButton::CImageTextButton(QWidget* parent) : QAbstractButton(parent) {}

void CImageTextButton::SetBitmaps(UINT nNormal, UINT nPressed, UINT nDisabled)
{
    SetImages(FontArtistBitmap(nNormal), FontArtistBitmap(nPressed), FontArtistBitmap(nDisabled));
}

void CImageTextButton::SetImages(const QImage& normal, const QImage& pressed, const QImage& disabled)
{
    m_images.clear();
    m_bHasImages = 0;
    // The old pictures are gone by now, so a null normal picture turns the button into a plain
    // one; its size is left as it was.
    if (normal.isNull())
        return;
    m_rcImage = QRect(0, 0, normal.width(), normal.height());
    // All pictures are brought to the normal one's size, since m_rcImage serves every state.
    // CurrentImageIndex() goes by position in the list, so a disabled picture needs a pressed one
    // before it to land at index 2.
    for (const QImage* img : {&normal, &pressed, &disabled})
        if (!img->isNull())
            m_images.push_back(img->scaled(normal.size()));
    m_bHasImages = 1;
    // The button takes the size of its pictures.
    setFixedSize(normal.size());
    update();
}

// Needs the pictures, caption, font and text point to be set before the call. It only ever widens.
void CImageTextButton::FitCaption()
{
    if (!m_bHasImages || m_strText.isEmpty())
        return;
    // -1 in either coordinate means a centred caption.
    const bool atPoint = m_nTextX != -1 && m_nTextY != -1;
    const int text = QFontMetrics(font()).horizontalAdvance(m_strText);
    if (text <= m_rcImage.width() - (atPoint ? m_nTextX : 0))
        return;
    // A widened face keeps two pixels clear beside the caption.
    constexpr int kMargin = 2;
    // On a 145-pixel face, a centred caption of 150 needs 154. A caption of 120 starting at x = 40
    // has 105 pixels to fit in, so the face grows to 162.
    const int need = text + (atPoint ? m_nTextX + kMargin : 2 * kMargin);
    // The faces are plain horizontal bands: stretching them keeps their look.
    for (QImage& img : m_images)
        img = img.scaled(need, img.height());
    m_rcImage.setWidth(need);
    setFixedSize(m_rcImage.size());
    update();
}

QSize CImageTextButton::sizeHint() const
{
    return m_bHasImages ? m_rcImage.size() : QSize(80, 24);
}

int CImageTextButton::CurrentImageIndex() const
{
    if (!m_bHasImages)
        return -1;
    const int n = ImageCount();
    // Disabled outranks pressed, and a state whose picture is missing from the list falls back to
    // the normal one.
    if (!isEnabled())
        return n >= 3 ? 2 : 0;
    if (isDown())
        return n >= 2 ? 1 : 0;
    return 0;
}

void CImageTextButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect rc = m_bHasImages ? m_rcImage : rect();
    // Drawn first, so opaque pictures cover this frame and it shows mainly on a button without
    // any.
    qDrawWinButton(&p, rc, palette(), isDown());
    QColor text = m_crText;
    if (m_bHasImages) {
        if (!isEnabled())
            text = m_crDisabled;
        p.drawImage(0, 0, m_images[static_cast<size_t>(CurrentImageIndex())]);
    }
    if (m_strText.isEmpty())
        return;
    p.setPen(text);
    // qMax keeps the text area from getting a negative size when the text point lies beyond the
    // edge.
    if (m_nTextX != -1 && m_nTextY != -1)
        p.drawText(QRect(m_nTextX, m_nTextY, qMax(0, rc.width() - m_nTextX), qMax(0, rc.height() - m_nTextY)),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_strText);
    else
        p.drawText(rc, Qt::AlignCenter | Qt::TextSingleLine, m_strText);
}
