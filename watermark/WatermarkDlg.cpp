/*
 * Runs the watermark editor's window: it builds the menu and turns each command into a call on the
 * page editor, the attribute window or the progress dialog that sends printer data. The page has
 * to be added before the first show, because that show runs OnInitDialog, which displays page 0
 * and creates the attribute window. The selected row of the attribute window serves as the index
 * into the view's m_listLayers, so both must keep the same order. Commands that change the objects
 * therefore end in RefreshLayers, which brings the list and the canvas up to date.
 */
#include "WatermarkDlg.h"

#include "WatermarkDialogs.h"
#include "WatermarkRender.h"
#include "WatermarkView.h"
#include "WriteProgressDlg.h"
#include "app/core/PrefsStatic.h"
#include "res/FileChooser.h"
#include "res/Messages.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QMenuBar>
#include <QVBoxLayout>

namespace {
// The client area: 525 x 255 dialog units of an 8-point dialog font.
constexpr int kClientWidth = 788;
// With dialog base units of 6 by 13 pixels the sizes work out as 525 * 6 / 4 = 787.5 and 255 * 13
// / 8 = 414.4, both rounded up.
constexpr int kClientHeight = 415;
} // namespace

CWatermarkDlg::CWatermarkDlg(QWidget* parent) : CPageContainerDlg(parent)
{
    setWindowTitle(LoadStringId(215));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_menu = new QMenuBar(this);
    // The layout puts the menu bar above its contents, so the bar's height adds to the fixed
    // client area instead of cutting into it.
    layout->setMenuBar(m_menu);
    m_client = new QWidget(this);
    m_client->setFixedSize(kClientWidth, kClientHeight);
    layout->addWidget(m_client);
    // The banner lies under the page and stays hidden.
    m_banner = new CPrefsStatic(m_client);
    m_banner->setObjectName(QStringLiteral("banner880"));
    m_banner->setText(LoadStringId(215));
    m_banner->setGeometry(0, 0, kClientWidth, 28);
    m_banner->hide();
    // Created after the banner, so it stacks above it. OnInitDialog derives the page's rectangle
    // from this frame.
    m_stPage = new QFrame(m_client);
    m_stPage->setObjectName(QStringLiteral("page804"));
    m_stPage->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_stPage->setGeometry(0, 0, kClientWidth, kClientHeight);
    BuildMenu();
}

// The container frees the page records; the view goes with the dialog's window.
CWatermarkDlg::~CWatermarkDlg() = default;

// Fills the menu bar made by the constructor. Every entry goes through the local helper, which
// ties a menu text to a member function taking no arguments.
void CWatermarkDlg::BuildMenu()
{
    // The part of the text after the tab is only drawn in the menu; the key works because of the
    // shortcut set here. Entries without a key leave the default empty sequence and skip that
    // step.
    auto add = [this](QMenu* m, const QString& text, void (CWatermarkDlg::*fn)(), const QKeySequence& key = {}) {
        QAction* a = m->addAction(text);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        // The inner lambda copies this and fn, since the helper and its parameters are gone by the
        // time the entry is clicked.
        connect(a, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
        return a;
    };
    QMenu* main = m_menu->addMenu(QStringLiteral("&Main"));
    add(main, QStringLiteral("&New\tCtrl+N"), &CWatermarkDlg::OnFileNew, QKeySequence(Qt::CTRL | Qt::Key_N));
    add(main, QStringLiteral("&Open...\tCtrl+O"), &CWatermarkDlg::OnFileOpen, QKeySequence(Qt::CTRL | Qt::Key_O));
    add(main, QStringLiteral("&Save\tCtrl+S"), &CWatermarkDlg::OnFileSave, QKeySequence(Qt::CTRL | Qt::Key_S));
    add(main, QStringLiteral("Save &As..."), &CWatermarkDlg::OnFileSaveAs);
    main->addSeparator();
    add(main, QStringLiteral("E&xit"), &CWatermarkDlg::OnFileExit);
    QMenu* wm = m_menu->addMenu(QStringLiteral("Watermark"));
    add(wm, QStringLiteral("Download"), &CWatermarkDlg::OnWatermarkDownload);
    add(wm, QStringLiteral("Watermark On"), &CWatermarkDlg::OnWatermarkOn);
    add(wm, QStringLiteral("Watermark Off"), &CWatermarkDlg::OnWatermarkOff);
    add(wm, QStringLiteral("Watermark Print"), &CWatermarkDlg::OnWatermarkPrint);
    QMenu* perm = wm->addMenu(QStringLiteral("Permanent Set"));
    add(perm, QStringLiteral("Watermark On"), &CWatermarkDlg::OnPermanentOn);
    add(perm, QStringLiteral("Watermark Off"), &CWatermarkDlg::OnPermanentOff);
    add(wm, QStringLiteral("Size..."), &CWatermarkDlg::OnPageSize);
    QMenu* attr = m_menu->addMenu(QStringLiteral("Attribute"));
    add(attr, QStringLiteral("Modify"), &CWatermarkDlg::OnAttrModify);
    add(attr, QStringLiteral("Remove"), &CWatermarkDlg::OnAttrRemove);
    add(attr, QStringLiteral("Reset"), &CWatermarkDlg::OnAttrReset);
    QMenu* obj = m_menu->addMenu(QStringLiteral("Object"));
    add(obj, QStringLiteral("Forward"), &CWatermarkDlg::OnObjectForward);
    add(obj, QStringLiteral("Backward"), &CWatermarkDlg::OnObjectBackward);
    obj->addSeparator();
    add(obj, QStringLiteral("Line"), &CWatermarkDlg::OnObjectLine);
    add(obj, QStringLiteral("Rectangle"), &CWatermarkDlg::OnObjectRectangle);
    add(obj, QStringLiteral("Ellipse"), &CWatermarkDlg::OnObjectEllipse);
    add(obj, QStringLiteral("Text"), &CWatermarkDlg::OnObjectText);
    add(obj, QStringLiteral("Bitmap"), &CWatermarkDlg::OnObjectBitmap);
    obj->addSeparator();
    // Kept in a member because its check mark has to be set again later, both when the menu opens
    // and after each toggle.
    m_actAttribute = add(obj, QStringLiteral("&Attribute"), &CWatermarkDlg::OnObjectAttribute);
    m_actAttribute->setCheckable(true);
    // The check mark follows m_bAttrVisible when the menu opens.
    connect(obj, &QMenu::aboutToShow, this, [this] { m_actAttribute->setChecked(m_bAttrVisible != FALSE); });
    // Ctrl+P is in the accelerator table but has no command here.
}

// The container calls the factory and appends the page record, so the newest record is the one
// that gets the title. A null result means nothing was added, and no existing record's title may
// be touched.
CPageWnd* CWatermarkDlg::AddPage(const QString& title)
{
    CPageWnd* page = CPageContainerDlg::AddPage([this] { return static_cast<CPageWnd*>(new CWatermarkView(this)); }, 0);
    if (page)
        m_arrPages.back()->m_strPageTitle = title;
    return page;
}

// Empties the banner before the container switches pages and sets the title only afterwards, so
// that a previous title does not stand beside a page still being shown. A record without a window
// leaves the banner as it was.
void CWatermarkDlg::ShowPage(_PageInfo* pInfo, int nCmdShow)
{
    if (!pInfo || !pInfo->m_pPageWnd)
        return;
    m_banner->setText(QString());
    CPageContainerDlg::ShowPage(pInfo, nCmdShow);
    m_banner->setText(pInfo->m_strPageTitle);
}

// Gives null when there is no page 0 or when its window is not a watermark view; the callers test
// for that before they use it.
CWatermarkView* CWatermarkDlg::View() const
{
    const _PageInfo* page = PageAt(0);
    return page ? qobject_cast<CWatermarkView*>(page->m_pPageWnd.data()) : nullptr;
}

void CWatermarkDlg::OnInitDialog()
{
    // The placeholder's place in the dialog needs the laid-out menu bar above it.
    layout()->activate();
    // The page rectangle has to be set before ShowPage below, which places the page by it.
    SetPageRectFrom(m_stPage, 2);
    m_banner->m_crText = QApplication::palette().color(QPalette::Button);
    m_banner->m_nFontWeight = 700;
    m_banner->m_nFontSize = 14;
    m_banner->m_strFontName = QStringLiteral("MS Shell Dlg");
    m_banner->m_crGradient = QColor(200, 128, 128);
    m_banner->m_strRightText = LoadStringId(215);
    if (_PageInfo* first = PageAt(0))
        ShowPage(first, SW_SHOW);
    // showEvent reads a non-null m_pAttrDlg as the sign that this method has run, so the pointer
    // must be set here. The window itself is shown later, by showEvent.
    m_pAttrDlg = new CWatermark_AttributeDlg(this);
    m_bAttrVisible = TRUE;
}

void CWatermarkDlg::showEvent(QShowEvent* e)
{
    // Taken before the base call, because that call creates the attribute window and the pointer
    // would no longer tell a first show from a later one. On later shows the window is neither
    // shown nor moved again.
    const bool first = !m_pAttrDlg;
    // Runs OnInitDialog on the first show, then gives the dialog its place on the screen.
    CPageContainerDlg::showEvent(e);
    if (first && m_pAttrDlg) {
        m_pAttrDlg->show();
        m_pAttrDlg->PlaceBesideOwner();
    }
}

// Call after any change to the object list. It rebuilds the attribute window's rows from the
// view's list, then recomputes the canvas and repaints; without it the rows could name objects
// that have moved or gone. Before the first show there is no attribute window and only the view is
// refreshed.
void CWatermarkDlg::RefreshLayers()
{
    CWatermarkView* v = View();
    if (!v)
        return;
    if (m_pAttrDlg)
        m_pAttrDlg->RefreshList(v->m_listLayers);
    v->UpdateCanvasRect();
    v->update();
}

// Opens the editor that fits the object's type and hands it the position to change. An index
// outside the list is ignored. Figures are matched as a range, so the codes for line, rectangle
// and ellipse must stay adjacent, with line lowest and ellipse highest.
void CWatermarkDlg::ModifyLayer(int nIndex)
{
    CWatermarkView* v = View();
    if (!v || nIndex < 0 || std::size_t(nIndex) >= v->m_listLayers.size())
        return;
    const int type = v->m_listLayers[std::size_t(nIndex)]->nType;
    if (type == LAYER_BITMAP)
        v->EditBitmap(nIndex);
    else if (type == LAYER_TEXT)
        v->EditText(nIndex);
    else if (type >= LAYER_LINE && type <= LAYER_ELLIPSE)
        v->EditFigure(type, nIndex);
    RefreshLayers();
}

// Uses the same editors as ModifyLayer, but passes -1 in place of a position because the object is
// not in the list yet. A type code that matches no branch opens nothing.
void CWatermarkDlg::AddLayer(int nType)
{
    if (CWatermarkView* v = View()) {
        if (nType == LAYER_BITMAP)
            v->EditBitmap(-1);
        else if (nType == LAYER_TEXT)
            v->EditText(-1);
        else if (nType >= LAYER_LINE && nType <= LAYER_ELLIPSE)
            v->EditFigure(nType, -1);
    }
    RefreshLayers();
}

// Gives -1 both when nothing is selected and when the attribute window does not exist yet, so
// callers need only one test.
int CWatermarkDlg::SelectedPosition()
{
    return m_pAttrDlg ? m_pAttrDlg->m_nSelected : -1;
}

// Swaps the selected object with a neighbour: 1 moves it towards the end of the list, -1 towards
// the head. In a list of three, position 1 with direction 1 becomes position 2; a further step
// fails the test 2 + 1 < 3 and changes nothing.
void CWatermarkDlg::MoveLayer(int nDirection)
{
    CWatermarkView* v = View();
    const int pos = SelectedPosition();
    if (v && pos >= 0 && std::size_t(pos) < v->m_listLayers.size()) {
        auto& list = v->m_listLayers;
        if (nDirection == 1 && std::size_t(pos) + 1 < list.size()) {
            std::swap(list[std::size_t(pos)], list[std::size_t(pos) + 1]);
            // The selection follows the object to its new place, so repeated moves act on the same
            // one. The pointer cannot be null here, since without the window the position would be
            // -1.
            m_pAttrDlg->SelectItem(pos + 1);
        } else if (nDirection == -1 && pos > 0) {
            std::swap(list[std::size_t(pos)], list[std::size_t(pos) - 1]);
            m_pAttrDlg->SelectItem(pos - 1);
        }
    }
    RefreshLayers();
}

// Runs the progress dialog modally, so the caller's buffer has to live only until this returns;
// the commands below pass local vectors. With a null pData the length is ignored and the dialog
// keeps its own defaults.
BOOL CWatermarkDlg::SendData(int nLength, const QString& strTitle, BOOL bReadReply, const BYTE* pData)
{
    CWriteProgressDlg dlg(this);
    dlg.m_strTitle = strTitle;
    dlg.m_bReadReply = bReadReply;
    if (pData) {
        dlg.m_pData = pData;
        dlg.m_nLength = DWORD(nLength);
    }
    return dlg.exec() == QDialog::Accepted ? TRUE : FALSE;
}

QString CWatermarkDlg::FileFilter() const
{
    return LoadStringId(408) + QStringLiteral("(*.kwi)");
}

void CWatermarkDlg::OnFileNew()
{
    CWatermarkView* v = View();
    if (!v)
        return;
    // String 563 becomes the path of a page that has no file yet. OnFileSave and OnFileExit
    // compare against the same string, so the three must use the same id.
    v->ClearLayers();
    RefreshLayers();
    v->m_strFileName = LoadStringId(553);
    v->m_strFilePath = LoadStringId(563);
    v->SetTitle();
}

void CWatermarkDlg::OnFileOpen()
{
    CWatermarkView* v = View();
    if (!v)
        return;
    RunFileDialog(v, true);
}

void CWatermarkDlg::OnFileSave()
{
    CWatermarkView* v = View();
    if (!v)
        return;
    // A page still carrying the placeholder path has nowhere to be saved, so the user is asked for
    // a file name first.
    if (v->m_strFilePath == LoadStringId(563))
        OnFileSaveAs();
    else
        v->SaveFile(v->m_strFilePath);
}

void CWatermarkDlg::OnFileSaveAs()
{
    CWatermarkView* v = View();
    if (!v)
        return;
    RunFileDialog(v, false);
}

// Asks for a .kwi path and opens or saves it. The page takes the new path only when that
// worked: after a failure it still belongs to the file it came from.
void CWatermarkDlg::RunFileDialog(CWatermarkView* v, bool open)
{
    const QString path =
        ChooseFile({open ? FileChoice::Open : FileChoice::Save, this, QString(), FileFilter(), QStringLiteral("kwi")});
    // An empty path means no file was chosen, and the page keeps its present name and contents.
    if (path.isEmpty())
        return;
    const QString oldPath = v->m_strFilePath;
    const QString oldName = v->m_strFileName;
    // The view carries the new path and name while it opens or saves, so the old ones are held
    // aside and put back if that fails.
    v->m_strFilePath = path;
    v->m_strFileName = QFileInfo(path).fileName();
    if (!(open ? v->OpenFile(path) : v->SaveFile(path))) {
        v->m_strFilePath = oldPath;
        v->m_strFileName = oldName;
    }
}

void CWatermarkDlg::OnFileExit()
{
    CWatermarkView* v = View();
    // Changes are not tracked: the question appears for any page that has a file path or at least
    // one object, even one just saved. Only an empty page with the placeholder path closes at
    // once.
    if (v && (v->m_strFilePath != LoadStringId(563) || !v->m_listLayers.empty())) {
        // A plain question under the tool's own caption, without an icon.
        g_strMessage = LoadStringId(224);
        if (TsyMessageBoxText(g_strMessage, MB_YESNO, 224, LoadStringId(225)) == IDYES)
            OnFileSave();
    }
    accept();
}

void CWatermarkDlg::OnWatermarkDownload()
{
    CWatermarkView* v = View();
    if (!v)
        return;
    // The view makes the image and the builder wraps it into the bytes to send. The vector stays
    // alive through SendData, which returns only when the progress dialog has closed.
    const std::vector<BYTE> buf = BuildDownloadCommand(v->MakeDownloadImage());
    SendData(int(buf.size()), LoadStringId(218), FALSE, buf.data());
}

void CWatermarkDlg::OnWatermarkOn()
{
    const std::vector<BYTE> buf = BuildWatermarkOnOff(true);
    SendData(int(buf.size()), LoadStringId(219), FALSE, buf.data());
}

void CWatermarkDlg::OnWatermarkOff()
{
    const std::vector<BYTE> buf = BuildWatermarkOnOff(false);
    SendData(int(buf.size()), LoadStringId(220), FALSE, buf.data());
}

void CWatermarkDlg::OnWatermarkPrint()
{
    const std::vector<BYTE> buf = BuildTestPrint();
    SendData(int(buf.size()), LoadStringId(221), FALSE, buf.data());
}

void CWatermarkDlg::OnPermanentOn()
{
    const std::vector<BYTE> buf = BuildPermanentSet(true);
    // The two permanent commands ask the progress dialog to read a reply; the other commands pass
    // FALSE.
    SendData(int(buf.size()), LoadStringId(222), TRUE, buf.data());
}

void CWatermarkDlg::OnPermanentOff()
{
    const std::vector<BYTE> buf = BuildPermanentSet(false);
    SendData(int(buf.size()), LoadStringId(223), TRUE, buf.data());
}

void CWatermarkDlg::OnPageSize()
{
    CWatermarkView* v = View();
    if (!v)
        return;
    CWatermark_PaperSizeDlg dlg(this);
    dlg.m_nHeight = v->m_nPageHeight;
    dlg.m_nWidth = v->m_nPageWidth;
    // Must follow the two assignments, so that the dialog starts from the page's present size, and
    // must come before exec().
    dlg.OnInitDialog();
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Reached only after OK, so a cancelled dialog leaves the page size alone. The object list is
    // unchanged, which is why the canvas is updated without RefreshLayers.
    v->m_nPageHeight = dlg.m_nHeight;
    v->m_nPageWidth = dlg.m_nWidth;
    v->UpdateCanvasRect();
    v->update();
}

void CWatermarkDlg::OnAttrModify()
{
    const int pos = SelectedPosition();
    if (pos >= 0)
        ModifyLayer(pos);
}

void CWatermarkDlg::OnAttrRemove()
{
    const int pos = SelectedPosition();
    if (pos < 0)
        return;
    if (CWatermarkView* v = View())
        v->RemoveLayer(pos);
    RefreshLayers();
}

void CWatermarkDlg::OnAttrReset()
{
    // The selection is dropped before the objects are, so it does not point at a position that no
    // longer exists.
    if (m_pAttrDlg)
        m_pAttrDlg->SelectItem(-1);
    if (CWatermarkView* v = View())
        v->ClearLayers();
    RefreshLayers();
}

// Forward means towards the head of the list, so position 2 becomes 1; Backward passes 1 and goes
// the other way.
void CWatermarkDlg::OnObjectForward()
{
    if (SelectedPosition() >= 0)
        MoveLayer(-1);
}

void CWatermarkDlg::OnObjectBackward()
{
    if (SelectedPosition() >= 0)
        MoveLayer(1);
}

// These five differ only in the type code, from which AddLayer picks the editor.
void CWatermarkDlg::OnObjectLine() { AddLayer(LAYER_LINE); }
void CWatermarkDlg::OnObjectRectangle() { AddLayer(LAYER_RECTANGLE); }
void CWatermarkDlg::OnObjectEllipse() { AddLayer(LAYER_ELLIPSE); }
void CWatermarkDlg::OnObjectText() { AddLayer(LAYER_TEXT); }
void CWatermarkDlg::OnObjectBitmap() { AddLayer(LAYER_BITMAP); }

void CWatermarkDlg::OnObjectAttribute()
{
    m_bAttrVisible = m_bAttrVisible ? FALSE : TRUE;
    if (m_pAttrDlg)
        m_pAttrDlg->setVisible(m_bAttrVisible != FALSE);
    // A checkable action has already flipped its own mark when it triggers; setting it from the
    // flag keeps the mark and the window in step.
    m_actAttribute->setChecked(m_bAttrVisible != FALSE);
}
