#pragma once
// The download dialog of the NV bit image functions (ESC g and FS q) and of the
// two-colour NV image: writes the prepared items into the printer's NV memory, or
// saves them as a .prn file.
#include "link/WinTypes.h"
#include "nvtool/NVBuilders.h"
#include "nvtool/NVPrinter.h"
#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

class CTransfer;
class QLabel;
class QProgressBar;
class QPushButton;

using NVDownloadItemList = std::vector<std::unique_ptr<_NV_DOWNLOAD_ITEM>>;

// Shared by the download dialogs.
namespace nvdown {
// "Downloading... name ( pos / count ) "
QString DownloadStatus(const QString& strName, int nPos, int nCount);
// Writes the file through a save file (replaced only when complete); message 524 when
// the file cannot be written, else 435.
bool SavePrnFile(QWidget* parent, const QString& strPath, const std::vector<QByteArray>& parts);
// The .prn file name from the operator; empty after Cancel (message 431 shown).
QString AskPrnFileName(QWidget* parent);
// Moves the bar to pos, shown at its end when pos lies beyond it (the steps of a
// download may overrun the range).
void SetProgress(QProgressBar* bar, int& current, int pos);
// The printer-type check of the two-colour function. FALSE (message 524 or 476 shown)
// when the write fails or no reply byte is one of the record's type bytes.
BOOL CheckTwoColorFirmware();
} // namespace nvdown

class CNVTool_DownDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNVTool_DownDlg(QWidget* parent = nullptr);
    ~CNVTool_DownDlg() override;

    // Download order; the dialog owns the items.
    NVDownloadItemList m_listItems;
    int m_nTotalLength = 0; // two-colour: sum of the items' lengths
    int m_nImageCount = 0;  // two-colour: number of images
    QString m_strCaption;
    QString m_strStatus;
    // NV function in use: the opening tool's, else the current record's.
    int m_nNVType = NV_TYPE_BIT_IMAGE;

    QProgressBar* m_ctrlProgress = nullptr;
    int m_nProgressPos = 0;
    QLabel* m_staticStatus = nullptr;
    QPushButton* m_btnDownload = nullptr;
    QPushButton* m_btnSaveFile = nullptr;
    QPushButton* m_btnClose = nullptr;

    // Opening: Save File by the record, title, the firmware check of the two-colour
    // function. FALSE when that check failed (the dialog then ends at once with OK).
    BOOL OnInitDialog();
    // Runs OnInitDialog, then the modal loop.
    int exec() override;

    // nvdown::CheckTwoColorFirmware.
    BOOL CheckFirmware();

public slots:
    void OnDownloadStart();
    void OnSaveFile();

private:
    void WriteBitImage();
    void WriteTwoColor();
    void WriteItems(CTransfer& transfer, bool (*write)(CTransfer&, const BYTE*, int));
    QByteArray BitImageHeader() const;
    void ShowData();
    void EnableButtons(bool bEnable);

    bool m_bInitDone = false;
    bool m_bInitResult = false;
};
