/*
 * Builds the tool window that lists the layers of a watermark page, and the dialogs that add an
 * object or edit figure, text and paper size values. The list window owns no layers: its buttons
 * act on the parent window or its view, and the rows are rebuilt from the layer list. The
 * selection is spread over m_nSelected here, nState in the layers and m_pSelected in the view. The
 * value dialogs work on their members: set these first, run OnInitDialog to load the controls, and
 * read them back once the dialog is accepted. Figure and text choices partly reach the members
 * before OK, and Cancel does not put the old values back.
 */
#include "WatermarkDialogs.h"

#include "WatermarkDlg.h"
#include "WatermarkRender.h"
#include "WatermarkView.h"
#include "res/Messages.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>

// ---- Attribute window ------------------------------------------------------------

CWatermark_AttributeDlg::CWatermark_AttributeDlg(CWatermarkDlg* pParent) : QDialog(pParent, Qt::Tool), m_pParent(pParent)
{
    setWindowTitle(QStringLiteral("Attribute Layer"));
    auto* grid = new QGridLayout(this);
    auto* brightness = new QLabel(QStringLiteral("Brightness"), this);
    grid->addWidget(brightness, 0, 0);
    m_ctrlBrightness = new QSlider(Qt::Horizontal, this);
    brightness->setBuddy(m_ctrlBrightness);
    m_ctrlBrightness->setObjectName(QStringLiteral("slider848"));
    grid->addWidget(m_ctrlBrightness, 1, 0, 1, 3);
    auto* pattern = new QLabel(QStringLiteral("Pattern:"), this);
    grid->addWidget(pattern, 2, 0);
    m_cbPattern = new QComboBox(this);
    pattern->setBuddy(m_cbPattern);
    m_cbPattern->setObjectName(QStringLiteral("combo815"));
    grid->addWidget(m_cbPattern, 3, 0, 1, 3);
    m_ctrlList = new QTreeWidget(this);
    m_ctrlList->setObjectName(QStringLiteral("list1035"));
    m_ctrlList->setRootIsDecorated(false);
    m_ctrlList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ctrlList->setAllColumnsShowFocus(true);
    grid->addWidget(m_ctrlList, 4, 0, 1, 3);
    // Makes one button of the two rows under the list. Auto-default is off so that QDialog does
    // not pick a button for Enter by itself; keyPressEvent decides what Enter does.
    auto button = [this, grid](const QString& text, const char* name, int row, int col) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        grid->addWidget(b, row, col);
        return b;
    };
    m_btnAdd = button(QStringLiteral("Add"), "button1032", 5, 0);
    m_btnModify = button(QStringLiteral("Modify"), "button1038", 5, 1);
    m_btnRemove = button(QStringLiteral("Remove"), "button902", 5, 2);
    m_btnReset = button(QStringLiteral("Reset"), "button1041", 6, 0);
    m_btnUp = button(QStringLiteral("Up"), "button1060", 6, 1);
    m_btnDown = button(QStringLiteral("Down"), "button1064", 6, 2);
    grid->addWidget(new QLabel(QStringLiteral("Selected Item : "), this), 7, 0);
    m_stSelected = new QLabel(this);
    m_stSelected->setObjectName(QStringLiteral("static1047"));
    grid->addWidget(m_stSelected, 7, 1, 1, 2);

    // What the dialog template's initialisation does.
    m_nSelected = -1;
    m_stSelected->setText(LoadStringId(564));
    m_ctrlList->setHeaderLabels({LoadStringId(584), LoadStringId(510), LoadStringId(565)});
    m_ctrlList->header()->setDefaultAlignment(Qt::AlignCenter);
    m_ctrlList->setColumnWidth(0, 30);
    m_ctrlList->setColumnWidth(1, 140);
    m_ctrlList->setColumnWidth(2, 50);
    m_cbPattern->addItem(LoadStringId(233));
    m_cbPattern->setCurrentIndex(0);
    m_ctrlBrightness->setRange(0, 100);
    m_ctrlBrightness->setValue(50);

    connect(m_btnAdd, &QPushButton::clicked, this, &CWatermark_AttributeDlg::OnAdd);
    connect(m_btnModify, &QPushButton::clicked, this, &CWatermark_AttributeDlg::OnModify);
    connect(m_btnRemove, &QPushButton::clicked, this, &CWatermark_AttributeDlg::OnRemove);
    connect(m_btnReset, &QPushButton::clicked, this, &CWatermark_AttributeDlg::OnReset);
    // Up and Down pass a step, not an index: -1 moves towards the start of the list and 1 towards
    // its end. Which layer moves is left to the parent.
    connect(m_btnUp, &QPushButton::clicked, this, [this] { m_pParent->MoveLayer(-1); });
    connect(m_btnDown, &QPushButton::clicked, this, [this] { m_pParent->MoveLayer(1); });
    connect(m_ctrlBrightness, &QSlider::sliderReleased, this, &CWatermark_AttributeDlg::OnBrightnessReleased);
    // Carries a row change on to the layers, unless RefreshList is rebuilding the rows. cur is
    // null when the list loses its current item, for instance when it is cleared, and the
    // selection then stays as it is.
    connect(m_ctrlList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur, QTreeWidgetItem*) {
        if (!m_bFilling && cur)
            OnItemChanged(m_ctrlList->indexOfTopLevelItem(cur));
    });
}

// Lines the window up with the right edge of the owner, 70 below its top. QRect::right() is left +
// width - 1, hence the + 1: an owner at 100 with width 800 has right() 899, so a window 200 wide
// goes to 700 and covers 700 to 899.
void CWatermark_AttributeDlg::PlaceBesideOwner()
{
    if (!m_pParent)
        return;
    const QRect owner = m_pParent->frameGeometry();
    const QRect mine = frameGeometry();
    move(owner.right() - mine.width() + 1, owner.top() + 70);
}

// Shortens from the front, because the end of a path holds the file name. Up to 15 characters pass
// unchanged; from 16 on the result is the last 15 behind three dots, so a string of 16 loses its
// first character and comes out 18 long.
QString CWatermark_AttributeDlg::ShortName(const QString& s)
{
    return s.size() < 16 ? s : QStringLiteral("...") + s.right(15);
}

// Rebuilds every row from layers and takes the selection over from the layer whose nState is 1.
// Row order must equal list order, since OnItemChanged uses the row number as an index into the
// view's layers.
void CWatermark_AttributeDlg::RefreshList(const LayerList& layers)
{
    // Must be set before clear() and reset after the last row. Otherwise a change of the current
    // item during the rebuild would reach OnItemChanged, which rewrites the nState values that
    // this loop is reading.
    m_bFilling = true;
    m_ctrlList->clear();
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const _LAYER_INFO& l = *layers[i];
        QString name;
        QString type;
        switch (l.nType) {
        case LAYER_BITMAP: name = ShortName(l.strBitmapPath); type = LoadStringId(571); break;
        case LAYER_TEXT: name = ShortName(l.strText); type = LoadStringId(572); break;
        // The figures have no text or path of their own to show, so the name and type columns
        // carry the same word. A type not listed here still gets its row, with both columns empty,
        // so the numbering holds.
        case LAYER_LINE: type = name = LoadStringId(568); break;
        case LAYER_RECTANGLE: type = name = LoadStringId(569); break;
        case LAYER_ELLIPSE: type = name = LoadStringId(570); break;
        default: break;
        }
        auto* item = new QTreeWidgetItem(m_ctrlList, {QString::number(i + 1), name, type});
        for (int c = 0; c < 3; ++c)
            item->setTextAlignment(c, Qt::AlignCenter);
        // The label shows the zero-based index while the first column counts from one: the third
        // layer reads 3 in the list and 2 in the label. Should several layers have nState 1, the
        // last one wins.
        if (l.nState == 1) {
            m_nSelected = int(i);
            m_stSelected->setText(QString::number(int(i)));
        }
    }
    m_bFilling = false;
}

// Records the selection in this window only; the layers and the view are not touched. Any negative
// index means no selection, is stored as -1 and shows the same text the constructor sets.
void CWatermark_AttributeDlg::SelectItem(int nIndex)
{
    if (nIndex < 0) {
        m_nSelected = -1;
        m_stSelected->setText(LoadStringId(564));
    } else {
        m_nSelected = nIndex;
        m_stSelected->setText(QString::number(nIndex));
    }
}

void CWatermark_AttributeDlg::closeEvent(QCloseEvent* e)
{
    // The flag is flipped rather than cleared, so this relies on it being TRUE while the window is
    // open. Code that shows or hides the window another way has to keep the flag in step itself.
    m_pParent->m_bAttrVisible = m_pParent->m_bAttrVisible ? FALSE : TRUE;
    e->accept(); // the window hides; it is not destroyed
}

// Enter presses the focused button, or hides the window when the focus is elsewhere. The Enter key
// of the number pad arrives with KeypadModifier, so that modifier is let through too; with Shift,
// Ctrl or Alt the key goes to QDialog.
void CWatermark_AttributeDlg::keyPressEvent(QKeyEvent* e)
{
    if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            if (auto* b = qobject_cast<QPushButton*>(focusWidget()))
                b->click();
            else
                accept(); // hidden only: the Attribute item keeps its check mark
            return;
        }
    }
    QDialog::keyPressEvent(e);
}

// The first kind is checked before the dialog opens, so checkedId() has a button to report when
// the user accepts at once. Cancel adds nothing.
void CWatermark_AttributeDlg::OnAdd()
{
    CWatermark_LayerDlg dlg(this);
    dlg.m_nType = 0;
    dlg.m_group->button(0)->setChecked(true);
    if (dlg.exec() == QDialog::Accepted)
        m_pParent->AddLayer(dlg.m_nType);
}

void CWatermark_AttributeDlg::OnModify()
{
    if (m_nSelected >= 0)
        m_pParent->ModifyLayer(m_nSelected);
}

void CWatermark_AttributeDlg::OnRemove()
{
    // With nothing selected there is no index to hand on, so neither the view nor the list is
    // touched.
    if (m_nSelected < 0)
        return;
    // The layer goes first and the refresh follows, so that the rows are rebuilt from the
    // shortened list. OnReset keeps the same order.
    if (CWatermarkView* v = m_pParent->View())
        v->RemoveLayer(m_nSelected);
    m_pParent->RefreshLayers();
}

void CWatermark_AttributeDlg::OnReset()
{
    if (CWatermarkView* v = m_pParent->View())
        v->ClearLayers();
    m_pParent->RefreshLayers();
}

// Hands the slider and the pattern choice to the view together, when the slider is let go and not
// at each step of a drag. The pattern box holds a single entry, so its index is 0.
void CWatermark_AttributeDlg::OnBrightnessReleased()
{
    CWatermarkView* v = m_pParent->View();
    if (!v)
        return;
    v->m_nBrightness = m_ctrlBrightness->value();
    v->m_nPattern = m_cbPattern->currentIndex();
    v->UpdateCanvasRect();
    v->update();
}

// Makes the layer of this row the selected one: every nState is cleared before one is set, which
// keeps at most one layer marked. RefreshList later reads that mark back.
void CWatermark_AttributeDlg::OnItemChanged(int nRow)
{
    CWatermarkView* v = m_pParent->View();
    if (nRow < 0 || !v)
        return;
    SelectItem(nRow);
    for (auto& l : v->m_listLayers)
        l->nState = 0;
    // The row comes from the list widget, so it is checked against the layers before it is used as
    // an index.
    if (std::size_t(nRow) < v->m_listLayers.size()) {
        _LAYER_INFO* l = v->m_listLayers[std::size_t(nRow)].get();
        l->nState = 1;
        // A plain pointer to a layer the list owns. It is valid only as long as that layer stays
        // in the list, so code that removes layers has to take care of it.
        v->m_pSelected = l;
    }
    v->UpdateCanvasRect();
    v->update();
}

// ---- Add Object ------------------------------------------------------------------

CWatermark_LayerDlg::CWatermark_LayerDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Add Object"));
    auto* v = new QVBoxLayout(this);
    m_group = new QButtonGroup(this);
    const char* names[] = {"BITMAP", "TEXT", "LINE", "RECTANGLE", "ELLIPSE"};
    // The button id is the position in names, and accept() returns it as the type that OnAdd
    // passes to AddLayer. Reordering or inserting names therefore changes which kind of object is
    // added.
    for (int i = 0; i < 5; ++i) {
        auto* r = new QRadioButton(QLatin1String(names[i]), this);
        m_group->addButton(r, i);
        v->addWidget(r);
    }
    auto* box = new QDialogButtonBox(this);
    box->addButton(QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
    box->addButton(QDialogButtonBox::Cancel);
    v->addWidget(box);
    // accept is virtual, so this connection runs the override below, which stores the type before
    // the dialog closes.
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CWatermark_LayerDlg::accept()
{
    m_nType = m_group->checkedId();
    QDialog::accept();
}

// ---- Colour choice ---------------------------------------------------------------

namespace {
// The hook lives inside a function, so it is constructed on first use and does not depend on the
// order in which static objects are initialised. It is returned by reference because
// SetWatermarkColourHook assigns through it.
WatermarkColourHook& ColourHook()
{
    static WatermarkColourHook hook;
    return hook;
}
} // namespace

// Returns the hook that was in force, so that a caller can put it back afterwards. Setting an
// empty hook brings the standard colour dialog back.
WatermarkColourHook SetWatermarkColourHook(WatermarkColourHook hook)
{
    WatermarkColourHook previous = ColourHook();
    ColourHook() = std::move(hook);
    return previous;
}

// The one way the dialogs here ask for a colour. An invalid QColor means that the choice was
// cancelled; callers test isValid() and keep their old colour, and a hook can cancel in the same
// manner.
QColor WatermarkGetColour(const QColor& initial, QWidget* parent)
{
    if (ColourHook())
        return ColourHook()(initial, parent);
    return QColorDialog::getColor(initial, parent);
}

// ---- Figure attributes -----------------------------------------------------------

namespace {
// A fixed-size frame that only marks a place. The dialog paints the content on itself, beneath the
// frame, and finds the place by object name in paintEvent, so a name changed here must be changed
// there as well.
QFrame* Swatch(QWidget* parent, const char* name, int w, int h)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setFrameStyle(QFrame::Box | QFrame::Plain);
    f->setFixedSize(w, h);
    return f;
}
} // namespace

CWatermark_FigureDlg::CWatermark_FigureDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Figure Attribute"));
    auto* grid = new QGridLayout(this);
    auto* line = new QPushButton(QStringLiteral("Line Color"), this);
    auto* fill = new QPushButton(QStringLiteral("Plane Color"), this);
    line->setAutoDefault(false);
    fill->setAutoDefault(false);
    grid->addWidget(line, 0, 0);
    grid->addWidget(Swatch(this, "static855", 40, 20), 0, 1);
    grid->addWidget(fill, 1, 0);
    grid->addWidget(Swatch(this, "static859", 40, 20), 1, 1);
    auto* width = new QLabel(QStringLiteral("Line Width :"), this);
    grid->addWidget(width, 2, 0);
    m_cbLineWidth = new QComboBox(this);
    width->setBuddy(m_cbLineWidth);
    m_cbLineWidth->setObjectName(QStringLiteral("combo866"));
    grid->addWidget(m_cbLineWidth, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Preview"), this), 0, 2);
    grid->addWidget(Swatch(this, "static870", 120, 90), 1, 2, 3, 1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(box, 4, 0, 1, 3);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(line, &QPushButton::clicked, this, &CWatermark_FigureDlg::OnLineColor);
    connect(fill, &QPushButton::clicked, this, &CWatermark_FigureDlg::OnPlaneColor);
}

// Loads the width box from m_nLineWidth, entry 0 being width 1. A width outside 1 to 10 leaves the
// box without a choice, and the member keeps its value until the user picks one.
void CWatermark_FigureDlg::OnInitDialog()
{
    // On a second call the handler is already connected, and clear() would report index -1, which
    // OnSelChangeLineWidth would store as width 0 before the member is read below.
    m_cbLineWidth->blockSignals(true);
    m_cbLineWidth->clear();
    for (int i = 1; i <= 10; ++i)
        m_cbLineWidth->addItem(QString::number(i));
    m_cbLineWidth->setCurrentIndex(m_nLineWidth - 1);
    m_cbLineWidth->blockSignals(false);
    // Connected after filling, and as a unique connection, so that calling OnInitDialog again does
    // not make the handler run twice for one change.
    connect(m_cbLineWidth, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CWatermark_FigureDlg::OnSelChangeLineWidth, Qt::UniqueConnection);
}

void CWatermark_FigureDlg::OnLineColor()
{
    const QColor c = WatermarkGetColour(QColor(ColorRefToRgb(m_crLine)), this);
    if (c.isValid()) {
        // Stored at once, not on OK, because paintEvent draws the preview from the members.
        m_crLine = RgbToColorRef(c.rgb());
        update();
    }
}

void CWatermark_FigureDlg::OnPlaneColor()
{
    const QColor c = WatermarkGetColour(QColor(ColorRefToRgb(m_crFill)), this);
    if (c.isValid()) {
        m_crFill = RgbToColorRef(c.rgb());
        update();
    }
}

void CWatermark_FigureDlg::OnSelChangeLineWidth(int nIndex)
{
    // The inverse of the index set in OnInitDialog: entry 4 is width 5.
    m_nLineWidth = nIndex + 1;
    update();
}

// Draws both colour swatches and a sample figure from the current members. The places are looked
// up at every paint, so they follow the layout when the dialog is resized.
void CWatermark_FigureDlg::paintEvent(QPaintEvent* e)
{
    QDialog::paintEvent(e);
    auto rectOf = [this](const char* name) {
        QWidget* w = findChild<QWidget*>(QLatin1String(name));
        return w ? QRect(w->mapTo(this, QPoint(0, 0)), w->size()) : QRect();
    };
    m_rcPreview = rectOf("static870");
    m_rcLineColor = rectOf("static855");
    m_rcFillColor = rectOf("static859");
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    // An outline one dot wide reaches one dot past the right and bottom of the rectangle given to
    // drawRect, so the rectangle is made smaller by one to stay inside the frame.
    p.drawRect(m_rcPreview.adjusted(0, 0, -1, -1));
    p.fillRect(m_rcLineColor, QColor(ColorRefToRgb(m_crLine)));
    p.fillRect(m_rcFillColor, QColor(ColorRefToRgb(m_crFill)));
    p.setPen(QPen(QColor(ColorRefToRgb(m_crLine)), m_nLineWidth + 1));
    p.setBrush(QColor(ColorRefToRgb(m_crFill)));
    // The sample fills the middle half of the preview. For the frame of 120 by 90 it starts 30
    // from the left and 22 from the top (90 / 4 in whole numbers) and measures 60 by 45.
    const QRect s(m_rcPreview.left() + m_rcPreview.width() / 4, m_rcPreview.top() + m_rcPreview.height() / 4,
                  m_rcPreview.width() / 2, m_rcPreview.height() / 2);
    if (m_nType == LAYER_LINE)
        p.drawLine(s.topLeft(), s.bottomRight());
    else if (m_nType == LAYER_ELLIPSE)
        p.drawEllipse(s);
    else
        p.drawRect(s);
}

// ---- Text attributes -------------------------------------------------------------

CWatermark_TextDlg::CWatermark_TextDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Text Attribute"));
    auto* grid = new QGridLayout(this);
    m_edText = new QLineEdit(this);
    m_edText->setObjectName(QStringLiteral("edit825"));
    grid->addWidget(m_edText, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Preview"), this), 1, 0);
    grid->addWidget(Swatch(this, "static842", 220, 120), 2, 0, 1, 3);
    auto* style = new QPushButton(QStringLiteral("Style"), this);
    style->setAutoDefault(false);
    m_btnColour = new QPushButton(QStringLiteral("Color"), this);
    m_btnColour->setObjectName(QStringLiteral("buttonTextColor"));
    m_btnColour->setAutoDefault(false);
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(style);
    fontRow->addWidget(m_btnColour);
    grid->addLayout(fontRow, 3, 0);
    auto* rotate = new QLabel(QStringLiteral("Rotate:"), this);
    grid->addWidget(rotate, 3, 1);
    m_cbRotate = new QComboBox(this);
    rotate->setBuddy(m_cbRotate);
    m_cbRotate->setObjectName(QStringLiteral("combo846"));
    grid->addWidget(m_cbRotate, 3, 2);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(box, 4, 0, 1, 3);
    connect(box, &QDialogButtonBox::accepted, this, &CWatermark_TextDlg::OnBnClickedOk);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(style, &QPushButton::clicked, this, &CWatermark_TextDlg::OnStyle);
    connect(m_btnColour, &QPushButton::clicked, this, &CWatermark_TextDlg::OnColour);
    // Editing the text or choosing another rotation repaints the preview.
    auto repaint = [this] { update(); };
    connect(m_edText, &QLineEdit::textChanged, this, repaint);
    connect(m_cbRotate, qOverload<int>(&QComboBox::currentIndexChanged), this, repaint);
}

// Loads the controls from the members. The entries must stay in this order, since m_nRotate is the
// index itself and paintEvent turns that index into an angle: 0, 90, 270 and 180 degrees for
// entries 0 to 3.
void CWatermark_TextDlg::OnInitDialog()
{
    m_edText->setText(m_strText);
    m_cbRotate->blockSignals(true);
    m_cbRotate->clear();
    m_cbRotate->addItem(QStringLiteral("0"));
    m_cbRotate->addItem(LoadStringId(573) + QStringLiteral(" 90"));
    m_cbRotate->addItem(LoadStringId(575) + QStringLiteral(" 90"));
    m_cbRotate->addItem(QStringLiteral("180"));
    m_cbRotate->setCurrentIndex(m_nRotate);
    m_cbRotate->blockSignals(false);
}

// Besides drawing the preview, this copies the edited text into m_strText and the chosen rotation
// into m_lfFont. The white fill comes before the test for empty text, so deleting the text also
// clears the old preview; the font's rotation then stays as it was.
void CWatermark_TextDlg::paintEvent(QPaintEvent* e)
{
    QDialog::paintEvent(e);
    QWidget* frame = findChild<QWidget*>(QStringLiteral("static842"));
    m_rcPreview = frame ? QRect(frame->mapTo(this, QPoint(0, 0)), frame->size()) : QRect();
    QPainter p(this);
    p.fillRect(m_rcPreview, Qt::white);
    m_strText = m_edText->text();
    if (m_strText.isEmpty())
        return;
    // The font returned carries the rotation of the last preview.
    switch (m_cbRotate->currentIndex()) {
    case 1: m_lfFont.lfEscapement = 900; break;
    case 2: m_lfFont.lfEscapement = 2700; break;
    case 3: m_lfFont.lfEscapement = 1800; break;
    default: m_lfFont.lfEscapement = 0; break;
    }
    // Long or rotated text would otherwise run over the other controls' surroundings.
    p.setClipRect(m_rcPreview);
    p.setFont(LayerFontToQFont(m_lfFont));
    p.setPen(QColor(ColorRefToRgb(m_crText)));
    p.translate(m_rcPreview.left() + m_rcPreview.width() / 2, m_rcPreview.top() + m_rcPreview.height() / 2);
    // lfEscapement counts tenths of a degree counterclockwise, while QPainter turns clockwise for
    // positive angles, hence the sign: 900 becomes rotate(-90), a quarter turn to the left.
    p.rotate(-double(m_lfFont.lfEscapement) / 10.0);
    // drawText takes the baseline, so moving down by the ascent puts the top left corner of the
    // text, not its baseline, on the centre of the preview, and the text turns about that corner.
    p.drawText(QPoint(0, p.fontMetrics().ascent()), m_strText);
}

void CWatermark_TextDlg::OnStyle()
{
    // Qt's font dialog has no colour choice: the Color button sets it.
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, LayerFontToQFont(m_lfFont), this);
    if (!ok)
        return;
    m_lfFont.SetFaceName(f.family());
    const QFontInfo info(f);
    // A negative lfHeight means the height of the characters without the internal leading, which
    // is what a pixel size gives. QFontInfo supplies it even when the font was chosen in points:
    // 12 points at 96 dots per inch become -16.
    m_lfFont.lfHeight = -info.pixelSize();
    m_lfFont.lfWeight = f.weight() == QFont::Bold ? 700 : int(f.weight());
    m_lfFont.lfItalic = f.italic() ? 1 : 0;
    m_lfFont.lfUnderline = f.underline() ? 1 : 0;
    m_lfFont.lfStrikeOut = f.strikeOut() ? 1 : 0;
    // Cuts the size to whole points: 10.5 gives 105, and 105 / 10 in whole numbers is 10.
    m_nCharSize = int(info.pointSizeF() * 10) / 10;
    update();
}

void CWatermark_TextDlg::OnColour()
{
    const QColor c = WatermarkGetColour(QColor(ColorRefToRgb(m_crText)), this);
    if (c.isValid()) {
        m_crText = RgbToColorRef(c.rgb());
        update();
    }
}

// OK with an empty text counts as Cancel, so an accepted dialog has at least one character. The
// text is read from the edit again here rather than relying on the last paint, and m_nRotate is
// written only on this path.
void CWatermark_TextDlg::OnBnClickedOk()
{
    m_strText = m_edText->text();
    if (m_strText.isEmpty()) {
        QDialog::reject();
        return;
    }
    m_nRotate = m_cbRotate->currentIndex();
    QDialog::accept();
}

// ---- Page size -------------------------------------------------------------------

CWatermark_PaperSizeDlg::CWatermark_PaperSizeDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Paper Size"));
    auto* grid = new QGridLayout(this);
    auto* height = new QLabel(QStringLiteral("Height :"), this);
    grid->addWidget(height, 0, 0);
    m_edHeight = new QLineEdit(this);
    height->setBuddy(m_edHeight);
    m_edHeight->setObjectName(QStringLiteral("edit802"));
    grid->addWidget(m_edHeight, 0, 1);
    auto* width = new QLabel(QStringLiteral("Width :"), this);
    grid->addWidget(width, 1, 0);
    m_edWidth = new QLineEdit(this);
    width->setBuddy(m_edWidth);
    m_edWidth->setObjectName(QStringLiteral("edit805"));
    grid->addWidget(m_edWidth, 1, 1);
    // Number-only edits, and no page larger than the rendering can hold.
    for (QLineEdit* e : {m_edHeight, m_edWidth})
        e->setValidator(new QIntValidator(0, kMaxPageDots, e));
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(box, 2, 0, 1, 2);
    connect(box, &QDialogButtonBox::accepted, this, &CWatermark_PaperSizeDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// setText is not held back by the validator, so a member outside the range is still shown;
// accept() then refuses it.
void CWatermark_PaperSizeDlg::OnInitDialog()
{
    m_edHeight->setText(QString::number(m_nHeight));
    m_edWidth->setText(QString::number(m_nWidth));
}

// Both values are checked before either member is written, so a bad width leaves the height
// unchanged too. The check is needed despite the validator, which lets unfinished input such as an
// empty edit stand.
void CWatermark_PaperSizeDlg::accept()
{
    // Each edit in turn, as the data exchange reads them: a text that is not a whole
    // number, or one the page cannot hold, is refused with its message and the dialog
    // stays open on that edit.
    int values[2] = {0, 0};
    QLineEdit* edits[2] = {m_edHeight, m_edWidth};
    for (int i = 0; i < 2; ++i) {
        bool ok = false;
        values[i] = edits[i]->text().trimmed().toInt(&ok);
        // An id of 0 means the value is good. An empty edit, or a number too large for an int,
        // fails toInt and gives 9511; kMaxPageDots + 1 converts but gives 9512. Zero and
        // kMaxPageDots themselves pass.
        const unsigned id = !ok ? 9511 : (values[i] < 0 || values[i] > kMaxPageDots ? 9512 : 0);
        if (id) {
            TsyMessageBox(id, MB_ICONWARNING);
            edits[i]->setFocus();
            edits[i]->selectAll();
            return;
        }
    }
    // The order follows edits above: the height is first, the width second.
    m_nHeight = values[0];
    m_nWidth = values[1];
    QDialog::accept();
}
