/*
 * Turns a list of prepared NV items into printer traffic or a .prn file, and provides the status,
 * progress, file and firmware helpers of namespace nvdown. exec runs OnInitDialog first and enters
 * the modal loop only when that returns TRUE. The NV type chosen in the constructor selects the
 * firmware check, the header and the block writer. A download sends its header through one
 * CTransfer and hands that transfer to WriteItems, which sends the items in list order. The items,
 * their total length and the image count must be filled in before a download starts, as nothing
 * here computes them.
 */
#include "NVTool_DownDlg.h"
#include "NVToolDlg.h"
#include "app/core/PrinterInfo.h"
#include "link/PortMng.h"
#include "link/Sleeper.h"
#include "link/Transfer.h"
#include "res/FileChooser.h"
#include "res/Messages.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

namespace nvdown {

QString DownloadStatus(const QString& strName, int nPos, int nCount)
{
    return QStringLiteral("%1... %2 ( %3 / %4 ) ").arg(LoadStringId(522), strName).arg(nPos).arg(nCount);
}

void SetProgress(QProgressBar* bar, int& current, int pos)
{
    // The unclamped position is kept, so later steps add to the true value. With three items the
    // range is 0 to 30, and the positions run 5, 15, 25, 35; the bar shows 30 for the last.
    current = pos;
    bar->setValue(std::clamp(pos, bar->minimum(), bar->maximum()));
}

QString AskPrnFileName(QWidget* parent)
{
    const QString filter = LoadStringId(406) + QStringLiteral("(*.prn)");
    const QString path = ChooseFile({FileChoice::Save, parent, QString(), filter, QStringLiteral("prn")});
    if (path.isEmpty()) {
        TsyMessageBox(431, MB_ICONINFORMATION);
        return QString();
    }
    return path;
}

bool SavePrnFile(QWidget*, const QString& strPath, const std::vector<QByteArray>& parts)
{
    QSaveFile file(strPath);
    bool ok = file.open(QIODevice::WriteOnly);
    for (const QByteArray& part : parts) {
        if (!ok)
            break;
        // A short write counts as a failure, and the next pass then leaves the loop before another
        // part is written.
        ok = file.write(part) == part.size();
    }
    // commit can fail as well, so its result goes into ok before a message is chosen.
    if (ok)
        ok = file.commit();
    else
        file.cancelWriting();
    if (!ok) {
        TsyMessageBox(524, MB_ICONWARNING);
        return false;
    }
    TsyMessageBox(435, MB_ICONINFORMATION);
    return true;
}

BOOL CheckTwoColorFirmware()
{
    const _PRINTER_INFO* info = CurrentPrinterInfo();
    const nvprinter::Failure failure = info
        ? nvprinter::CheckTwoColorType(info->byModelIDs, int(sizeof info->byModelIDs))
        : nvprinter::CheckTwoColorType(nullptr, 0);
    if (failure == nvprinter::Failure::None)
        return TRUE;
    TsyMessageBox(failure == nvprinter::Failure::WriteFailed ? 524 : 476, MB_ICONWARNING);
    return FALSE;
}

} // namespace nvdown

CNVTool_DownDlg::CNVTool_DownDlg(QWidget* parent)
    : QDialog(parent)
{
    m_strCaption = LoadStringId(186);
    // With neither a tool record nor a current record, m_nNVType keeps its default,
    // NV_TYPE_BIT_IMAGE.
    if (auto* tool = qobject_cast<CNVToolDlg*>(parent); tool && tool->m_pInfo)
        m_nNVType = tool->m_pInfo->nNVType;
    else if (_PRINTER_INFO* info = CurrentPrinterInfo())
        m_nNVType = info->nNVType;

    setWindowTitle(tr("Setting Address"));
    m_ctrlProgress = new QProgressBar(this);
    m_ctrlProgress->setTextVisible(false);
    m_ctrlProgress->setRange(0, 100);
    m_ctrlProgress->setValue(0);
    m_staticStatus = new QLabel(this);
    m_staticStatus->setMinimumWidth(300);
    m_btnDownload = new QPushButton(tr("Download Start"), this);
    m_btnSaveFile = new QPushButton(tr("Save File.."), this);
    m_btnClose = new QPushButton(tr("Close"), this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then start
    // a download.
    for (QPushButton* b : {m_btnDownload, m_btnSaveFile, m_btnClose})
        b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnDownload);
    buttons->addWidget(m_btnSaveFile);
    buttons->addStretch();
    buttons->addWidget(m_btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_staticStatus);
    layout->addWidget(m_ctrlProgress);
    layout->addLayout(buttons);

    connect(m_btnDownload, &QPushButton::clicked, this, &CNVTool_DownDlg::OnDownloadStart);
    connect(m_btnSaveFile, &QPushButton::clicked, this, &CNVTool_DownDlg::OnSaveFile);
    connect(m_btnClose, &QPushButton::clicked, this, [this] { done(IDOK); });
}

CNVTool_DownDlg::~CNVTool_DownDlg() = default;

BOOL CNVTool_DownDlg::OnInitDialog()
{
    // A second call returns the first result, so the two-colour check does not query the printer
    // again.
    if (m_bInitDone)
        return m_bInitResult;
    m_bInitDone = true;
    _PRINTER_INFO* info = CurrentPrinterInfo();
    m_btnSaveFile->setVisible(info && info->bSaveFile != 0);
    setWindowTitle(m_strCaption);
    if (m_nNVType == NV_TYPE_TWO_COLOR && !CheckFirmware()) {
        m_bInitResult = false;
        return FALSE;
    }
    m_strStatus = LoadStringId(187);
    ShowData();
    m_bInitResult = true;
    return TRUE;
}

int CNVTool_DownDlg::exec()
{
    // A failed check gives the same IDOK as Close, so the result does not tell a caller whether
    // anything was downloaded.
    if (!OnInitDialog())
        return IDOK;
    return RunNVModal(*this);
}

BOOL CNVTool_DownDlg::CheckFirmware()
{
    return nvdown::CheckTwoColorFirmware();
}

void CNVTool_DownDlg::ShowData()
{
    m_staticStatus->setText(m_strStatus);
    // repaint draws at once; a plain update would wait for the event loop while the download slot
    // is still running.
    m_staticStatus->repaint();
    m_ctrlProgress->repaint();
}

void CNVTool_DownDlg::EnableButtons(bool bEnable)
{
    m_btnDownload->setEnabled(bEnable);
    m_btnClose->setEnabled(bEnable);
    m_btnSaveFile->setEnabled(bEnable);
}

void CNVTool_DownDlg::OnDownloadStart()
{
    EnableButtons(false);
    ShowData();
    {
        CWaitCursor wait;
        if (m_nNVType == NV_TYPE_TWO_COLOR)
            WriteTwoColor();
        else
            WriteBitImage();
    }
    // Both writers show their own messages and return normally, so the buttons come back after a
    // failure too.
    EnableButtons(true);
    ShowData();
}

QByteArray CNVTool_DownDlg::BitImageHeader() const
{
    const int n = int(m_listItems.size());
    // The explicit length 3 keeps the zero byte, which would otherwise end the string. A list of
    // five entries gives 1B 67 00 04 here, and 1C 71 05 for FS q.
    if (m_nNVType == NV_TYPE_OLD_BIT_IMAGE)
        return QByteArray("\x1B\x67\x00", 3) + char(BYTE(n - 1)); // the size table is not an image
    return QByteArray("\x1C\x71", 2) + char(BYTE(n));
}

void CNVTool_DownDlg::WriteBitImage()
{
    const int count = int(m_listItems.size());
    // Each item is worth ten steps; the 5 set after the header only shows that the download has
    // begun.
    m_ctrlProgress->setRange(0, 10 * count);
    nvdown::SetProgress(m_ctrlProgress, m_nProgressPos, 0);
    // The header and every item on one link: items that went over a new one would
    // reach the printer without their header.
    CTransfer transfer;
    const QByteArray header = BitImageHeader();
    if (!nvdown::WriteBlock(transfer, reinterpret_cast<const BYTE*>(header.constData()), int(header.size()))) {
        TsyMessageBox(524, MB_ICONWARNING);
        return;
    }
    // The pause belongs to the FS q header; ESC g items follow their header directly.
    if (m_nNVType != NV_TYPE_OLD_BIT_IMAGE)
        TsySleep(1000);
    nvdown::SetProgress(m_ctrlProgress, m_nProgressPos, 5);
    repaint();
    WriteItems(transfer, nvdown::WriteItemChunked);
}

void CNVTool_DownDlg::WriteTwoColor()
{
    const int count = int(m_listItems.size());
    m_ctrlProgress->setRange(0, 10 * count);
    nvdown::SetProgress(m_ctrlProgress, m_nProgressPos, 0);
    // The length also counts the two bytes after it, 0x43 and the image count. It goes out low
    // byte first: a total of 1000 becomes 1002, sent as EA 03 00 00.
    const DWORD total = DWORD(m_nTotalLength) + 2;
    const BYTE header[9] = {0x08, 0x5E, 0x37, BYTE(total), BYTE(total >> 8), BYTE(total >> 16), BYTE(total >> 24),
        0x43, BYTE(m_nImageCount)};
    CTransfer transfer;
    if (!nvdown::WriteBlock(transfer, header, sizeof header)) {
        TsyMessageBox(188, MB_ICONWARNING);
        return;
    }
    nvdown::SetProgress(m_ctrlProgress, m_nProgressPos, 5);
    repaint();
    WriteItems(transfer, nvdown::WriteBlock);
}

// Sends every item with write as part of transfer, advancing the status and progress;
// message 181 stops at the first failure, message 182 ends a complete download.
void CNVTool_DownDlg::WriteItems(CTransfer& transfer, bool (*write)(CTransfer&, const BYTE*, int))
{
    const int count = int(m_listItems.size());
    int pos = 0;
    for (const auto& item : m_listItems) {
        // An item without data is passed as a null pointer with length 0, whatever its nLength
        // says.
        if (!write(transfer, item->pData.get(), item->pData ? item->nLength : 0)) {
            TsyMessageBox(181, MB_ICONWARNING);
            return;
        }
        ++pos;
        // Set after the write, so the status names the item just handed over, not the one about to
        // go.
        m_strStatus = nvdown::DownloadStatus(item->strName, pos, count);
        nvdown::SetProgress(m_ctrlProgress, m_nProgressPos, m_nProgressPos + 10);
        ShowData();
    }
    // The pause grows with the list: five items give 5000.
    if (nvdown::IsNetworkInterface())
        TsySleep(DWORD(1000 * count));
    // After the pause: every byte acknowledged before success is shown.
    if (!transfer.Ok()) {
        TsyMessageBox(181, MB_ICONWARNING);
        return;
    }
    TsyMessageBox(182, MB_ICONINFORMATION);
}

void CNVTool_DownDlg::OnSaveFile()
{
    const QString path = nvdown::AskPrnFileName(this);
    if (path.isEmpty())
        return;
    std::vector<QByteArray> parts;
    if (m_nNVType != NV_TYPE_TWO_COLOR)
        parts.push_back(BitImageHeader());
    for (const auto& item : m_listItems) {
        // Items without data add nothing to the file. The QByteArray copies the bytes, so the
        // parts do not depend on the items afterwards.
        if (item->pData && item->nLength > 0)
            parts.emplace_back(reinterpret_cast<const char*>(item->pData.get()), item->nLength);
    }
    nvdown::SavePrnFile(this, path, parts);
}
