/*
 * Lets the user edit one glyph on an enlarged grid and keeps a small preview box in step with it.
 * The caller sets the code, the font type and the grid's cells first; exec() then prepares the
 * window and runs the modal loop. Mouse edits reach the preview through the grid's signals, while
 * shifts and Clear write both cell sets alike. The grid's cells are the result, and neither Save
 * nor Cancel touches them, so the caller has to go by the return value of exec().
 */
#include "FontArtist_EditorDlg.h"
#include "fontartist/FontAccel.h"
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

CFontArtist_EditorDlg::CFontArtist_EditorDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Font Editor"));
    setFixedSize(372, 412);

    m_Drawing = new CFontDrawing(this);
    m_Drawing->setObjectName(QStringLiteral("807"));
    // Whole multiples of the cell counts make CellWidth() and CellHeight() exactly 14, so no strip
    // is left at the edges that CellAt() would refuse.
    m_Drawing->setGeometry(10, 10, FONT_COLS * 14, FONT_ROWS * 14);

    auto* preview = new QGroupBox(QStringLiteral("Preview"), this);
    preview->setGeometry(220, 6, 140, 84);
    m_Preview = new CFontBox(preview);
    m_Preview->setObjectName(QStringLiteral("882"));
    m_Preview->setGeometry(55, 18, 30, 60);
    // A click would otherwise mark the preview as selected and tint its background.
    m_Preview->SetMouseInert(true);

    auto* shift = new QGroupBox(QStringLiteral("Shift"), this);
    shift->setGeometry(220, 96, 140, 100);
    auto makeShift = [shift](const char* text, int x, int y) {
        auto* b = new QPushButton(QString::fromLatin1(text), shift);
        b->setGeometry(x, y, 30, 24);
        // Push buttons in a QDialog are auto-default, so without this Enter could press one of
        // them.
        b->setAutoDefault(false);
        return b;
    };
    m_btnUp = makeShift("^", 55, 18);
    m_btnLeft = makeShift("<", 20, 44);
    m_btnRight = makeShift(">", 90, 44);
    m_btnDown = makeShift("v", 55, 70);

    auto* display = new QGroupBox(QStringLiteral("Display"), this);
    display->setGeometry(220, 202, 140, 64);
    m_checkHideGrid = new QCheckBox(QStringLiteral("Hide Grid"), display);
    m_checkHideGrid->setGeometry(10, 18, 120, 20);
    m_checkHideRegion = new QCheckBox(QStringLiteral("Hide Region"), display);
    m_checkHideRegion->setGeometry(10, 40, 120, 20);

    auto* position = new QGroupBox(QStringLiteral("Position"), this);
    position->setGeometry(220, 272, 140, 44);
    auto* lx = new QLabel(QStringLiteral("X :"), position);
    lx->setGeometry(10, 18, 20, 18);
    m_staticX = new QLabel(position);
    m_staticX->setGeometry(32, 18, 36, 18);
    auto* ly = new QLabel(QStringLiteral("Y :"), position);
    ly->setGeometry(72, 18, 20, 18);
    m_staticY = new QLabel(position);
    m_staticY->setGeometry(94, 18, 36, 18);

    auto makeButton = [this](const char* text, int y) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setGeometry(250, y, 80, 24);
        b->setAutoDefault(false);
        return b;
    };
    m_btnClear = makeButton("Clear", 324);
    m_btnSave = makeButton("Save", 352);
    m_btnCancel = makeButton("Cancel", 380);

    connect(m_Drawing, &CFontDrawing::DRM_MOVE, this, &CFontArtist_EditorDlg::OnDrmMove);
    connect(m_Drawing, &CFontDrawing::DRM_LCLICK, this, &CFontArtist_EditorDlg::OnDrmLClick);
    connect(m_Drawing, &CFontDrawing::DRM_RCLICK, this, &CFontArtist_EditorDlg::OnDrmRClick);
    connect(m_btnLeft, &QPushButton::clicked, this, &CFontArtist_EditorDlg::OnShiftLeft);
    connect(m_btnRight, &QPushButton::clicked, this, &CFontArtist_EditorDlg::OnShiftRight);
    connect(m_btnUp, &QPushButton::clicked, this, &CFontArtist_EditorDlg::OnShiftUp);
    connect(m_btnDown, &QPushButton::clicked, this, &CFontArtist_EditorDlg::OnShiftDown);
    connect(m_checkHideGrid, &QCheckBox::clicked, this, &CFontArtist_EditorDlg::OnHideGrid);
    connect(m_checkHideRegion, &QCheckBox::clicked, this, &CFontArtist_EditorDlg::OnHideRegion);
    connect(m_btnClear, &QPushButton::clicked, this, &CFontArtist_EditorDlg::OnClear);
    connect(m_btnSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The shift keys run the same methods as the shift buttons, so grid and preview move together
    // either way.
    InstallFontAccelerators(this, [this](int nCommand) {
        switch (nCommand) {
        case ID_FA_LEFT: OnShiftLeft(); break;
        case ID_FA_RIGHT: OnShiftRight(); break;
        case ID_FA_UP: OnShiftUp(); break;
        case ID_FA_DOWN: OnShiftDown(); break;
        default: break; // the other keys of the table do nothing here
        }
    });
}

void CFontArtist_EditorDlg::OnInitDialog()
{
    m_bInitDone = true;
    // The grid starts out shown, and the region lines are drawn with it whatever this box says, so
    // the box is of use only once the grid is hidden.
    m_checkHideRegion->setEnabled(false);
    m_Drawing->m_nFontType = m_nFontType;
    // The width also moves the preview's first dot: DotOrigin() starts at x = 4 for 12 and at x =
    // 6 for 9.
    m_Preview->m_nWidth = m_nFontType == 0 ? 12 : 9;
    RefreshPreview();
    // The code is shown in hexadecimal: 65 gives "41h".
    setWindowTitle(QStringLiteral("Font Editor : %1h").arg(m_nCode, 0, 16));
    m_Drawing->update();
}

int CFontArtist_EditorDlg::exec()
{
    // A caller may have prepared the dialog already. The flag stays set afterwards, so values
    // changed later need their own call of OnInitDialog().
    if (!m_bInitDone)
        OnInitDialog();
    return QDialog::exec();
}

void CFontArtist_EditorDlg::RefreshPreview()
{
    m_Preview->m_nCells = m_Drawing->m_nCells;
    m_Preview->update();
}

void CFontArtist_EditorDlg::OnDrmMove(int column, int row)
{
    // The signal counts cells from 0 and the labels from 1: column 0, row 5 reads [1] and [6].
    m_staticX->setText(QStringLiteral("[%1]").arg(column + 1));
    m_staticY->setText(QStringLiteral("[%1]").arg(row + 1));
    // A move changes cells only during a drag. The grid writes the cell before it sends the
    // signal, so the copy already holds it.
    if (m_bLDown || m_bRDown)
        RefreshPreview();
}

void CFontArtist_EditorDlg::OnDrmLClick(int, int)
{
    // The grid has toggled the cell before this signal, so the refresh shows the new state at
    // once.
    m_bLDown = 1;
    RefreshPreview();
}

void CFontArtist_EditorDlg::OnDrmRClick(int, int)
{
    m_bRDown = 1;
    RefreshPreview();
}

void CFontArtist_EditorDlg::mouseReleaseEvent(QMouseEvent* e)
{
    // Only releases that a child control ignores arrive here, such as a right release outside the
    // grid.
    if (e->button() == Qt::LeftButton)
        m_bLDown = 0;
    else if (e->button() == Qt::RightButton)
        m_bRDown = 0;
    QDialog::mouseReleaseEvent(e);
}

// Moves every dot by the given step and wraps it round the full grid, not round the region of the
// font type. Adding the grid size before the remainder keeps the index from going negative: row 0
// shifted by -1 lands in row FONT_ROWS - 1. This holds for steps down to minus the grid size.
void CFontArtist_EditorDlg::ShiftBoth(int dRow, int dColumn)
{
    // src refers to the live cells, so the result needs a buffer of its own; writing in place
    // would overwrite dots not yet moved.
    FontGlyph shifted{};
    const FontGlyph& src = m_Drawing->m_nCells;
    for (int r = 0; r < FONT_ROWS; ++r)
        for (int c = 0; c < FONT_COLS; ++c)
            shifted[(r + dRow + FONT_ROWS) % FONT_ROWS][(c + dColumn + FONT_COLS) % FONT_COLS] = src[r][c];
    m_Drawing->m_nCells = shifted;
    m_Preview->m_nCells = shifted;
    m_Drawing->update();
    m_Preview->update();
}

void CFontArtist_EditorDlg::OnShiftLeft() { ShiftBoth(0, -1); }
void CFontArtist_EditorDlg::OnShiftRight() { ShiftBoth(0, 1); }
void CFontArtist_EditorDlg::OnShiftUp() { ShiftBoth(-1, 0); }
void CFontArtist_EditorDlg::OnShiftDown() { ShiftBoth(1, 0); }

void CFontArtist_EditorDlg::OnHideGrid()
{
    const int show = m_checkHideGrid->isChecked() ? 0 : 1;
    if (m_Drawing->m_bShowGrid != show) {
        m_Drawing->m_bShowGrid = show;
        m_Drawing->update();
    }
    // Showing the grid again only locks this box; its tick and m_bShowRegion are kept for the next
    // time the grid is hidden.
    m_checkHideRegion->setEnabled(m_checkHideGrid->isChecked());
}

void CFontArtist_EditorDlg::OnHideRegion()
{
    const int show = m_checkHideRegion->isChecked() ? 0 : 1;
    // The box can be clicked only while the grid is hidden, which is when this flag alone decides
    // about the region lines.
    if (m_Drawing->m_bShowRegion != show) {
        m_Drawing->m_bShowRegion = show;
        m_Drawing->update();
    }
}

void CFontArtist_EditorDlg::OnClear()
{
    ClearGlyph(m_Drawing->m_nCells);
    ClearGlyph(m_Preview->m_nCells);
    m_Drawing->update();
    m_Preview->update();
}
