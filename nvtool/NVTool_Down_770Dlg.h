#pragma once
// The download dialog of NV graphics: reads the key codes the printer holds and its NV
// graphics memory, deletes them all, and downloads each picture under a key code given
// in sequence or chosen by the operator.
#include "nvtool/NVPrinter.h"
#include "nvtool/NVTool_DownDlg.h"
#include <QStringList>

class QListWidget;

class CNVTool_Down_770Dlg : public QDialog {
    Q_OBJECT
public:
    explicit CNVTool_Down_770Dlg(QWidget* parent = nullptr);
    ~CNVTool_Down_770Dlg() override;

    NVDownloadItemList m_listItems;
    int m_nFreeBytes = 0;
    QString m_strFreeBytes;
    QString m_strStatus;

    QListWidget* m_lstUsedCodes = nullptr;
    QProgressBar* m_ctrlProgress = nullptr;
    int m_nProgressPos = 0;
    QLabel* m_staticFreeBytes = nullptr;
    QLabel* m_staticStatus = nullptr;
    QPushButton* m_btnGetAddress = nullptr;
    QPushButton* m_btnDeleteAddress = nullptr;
    QPushButton* m_btnAutoDownload = nullptr;
    QPushButton* m_btnUserDownload = nullptr;
    QPushButton* m_btnSaveFile = nullptr;
    QPushButton* m_btnClose = nullptr;

    // Opening: Save File by the record, the key-code list, the capacity, the title.
    BOOL OnInitDialog();
    int exec() override;

    // Asks the printer for its key codes (up to two attempts) into the list box.
    // FALSE when a write failed or no accepted reply came (the list stays empty).
    BOOL ReadKeyCodeList();
    // Asks for the NV graphics capacity into m_nFreeBytes (0 when the reply is not usable).
    void ReadMemoryCapacity();
    // Deletes every NV graphics picture. FALSE (message 523) when the write fails, or,
    // with bConfirmed, when the printer's network stack did not acknowledge it.
    BOOL DeleteAllGraphics(bool bConfirmed = false);
    QStringList UsedCodes() const;

public slots:
    void OnGetAddress();
    void OnDeleteAddress();
    void OnAutoAddressDownload();
    void OnUserDefinedDownload();
    void OnSaveFile();

private:
    void EnableButtons(bool bEnable);
    void ShowFreeBytes(int n);
    void ShowData();
    void AfterBlock(const _NV_DOWNLOAD_ITEM& item, int nPos, int nCount);
    static void SetKeyCode(_NV_DOWNLOAD_ITEM& item, BYTE c1, BYTE c2);

    bool m_bInitDone = false;
};
