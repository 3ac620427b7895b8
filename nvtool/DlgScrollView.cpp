/*
 * Shows one picture at its own size behind two scroll bars and reports the operator's scrolling to
 * whoever listens. The loading methods end in Show(), which keeps the shared picture, makes the
 * QImage that painting uses and sets the scroll size. The scroll bars hold the only copy of the
 * position; painting reads it from them, so a changed position needs no more than a repaint.
 */
#include "DlgScrollView.h"
#include "nvtool/ImageConvert.h"
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

CDlgScrollView::CDlgScrollView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Only the operator's scrolling is reported; positions set from outside are not.
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
        [this](int) { PostScroll(Qt::Horizontal); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int) { PostScroll(Qt::Vertical); });
    OnInitialUpdate();
}

CDlgScrollView::~CDlgScrollView() = default;

void CDlgScrollView::OnInitialUpdate()
{
    SetScrollSizes(QSize(0, 0));
}

BOOL CDlgScrollView::Show(std::shared_ptr<const CxImage> img)
{
    m_pImage.reset();
    m_display = QImage();
    if (!img || !img->IsValid()) {
        SetScrollSizes(QSize(0, 0));
        viewport()->update();
        return FALSE;
    }
    m_pImage = std::move(img);
    m_display = m_pImage->ToQImage();
    // The size goes first because it sets the ranges that the positions are clamped to.
    SetScrollSizes(QSize(int(m_pImage->GetWidth()), int(m_pImage->GetHeight())));
    SetScrollPos(Qt::Horizontal, 0);
    SetScrollPos(Qt::Vertical, 0);
    viewport()->update();
    return TRUE;
}

BOOL CDlgScrollView::SetImage(const QString& strPath, int nDither, int nBrightness, BOOL bGrayscale,
    UINT nMaxWidth)
{
    // The old picture goes before the new one is read.
    m_pImage.reset();
    m_display = QImage();
    if (GetFileExtension(strPath).isEmpty())
        return Show(nullptr);
    auto img = std::make_shared<CxImage>();
    if (!ConvertImageForView(strPath, nDither, nBrightness, bGrayscale, nMaxWidth, *img))
        return Show(nullptr);
    return Show(std::move(img));
}

BOOL CDlgScrollView::ShowImage(const std::shared_ptr<const CxImage>& decoded, int nDither, int nBrightness,
    BOOL bGrayscale)
{
    if (!decoded || !decoded->IsValid())
        return Show(nullptr);
    // The source view shares the decoded picture without copying it, since nothing here alters it.
    if (nDither == NV_DITHER_SOURCE_VIEW)
        return Show(decoded);
    m_pImage.reset();
    m_display = QImage();
    // The conversion works in place and the decoded picture is shared, so it runs on a copy.
    auto img = std::make_shared<CxImage>(*decoded);
    ConvertDecodedImage(*img, nDither, nBrightness, bGrayscale);
    return Show(std::move(img));
}

BOOL CDlgScrollView::ClearImage()
{
    m_pImage.reset();
    m_display = QImage();
    SetScrollSizes(QSize(0, 0));
    viewport()->update();
    return TRUE;
}

int CDlgScrollView::GetScrollPos(Qt::Orientation bar) const
{
    return bar == Qt::Horizontal ? horizontalScrollBar()->value() : verticalScrollBar()->value();
}

void CDlgScrollView::SetScrollPos(Qt::Orientation bar, int pos)
{
    QScrollBar* sb = bar == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    sb->setValue(pos);
}

void CDlgScrollView::SetScrollSizes(QSize total)
{
    m_sizeTotal = total;
    UpdateScrollBars();
}

void CDlgScrollView::UpdateScrollBars()
{
    const QSize vp = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // The range is the part of the picture that does not fit: 800 pixels in a viewport of 300 give
    // 0 to 500. A picture that fits gives 0 to 0, and the bar is then hidden under the as-needed
    // policy. The steps are kept at 1 or more for a tiny viewport.
    h->setRange(0, std::max(0, m_sizeTotal.width() - vp.width()));
    h->setPageStep(std::max(1, vp.width()));
    h->setSingleStep(std::max(1, vp.width() / 10));
    v->setRange(0, std::max(0, m_sizeTotal.height() - vp.height()));
    v->setPageStep(std::max(1, vp.height()));
    v->setSingleStep(std::max(1, vp.height() / 10));
}

void CDlgScrollView::PostScroll(Qt::Orientation bar)
{
    // Reported once the scrolling has taken effect, as a posted message would arrive.
    QPointer<CDlgScrollView> self(this);
    // actionTriggered is emitted before the bar's value changes, so reading the position at once
    // would report the old one. The queued call runs from the event loop, after the change.
    QMetaObject::invokeMethod(
        this,
        [self, bar] {
            if (!self)
                return;
            if (bar == Qt::Horizontal)
                emit self->scrollMessage(self->m_nHScrollMsg, 0, self->GetScrollPos(Qt::Horizontal));
            else
                emit self->scrollMessage(self->m_nVScrollMsg, 1, self->GetScrollPos(Qt::Vertical));
        },
        Qt::QueuedConnection);
}

void CDlgScrollView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // The picture does not scale with the window, so a new viewport size changes how much of it is
    // hidden.
    UpdateScrollBars();
}

void CDlgScrollView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void CDlgScrollView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    if (!m_display.isNull()) {
        p.fillRect(viewport()->rect(), palette().color(QPalette::Base));
        // The picture is shifted against the scroll position: at 30 its left edge is drawn at -30,
        // and column 30 appears at the viewport's left side.
        p.drawImage(QPoint(-GetScrollPos(Qt::Horizontal), -GetScrollPos(Qt::Vertical)), m_display);
        return;
    }
    // An empty view: light grey with a frame in the painter's pen.
    p.setBrush(QColor(238, 238, 238));
    // The pen draws the right and bottom edges one pixel outside the rectangle's size, so it is
    // made one smaller to keep them visible.
    p.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
}
