/*
 * Downloads NV graphics blocks under two-byte key codes, which are patched into each block just
 * before it is sent or saved. Opening asks the printer for its used codes and capacity, then runs
 * the modal loop. The automatic download deletes all graphics and numbers the items in sequence,
 * while the user-defined one asks for a code per item and deletes first only on USB. Each run uses
 * one CTransfer for all its blocks, and success is shown only after transfer.Ok() and a fresh read
 * of the code list. The caller fills m_listItems beforehand; its blocks are changed in place.
 */
#include "NVTool_Down_770Dlg.h"
#include "NVToolDlg.h"
#include "NVTool_Down_AddrdefDlg.h"
#include "app/core/PrinterInfo.h"
#include "link/PortMng.h"
#include "link/Sleeper.h"
#include "link/Transfer.h"
#include "res/Messages.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Free bytes assumed for a download under the operator's key codes.
constexpr int kUserDefinedFreeBytes = 262144;
// Offset of the key code in a GS 8 L block.
constexpr int kKeyCodeOffset = 10;
} // namespace

CNVTool_Down_770Dlg::CNVTool_Down_770Dlg(QWidget* parent)
    : QDialog(parent)
{
    m_lstUsedCodes = new QListWidget(this);
    m_ctrlProgress = new QProgressBar(this);
    m_ctrlProgress->setTextVisible(false);
    m_ctrlProgress->setRange(0, 100);
    m_staticFreeBytes = new QLabel(QStringLiteral("0"), this);
    m_staticFreeBytes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_staticStatus = new QLabel(this);
    m_staticStatus->setMinimumWidth(300);
    m_btnGetAddress = new QPushButton(tr("Get Address"), this);
    m_btnDeleteAddress = new QPushButton(tr("Delete Address"), this);
    m_btnAutoDownload = new QPushButton(tr("Auto Address Download"), this);
    m_btnUserDownload = new QPushButton(tr("User Defined Address\nDownload"), this);
    m_btnSaveFile = new QPushButton(tr("Save File.."), this);
    m_btnClose = new QPushButton(tr("Close"), this);
    for (QPushButton* b : {m_btnGetAddress, m_btnDeleteAddress, m_btnAutoDownload, m_btnUserDownload, m_btnSaveFile,
             m_btnClose})
        b->setAutoDefault(false);

    auto* used = new QGroupBox(tr("Used Address"), this);
    auto* usedLayout = new QVBoxLayout(used);
    usedLayout->addWidget(m_lstUsedCodes);
    usedLayout->addWidget(m_btnGetAddress);
    usedLayout->addWidget(m_btnDeleteAddress);
    // Kept as the layout has it; nothing shows it.
    auto* usbNote = new QLabel(tr("If printer interface is USB, it doesn't display used addresses"), used);
    usbNote->setWordWrap(true);
    usbNote->hide();
    usedLayout->addWidget(usbNote);

    auto* memory = new QHBoxLayout;
    memory->addWidget(new QLabel(tr("Available printer flash memory :"), this));
    memory->addWidget(m_staticFreeBytes, 1);
    memory->addWidget(new QLabel(tr("Byte"), this));

    auto* right = new QVBoxLayout;
    right->addLayout(memory);
    right->addWidget(m_btnAutoDownload);
    right->addWidget(m_btnUserDownload);
    right->addWidget(m_btnSaveFile);
    right->addStretch();
    right->addWidget(m_staticStatus);
    right->addWidget(m_ctrlProgress);
    right->addWidget(m_btnClose);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(used);
    layout->addLayout(right, 1);

    connect(m_btnGetAddress, &QPushButton::clicked, this, &CNVTool_Down_770Dlg::OnGetAddress);
    connect(m_btnDeleteAddress, &QPushButton::clicked, this, &CNVTool_Down_770Dlg::OnDeleteAddress);
    connect(m_btnAutoDownload, &QPushButton::clicked, this, &CNVTool_Down_770Dlg::OnAutoAddressDownload);
    connect(m_btnUserDownload, &QPushButton::clicked, this, &CNVTool_Down_770Dlg::OnUserDefinedDownload);
    connect(m_btnSaveFile, &QPushButton::clicked, this, &CNVTool_Down_770Dlg::OnSaveFile);
    connect(m_btnClose, &QPushButton::clicked, this, [this] { done(IDOK); });
}

CNVTool_Down_770Dlg::~CNVTool_Down_770Dlg() = default;

BOOL CNVTool_Down_770Dlg::OnInitDialog()
{
    // The guard keeps a repeated call from querying the printer again.
    if (m_bInitDone)
        return TRUE;
    m_bInitDone = true;
    _PRINTER_INFO* info = CurrentPrinterInfo();
    m_btnSaveFile->setVisible(info && info->bSaveFile != 0);
    // The result is not needed: the dialog opens even when no codes could be read. The capacity
    // must be read before ShowFreeBytes, which displays it.
    ReadKeyCodeList();
    ReadMemoryCapacity();
    ShowFreeBytes(m_nFreeBytes);
    setWindowTitle(g_strModelName + QLatin1Char(' ') + LoadStringId(176));
    ShowData();
    return TRUE;
}

int CNVTool_Down_770Dlg::exec()
{
    OnInitDialog();
    return RunNVModal(*this);
}

QStringList CNVTool_Down_770Dlg::UsedCodes() const
{
    QStringList codes;
    for (int i = 0; i < m_lstUsedCodes->count(); ++i)
        codes << m_lstUsedCodes->item(i)->text();
    return codes;
}

void CNVTool_Down_770Dlg::ShowData()
{
    // Only copies the two strings to the labels, so callers set m_strFreeBytes and m_strStatus
    // first.
    m_staticFreeBytes->setText(m_strFreeBytes);
    m_staticStatus->setText(m_strStatus);
    m_staticFreeBytes->repaint();
    m_staticStatus->repaint();
    m_ctrlProgress->repaint();
}

void CNVTool_Down_770Dlg::ShowFreeBytes(int n)
{
    // Changes the displayed text only; m_nFreeBytes stays as it is, which lets the automatic
    // download count down a copy.
    m_strFreeBytes = QString::number(n);
    ShowData();
}

void CNVTool_Down_770Dlg::EnableButtons(bool bEnable)
{
    for (QPushButton* b :
        {m_btnAutoDownload, m_btnUserDownload, m_btnClose, m_btnGetAddress, m_btnDeleteAddress, m_btnSaveFile})
        b->setEnabled(bEnable);
}

BOOL CNVTool_Down_770Dlg::ReadKeyCodeList()
{
    const nvprinter::KeyCodeList list = nvprinter::ReadKeyCodesForDownload();
    // Without any reply the old entries stay; a reply clears them even when Ok() is then false.
    if (list.nReplies > 0)
        m_lstUsedCodes->clear();
    if (!list.Ok())
        return FALSE;
    m_lstUsedCodes->addItems(list.codes);
    ShowData();
    return TRUE;
}

void CNVTool_Down_770Dlg::ReadMemoryCapacity()
{
    const nvprinter::Capacity capacity = nvprinter::ReadCapacity();
    // Taken over before the failure is examined, so a failed query replaces the old figure too.
    // The message does not stop the dialog.
    m_nFreeBytes = capacity.nFreeBytes;
    if (capacity.failure != nvprinter::Failure::None)
        TsyMessageBox(524, MB_ICONINFORMATION);
}

BOOL CNVTool_Down_770Dlg::DeleteAllGraphics(bool bConfirmed)
{
    // Confirmed: the success is shown only once the printer has the command.
    if (!nvprinter::DeleteAllGraphics() || (bConfirmed && !g_PortMng.Confirm())) {
        TsyMessageBox(523, MB_ICONWARNING);
        return FALSE;
    }
    // The command removes every picture, so the list is emptied without asking the printer again.
    // After a failure it keeps its entries.
    m_lstUsedCodes->clear();
    ShowData();
    return TRUE;
}

void CNVTool_Down_770Dlg::OnGetAddress()
{
    CWaitCursor wait;
    // Cleared here because ReadKeyCodeList leaves the list alone when the printer does not reply,
    // and old codes would remain on show.
    m_lstUsedCodes->clear();
    ReadKeyCodeList();
}

void CNVTool_Down_770Dlg::OnDeleteAddress()
{
    // No message is needed for the other case, as DeleteAllGraphics has already shown 523.
    if (DeleteAllGraphics(true))
        TsyMessageBox(178, MB_ICONINFORMATION);
}

void CNVTool_Down_770Dlg::SetKeyCode(_NV_DOWNLOAD_ITEM& item, BYTE c1, BYTE c2)
{
    // The codes occupy offsets 10 and 11, so a block needs at least 12 bytes; a shorter or empty
    // one is left unchanged.
    if (!item.pData || item.nLength < kKeyCodeOffset + 2)
        return;
    item.pData[kKeyCodeOffset] = c1;
    item.pData[kKeyCodeOffset + 1] = c2;
}

void CNVTool_Down_770Dlg::AfterBlock(const _NV_DOWNLOAD_ITEM& item, int nPos, int nCount)
{
    // The free-byte text must be updated before this call, since ShowData paints it together with
    // the status.
    m_strStatus = nvdown::DownloadStatus(item.strName, nPos, nCount);
    nvdown::SetProgress(m_ctrlProgress, m_nProgressPos, m_nProgressPos + 10);
    ShowData();
}

void CNVTool_Down_770Dlg::OnAutoAddressDownload()
{
    const int count = int(m_listItems.size());
    EnableButtons(false);
    // The extra ten steps stand for the deletion. With three items the range is 40: the deletion
    // ends at 10 and the items at 20, 30 and 40.
    m_ctrlProgress->setRange(0, 10 * (count + 1));
    nvdown::SetProgress(m_ctrlProgress, m_nProgressPos, 0);
    // A local copy is counted down, so m_nFreeBytes keeps its value and another automatic run
    // starts from the same figure.
    int shownFree = m_nFreeBytes;
    m_strStatus.clear();
    ShowFreeBytes(shownFree);
    bool ok = true;
    {
        CWaitCursor wait;
        DeleteAllGraphics(); // a failure is reported and the download goes on
        nvdown::SetProgress(m_ctrlProgress, m_nProgressPos, 5);
        ShowData();
        TsySleep(2000);
        nvdown::SetProgress(m_ctrlProgress, m_nProgressPos, 10);
        ShowData();
        // Numbering starts at 0x30 0x30, the ASCII digits 00. The first item gets this pair
        // because NextKeyCode is called only after SetKeyCode.
        BYTE c1 = 0x30;
        BYTE c2 = 0x30;
        int pos = 0;
        CTransfer transfer;
        for (const auto& item : m_listItems) {
            SetKeyCode(*item, c1, c2);
            nvdown::NextKeyCode(c1, c2);
            if (!nvdown::WriteBlock(transfer, item->pData.get(), item->pData ? item->nLength : 0)) {
                // Ends the run: the remaining items are not sent, the network pause and the list
                // reading are skipped, and message 181 follows.
                ok = false;
                break;
            }
            ++pos;
            // The picture's nImageSize is deducted, not the length of the block sent.
            shownFree -= item->nImageSize;
            m_strFreeBytes = QString::number(shownFree);
            AfterBlock(*item, pos, count);
        }
        if (ok) {
            if (nvdown::IsNetworkInterface())
                TsySleep(DWORD(1500 * count));
            // After the pause: every byte acknowledged before success is shown.
            ok = transfer.Ok();
        }
        // Reads the codes back from the printer, so the list shows what it reports rather than
        // what was sent.
        if (ok)
            ReadKeyCodeList();
    }
    TsyMessageBox(ok ? 182 : 181, ok ? MB_ICONINFORMATION : MB_ICONWARNING);
    EnableButtons(true);
}

void CNVTool_Down_770Dlg::OnUserDefinedDownload()
{
    const int count = int(m_listItems.size());
    // Other interfaces keep the pictures already stored. A successful deletion also empties the
    // list box, so the used codes collected below are then none.
    if (g_PortMng.m_nInterface == INTERFACE_USB) {
        CWaitCursor wait;
        DeleteAllGraphics();
        TsySleep(3000);
    }
    EnableButtons(false);
    // No step is reserved for the deletion here: two items end at 10 and 20.
    m_ctrlProgress->setRange(0, 10 * count);
    nvdown::SetProgress(m_ctrlProgress, m_nProgressPos, 0);
    // Replaces the capacity read from the printer, and the field itself is counted down: after a
    // picture of 8000 bytes it holds 254144.
    m_nFreeBytes = kUserDefinedFreeBytes;
    ShowFreeBytes(m_nFreeBytes);
    // The codes in the list when the download starts; codes chosen in this run are not added.
    const QStringList used = UsedCodes();
    int pos = 0;
    CTransfer transfer;
    for (const auto& item : m_listItems) {
        CNVTool_Down_AddrdefDlg dlg(this);
        dlg.m_listUsedCodes = used;
        // Cancel ends the whole run before this item is touched; blocks already written are not
        // taken back.
        if (dlg.exec() != IDOK) {
            TsyMessageBox(183, MB_ICONINFORMATION);
            // Every early return has to do this, because Close is disabled during the run as well.
            EnableButtons(true);
            return;
        }
        SetKeyCode(*item, dlg.m_byKeyCode[0], dlg.m_byKeyCode[1]);
        bool written = false;
        {
            // The wait cursor covers the write alone, as the next pass opens a dialog the operator
            // must use.
            CWaitCursor wait;
            written = nvdown::WriteBlock(transfer, item->pData.get(), item->pData ? item->nLength : 0);
        }
        if (!written) {
            TsyMessageBox(181, MB_ICONWARNING);
            EnableButtons(true);
            return;
        }
        ++pos;
        m_nFreeBytes -= item->nImageSize;
        m_strFreeBytes = QString::number(m_nFreeBytes);
        AfterBlock(*item, pos, count);
    }
    bool ok = true;
    {
        CWaitCursor wait;
        if (nvdown::IsNetworkInterface())
            TsySleep(DWORD(1000 * count));
        // After the pause: every byte acknowledged before success is shown.
        ok = transfer.Ok();
        // Skipped after a failed transfer, which leaves the list as it was.
        if (ok)
            ReadKeyCodeList();
    }
    if (!ok) {
        TsyMessageBox(181, MB_ICONWARNING);
        EnableButtons(true);
        return;
    }
    TsyMessageBox(182, MB_ICONINFORMATION);
    EnableButtons(true);
}

void CNVTool_Down_770Dlg::OnSaveFile()
{
    const QString path = nvdown::AskPrnFileName(this);
    if (path.isEmpty())
        return;
    std::vector<QByteArray> parts;
    // Uses the numbering of the automatic download, replacing any codes an earlier run left in the
    // blocks.
    BYTE c1 = 0x30;
    BYTE c2 = 0x30;
    for (const auto& item : m_listItems) {
        // Must come before the bytes are copied into parts, or the file would hold the previous
        // code. The pair also advances for an item without data, so later items keep the codes the
        // automatic download gives them.
        SetKeyCode(*item, c1, c2);
        nvdown::NextKeyCode(c1, c2);
        if (item->pData && item->nLength > 0)
            parts.emplace_back(reinterpret_cast<const char*>(item->pData.get()), item->nLength);
    }
    nvdown::SavePrnFile(this, path, parts);
}
