/*
 * Keeps a list of bitmap files meant for a printer's NV memory, lets the user set type, dither and
 * brightness of one picture at a time, and hands the list to the download dialogs. m_listImages
 * owns the items while the table cells hold bare pointers to them, so the table has to be refilled
 * or emptied whenever items are freed, before its rows are read again. Selecting a single row sets
 * m_nCurSel, loads the option controls and draws both views; the option handlers then write into
 * that item and redraw the transformed view. The list is read at construction and stored once when
 * the dialog ends.
 */
#include "NVToolDlg.h"
#include "DlgScrollView.h"
#include "NVImageList.h"
#include "NVPrinter.h"
#include "NVTool_DownDlg.h"
#include "NVTool_Down_770Dlg.h"
#include "NVTool_PrintDlg.h"
#include "NVTool_Print_770Dlg.h"
#include "NVTool_Print_NFColorDlg.h"
#include "NVTool_ResolutionDlg.h"
#include "app/core/PrefsStatic.h"
#include "app/core/PrinterInfo.h"
#include "app/core/Profile.h"
#include "app/core/SharedFunctions.h"
#include "res/FileChooser.h"
#include "res/Messages.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <sys/stat.h>

// --- Seams ---------------------------------------------------------------------------

namespace {
// Empty by default, in which case RunNVModal opens dialogs the normal way; a runner set here takes
// over for every dialog that goes through RunNVModal.
NVModalRunner g_modalRunner;

const char kSection[] = "CurrentSettings";
const char kModelType[] = "ModelType";

// The rows of the NV function combo and the functions they choose.
int NVTypeOfFunctionRow(int row)
{
    // Any row but the first gives the graphics type, so a caller has to rule out -1 (nothing
    // chosen) itself, as OnSelChangeNVFunction does.
    return row == 0 ? NV_TYPE_BIT_IMAGE : NV_TYPE_GRAPHICS;
}
} // namespace

// Hands back the runner that was set before, so a caller can put it back when done.
NVModalRunner SetNVModalRunner(NVModalRunner runner)
{
    NVModalRunner old = std::move(g_modalRunner);
    g_modalRunner = std::move(runner);
    return old;
}

int RunNVModal(QDialog& dlg)
{
    if (g_modalRunner)
        return g_modalRunner(dlg);
    // The qualified call skips virtual dispatch: if a dialog's own exec forwards to this function,
    // a plain dlg.exec() would come back here without end.
    return dlg.QDialog::exec();
}

// --- The dialog ----------------------------------------------------------------------

CNVToolDlg::CNVToolDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // All children are made before OnInitDialog runs at the end of the constructor, since it
    // fills, ranges and selects in them.
    m_banner = new CPrefsStatic(this);
    m_banner->setMinimumHeight(32);

    m_listCtrl = new QTableWidget(0, 3, this);
    m_staticInfo = new QLabel(tr("File List Info"), this);
    m_btnOpenFile = new QPushButton(tr("Open File"), this);
    m_btnRemove = new QPushButton(tr("Remove"), this);
    m_btnReset = new QPushButton(tr("Reset"), this);
    m_btnDownload = new QPushButton(tr("Download.."), this);
    m_btnPrint = new QPushButton(tr("Print"), this);
    m_comboNVFunction = new QComboBox(this);
    m_comboNVFunction->setEnabled(false);
    m_checkGrayscale = new QCheckBox(tr("Grayscale"), this);
    m_checkGrayscale->hide();
    m_comboDither = new QComboBox(this);
    m_sliderBrightness = new QSlider(Qt::Horizontal, this);
    m_sliderBrightness->setTickPosition(QSlider::TicksBelow);
    m_sliderBrightness->setEnabled(false);
    m_btnClose = new QPushButton(tr("Close"), this);
    m_pViewSource = new CDlgScrollView(this);
    m_pViewTransformed = new CDlgScrollView(this);
    m_pViewSource->setMinimumSize(240, 200);
    m_pViewTransformed->setMinimumSize(240, 200);

    // Layout.
    auto* listGroup = new QGroupBox(tr("Logo File Images"), this);
    auto* listLayout = new QVBoxLayout(listGroup);
    listLayout->addWidget(m_listCtrl);
    listLayout->addWidget(m_staticInfo);
    auto* fileButtons = new QHBoxLayout;
    for (QPushButton* b : {m_btnOpenFile, m_btnRemove, m_btnReset, m_btnDownload, m_btnPrint})
        fileButtons->addWidget(b);
    listLayout->addLayout(fileButtons);

    auto* functionGroup = new QGroupBox(tr("NV Function Options"), this);
    auto* functionLayout = new QVBoxLayout(functionGroup);
    functionLayout->addWidget(m_comboNVFunction);
    functionLayout->addWidget(m_checkGrayscale);
    auto* ditherGroup = new QGroupBox(tr("Dither"), this);
    auto* ditherLayout = new QVBoxLayout(ditherGroup);
    ditherLayout->addWidget(m_comboDither);
    auto* brightGroup = new QGroupBox(tr("Brightness"), this);
    auto* brightLayout = new QGridLayout(brightGroup);
    brightLayout->addWidget(m_sliderBrightness, 0, 0, 1, 2);
    brightLayout->addWidget(new QLabel(tr("Darken"), brightGroup), 1, 0, Qt::AlignLeft);
    brightLayout->addWidget(new QLabel(tr("Lighten"), brightGroup), 1, 1, Qt::AlignRight);
    auto* options = new QVBoxLayout;
    options->addWidget(functionGroup);
    options->addWidget(ditherGroup);
    options->addWidget(brightGroup);
    options->addStretch();

    auto* views = new QGridLayout;
    views->addWidget(m_pViewSource, 0, 0);
    views->addWidget(m_pViewTransformed, 0, 1);
    views->addWidget(new QLabel(tr("Orignal Image"), this), 1, 0, Qt::AlignHCenter);
    views->addWidget(new QLabel(tr("Transformed Image"), this), 1, 1, Qt::AlignHCenter);

    auto* top = new QHBoxLayout;
    top->addWidget(listGroup, 3);
    top->addLayout(options, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(views, 1);
    auto* closeColumn = new QVBoxLayout;
    closeColumn->addStretch();
    closeColumn->addWidget(m_btnClose);
    bottom->addLayout(closeColumn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(m_banner);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 4, 8, 0);
    body->addLayout(top);
    body->addLayout(bottom, 1);
    layout->addLayout(body, 1);

    connect(m_btnOpenFile, &QPushButton::clicked, this, &CNVToolDlg::OnOpenFile);
    connect(m_btnRemove, &QPushButton::clicked, this, &CNVToolDlg::OnRemove);
    connect(m_btnReset, &QPushButton::clicked, this, &CNVToolDlg::OnReset);
    connect(m_btnDownload, &QPushButton::clicked, this, &CNVToolDlg::OnDownload);
    connect(m_btnPrint, &QPushButton::clicked, this, &CNVToolDlg::OnPrint);
    connect(m_btnClose, &QPushButton::clicked, this, &CNVToolDlg::OnBnClickedClose);
    // clicked and the combos' activated fire only on user action, so setChecked and
    // setCurrentIndex in this file do not run the handlers. itemSelectionChanged also fires for
    // changes made by code, which is why the table is wrapped in a QSignalBlocker where its rows
    // are cleared.
    connect(m_checkGrayscale, &QCheckBox::clicked, this, &CNVToolDlg::OnGrayscale);
    connect(m_comboNVFunction, &QComboBox::activated, this, &CNVToolDlg::OnSelChangeNVFunction);
    connect(m_comboDither, &QComboBox::activated, this, &CNVToolDlg::OnSelChangeDither);
    connect(m_listCtrl, &QTableWidget::itemSelectionChanged, this, &CNVToolDlg::OnItemChangedList);
    // The slider has no value connection: its value reaches an item only through eventFilter, on a
    // mouse release.
    m_sliderBrightness->installEventFilter(this);

    // Runs after the connections, because the selectAll in RefillList must reach OnItemChangedList
    // for a stored list of one picture to be shown at once.
    OnInitDialog();
}

CNVToolDlg::~CNVToolDlg()
{
    // Covers a dialog destroyed without done(). The child widgets still exist while this body
    // runs, so OnDestroy may still touch the table.
    OnDestroy();
}

void CNVToolDlg::InitBanner()
{
    const QString title = LoadStringId(165);
    setWindowTitle(title);
    m_banner->setText(title);
    m_banner->UseToolLook();
}

void CNVToolDlg::InitListColumns()
{
    // Creates the header items that the next lines align; before this call horizontalHeaderItem
    // returns null.
    m_listCtrl->setHorizontalHeaderLabels({tr("No."), LoadStringId(510), LoadStringId(511)});
    m_listCtrl->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignCenter);
    m_listCtrl->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_listCtrl->horizontalHeaderItem(2)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_listCtrl->setColumnWidth(0, 30);
    m_listCtrl->setColumnWidth(1, 140);
    m_listCtrl->setColumnWidth(2, 50);
    m_listCtrl->verticalHeader()->hide();
    m_listCtrl->setShowGrid(true);
    m_listCtrl->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listCtrl->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listCtrl->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void CNVToolDlg::OnInitDialog()
{
    InitBanner();

    // Each view gets its own message numbers, so the one slot OnScrollMessage can tell from the
    // number which view and which bar moved.
    m_pViewSource->m_nHScrollMsg = WM_NV_SRC_HSCROLL;
    m_pViewSource->m_nVScrollMsg = WM_NV_SRC_VSCROLL;
    m_pViewTransformed->m_nHScrollMsg = WM_NV_TRN_HSCROLL;
    m_pViewTransformed->m_nVScrollMsg = WM_NV_TRN_VSCROLL;
    connect(m_pViewSource, &CDlgScrollView::scrollMessage, this, &CNVToolDlg::OnScrollMessage);
    connect(m_pViewTransformed, &CDlgScrollView::scrollMessage, this, &CNVToolDlg::OnScrollMessage);
    m_pViewSource->OnInitialUpdate();
    m_pViewTransformed->OnInitialUpdate();

    m_sliderBrightness->setRange(-30, 30);
    m_sliderBrightness->setTickInterval(10);
    m_sliderBrightness->setPageStep(10);
    m_sliderBrightness->setValue(0);

    InitListColumns();

    // The record belongs to CurrentPrinterInfo, and changes made to it here, such as nNVType, are
    // made in place. The fallback is owned by the dialog and takes its limits from the members'
    // initial values.
    m_pInfo = CurrentPrinterInfo();
    if (!m_pInfo) {
        // Without a record the tool works on defaults of its own.
        m_pFallbackInfo = std::make_unique<_PRINTER_INFO>();
        m_pFallbackInfo->nMaxImageWidth = m_nMaxWidth;
        m_pFallbackInfo->nNVMemoryKB = m_nNVMemoryKB;
        m_pFallbackInfo->nMaxNVImages = m_nMaxImages;
        m_pInfo = m_pFallbackInfo.get();
    }
    // From here on m_pInfo is never null, which the handlers rely on without checking. The limits
    // must be in the members before LoadImageList, as CreateImageItem and AddImageItem test
    // against them.
    m_nMaxWidth = m_pInfo->nMaxImageWidth;
    m_nNVMemoryKB = m_pInfo->nNVMemoryKB;
    m_nMaxImages = m_pInfo->nMaxNVImages;

    FillComboFromString(110, m_comboNVFunction, 0);
    if (m_pInfo->nDitherCount != 0)
        FillComboFromString(217, m_comboDither, m_pInfo->nDitherCount + 1);
    else
        FillComboFromString(166, m_comboDither, 0);
    m_comboNVFunction->setCurrentIndex(0);
    m_comboDither->setCurrentIndex(0);
    m_sliderBrightness->setValue(0);

    m_comboNVFunction->setEnabled(false);
    m_checkGrayscale->setEnabled(false);
    m_sliderBrightness->setEnabled(true);

    // Below 2 the printer has one fixed function and the combo stays disabled. From 2 on the user
    // may choose, and the choice is remembered in the profile; when none is stored, nNVFunction
    // itself serves as the default and is narrowed to one of the two offered types like a stored
    // value.
    if (m_pInfo->nNVFunction < 2) {
        m_pInfo->nNVType = m_pInfo->nNVFunction;
    } else {
        // Only the two functions the combo offers are taken from the profile.
        const int stored = GetProfileInt(QLatin1String(kSection), QLatin1String(kModelType), m_pInfo->nNVFunction);
        m_pInfo->nNVType = stored >= NV_TYPE_GRAPHICS ? NV_TYPE_GRAPHICS : NV_TYPE_BIT_IMAGE;
        m_comboNVFunction->setCurrentIndex(m_pInfo->nNVType >= 2 ? 1 : 0);
        m_comboNVFunction->setEnabled(true);
        // The box was created hidden and shows up only for a printer that offers both the choice
        // of function and grayscale.
        if (m_pInfo->bGrayscale != 0) {
            m_checkGrayscale->setEnabled(true);
            m_checkGrayscale->show();
        }
    }

    // The order matters: the rows are built from the loaded items, and the info line counts the
    // rows and rewrites their size cells.
    LoadImageList();
    RefillList();
    UpdateInfoLine();
}

// --- The list ------------------------------------------------------------------------

std::unique_ptr<_NV_IMAGE_ITEM> CNVToolDlg::CreateImageItem(BYTE byNumber, const QString& strPath, int nDither,
    int nBrightness, int nType, int* pnResult)
{
    UINT w = 0;
    UINT h = 0;
    // Null is returned, and -2 stored when pnResult is given, if the size of the file cannot be
    // had. On success *pnResult is left untouched, so callers judge by the pointer.
    if (!GetBitmapFileSize(strPath, &w, &h)) {
        if (pnResult)
            *pnResult = -2;
        return nullptr;
    }
    // The lower bound of 1 also keeps a negative width from turning into a huge unsigned one in
    // the cast.
    LimitImageSize(UINT(std::max(m_nMaxWidth, 1)), &w, &h);
    auto item = std::make_unique<_NV_IMAGE_ITEM>();
    item->byNumber = byNumber;
    // One bit per dot, each row rounded up to whole bytes: a picture of 100 x 50 dots after
    // limiting takes (100 + 7) / 8 = 13 bytes a row, 13 * 50 = 650 bytes.
    item->dwSize = DWORD(h) * DWORD((w + 7) / 8);
    // Either kind of slash ends the folder part, whichever comes last. With neither in the path
    // both searches give -1 and the whole path serves as the name.
    const qsizetype cut = std::max(strPath.lastIndexOf(QLatin1Char('/')), strPath.lastIndexOf(QLatin1Char('\\')));
    item->strFileName = cut >= 0 ? strPath.mid(cut + 1) : strPath;
    item->strPath = strPath;
    item->nDither = nDither;
    item->nBrightness = nBrightness;
    item->nType = nType;
    return item;
}

// Takes ownership only on success (0). On a refusal, -10 for the number of images or -11 for the
// memory, the message has been shown and the item stays with the caller, whose pointer then frees
// it.
int CNVToolDlg::AddImageItem(std::unique_ptr<_NV_IMAGE_ITEM>& item)
{
    if (int(m_listImages.size()) >= m_nMaxImages) {
        TsyMessageBox(173, MB_ICONWARNING);
        return -10;
    }
    // Worked out in 64 bits so that neither the limit nor the sum can wrap; a negative memory size
    // counts as 0. With 384 KB the limit is 393216 bytes, and an item that fills it exactly is
    // still taken.
    const unsigned long long limit = static_cast<unsigned long long>(std::max(m_nNVMemoryKB, 0)) * 1024ULL;
    if (static_cast<unsigned long long>(GetTotalSize()) + item->dwSize > limit) {
        TsyMessageBox(174, MB_ICONWARNING);
        return -11;
    }
    m_listImages.push_back(std::move(item));
    return 0;
}

// The pointer put into column 0 by RefillList, or null for a row without that cell. It is valid
// only as long as m_listImages holds the item; growth of the vector does not move the items, as it
// holds pointers to them.
static _NV_IMAGE_ITEM* RowItem(const QTableWidget* list, int row)
{
    const QTableWidgetItem* cell = list->item(row, 0);
    return cell ? static_cast<_NV_IMAGE_ITEM*>(cell->data(Qt::UserRole).value<void*>()) : nullptr;
}

// Null unless exactly one row was taken as current by OnItemChangedList; several selected rows set
// m_nCurSel to -1. The handlers use this null as their sign to do nothing.
_NV_IMAGE_ITEM* CNVToolDlg::GetSelectedItem() const
{
    if (m_nCurSel < 0 || m_listCtrl->rowCount() == 0 || m_nCurSel >= m_listCtrl->rowCount())
        return nullptr;
    return RowItem(m_listCtrl, m_nCurSel);
}

// Besides adding up the items it rewrites the size column of the rows present, with one decimal:
// an item of 1536 bytes reads 1.5. The sum runs over m_listImages, so items not yet in the table
// count too, as while several files are being added. It reads the items through the cells, so no
// row may point to a freed item.
DWORD CNVToolDlg::GetTotalSize()
{
    DWORD total = 0;
    for (const auto& item : m_listImages)
        total += NVImageItemMemory(*item);
    for (int row = 0; row < m_listCtrl->rowCount(); ++row) {
        const _NV_IMAGE_ITEM* item = RowItem(m_listCtrl, row);
        QTableWidgetItem* cell = m_listCtrl->item(row, 2);
        if (item && cell)
            cell->setText(QString::asprintf("%.1f", double(NVImageItemMemory(*item)) / 1024.0));
    }
    return total;
}

// Borrowed pointers in list order for the builders; they stay valid until items are removed from
// m_listImages.
std::vector<_NV_IMAGE_ITEM*> CNVToolDlg::ImagePointers() const
{
    std::vector<_NV_IMAGE_ITEM*> v;
    v.reserve(m_listImages.size());
    for (const auto& item : m_listImages)
        v.push_back(item.get());
    return v;
}

// Entries whose file cannot be measured are reported and left out. As OnDestroy stores just what
// is in m_listImages, such an entry is also gone from the stored list after the dialog ends.
void CNVToolDlg::LoadImageList()
{
    for (const QString& value : LoadImageListValues()) {
        const NVImageListEntry e = ParseImageListValue(value);
        int result = 0;
        // The number is the place in the list cut to a byte: the first item gets 1, the 255th 255,
        // the 256th 0.
        auto item = CreateImageItem(BYTE((m_listImages.size() + 1) % 256), e.strPath, e.nDither, e.nBrightness,
            e.nType, &result);
        if (!item) {
            TsyMessageBox(169, MB_ICONWARNING);
            continue;
        }
        AddImageItem(item); // a refused item has shown its message and is dropped
    }
}

void CNVToolDlg::RefillList()
{
    {
        // With signals blocked, clearing and inserting rows does not run OnItemChangedList on a
        // half-built table. The block ends before selectAll, which is meant to run it.
        const QSignalBlocker block(m_listCtrl);
        m_listCtrl->clearSelection();
        m_listCtrl->setRowCount(0);
        for (size_t i = 0; i < m_listImages.size(); ++i) {
            _NV_IMAGE_ITEM* item = m_listImages[i].get();
            const int row = int(i);
            m_listCtrl->insertRow(row);
            // The place in the list: the one-byte number would show 0 for the 256th.
            auto* number = new QTableWidgetItem(QString::number(row + 1));
            number->setTextAlignment(Qt::AlignCenter);
            number->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(item)));
            m_listCtrl->setItem(row, 0, number);
            m_listCtrl->setItem(row, 1, new QTableWidgetItem(item->strFileName));
            // Whole kilobytes as a first value; the GetTotalSize call in UpdateInfoLine, which the
            // callers make next, replaces it with the one-decimal text.
            auto* size = new QTableWidgetItem(QString::number(NVImageItemMemory(*item) / 1024));
            size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_listCtrl->setItem(row, 2, size);
        }
        // Without this a list of one picture could look unchanged to OnItemChangedList, because
        // row 0 might equal the old m_nCurSel, and the new picture would not be drawn.
        m_nCurSel = -1;
    }
    if (m_listCtrl->rowCount() > 0) {
        // Every row selected: one row shows its pictures, several show none.
        m_listCtrl->selectAll();
        m_listCtrl->setFocus();
    } else {
        ClearViews();
    }
}

void CNVToolDlg::UpdateInfoLine()
{
    const QString logo = LoadStringId(514);
    const QChar mark(0x25B6);
    // Taken here also for its effect on the size column. The line itself shows whole kilobytes,
    // rounded down: 1536 bytes read as 1.
    const DWORD total = GetTotalSize();
    m_strInfo = QString(mark) + QLatin1Char(' ') + logo + QLatin1Char(' ') + LoadStringId(517) + QStringLiteral(" : ")
        + QString::number(m_listCtrl->rowCount()) + QStringLiteral(" / ") + QString::number(m_nMaxImages)
        + QStringLiteral(" \r\n") + mark + QLatin1Char(' ') + logo + QLatin1Char(' ') + LoadStringId(511)
        + QLatin1Char(' ') + LoadStringId(515) + QStringLiteral(" : ") + QString::number(total / 1024)
        + QStringLiteral(" / ") + QString::number(m_nNVMemoryKB) + QStringLiteral(" KByte");
    // m_strInfo keeps the \r\n line end, while the label gets a plain \n.
    QString shown = m_strInfo;
    shown.remove(QLatin1Char('\r'));
    m_staticInfo->setText(shown);
}

void CNVToolDlg::FreeImageItems()
{
    m_listImages.clear();
}

void CNVToolDlg::OnDestroy()
{
    // Reached from done() and again from the destructor. A second pass would find m_listImages
    // empty and store that over the saved list, so the flag lets just the first one through.
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    QStringList values;
    for (const auto& item : m_listImages) {
        values << FormatImageListValue(item->strPath, item->nDither, item->nReserved1, item->byReserved1,
            item->byReserved2, item->nReserved2, item->nBrightness, item->nType);
    }
    SaveImageListValues(values);
    {
        // The rows go before the items they point to, and silently, so that no selection handler
        // runs during the teardown.
        const QSignalBlocker block(m_listCtrl);
        m_listCtrl->setRowCount(0);
    }
    m_nCurSel = -1;
    FreeImageItems();
}

int CNVToolDlg::SelectedRowCount() const
{
    return int(m_listCtrl->selectionModel()->selectedRows().size());
}

// Drops the decoded picture along with the views, and forgets its path so that DecodedPicture
// reads the file again next time, even if it has not changed.
void CNVToolDlg::ClearViews()
{
    m_pViewSource->ClearImage();
    m_pViewTransformed->ClearImage();
    // With no single item selected no picture is kept.
    m_pDecoded.reset();
    m_strDecodedPath.clear();
}

CNVToolDlg::FileStamp CNVToolDlg::StampOf(const QString& strPath)
{
    FileStamp stamp;
    struct stat st;
    // stat wants the path in the file system's encoding. If it fails, the stamp keeps its initial
    // values.
    if (::stat(QFile::encodeName(strPath).constData(), &st) != 0)
        return stamp;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.size = st.st_size;
    // Seconds and nanoseconds in one number, so two writes within the same second can be told
    // apart: 5 s and 250 ns give 5000000250.
    stamp.mtimeNs = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return stamp;
}

std::shared_ptr<const CxImage> CNVToolDlg::DecodedPicture(const _NV_IMAGE_ITEM* pItem, bool* pbRead)
{
    *pbRead = false;
    // Taken before the file is read: if the file is rewritten during the read, the next stamp
    // differs from the kept one and the picture is read again.
    const FileStamp stamp = StampOf(pItem->strPath);
    // A file that did not load is not read again either while it stays as it is.
    if (!m_strDecodedPath.isEmpty() && m_strDecodedPath == pItem->strPath && m_decodedStamp == stamp)
        return m_pDecoded;
    // One decoded picture at a time: the old one goes before the file is read.
    ClearViews();
    *pbRead = true;
    auto img = std::make_shared<CxImage>();
    // On a failed load m_pDecoded stays null, as ClearViews has just reset it. Path and stamp are
    // kept all the same, which is what stops a repeated read of an unchanged file; callers
    // therefore have to pass on a null picture.
    if (LoadLimitedImage(pItem->strPath, UINT(std::max(m_nMaxWidth, 1)), *img))
        m_pDecoded = std::move(img);
    m_strDecodedPath = pItem->strPath;
    m_decodedStamp = stamp;
    return m_pDecoded;
}

// Redraws from the kept picture, so a change of dither, brightness or type does not read the file
// again. The source view is redrawn only when DecodedPicture did read, because that read cleared
// both views.
void CNVToolDlg::ShowTransformed(_NV_IMAGE_ITEM* pItem)
{
    bool bRead = false;
    const std::shared_ptr<const CxImage> decoded = DecodedPicture(pItem, &bRead);
    if (bRead) // the file changed on disk: the source view shows it anew
        m_pViewSource->ShowImage(decoded, NV_DITHER_SOURCE_VIEW, 0, FALSE);
    m_pViewTransformed->ShowImage(decoded, pItem->nDither, pItem->nBrightness,
        pItem->nType == NV_TYPE_GRAYSCALE ? TRUE : FALSE);
}

// --- Handlers ------------------------------------------------------------------------

void CNVToolDlg::OnOpenFile()
{
    const QString filter = LoadStringId(405) + QStringLiteral("(*.bmp)");
    const QStringList paths = ChooseFiles({FileChoice::OpenMany, this, QString(), filter});
    // A cancelled choice leaves the list and the selection alone.
    if (paths.isEmpty())
        return;
    for (const QString& path : paths) {
        int result = 0;
        // A new picture starts with dither -1, brightness 0 and the NV type in use at the moment.
        auto item = CreateImageItem(BYTE((m_listImages.size() + 1) % 256), path, -1, 0, m_pInfo->nNVType, &result);
        if (!item) {
            TsyMessageBox(169, MB_ICONWARNING);
            continue;
        }
        if (AddImageItem(item) == -11)
            break; // the memory is full: no later file can fit either
    }
    RefillList();
    UpdateInfoLine();
}

void CNVToolDlg::OnRemove()
{
    const QModelIndexList rows = m_listCtrl->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        TsyMessageBox(171, MB_ICONWARNING);
        return;
    }
    if (TsyMessageBox(172, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The items are gathered by address before anything is erased, since row numbers would shift
    // while items go.
    std::vector<const _NV_IMAGE_ITEM*> doomed;
    for (const QModelIndex& index : rows)
        doomed.push_back(RowItem(m_listCtrl, index.row()));
    m_listImages.erase(std::remove_if(m_listImages.begin(), m_listImages.end(),
                           [&doomed](const std::unique_ptr<_NV_IMAGE_ITEM>& item) {
                               return std::find(doomed.begin(), doomed.end(), item.get()) != doomed.end();
                           }),
        m_listImages.end());
    // The numbers follow the place in the list, so they are given anew after the gaps close;
    // removing the second of three items turns 3 into 2.
    for (size_t i = 0; i < m_listImages.size(); ++i)
        m_listImages[i]->byNumber = BYTE((i + 1) % 256);
    // Must come before UpdateInfoLine: the old rows still point to the erased items, and
    // GetTotalSize reads items through the rows.
    RefillList();
    UpdateInfoLine();
}

void CNVToolDlg::OnReset()
{
    {
        // The handler is kept out here, so m_nCurSel and the views are reset by hand below. The
        // rows go before the items are freed.
        const QSignalBlocker block(m_listCtrl);
        m_listCtrl->setRowCount(0);
    }
    FreeImageItems();
    m_nCurSel = -1;
    ClearViews();
    UpdateInfoLine();
}

void CNVToolDlg::OnItemChangedList()
{
    const QModelIndexList rows = m_listCtrl->selectionModel()->selectedRows();
    if (rows.size() > 1) {
        m_nCurSel = -1;
        ClearViews();
        return;
    }
    if (rows.isEmpty())
        return;
    const int row = rows.front().row();
    // The signal can come again with the same row; the views and controls already show it, so
    // nothing is redone.
    if (row < 0 || row == m_nCurSel)
        return;
    m_nCurSel = row;
    _NV_IMAGE_ITEM* item = GetSelectedItem();
    if (!item)
        return;
    bool bRead = false;
    // The source view is drawn in any case here, so whether the file was read does not matter.
    // DecodedPicture has to finish first, since it may clear both views.
    m_pViewSource->ShowImage(DecodedPicture(item, &bRead), NV_DITHER_SOURCE_VIEW, 0, FALSE);
    // Without grayscale on the printer, or with the bit image function chosen, the item takes the
    // current NV type, so a stored grayscale setting does not survive the selection. Otherwise the
    // item keeps its own type.
    if (m_pInfo->bGrayscale == 0 || m_pInfo->nNVType == NV_TYPE_BIT_IMAGE)
        item->nType = m_pInfo->nNVType;
    // Combo row r stands for g_nDitherMethods[r]. Both lengths bound the search because the
    // combo's strings and the table come from different places. If no method matches, the combo
    // stays where it was.
    for (int r = 0; r < m_comboDither->count() && r < int(std::size(g_nDitherMethods)); ++r) {
        if (g_nDitherMethods[r] == item->nDither) {
            m_comboDither->setCurrentIndex(r);
            break;
        }
    }
    m_comboDither->setEnabled(item->nType != NV_TYPE_GRAYSCALE);
    m_checkGrayscale->setChecked(item->nType == NV_TYPE_GRAYSCALE);
    m_sliderBrightness->setValue(item->nBrightness);
    ShowTransformed(item);
}

// Stores the slider's value, -30 to 30, in the selected item. It runs queued after the mouse
// release, and by then the selection may be gone, hence the null check.
void CNVToolDlg::OnReleasedCaptureBrightness()
{
    _NV_IMAGE_ITEM* item = GetSelectedItem();
    if (!item)
        return;
    item->nBrightness = m_sliderBrightness->value();
    ShowTransformed(item);
}

void CNVToolDlg::OnSelChangeDither()
{
    _NV_IMAGE_ITEM* item = GetSelectedItem();
    if (!item)
        return;
    const int row = m_comboDither->currentIndex();
    // The combo may hold more rows than there are methods; a row past the table changes nothing.
    if (row < 0 || row >= int(std::size(g_nDitherMethods)))
        return;
    item->nDither = g_nDitherMethods[row];
    ShowTransformed(item);
}

void CNVToolDlg::OnGrayscale()
{
    _NV_IMAGE_ITEM* item = GetSelectedItem();
    if (!item)
        return;
    // Grayscale is a property of the item alone: m_pInfo->nNVType stays as it is and is what the
    // item returns to when the box is cleared.
    item->nType = m_checkGrayscale->isChecked() ? NV_TYPE_GRAYSCALE : m_pInfo->nNVType;
    m_comboDither->setEnabled(item->nType != NV_TYPE_GRAYSCALE);
    UpdateInfoLine();
    ShowTransformed(item);
}

void CNVToolDlg::OnSelChangeNVFunction()
{
    const int row = m_comboNVFunction->currentIndex();
    if (row >= 0) {
        m_pInfo->nNVType = NVTypeOfFunctionRow(row);
        WriteProfileInt(QLatin1String(kSection), QLatin1String(kModelType), m_pInfo->nNVType);
    }
    ApplyNVFunction();
    // ApplyNVFunction has already settled the type of the selected item, grayscale included; here
    // the other items are brought to the same type.
    if (_NV_IMAGE_ITEM* item = GetSelectedItem()) {
        for (const auto& other : m_listImages)
            other->nType = item->nType;
        ShowTransformed(item);
    }
}

// Brings the printer type, the selected item and the option controls in line with the combo row.
// Row 0 clears the grayscale box first, since that box applies to the graphics function only; on
// row 1 a box still ticked turns the selected item to grayscale and locks the dither combo. With
// no row chosen the type stays as it was.
void CNVToolDlg::ApplyNVFunction()
{
    _NV_IMAGE_ITEM* item = GetSelectedItem();
    const int row = m_comboNVFunction->currentIndex();
    if (row == 0) {
        m_pInfo->nNVType = NV_TYPE_BIT_IMAGE;
        m_checkGrayscale->setChecked(false);
    } else if (row == 1) {
        m_pInfo->nNVType = NV_TYPE_GRAPHICS;
    }
    if (item)
        item->nType = m_pInfo->nNVType;
    m_checkGrayscale->setEnabled(m_pInfo->nNVType == NV_TYPE_GRAPHICS);
    if (m_pInfo->nNVType == NV_TYPE_GRAPHICS) {
        m_comboDither->setEnabled(!m_checkGrayscale->isChecked());
        if (m_checkGrayscale->isChecked() && item)
            item->nType = NV_TYPE_GRAYSCALE;
    } else {
        m_comboDither->setEnabled(true);
    }
}

namespace {
using NVImages = std::vector<_NV_IMAGE_ITEM*>;

// How each NV function's download goes: its builder, the dialog that sends the data
// and what that dialog is told besides the items.
struct NVDownloadRoute {
    // Compared with m_pInfo->nNVType by OnDownload; each type has one row in the table.
    int nType;
    // The old bit image asks for its density first; the others have none.
    bool bAskDensity;
    BOOL (*build)(const NVImages& images, int nDensity, UINT nMaxWidth, NVDownloadBuild& out);
    // The NV graphics dialog, otherwise the common download dialog.
    bool bGraphicsDialog;
    // Caption string behind the model name; 0 keeps the dialog's own caption.
    UINT nCaptionId;
    // The two-colour dialog writes the size table from the totals.
    bool bTotals;
};

// The lambdas capture nothing, so they convert to plain function pointers and give the builders
// one signature; the density is passed on by the first one alone. Grayscale has no row, because it
// is set on items while the printer's type stays NV_TYPE_GRAPHICS.
const NVDownloadRoute kDownloadRoutes[] = {
    {NV_TYPE_OLD_BIT_IMAGE, true,
     [](const NVImages& im, int d, UINT w, NVDownloadBuild& out) { return NVBuildOldBitImageItems(im, d, w, out); },
     false, 0, false},
    {NV_TYPE_BIT_IMAGE, false,
     [](const NVImages& im, int, UINT w, NVDownloadBuild& out) { return NVBuildNVBitImageItems(im, w, out); },
     false, 175, false},
    {NV_TYPE_GRAPHICS, false,
     [](const NVImages& im, int, UINT w, NVDownloadBuild& out) { return NVBuildNVGraphicsItems(im, w, out); },
     true, 0, false},
    {NV_TYPE_TWO_COLOR, false,
     [](const NVImages& im, int, UINT w, NVDownloadBuild& out) { return NVBuildTwoColorItems(im, w, out); },
     false, 0, true},
};
} // namespace

void CNVToolDlg::OnDownload()
{
    const NVDownloadRoute* route = nullptr;
    for (const NVDownloadRoute& r : kDownloadRoutes) {
        if (r.nType == m_pInfo->nNVType)
            route = &r;
    }
    if (!route) {
        TsyMessageBox(477, MB_ICONWARNING);
        return;
    }
    const NVImages images = ImagePointers();
    const UINT maxWidth = UINT(std::max(m_nMaxWidth, 1));
    NVDownloadBuild build;
    int density = NV_DENSITY_SINGLE;
    if (route->bAskDensity) {
        // Checked ahead of the density question, so the user is not asked about a download that
        // has nothing to send.
        if (images.empty()) {
            route->build(images, density, maxWidth, build); // tells the list is empty
            return;
        }
        CNVTool_ResolutionDlg resolution(this);
        resolution.m_nResolution = 0;
        if (resolution.exec() != IDOK)
            return;
        density = resolution.m_nResolution;
    }
    BOOL built = FALSE;
    {
        // Lives in a block of its own so that it is gone before a message or dialog follows the
        // build.
        CWaitCursor wait;
        built = route->build(images, density, maxWidth, build);
    }
    if (!built)
        return;
    if (route->bGraphicsDialog) {
        CNVTool_Down_770Dlg dlg(this);
        // The items are moved into the dialog, and build is not used for them afterwards. The
        // totals read further down are separate fields and are not touched by the move.
        dlg.m_listItems = std::move(build.items);
        dlg.exec();
        return;
    }
    CNVTool_DownDlg dlg(this);
    dlg.m_listItems = std::move(build.items);
    if (route->nCaptionId)
        dlg.m_strCaption = g_strModelName + QLatin1Char(' ') + LoadStringId(route->nCaptionId);
    if (route->bTotals) {
        dlg.m_nTotalLength = build.nTotalLength;
        dlg.m_nImageCount = build.nImageCount;
    }
    dlg.exec();
}

// Chooses by the printer's NV type, not by the list: the pictures listed here are not passed on.
// Only the old bit image function prints at once; the other three open a dialog, and an unknown
// type does nothing.
void CNVToolDlg::OnPrint()
{
    switch (m_pInfo->nNVType) {
    case NV_TYPE_OLD_BIT_IMAGE:
        // The results are not looked at.
        nvprinter::PrintOldBitImages();
        break;
    case NV_TYPE_BIT_IMAGE: {
        CNVTool_PrintDlg dlg(this);
        dlg.exec();
        break;
    }
    case NV_TYPE_GRAPHICS: {
        CNVTool_Print_770Dlg dlg(this);
        dlg.exec();
        break;
    }
    case NV_TYPE_TWO_COLOR: {
        CNVTool_Print_NFColorDlg dlg(this);
        dlg.exec();
        break;
    }
    default:
        break;
    }
}

void CNVToolDlg::OnBnClickedClose()
{
    // Stores the type even when the combo was never touched, so the next opening starts from it if
    // the printer offers a choice.
    WriteProfileInt(QLatin1String(kSection), QLatin1String(kModelType), m_pInfo->nNVType);
    done(IDCANCEL);
}

// Keeps the two views in step: a position reported by one is set on the same bar of the other, for
// example WM_NV_SRC_VSCROLL moves the vertical bar of the transformed view.
void CNVToolDlg::OnScrollMessage(UINT msg, int, int lParam)
{
    CDlgScrollView* target = nullptr;
    Qt::Orientation bar = Qt::Horizontal;
    switch (msg) {
    case WM_NV_SRC_HSCROLL: target = m_pViewTransformed; bar = Qt::Horizontal; break;
    case WM_NV_SRC_VSCROLL: target = m_pViewTransformed; bar = Qt::Vertical; break;
    case WM_NV_TRN_HSCROLL: target = m_pViewSource; bar = Qt::Horizontal; break;
    case WM_NV_TRN_VSCROLL: target = m_pViewSource; bar = Qt::Vertical; break;
    default: return;
    }
    target->SetScrollPos(bar, lParam);
    target->viewport()->update();
}

void CNVToolDlg::accept()
{
    done(IDOK);
}

// Escape and, through QDialog's close handling, closing the window end up here, and so leave the
// same way as the Close button.
void CNVToolDlg::reject()
{
    OnBnClickedClose();
}

// accept, reject and the Close button all pass through here, so the list is stored and the items
// freed before exec returns. A caller cannot read the items afterwards.
void CNVToolDlg::done(int r)
{
    OnDestroy();
    QDialog::done(r);
}

bool CNVToolDlg::eventFilter(QObject* obj, QEvent* e)
{
    if (obj == m_sliderBrightness) {
        if (e->type() == QEvent::KeyPress) {
            // The brightness changes only by dragging the slider with the mouse.
            switch (static_cast<QKeyEvent*>(e)->key()) {
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Up:
            case Qt::Key_Down:
                // Swallows the key before the slider sees it; otherwise the handle would move with
                // no mouse release to carry the value into the item.
                return true;
            default:
                break;
            }
        } else if (e->type() == QEvent::MouseButtonRelease) {
            // Taken once the slider has handled the release, as its capture ends.
            QMetaObject::invokeMethod(this, &CNVToolDlg::OnReleasedCaptureBrightness, Qt::QueuedConnection);
        }
    }
    // A mouse release is not consumed and goes on to the slider, which the queued call depends on.
    return QDialog::eventFilter(obj, e);
}

void CNVToolDlg::keyPressEvent(QKeyEvent* e)
{
    // Enter on the number pad carries KeypadModifier, so it has to be let in as well. Handled
    // before QDialog, whose own treatment of Enter would press the default button instead of
    // ending the dialog.
    if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            accept();
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            reject();
            return;
        }
    }
    QDialog::keyPressEvent(e);
}
