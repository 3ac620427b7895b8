#include "NVTool_Down_770Dlg.h"
#include "NVToolDlg.h"
#include "NVTool_Down_AddrdefDlg.h"
#include "app/core/PrinterInfo.h"
#include "link/PortMng.h"
#include "link/ReplyReader.h"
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
#include <algorithm>

namespace {
const BYTE kEscInit[2] = {0x1B, 0x40};
// GS ( L function 64 "KC": send the key-code list.
const BYTE kKeyCodeQuery[9] = {0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x40, 0x4B, 0x43};
// GS ( L function 48: NV graphics capacity; function 51: remaining capacity.
const BYTE kCapacityQuery[7] = {0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x30};
const BYTE kRemainingQuery[7] = {0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x33};
// GS ( L function 65 "CLR": delete all NV graphics.
const BYTE kDeleteAll[10] = {0x1D, 0x28, 0x4C, 0x05, 0x00, 0x30, 0x41, 0x43, 0x4C, 0x52};
// Free bytes assumed for a download under the operator's key codes.
constexpr int kUserDefinedFreeBytes = 262144;
// Offset of the key code in a GS 8 L block.
constexpr int kKeyCodeOffset = 10;

bool WriteFixed(const BYTE* p, int n)
{
    return nvdown::WriteBlock(p, n);
}

// Whether a collection may go on: bounded by reads and by the sleeper's clock.
bool MayReadMore(int reads, std::uint64_t start)
{
    return reads < nvdown::kMaxReplyReads && TsyTickCount() - start <= nvdown::kMaxReplyMs;
}
} // namespace

namespace nvdown {

QByteArray CollectKeyCodeReply(int nEmptyWaits)
{
    QByteArray collected;
    int emptyReads = 0;
    int reads = 0;
    const std::uint64_t start = TsyTickCount();
    while (collected.size() < kReplyBufferBytes && MayReadMore(reads, start)) {
        BYTE buf[kReplyBufferBytes];
        const DWORD got = ReplyReader::ReadOnce(buf, sizeof buf);
        ++reads;
        if (got == 0) {
            if (nEmptyWaits <= 0)
                break;
            TsySleep(300);
            if (++emptyReads >= nEmptyWaits)
                break;
            continue;
        }
        if (got < 3)
            continue;
        DWORD from = 0;
        if (collected.isEmpty()) {
            while (from < got && buf[from] != 0x37)
                ++from;
        }
        const qsizetype room = kReplyBufferBytes - collected.size();
        collected.append(reinterpret_cast<const char*>(buf + from), std::min<qsizetype>(room, qsizetype(got - from)));
        if (buf[got - 1] == 0x00)
            break;
    }
    return collected;
}

QByteArray CollectCapacityReply()
{
    QByteArray collected;
    int reads = 0;
    const std::uint64_t start = TsyTickCount();
    while (collected.size() < kReplyBufferBytes && MayReadMore(reads, start)) {
        BYTE buf[kReplyBufferBytes];
        const qsizetype room = kReplyBufferBytes - collected.size();
        const DWORD got = ReplyReader::ReadOnce(buf, DWORD(room));
        ++reads;
        if (got == 0)
            break;
        collected.append(reinterpret_cast<const char*>(buf), got);
        if (buf[got - 1] == 0x00)
            break;
    }
    return collected;
}

bool ParseKeyCodeReply(const QByteArray& reply, QStringList& codes)
{
    codes.clear();
    const auto* b = reinterpret_cast<const BYTE*>(reply.constData());
    const qsizetype n = reply.size();
    if (n < 4 || b[0] != 0x37 || b[1] != 0x72 || (b[2] != 0x40 && b[2] != 0x41) || b[3] == 0x00)
        return false;
    for (qsizetype i = 3; i + 1 < n && b[i] != 0x00; i += 2)
        codes << QString(QChar(QLatin1Char(char(b[i])))) + QChar(QLatin1Char(char(b[i + 1])));
    return true;
}

int ParseCapacityReply(const QByteArray& reply)
{
    if (reply.size() < 2 || BYTE(reply[0]) != 0x37 || BYTE(reply[1]) != 0x30)
        return 0;
    int value = 0;
    for (qsizetype i = 2; i < reply.size() && i < 2 + 8; ++i) {
        const char c = reply[i];
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

void NextKeyCode(BYTE& c1, BYTE& c2)
{
    ++c2;
    if (c2 == 0x7E) {
        c2 = 0x30;
        ++c1;
    }
}

} // namespace nvdown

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
    if (m_bInitDone)
        return TRUE;
    m_bInitDone = true;
    _PRINTER_INFO* info = CurrentPrinterInfo();
    m_btnSaveFile->setVisible(info && info->bSaveFile != 0);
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
    m_staticFreeBytes->setText(m_strFreeBytes);
    m_staticStatus->setText(m_strStatus);
    m_staticFreeBytes->repaint();
    m_staticStatus->repaint();
    m_ctrlProgress->repaint();
}

void CNVTool_Down_770Dlg::ShowFreeBytes(int n)
{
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
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!WriteFixed(kEscInit, sizeof kEscInit) || !WriteFixed(kKeyCodeQuery, sizeof kKeyCodeQuery))
            return FALSE;
        TsySleep(nvdown::IsNetworkInterface() ? 200 : 1000);
        const QByteArray reply = nvdown::CollectKeyCodeReply();
        m_lstUsedCodes->clear();
        QStringList codes;
        if (nvdown::ParseKeyCodeReply(reply, codes)) {
            m_lstUsedCodes->addItems(codes);
            ShowData();
            return TRUE;
        }
    }
    return FALSE;
}

void CNVTool_Down_770Dlg::ReadMemoryCapacity()
{
    m_nFreeBytes = 0;
    if (!WriteFixed(kEscInit, sizeof kEscInit) || !WriteFixed(kCapacityQuery, sizeof kCapacityQuery)) {
        TsyMessageBox(524, MB_ICONINFORMATION);
        return;
    }
    TsySleep(100);
    m_nFreeBytes = nvdown::ParseCapacityReply(nvdown::CollectCapacityReply());
    if (!WriteFixed(kRemainingQuery, sizeof kRemainingQuery)) {
        TsyMessageBox(524, MB_ICONINFORMATION);
        return;
    }
    TsySleep(100);
    nvdown::CollectCapacityReply(); // the remaining figure is not shown
}

BOOL CNVTool_Down_770Dlg::DeleteAllGraphics()
{
    if (!WriteFixed(kDeleteAll, sizeof kDeleteAll)) {
        TsyMessageBox(523, MB_ICONWARNING);
        return FALSE;
    }
    m_lstUsedCodes->clear();
    ShowData();
    return TRUE;
}

void CNVTool_Down_770Dlg::OnGetAddress()
{
    CWaitCursor wait;
    m_lstUsedCodes->clear();
    ReadKeyCodeList();
}

void CNVTool_Down_770Dlg::OnDeleteAddress()
{
    if (DeleteAllGraphics())
        TsyMessageBox(178, MB_ICONINFORMATION);
}

void CNVTool_Down_770Dlg::SetKeyCode(_NV_DOWNLOAD_ITEM& item, BYTE c1, BYTE c2)
{
    if (!item.pData || item.nLength < kKeyCodeOffset + 2)
        return;
    item.pData[kKeyCodeOffset] = c1;
    item.pData[kKeyCodeOffset + 1] = c2;
}

void CNVTool_Down_770Dlg::AfterBlock(const _NV_DOWNLOAD_ITEM& item, int nPos, int nCount)
{
    m_strStatus = nvdown::DownloadStatus(item.strName, nPos, nCount);
    nvdown::SetProgress(m_ctrlProgress, m_nProgressPos, m_nProgressPos + 10);
    ShowData();
}

void CNVTool_Down_770Dlg::OnAutoAddressDownload()
{
    const int count = int(m_listItems.size());
    EnableButtons(false);
    m_ctrlProgress->setRange(0, 10 * (count + 1));
    nvdown::SetProgress(m_ctrlProgress, m_nProgressPos, 0);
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
        BYTE c1 = 0x30;
        BYTE c2 = 0x30;
        int pos = 0;
        CTransfer transfer;
        for (const auto& item : m_listItems) {
            SetKeyCode(*item, c1, c2);
            nvdown::NextKeyCode(c1, c2);
            if (!nvdown::WriteBlock(transfer, item->pData.get(), item->pData ? item->nLength : 0)) {
                ok = false;
                break;
            }
            ++pos;
            shownFree -= item->nImageSize;
            m_strFreeBytes = QString::number(shownFree);
            AfterBlock(*item, pos, count);
        }
        if (ok) {
            if (nvdown::IsNetworkInterface())
                TsySleep(DWORD(1500 * count));
            ReadKeyCodeList();
        }
    }
    TsyMessageBox(ok ? 182 : 181, ok ? MB_ICONINFORMATION : MB_ICONWARNING);
    EnableButtons(true);
}

void CNVTool_Down_770Dlg::OnUserDefinedDownload()
{
    const int count = int(m_listItems.size());
    if (g_PortMng.m_nInterface == INTERFACE_USB) {
        CWaitCursor wait;
        DeleteAllGraphics();
        TsySleep(3000);
    }
    EnableButtons(false);
    m_ctrlProgress->setRange(0, 10 * count);
    nvdown::SetProgress(m_ctrlProgress, m_nProgressPos, 0);
    m_nFreeBytes = kUserDefinedFreeBytes;
    ShowFreeBytes(m_nFreeBytes);
    // The codes in the list when the download starts; codes chosen in this run are not added.
    const QStringList used = UsedCodes();
    int pos = 0;
    CTransfer transfer;
    for (const auto& item : m_listItems) {
        CNVTool_Down_AddrdefDlg dlg(this);
        dlg.m_listUsedCodes = used;
        if (dlg.exec() != IDOK) {
            TsyMessageBox(183, MB_ICONINFORMATION);
            EnableButtons(true);
            return;
        }
        SetKeyCode(*item, dlg.m_byKeyCode[0], dlg.m_byKeyCode[1]);
        bool written = false;
        {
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
    {
        CWaitCursor wait;
        if (nvdown::IsNetworkInterface())
            TsySleep(DWORD(1000 * count));
        ReadKeyCodeList();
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
    BYTE c1 = 0x30;
    BYTE c2 = 0x30;
    for (const auto& item : m_listItems) {
        SetKeyCode(*item, c1, c2);
        nvdown::NextKeyCode(c1, c2);
        if (item->pData && item->nLength > 0)
            parts.emplace_back(reinterpret_cast<const char*>(item->pData.get()), item->nLength);
    }
    nvdown::SavePrnFile(this, path, parts);
}
