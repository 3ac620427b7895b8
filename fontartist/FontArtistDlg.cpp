/*
 * Edits a table of printer font glyphs shown as a grid of boxes, and moves it between the screen,
 * a file and the printer. The boxes hold the glyph data itself; TableFromBoxes gathers it for
 * saving and writing, while opening and reading first obtain a complete table and then fill the
 * boxes. Font type and code page mode live both in members and in radio buttons, so handlers call
 * UpdateData(TRUE) before they use them and UpdateData(FALSE) after they set them. Edits set a
 * box's m_bModified and clear m_bSaved, and OnNew looks at both before it discards anything.
 */
#include "FontArtistDlg.h"
#include "app/core/WaitCursor.h"
#include "app/core/PrefsStatic.h"
#include "app/core/PrinterInfo.h"
#include "fontartist/FontAccel.h"
#include "fontartist/FontExchange.h"
#include "fontartist/FontArtist_EditorDlg.h"
#include "res/FileChooser.h"
#include "res/Messages.h"
#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QSaveFile>
#include <algorithm>

namespace {
// Returned by reference so that SetFontArtistEditorRunner can replace it. While it is empty, a
// double click runs the editor with its own exec.
FontArtistEditorRunner& EditorRunner()
{
    static FontArtistEditorRunner runner;
    return runner;
}

// Only the user-font entry is offered: the list of the file dialogs ends behind it.
QString FontFileFilter() { return LoadStringId(407) + QStringLiteral("(*.uft)"); }


// Boxes of 30 x 58 at a pitch of 32 x 60 leave a gap of 2 pixels. Sixteen columns end at 48 + 16 *
// 32 = 560, left of the button panel at 580, and eight rows end at 58 + 8 * 60 = 538, above the
// file name line at 546.
constexpr int kBoxLeft = 48;
constexpr int kBoxTop = 58;
constexpr int kBoxPitchX = 32;
constexpr int kBoxPitchY = 60;
constexpr int kPanelX = 580;
} // namespace

// Hands back the runner that was set before, so the caller can put it back later.
FontArtistEditorRunner SetFontArtistEditorRunner(FontArtistEditorRunner runner)
{
    FontArtistEditorRunner previous = EditorRunner();
    EditorRunner() = std::move(runner);
    return previous;
}

// "glyphs" becomes "glyphs.uft", while "glyphs.uft" stays as it is.
QString ApplyUftExtension(const QString& path)
{
    return path.contains(QStringLiteral(".uft")) ? path : path + QStringLiteral(".uft");
}

CFontArtistDlg::CFontArtistDlg(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    m_hSkin = FontArtistBitmap(144);
    // The controls must exist before OnInitDialog, which sets captions, radio buttons and box
    // codes on them.
    CreateControls();
    OnInitDialog();
}

CFontArtistDlg::~CFontArtistDlg() = default;

// Finds a control by the id it was registered with in CreateControls; an id that was not
// registered gives nullptr.
QWidget* CFontArtistDlg::GetDlgItem(int nID) const { return m_controls.value(nID, nullptr); }

void CFontArtistDlg::CreateControls()
{
    setFixedSize(740, 600);

    m_Banner = new CPrefsStatic(this);
    m_Banner->setGeometry(0, 0, width(), 32);
    m_controls.insert(IDC_BANNER, m_Banner);

    for (int c = 0; c < 16; ++c) {
        auto* l = new QLabel(QString::number(c, 16).toUpper() + QLatin1Char('h'), this);
        l->setGeometry(kBoxLeft + c * kBoxPitchX, 38, 30, 16);
        l->setAlignment(Qt::AlignCenter);
    }
    for (int r = 0; r < 8; ++r) {
        m_rowLabel[r] = new QLabel(this);
        m_rowLabel[r]->setGeometry(4, kBoxTop + r * kBoxPitchY + 20, 40, 16);
        m_controls.insert(IDC_ROWLABEL_FIRST + r, m_rowLabel[r]);
    }
    for (int i = 0; i < FONT_BOXES; ++i) {
        auto* box = new CFontBox(this);
        // Box 33 is column 33 % 16 = 1 and row 33 / 16 = 2, so it sits at x = 48 + 32 = 80 and y =
        // 58 + 120 = 178.
        box->setGeometry(kBoxLeft + (i % 16) * kBoxPitchX, kBoxTop + (i / 16) * kBoxPitchY, 30, 58);
        m_FontBox[i] = box;
        m_controls.insert(IDC_FONTBOX_FIRST + i, box);
        connect(box, &CFontBox::FNT_LCLICK, this, &CFontArtistDlg::OnFontLClick);
        connect(box, &CFontBox::FNT_DBLCLICK, this, &CFontArtistDlg::OnFontDblClick);
    }

    auto* lf = new QLabel(QStringLiteral("Loaded File Name:"), this);
    lf->setGeometry(6, 546, 110, 18);
    m_staticFileName = new QLabel(QStringLiteral("---------"), this);
    m_staticFileName->setGeometry(118, 546, 300, 18);
    m_controls.insert(IDC_FILENAME, m_staticFileName);
    auto* ls = new QLabel(QStringLiteral("Selected Font :"), this);
    ls->setGeometry(430, 546, 96, 18);
    m_staticSelected = new QLabel(QStringLiteral("--h"), this);
    m_staticSelected->setGeometry(528, 546, 40, 18);
    m_controls.insert(IDC_SELECTED, m_staticSelected);
    m_Progress = new QProgressBar(this);
    m_Progress->setRange(0, 100);
    m_Progress->setValue(0);
    m_Progress->setTextVisible(false);
    m_Progress->setGeometry(6, 572, 556, 16);
    m_controls.insert(IDC_PROGRESS, m_Progress);

    auto makeButton = [this](int id, QWidget* parent, int x, int y) {
        auto* b = new CImageTextButton(parent);
        b->move(x, y);
        m_controls.insert(id, b);
        return b;
    };
    m_btnNew = makeButton(IDC_NEW, this, kPanelX, 44);
    m_btnOpen = makeButton(IDC_OPEN, this, kPanelX, 74);
    m_btnSave = makeButton(IDC_SAVE, this, kPanelX, 104);
    m_btnSaveAs = makeButton(IDC_SAVEAS, this, kPanelX, 134);
    m_btnWrite = makeButton(IDC_WRITE, this, kPanelX, 164);
    m_btnRead = makeButton(IDC_READ, this, kPanelX, 194);
    m_btnPrint = makeButton(IDC_PRINT, this, kPanelX, 224);

    auto* groupType = new QGroupBox(QStringLiteral("Font Type"), this);
    groupType->setGeometry(kPanelX, 256, 150, 86);
    m_groupFontType = new QButtonGroup(this);
    const char* typeNames[3] = {"Font A (12X24)", "Font B (9X17)", "Font C (9X24)"};
    for (int i = 0; i < 3; ++i) {
        m_radioFontType[i] = new QRadioButton(QString::fromLatin1(typeNames[i]), groupType);
        m_radioFontType[i]->setGeometry(10, 18 + i * 22, 134, 20);
        // The button's id in the group is the font type number itself, which UpdateData reads with
        // checkedId and looks up again with button.
        m_groupFontType->addButton(m_radioFontType[i], i);
        m_controls.insert(IDC_FONT_A + i, m_radioFontType[i]);
        // The clicked signal comes from the user and not from setChecked. UpdateData(FALSE) can
        // therefore set the buttons without starting OnFontType, which would empty the table.
        connect(m_radioFontType[i], &QRadioButton::clicked, this, &CFontArtistDlg::OnFontType);
    }
    auto* groupPage = new QGroupBox(QStringLiteral("Code Page"), this);
    groupPage->setGeometry(kPanelX, 346, 150, 64);
    m_groupCodePage = new QButtonGroup(this);
    m_radioCodePage[0] = new QRadioButton(QStringLiteral("Custom ASCII"), groupPage);
    m_radioCodePage[1] = new QRadioButton(QStringLiteral("Custom CodePage"), groupPage);
    for (int i = 0; i < 2; ++i) {
        m_radioCodePage[i]->setGeometry(10, 18 + i * 22, 134, 20);
        m_groupCodePage->addButton(m_radioCodePage[i], i);
        m_controls.insert(IDC_CUSTOM_ASCII + i, m_radioCodePage[i]);
    }
    connect(m_radioCodePage[0], &QRadioButton::clicked, this, &CFontArtistDlg::OnCustomAscii);
    connect(m_radioCodePage[1], &QRadioButton::clicked, this, &CFontArtistDlg::OnCustomCodePage);

    auto* groupEdit = new QGroupBox(QStringLiteral("Font Edit"), this);
    groupEdit->setGeometry(kPanelX, 414, 150, 112);
    m_btnCopy = makeButton(IDC_COPY, groupEdit, 35, 18);
    m_btnCut = makeButton(IDC_CUT, groupEdit, 35, 40);
    m_btnPaste = makeButton(IDC_PASTE, groupEdit, 35, 62);
    m_btnDelete = makeButton(IDC_DELETE, groupEdit, 35, 84);

    m_btnClose = makeButton(IDC_CLOSE, this, kPanelX, 560);

    connect(m_btnNew, &QAbstractButton::clicked, this, &CFontArtistDlg::OnNew);
    connect(m_btnOpen, &QAbstractButton::clicked, this, &CFontArtistDlg::OnOpen);
    connect(m_btnSave, &QAbstractButton::clicked, this, &CFontArtistDlg::OnSave);
    connect(m_btnSaveAs, &QAbstractButton::clicked, this, &CFontArtistDlg::OnSaveAs);
    connect(m_btnWrite, &QAbstractButton::clicked, this, &CFontArtistDlg::OnWriteToPrinter);
    connect(m_btnRead, &QAbstractButton::clicked, this, &CFontArtistDlg::OnReadFromPrinter);
    connect(m_btnPrint, &QAbstractButton::clicked, this, &CFontArtistDlg::OnPrintSelfTest);
    connect(m_btnClose, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_btnCopy, &QAbstractButton::clicked, this, &CFontArtistDlg::OnCopy);
    connect(m_btnCut, &QAbstractButton::clicked, this, &CFontArtistDlg::OnCut);
    connect(m_btnPaste, &QAbstractButton::clicked, this, &CFontArtistDlg::OnPaste);
    connect(m_btnDelete, &QAbstractButton::clicked, this, &CFontArtistDlg::OnDelete);
}

void CFontArtistDlg::OnInitDialog()
{
    // Has to come before SetCodePageMode below, which starts by reading the radio buttons: with
    // none checked yet, it would store -1 in both members.
    UpdateData(FALSE);

    QString title = LoadStringId(154);
    if (title.isEmpty())
        title = QStringLiteral("Font Artist");
    setWindowTitle(title);
    m_Banner->setText(title);
    m_Banner->UseToolLook();

    // What sets one button apart from the next: its caption string, the key name shown behind it,
    // the large or small bitmap set, and whether the text starts at a fixed point.
    struct Face {
        CImageTextButton* button;
        UINT nText;
        const char* suffix;
        bool bLarge;
        bool bAtPoint;
    };
    const Face faces[] = {
        {m_btnNew, 553, "                  Ctrl+N", true, true},
        {m_btnOpen, 554, "        Ctrl+O", true, true},
        {m_btnSave, 555, "                 Ctrl+S", true, true},
        {m_btnSaveAs, 556, "           Ctrl+A", true, true},
        {m_btnWrite, 199, "", true, true},
        {m_btnRead, 200, "", true, true},
        {m_btnPrint, 557, "", true, true},
        {m_btnClose, 558, "", true, false},
        {m_btnCopy, 559, "   Ctrl+C", false, false},
        {m_btnCut, 560, "   Ctrl+X", false, false},
        {m_btnPaste, 561, "   Ctrl+V", false, false},
        {m_btnDelete, 562, "     Del", false, false},
    };
    for (const Face& f : faces) {
        if (f.bLarge)
            f.button->SetBitmaps(137, 141, 139);
        else
            f.button->SetBitmaps(154, 152, 153);
        f.button->m_strText = LoadStringId(f.nText) + QString::fromLatin1(f.suffix);
        f.button->setAccessibleName(f.button->m_strText);
        if (f.bAtPoint) {
            f.button->m_nTextX = 20;
            f.button->m_nTextY = 6;
        }
        f.button->m_crText = f.bLarge ? QColor(72, 61, 139) : QColor(150, 108, 79);
        f.button->m_crDisabled = QColor(129, 129, 129);
        f.button->FitCaption();
    }
    // A button widened for its caption stays inside the dialog.
    int right = width();
    // The Copy, Cut, Paste and Delete buttons sit in a group box, so their own x is relative to
    // it; mapTo gives each right edge in dialog coordinates.
    for (const Face& f : faces)
        right = std::max(right, f.button->mapTo(this, QPoint(f.button->width(), 0)).x());
    if (right > width()) {
        // The size was fixed in CreateControls, so the wider one has to be fixed anew. The banner
        // was laid out for the old width and has to follow.
        setFixedSize(right, height());
        m_Banner->resize(width(), m_Banner->height());
    }

    InstallFontAccelerators(this, [this](int nCommand) { OnCommand(nCommand); });

    for (int i = 0; i < FONT_BOXES; ++i)
        m_FontBox[i]->m_nCode = 0x80 + i;
    SetCodePageMode(m_nCodePageMode);
}

// Keys end in the same handlers as the buttons, so both ways share the checks for a selection or
// an unsaved table.
void CFontArtistDlg::OnCommand(int nCommand)
{
    switch (nCommand) {
    case ID_FA_NEW: OnNew(); break;
    case ID_FA_OPEN: OnOpen(); break;
    case ID_FA_SAVE: OnSave(); break;
    case ID_FA_SAVEAS: OnSaveAs(); break;
    case ID_FA_COPY: OnCopy(); break;
    case ID_FA_CUT: OnCut(); break;
    case ID_FA_PASTE: OnPaste(); break;
    case ID_FA_DELETE: OnDelete(); break;
    case ID_FA_ENTER: OnEnterKey(); break;
    default: break; // Esc and the arrows do nothing here
    }
}

// TRUE copies the radio buttons to the members, FALSE the members to the buttons. A group with no
// checked button reads as -1.
void CFontArtistDlg::UpdateData(BOOL bSaveAndValidate)
{
    if (bSaveAndValidate) {
        m_nFontType = m_groupFontType->checkedId();
        m_nCodePageMode = m_groupCodePage->checkedId();
        return;
    }
    auto put = [](QButtonGroup* group, int value) {
        if (QAbstractButton* b = group->button(value)) {
            b->setChecked(true);
            return;
        }
        // An exclusive group does not let its checked button be unchecked. For a value without a
        // button the rule is lifted for a moment, so that the group can end with none checked.
        group->setExclusive(false);
        for (QAbstractButton* b : group->buttons())
            b->setChecked(false);
        group->setExclusive(true);
    };
    put(m_groupFontType, m_nFontType);
    put(m_groupCodePage, m_nCodePageMode);
}

void CFontArtistDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_hSkin.isNull())
        p.fillRect(rect(), palette().color(QPalette::Window));
    else
        p.drawImage(rect(), m_hSkin);
}

FontTable CFontArtistDlg::TableFromBoxes() const
{
    FontTable t{};
    for (int i = 0; i < FONT_BOXES; ++i)
        t[i] = m_FontBox[i]->m_nCells;
    return t;
}

// Empties the glyphs and their modified marks but leaves the selection, the copied glyph and the
// file path alone; OnNew resets those as well.
void CFontArtistDlg::ClearAllBoxes()
{
    for (CFontBox* box : m_FontBox) {
        ClearGlyph(box->m_nCells);
        box->m_bModified = 0;
        box->update();
    }
}

void CFontArtistDlg::StepProgress()
{
    // Past the top the bar starts over, as a stepped progress control does.
    int pos = m_Progress->value() + m_nProgressStep;
    const int range = m_Progress->maximum() - m_Progress->minimum();
    // The test for a positive range keeps the loop from running for ever when there is nothing to
    // subtract.
    while (range > 0 && pos > m_Progress->maximum())
        pos -= range;
    m_Progress->setValue(pos);
}

// Gives the boxes the codes of nMode and relabels the rows; the glyphs stay in their boxes. The
// member m_nCodePageMode is not taken from nMode but read from the radio buttons, so the button of
// the new mode must be checked before the call.
void CFontArtistDlg::SetCodePageMode(int nMode)
{
    UpdateData(TRUE);
    const int first = nMode == 0 ? 0x00 : 0x80;
    // Row 2 reads "20h" in mode 0 and "A0h" in mode 1. The padding turns the single "0" of the
    // first row into "00h".
    for (int r = 0; r < 8; ++r)
        m_rowLabel[r]->setText(QString::number(first + r * 0x10, 16).toUpper().rightJustified(2, QLatin1Char('0'))
                               + QLatin1Char('h'));
    for (int i = 0; i < FONT_BOXES; ++i) {
        CFontBox* box = m_FontBox[i];
        if (nMode == 0) {
            box->m_nCode = i;
            // In ASCII mode the codes 00h to 1Fh, the first two rows, are switched off. The other
            // boxes are not disabled in either mode and need no enabling here.
            if (i < 32) {
                box->setEnabled(false);
                box->m_bDisabled = 1;
                box->update();
            }
        } else {
            box->m_nCode = 0x80 + i;
            box->setEnabled(true);
            box->m_bDisabled = 0;
            box->update();
        }
    }
    UpdateData(FALSE);
}

// --- Files --------------------------------------------------------------------------

void CFontArtistDlg::OnOpen()
{
    const QString chosen = ChooseFile({FileChoice::Open, nullptr, QString(), FontFileFilter()});
    if (chosen.isEmpty())
        return;
    const QString path = ApplyUftExtension(chosen);
    m_Progress->setValue(0);

    // The whole file is read and checked before it replaces anything: a file that
    // cannot be read or is not a user-font file leaves the table, its path and its
    // name as they were.
    QFile file(path);
    // A pipe or a device would be read for ever; a missing file fails in the open.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        TsyMessageBoxText(info.fileName() + QStringLiteral(": Not a regular file"), MB_ICONWARNING);
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        TsyMessageBoxText(QFileInfo(path).fileName() + QStringLiteral(": ") + file.errorString(), MB_ICONWARNING);
        return;
    }
    // No layout is longer than that of the code page mode; what follows is not read.
    const QByteArray data = file.read(UftFileSize(1));
    file.close();
    UftContents contents;
    const bool ok = ParseUftFile(data, contents);
    m_Progress->setValue(10);
    if (!ok) {
        TsyMessageBox(481, MB_ICONWARNING);
        return;
    }

    m_staticFileName->setText(QFileInfo(chosen).fileName());
    m_strFilePath = path;
    // The loop below starts at the first box of the loaded mode, so boxes before it would keep
    // their old glyphs without this.
    ClearAllBoxes();
    m_nCodePageMode = contents.nMode;
    m_nFontType = contents.nFontType;
    m_Progress->setValue(20);
    for (int i = FirstBox(contents.nMode); i < FONT_BOXES; ++i) {
        m_FontBox[i]->m_nCells = contents.table[i];
        m_FontBox[i]->update();
    }
    m_Progress->setValue(80);
    // Must stand before SetCodePageMode, which reads the radio buttons back into the members: the
    // mode and font type just loaded would be overwritten by the old choice.
    UpdateData(FALSE);
    SetCodePageMode(m_nCodePageMode);
    update();
    m_Progress->setValue(100);
}

// Writes the table to m_strFilePath and reports a failure itself, so callers only act on the
// result. A mode other than 0 is written as 1.
bool CFontArtistDlg::WriteFile()
{
    const QByteArray data = BuildUftFile(m_nCodePageMode == 0 ? 0 : 1, m_nFontType, TableFromBoxes());
    QSaveFile file(m_strFilePath);
    // QSaveFile writes to a temporary file and puts it in place of the target in commit. A failed
    // open, a short write or a failed commit therefore leaves the earlier file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        TsyMessageBoxText(QFileInfo(m_strFilePath).fileName() + QStringLiteral(": ") + file.errorString(),
                          MB_ICONWARNING);
        return false;
    }
    return true;
}

void CFontArtistDlg::OnSave()
{
    // Without a path there is nothing to write to yet, so the user picks one; OnSaveAs then does
    // the whole job, including m_bSaved.
    if (m_strFilePath.isEmpty()) {
        OnSaveAs();
        return;
    }
    m_Progress->setValue(0);
    UpdateData(TRUE);
    // A table that did not reach its file is not saved: New keeps asking for it.
    if (WriteFile())
        m_bSaved = 1;
    m_Progress->setValue(100);
}

void CFontArtistDlg::OnSaveAs()
{
    UpdateData(TRUE);
    const QString chosen = ChooseFile({FileChoice::Save, nullptr, QString(), FontFileFilter()});
    if (chosen.isEmpty())
        return;
    // The new path is taken only once the table is in it: after a failed write the next
    // Save goes to the file that was open before, not to the one that could not be made.
    const QString previousPath = m_strFilePath;
    // WriteFile takes its target from this member, so it must be set before the call and put back
    // if the call fails.
    m_strFilePath = ApplyUftExtension(chosen);
    m_Progress->setValue(0);
    if (WriteFile()) {
        m_staticFileName->setText(QFileInfo(chosen).fileName());
        m_bSaved = 1;
    } else {
        m_strFilePath = previousPath;
    }
    update();
    m_Progress->setValue(100);
}

// --- The printer ----------------------------------------------------------------------

FontProgress CFontArtistDlg::ProgressOfBar()
{
    // setPos puts the bar at an absolute position, step moves it on from where it is. Both
    // callbacks hold the dialog's pointer and must not be called after the dialog is gone.
    FontProgress progress;
    progress.setPos = [this](int nPos) { m_Progress->setValue(nPos); };
    progress.step = [this](int nStep) {
        m_nProgressStep = nStep;
        StepProgress();
    };
    return progress;
}

// Sends a copy of the table taken from the boxes. m_bSaved stays as it was: writing to the printer
// does not count as saving to a file.
void CFontArtistDlg::OnWriteToPrinter()
{
    UpdateData(TRUE);
    CWaitCursor wait;
    const FontExchangeResult result
        = WriteFontToPrinter(m_nCodePageMode == 0 ? 0 : 1, m_nFontType, TableFromBoxes(), ProgressOfBar());
    if (result != FontExchangeResult::Ok) {
        TsyMessageBox(482, MB_ICONWARNING);
        return;
    }
    TsyMessageBox(211, MB_ICONINFORMATION);
}

void CFontArtistDlg::OnReadFromPrinter()
{
    UpdateData(TRUE);
    CWaitCursor wait;
    const int nMode = m_nCodePageMode == 0 ? 0 : 1;
    const FontReadBack read = ReadFontFromPrinter(nMode, m_nFontType, ProgressOfBar());
    // A printer that fails part way leaves the glyphs on screen as they were.
    if (read.result == FontExchangeResult::RequestFailed) {
        TsyMessageBox(212, MB_ICONWARNING);
        return;
    }
    if (read.result != FontExchangeResult::Ok) {
        TsyMessageBox(213, MB_ICONWARNING);
        return;
    }
    ClearAllBoxes();
    // Box and table use the same index, so the k-th glyph of the mode goes from
    // read.table[FirstBox + k] to the box with that number.
    for (int k = 0; k < GlyphCount(nMode); ++k) {
        CFontBox* box = m_FontBox[FirstBox(nMode) + k];
        box->m_nCells = read.table[FirstBox(nMode) + k];
        box->update();
    }
    m_Progress->setValue(100);
    TsyMessageBox(214, MB_ICONINFORMATION);
}

void CFontArtistDlg::OnPrintSelfTest()
{
    UpdateData(TRUE);
    CWaitCursor wait;
    PrintFontSelfTest(m_nCodePageMode == 0 ? 0 : 1);
}

// --- Selection and glyph commands -------------------------------------------------------

void CFontArtistDlg::OnFontLClick(int, int)
{
    // The signal's arguments are not used; the new choice is the box marked as selected that is
    // not the current one. With box 5 current and box 9 newly marked, found is 9, box 5 loses its
    // mark and 9 becomes current. A click on the current box finds nothing and keeps it.
    int found = -1;
    for (int i = 0; i < FONT_BOXES; ++i)
        if (m_FontBox[i]->m_bSelected == 1 && i != m_nSelected)
            found = i;
    if (found >= 0) {
        if (m_nSelected >= 0) {
            m_FontBox[m_nSelected]->m_bSelected = 0;
            m_FontBox[m_nSelected]->update();
        }
        m_nSelected = found;
    }
    if (m_nSelected >= 0)
        m_staticSelected->setText(QString::number(m_FontBox[m_nSelected]->m_nCode, 16).toUpper() + QLatin1Char('h'));
    update(QRect(6, 400, 144, 200));
}

void CFontArtistDlg::OnFontDblClick(int, int)
{
    if (m_nSelected < 0)
        return;
    UpdateData(TRUE);
    CFontBox* box = m_FontBox[m_nSelected];
    CFontArtist_EditorDlg dlg(this);
    // The editor works on a copy of the glyph. It goes back into the box only when the editor is
    // accepted, so cancelling changes neither the box nor the saved state.
    dlg.m_Drawing->m_nCells = box->m_nCells;
    dlg.m_nFontType = m_nFontType;
    dlg.m_nCode = box->m_nCode;
    // Called by hand once glyph, font type and code are in place, so that the editor is set up
    // with them before it runs.
    dlg.OnInitDialog();
    const int result = EditorRunner() ? EditorRunner()(dlg) : dlg.exec();
    if (result != QDialog::Accepted)
        return;
    box->m_nCells = dlg.m_Drawing->m_nCells;
    box->m_bModified = 1;
    box->update();
    m_bSaved = 0;
}

// Keeps the glyph in the dialog's own m_ClipBox, not on the system clipboard. m_bClipValid tells a
// copied empty glyph from no copy at all.
void CFontArtistDlg::OnCopy()
{
    if (m_nSelected < 0)
        return;
    m_ClipBox.m_nCells = m_FontBox[m_nSelected]->m_nCells;
    m_bClipValid = 1;
}

void CFontArtistDlg::OnCut()
{
    if (m_nSelected < 0)
        return;
    // The copy must come first, since OnDelete empties the cells it is taken from.
    OnCopy();
    OnDelete();
}

void CFontArtistDlg::OnPaste()
{
    if (m_nSelected < 0 || !m_bClipValid)
        return;
    // The copied glyph stays valid after this, so it can be pasted into several boxes in turn.
    CFontBox* box = m_FontBox[m_nSelected];
    box->m_nCells = m_ClipBox.m_nCells;
    box->m_bModified = 1;
    box->update();
    m_bSaved = 0;
}

void CFontArtistDlg::OnDelete()
{
    if (m_nSelected < 0)
        return;
    CFontBox* box = m_FontBox[m_nSelected];
    ClearGlyph(box->m_nCells);
    // The mark and the cleared m_bSaved belong together: OnNew asks about unsaved work only when
    // both show a change.
    box->m_bModified = 1;
    box->update();
    m_bSaved = 0;
}

// Enter acts like Del: it empties the selected glyph and does nothing without a selection.
void CFontArtistDlg::OnEnterKey() { OnDelete(); }

void CFontArtistDlg::OnNew()
{
    UpdateData(TRUE);
    // Saving sets m_bSaved but leaves the boxes' modified marks, so this flag is what keeps a
    // saved table from being asked about. The next edit clears it again.
    if (!m_bSaved) {
        const bool bModified =
            std::any_of(m_FontBox.begin(), m_FontBox.end(), [](const CFontBox* b) { return b->m_bModified != 0; });
        if (bModified) {
            const int answer = TsyMessageBox(432, MB_YESNOCANCEL);
            // Cancel leaves before anything is reset, so glyphs, selection and file path all stay.
            if (answer == IDCANCEL)
                return;
            if (answer == IDYES)
                OnSave();
        }
        update();
    }
    m_staticFileName->setText(QStringLiteral("-------------"));
    m_staticSelected->setText(QStringLiteral("--h"));
    for (CFontBox* box : m_FontBox) {
        ClearGlyph(box->m_nCells);
        box->m_bSelected = 0;
        box->m_bModified = 0;
        box->update();
    }
    m_nSelected = -1;
    ClearGlyph(m_ClipBox.m_nCells);
    m_bClipValid = 0;
    // Without a path, the next Save asks for a file name instead of writing over the file that was
    // open before.
    m_strFilePath.clear();
    SetCodePageMode(m_nCodePageMode);
    update();
}

void CFontArtistDlg::OnFontType()
{
    OnNew();
    UpdateData(TRUE);
    const FontTypeInfo ft = GetFontTypeInfo(m_nFontType);
    // The boxes do not look up the font type themselves; their width and height are copied from
    // the type's record here.
    for (CFontBox* box : m_FontBox) {
        box->m_nWidth = ft.nWidth;
        box->m_nHeight = ft.nHeight;
        box->update();
    }
    UpdateData(FALSE);
}

void CFontArtistDlg::OnCustomAscii()
{
    // The clicked button is already checked when this runs, so the read inside SetCodePageMode
    // stores the new mode. Box 65 then stands for code 41h; in code page mode it is 80h + 41h =
    // C1h.
    SetCodePageMode(0);
    update();
}

void CFontArtistDlg::OnCustomCodePage()
{
    // Also switches the first two rows on again, which ASCII mode had disabled.
    SetCodePageMode(1);
    update();
}
