/*
 * Shows a page of objects with rulers, lets the user select, drag, resize and edit them, and turns
 * the page into the printer's raster. The object list owns the objects and m_pSelected only points
 * into it, so code that removes or replaces objects clears the pointer first. Index 0 is drawn
 * last and hit first, and new objects go in there. While a mouse or key move is under way
 * m_bTracker is set: paintEvent then keeps the buffered page and draws a dotted outline, and the
 * release clears the flag so that the page is rendered anew.
 */
#include "WatermarkView.h"

#include "WatermarkDialogs.h"
#include "WatermarkDlg.h"
#include "WatermarkRender.h"
#include "app/core/PrinterInfo.h"
#include "res/FileChooser.h"
#include "res/Messages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <cstdint>

namespace {
constexpr int kOrigin = 18; // the page starts 18 pixels right of and below the client's corner

// The page's background, taken from the palette, both on screen and in the image made for the
// printer.
QRgb WindowColour()
{
    return QApplication::palette().color(QPalette::Base).rgb();
}

// Moves an edge by d, stopping at the ends of the coordinate range.
void Shift(std::int32_t& edge, std::int64_t d)
{
    // Added in 64 bits so that the sum cannot wrap before it is clamped: INT32_MAX moved by 1
    // stays INT32_MAX.
    edge = std::int32_t(std::clamp<std::int64_t>(std::int64_t(edge) + d, INT32_MIN, INT32_MAX));
}

// A page coordinate as a view position, within a range the painter takes.
int ToView(std::int32_t v, int extra = 0)
{
    // Page coordinate 100 becomes 118, or 117 with extra = -1; anything past 2^24 either way is
    // held there.
    return int(std::clamp<std::int64_t>(std::int64_t(v) + kOrigin + extra, -(1 << 24), 1 << 24));
}
} // namespace

CWatermarkView::CWatermarkView(CWatermarkDlg* pOwner, QWidget* parent) : m_pOwner(pOwner)
{
    if (parent)
        setParent(parent);
    m_strName = QStringLiteral("KORVANT ") + LoadStringId(225);
    m_strFileName = LoadStringId(553);
    m_strFilePath = LoadStringId(563);
    // Arrow and Delete keys reach the view only while it has the focus, which a click or Tab gives
    // it.
    setFocusPolicy(Qt::StrongFocus);
    // Moves must arrive with no button down too, so that the cursor can change over a handle.
    setMouseTracking(true);
    // Qt does not clear the widget before a paint, so paintEvent has to cover what it shows with
    // rulers, grey and page.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A picture file changed under the open page: drawn again, which reads it.
    connect(&m_watch, &CPictureWatch::Changed, this, [this] { update(); });
}

CWatermarkView::~CWatermarkView() = default;

// Ownership depends on the index. A negative one yields a new object that the caller must take
// over, one past the end yields nullptr, and a valid one yields a pointer that the list still
// owns.
_LAYER_INFO* CWatermarkView::GetLayer(int nIndex)
{
    if (nIndex < 0)
        return new _LAYER_INFO;
    if (std::size_t(nIndex) >= m_listLayers.size())
        return nullptr;
    return m_listLayers[std::size_t(nIndex)].get();
}

// The selection is dropped even when the index is out of range, since it could point at the object
// being erased. No repaint is asked for here.
void CWatermarkView::RemoveLayer(int nIndex)
{
    m_pSelected = nullptr;
    if (nIndex >= 0 && std::size_t(nIndex) < m_listLayers.size()) {
        m_listLayers.erase(m_listLayers.begin() + nIndex);
        m_watch.Follow(m_listLayers);
    }
}

void CWatermarkView::ClearLayers()
{
    m_pSelected = nullptr;
    m_listLayers.clear();
    m_pictures.Clear();
    m_watch.Follow(m_listLayers);
    UpdateCanvasRect();
    update();
}

// A negative index adds an object, any other modifies the one there. The dialog works on its own
// copies, so the object is written only after it is accepted.
void CWatermarkView::EditFigure(int nType, int nIndex)
{
    _LAYER_INFO* p = GetLayer(nIndex);
    if (!p) {
        TsyMessageBox(226, MB_ICONWARNING);
        return;
    }
    // Holds a new object until it is inserted, so that a cancelled dialog frees it. It stays empty
    // for an object of the list, which must not be deleted here.
    std::unique_ptr<_LAYER_INFO> added(nIndex < 0 ? p : nullptr);
    CWatermark_FigureDlg dlg(m_pOwner);
    dlg.m_nType = nType;
    if (nIndex >= 0) {
        dlg.m_crLine = p->crLine;
        dlg.m_crFill = p->crFill;
        dlg.m_nLineWidth = p->nLineWidth;
    }
    dlg.OnInitDialog();
    if (dlg.exec() != QDialog::Accepted)
        return;
    p->nType = nType;
    p->crLine = dlg.m_crLine;
    p->crFill = dlg.m_crFill;
    p->nLineWidth = dlg.m_nLineWidth;
    // The head of the list is drawn last, so the new object appears on top of the others. Moving
    // the owner does not move the object.
    if (added)
        m_listLayers.insert(m_listLayers.begin(), std::move(added));
}

// Adds or modifies as EditFigure does, with SetText passing on all the accepted values in one
// call.
void CWatermarkView::EditText(int nIndex)
{
    _LAYER_INFO* p = GetLayer(nIndex);
    if (!p) {
        TsyMessageBox(226, MB_ICONWARNING);
        return;
    }
    std::unique_ptr<_LAYER_INFO> added(nIndex < 0 ? p : nullptr);
    CWatermark_TextDlg dlg(m_pOwner);
    if (nIndex >= 0) {
        dlg.m_strText = p->strText;
        dlg.m_crText = p->crText;
        dlg.m_nRotate = p->nRotate; // a code without an entry leaves the list without a choice
        dlg.m_lfFont = p->lfFont;
    }
    dlg.OnInitDialog();
    if (dlg.exec() != QDialog::Accepted)
        return;
    p->SetText(dlg.m_strText, dlg.m_lfFont, dlg.m_crText, dlg.m_nRotate, dlg.m_nCharSize);
    if (added)
        m_listLayers.insert(m_listLayers.begin(), std::move(added));
}

// The file is chosen before the object is looked up, so a cancelled choice leaves with nothing
// allocated or changed.
void CWatermarkView::EditBitmap(int nIndex)
{
    const QString file = LoadStringId(404);
    const QString path = ChooseFile({FileChoice::Open, m_pOwner, QString(),
                                     file + QStringLiteral("(*.bmp)") + QStringLiteral(";;") + file +
                                         QStringLiteral("(*.jpg)") + QStringLiteral(";;") + file +
                                         QStringLiteral("(*.gif)")});
    if (path.isEmpty())
        return;
    _LAYER_INFO* p = GetLayer(nIndex);
    if (!p) {
        TsyMessageBox(226, MB_ICONWARNING);
        return;
    }
    std::unique_ptr<_LAYER_INFO> added(nIndex < 0 ? p : nullptr);
    // A modified object's files may be read again, whatever comes of it.
    m_pictures.Forget(p->strBitmapPath);
    m_pictures.Forget(path);
    // A picture that does not load changes nothing: no empty object is added and a
    // modified one keeps its picture. One that loads is one read for the page: the other
    // objects on the file take it too.
    _LAYER_INFO probe = *p;
    // Works on the copy, so that *p is still as it was if this fails. A new object is not in the
    // list yet, hence the nullptr for it.
    if (!m_pictures.Choose(m_listLayers, probe, path, added ? nullptr : p)) {
        TsyMessageBox(475, MB_ICONWARNING);
        return;
    }
    *p = probe;
    if (added)
        m_listLayers.insert(m_listLayers.begin(), std::move(added));
    // Done after the insertion, so that the list handed over includes a new object.
    m_watch.Follow(m_listLayers);
}

BOOL CWatermarkView::SaveFile(const QString& strPath)
{
    m_nLayerCount = int(m_listLayers.size());
    const QByteArray bytes = StoreWatermarkFile(m_strName, m_nHeaderValue, m_nBrightness, m_listLayers);
    QSaveFile f(strPath);
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed or short
    // write leaves an existing file as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        f.cancelWriting();
        TsyMessageBox(475, MB_ICONWARNING);
        return FALSE;
    }
    // The title is built from m_strFileName, not from strPath: a caller that wants the new name
    // shown sets that member first.
    SetTitle();
    return TRUE;
}

BOOL CWatermarkView::OpenFile(const QString& strPath)
{
    WatermarkFileData data;
    // Parsed into a local, so a file that cannot be read leaves the open page untouched.
    if (!ReadWatermarkFile(strPath, data)) {
        TsyMessageBox(475, MB_ICONWARNING);
        return FALSE;
    }
    // A picture that no longer loads keeps its path and rectangle: saving the page again
    // must not lose which picture belongs there.
    m_pictures.Open(data.layers);
    // Cleared before the old objects are freed by the assignment below.
    m_pSelected = nullptr;
    m_listLayers = std::move(data.layers);
    m_watch.Follow(m_listLayers);
    m_strName = data.strName;
    m_nHeaderValue = data.nHeaderValue;
    m_nLayerCount = int(m_listLayers.size());
    m_nBrightness = data.nBrightness;
    if (m_pOwner && m_pOwner->m_pAttrDlg)
        m_pOwner->m_pAttrDlg->RefreshList(m_listLayers);
    UpdateCanvasRect();
    update();
    SetTitle();
    return TRUE;
}

void CWatermarkView::SetTitle()
{
    if (m_pOwner)
        m_pOwner->setWindowTitle(LoadStringId(215) + QStringLiteral(" - [") + m_strFileName + QStringLiteral("]"));
}

void CWatermarkView::OnInitialUpdate()
{
    // Dots across the page. MakeRasterBlock packs eight to a byte, so a row takes 64 bytes at 512
    // and 72 at 576.
    m_nPageWidth = g_strModelName == QLatin1String("VQ-D710") ? 512 : 576;
    if (m_pOwner)
        m_pOwner->setWindowTitle(LoadStringId(215) + QStringLiteral(" - [") + LoadStringId(553) + QStringLiteral("]"));
    UpdateCanvasRect();
}

// Both rectangles are derived from the widget and page sizes, so this is called again whenever
// either may have changed; a negative page size counts as 0.
void CWatermarkView::UpdateCanvasRect()
{
    m_rcClient = rect();
    m_rcCanvas = QRect(kOrigin, kOrigin, std::max(0, m_nPageWidth), std::max(0, m_nPageHeight));
}

// Takes page coordinates, so callers subtract kOrigin first. Returns 1 to 8, or 0 for no handle or
// no selection. Where handles of a small object overlap, the lowest number wins.
int CWatermarkView::HitTestHandle(int x, int y) const
{
    if (!m_pSelected)
        return 0;
    for (int h = 1; h <= 8; ++h) {
        LayerRect r;
        m_pSelected->GetHandleRect(h, &r);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return h;
    }
    return 0;
}

// Opposite edges move together. The page itself is not redrawn yet: the outline shows the new
// place until keyReleaseEvent clears m_bTracker.
void CWatermarkView::MoveSelected(int key)
{
    if (!m_pSelected)
        return;
    LayerRect& r = m_pSelected->rcPos;
    switch (key) {
    case Qt::Key_Left: Shift(r.left, -1); Shift(r.right, -1); break;
    case Qt::Key_Right: Shift(r.left, 1); Shift(r.right, 1); break;
    case Qt::Key_Up: Shift(r.top, -1); Shift(r.bottom, -1); break;
    case Qt::Key_Down: Shift(r.top, 1); Shift(r.bottom, 1); break;
    default: return;
    }
    m_bTracker = true;
    update();
}

// Renders the page without the selection handles, which RenderCanvas adds for the screen only. If
// either page size is 0 the block is just its nine header bytes.
std::vector<BYTE> CWatermarkView::MakeDownloadImage()
{
    const int w = std::max(0, m_nPageWidth);
    const int h = std::max(0, m_nPageHeight);
    if (m_pictures.Update(m_listLayers))
        update();
    const QImage img = RenderPage(m_listLayers, w, h, m_nBrightness, WindowColour());
    return MakeRasterBlock(img, UINT(w), UINT(h));
}

// The handles are painted into the returned image in page coordinates, so during a drag they stay
// in the buffer at their old place while the outline moves.
QImage CWatermarkView::RenderCanvas()
{
    m_pictures.Update(m_listLayers);
    QImage img = RenderPage(m_listLayers, m_nPageWidth, m_nPageHeight, m_nBrightness, WindowColour());
    if (img.isNull() || !m_pSelected)
        return img;
    QPainter p(&img);
    for (int h = 1; h <= 8; ++h) {
        LayerRect r;
        m_pSelected->GetHandleRect(h, &r);
        // Handles off the page are not drawn (nor computed past the coordinate range).
        if (r.left >= img.width() || r.top >= img.height() || r.left < -8 || r.top < -8)
            continue;
        // An 8 x 8 black square with a 6 x 6 white one inside leaves a frame one dot wide.
        p.fillRect(QRect(r.left, r.top, 8, 8), Qt::black);
        p.fillRect(QRect(r.left + 1, r.top + 1, 6, 6), Qt::white);
    }
    return img;
}

void CWatermarkView::DrawRulers(QPainter& p)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(7);
    p.setFont(f);
    const QColor band(250, 230, 180);
    p.fillRect(QRect(QPoint(0, 0), QPoint(m_rcClient.right(), 16)), band);
    p.fillRect(QRect(QPoint(0, 0), QPoint(16, m_rcClient.bottom())), band);
    p.setPen(Qt::black);
    p.drawLine(0, 17, m_rcClient.right(), 17);
    p.drawLine(17, 0, 17, m_rcClient.bottom());
    // A tick every 10 dots from the ruler's zero at 17. At x = 117, k is 10, so the tick is a long
    // one reaching up to 10 and is labelled 100; every fifth reaches 12 and the rest 14.
    for (int x = 27; x < m_rcClient.right() + 1; x += 10) {
        const int k = (x - 17) / 10;
        const int top = k % 10 == 0 ? 10 : (k % 5 == 0 ? 12 : 14);
        p.drawLine(x, 17, x, top);
        if (k % 10 == 0)
            p.drawText(QPoint(x + 2, 5 + p.fontMetrics().ascent()), QString::number(x - 17));
    }
    for (int y = 27; y < m_rcClient.bottom() + 1; y += 10) {
        const int k = (y - 17) / 10;
        const int left = k % 10 == 0 ? 10 : (k % 5 == 0 ? 12 : 14);
        p.drawLine(17, y, left, y);
        if (k % 10 == 0)
            p.drawText(QPoint(1, y + 2 + p.fontMetrics().ascent()), QString::number(y - 17));
    }
    const QColor grey(180, 180, 180);
    // QRect's corners are inclusive. For a page 576 wide the canvas ends at 593, the border line
    // is drawn at 594 and the grey starts at 595.
    p.fillRect(QRect(QPoint(m_rcCanvas.right() + 2, m_rcCanvas.top()), m_rcClient.bottomRight()), grey);
    p.fillRect(QRect(QPoint(m_rcCanvas.left(), m_rcCanvas.bottom() + 2), QPoint(m_rcCanvas.right() + 1, m_rcClient.bottom())),
               grey);
}

// Painted back to front: rulers and grey, page image, border, then the outline of a move.
void CWatermarkView::paintEvent(QPaintEvent*)
{
    UpdateCanvasRect();
    QPainter p(this);
    DrawRulers(p);
    // While an outline is being dragged the buffer stays as it was; the page is drawn
    // anew when the button or key is released.
    if (!m_bTracker || m_hBackBitmap.size() != QSize(m_nPageWidth, m_nPageHeight))
        m_hBackBitmap = RenderCanvas();
    if (!m_hBackBitmap.isNull())
        p.drawImage(QPoint(kOrigin, kOrigin), m_hBackBitmap);
    p.setPen(Qt::black);
    const int cr = kOrigin + m_nPageWidth;
    const int cb = kOrigin + m_nPageHeight;
    p.drawLine(cr, kOrigin, cr, cb);
    p.drawLine(kOrigin, cb, cr + 1, cb);
    if (m_bTracker && m_pSelected) {
        const LayerRect& r = m_pSelected->rcPos;
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // The extra -1 makes the exclusive right and bottom edges inclusive: 100 to 200 on the
        // page becomes 118 to 217, which is 100 dots.
        const QRect rc(QPoint(ToView(r.left), ToView(r.top)), QPoint(ToView(r.right, -1), ToView(r.bottom, -1)));
        if (m_pSelected->nType == LAYER_LINE)
            p.drawLine(ToView(r.left), ToView(r.top), ToView(r.right), ToView(r.bottom));
        else if (m_pSelected->nType == LAYER_ELLIPSE)
            p.drawEllipse(rc);
        else
            p.drawRect(rc);
    }
}

// Walks from the head, so the topmost object under the pointer takes the click. nState is 0 for an
// unselected object, 1 for the selected one and 2 while one of its handles is dragged.
void CWatermarkView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || m_listLayers.empty())
        return;
    const QPoint point = e->position().toPoint();
    const int x = point.x() - kOrigin;
    const int y = point.y() - kOrigin;
    for (std::size_t i = 0; i < m_listLayers.size(); ++i) {
        _LAYER_INFO* l = m_listLayers[i].get();
        // Handles are tried only when the walk reaches the selected object: one nearer the head
        // that covers the spot is selected instead.
        if (l->nState == 1) {
            const int h = HitTestHandle(x, y);
            if (h) {
                m_nDragHandle = h;
                m_ptLast = point;
                m_bDragging = TRUE;
                l->nState = 2;
                return;
            }
            // Deselected for now; the test below sets it back to 1 if the click is inside it.
            l->nState = 0;
        }
        // The edges themselves do not count: an object from 100 to 200 is hit from 101 to 199.
        if (l->rcPos.left < x && x < l->rcPos.right && l->rcPos.top < y && y < l->rcPos.bottom) {
            l->nState = 1;
            // The former selection may lie further down the list, where this walk has not reset
            // it.
            if (m_pSelected && m_pSelected != l)
                m_pSelected->nState = 0;
            m_ptLast = point;
            m_bDragging = TRUE;
            m_pSelected = l;
            if (m_pOwner && m_pOwner->m_pAttrDlg)
                m_pOwner->m_pAttrDlg->SelectItem(int(i));
            return;
        }
    }
    if (m_pOwner && m_pOwner->m_pAttrDlg)
        m_pOwner->m_pAttrDlg->SelectItem(-1);
    m_pSelected = nullptr;
}

// Each move applies the distance since the last one, so m_ptLast must be brought up to date at the
// end. The cursor is updated even when nothing is dragged.
void CWatermarkView::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint point = e->position().toPoint();
    UpdateCursor(point);
    if (!m_bDragging || !m_pSelected || point == m_ptLast)
        return;
    const int dx = point.x() - m_ptLast.x();
    const int dy = point.y() - m_ptLast.y();
    LayerRect& r = m_pSelected->rcPos;
    if (m_pSelected->nState == 2) {
        // Handles 1, 3, 6 and 8 are corners and move two edges; 2 and 7 move the top or bottom, 4
        // and 5 the left or right.
        switch (m_nDragHandle) {
        case 1: Shift(r.left, dx); Shift(r.top, dy); break;
        case 2: Shift(r.top, dy); break;
        case 3: Shift(r.top, dy); Shift(r.right, dx); break;
        case 4: Shift(r.left, dx); break;
        case 5: Shift(r.right, dx); break;
        case 6: Shift(r.left, dx); Shift(r.bottom, dy); break;
        case 7: Shift(r.bottom, dy); break;
        case 8: Shift(r.right, dx); Shift(r.bottom, dy); break;
        default: break;
        }
    } else {
        Shift(r.left, dx);
        Shift(r.right, dx);
        Shift(r.top, dy);
        Shift(r.bottom, dy);
    }
    m_bTracker = true;
    update();
    m_ptLast = point;
}

// Ends a move or resize. The object stays selected, and with m_bTracker off the next paint renders
// the page with it in its new place.
void CWatermarkView::mouseReleaseEvent(QMouseEvent*)
{
    m_bDragging = FALSE;
    if (m_pSelected && m_pSelected->nState == 2)
        m_pSelected->nState = 1;
    m_bTracker = false;
    UpdateCanvasRect();
    update();
}

// Opposite handles share a cursor, as they resize along the same direction.
void CWatermarkView::UpdateCursor(const QPoint& pt)
{
    switch (HitTestHandle(pt.x() - kOrigin, pt.y() - kOrigin)) {
    case 1: case 8: setCursor(Qt::SizeFDiagCursor); break;
    case 2: case 7: setCursor(Qt::SizeVerCursor); break;
    case 3: case 6: setCursor(Qt::SizeBDiagCursor); break;
    case 4: case 5: setCursor(Qt::SizeHorCursor); break;
    default: unsetCursor(); break;
    }
}

void CWatermarkView::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        MoveSelected(e->key());
        return;
    case Qt::Key_Delete:
        // The owner does the removal, not the view.
        if (m_pOwner)
            m_pOwner->OnAttrRemove();
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

void CWatermarkView::keyReleaseEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // A held key sends a release with each repeat. Skipping those keeps the outline up, and
        // the page from being rendered, until the key is really let go.
        if (e->isAutoRepeat())
            return;
        m_bTracker = false;
        UpdateCanvasRect();
        update();
        return;
    default:
        QWidget::keyReleaseEvent(e);
    }
}
