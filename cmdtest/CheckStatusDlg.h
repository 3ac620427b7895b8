#pragma once
// The printer status check: real-time status on page 0, and for a model whose record
// allows it, automatic status back on page 1.
#include "PageContainer.h"
#include <QHash>

class QFrame;
class QLineEdit;
class QPushButton;
class QRadioButton;
class CCheckStauts_DLE_VIEW;
class CCheckStatus_CSB_View;

class CCheckStatusDlg : public CPageContainerDlg {
    Q_OBJECT
public:
    enum { IDD = 179 };
    enum {
        IDC_CLOSE = 1,
        IDC_STATUS_CHECK = 1076,
        IDC_PAGE_FRAME = 1077,
        IDC_GROUP_CSB = 1080,
        IDC_STATIC_INTERVAL = 1081,
        IDC_INTERVAL = 892,
        IDC_RADIO_ENABLE = 2042,
        IDC_RADIO_DISABLE = 2043,
    };

    explicit CCheckStatusDlg(QWidget* parent = nullptr);
    ~CCheckStatusDlg() override;

    // 1 while automatic status back runs.
    int m_bStatusBackOn = 0;
    // Polling interval in ms, exchanged with edit 892.
    UINT m_nInterval = 500;
    QFrame* m_stcPageFrame = nullptr;

    // Adds the real-time page, and the status-back page when the record allows it.
    void AddStatusPages();

    // Button 1076.
    void OnStatusCheck();
    // Either mode radio.
    void OnRadioMode();
    // Close: takes the interval and ends with OK (stays open when it holds no number).
    void OnOK();

    // TRUE: interval edit into m_nInterval (a text that is no number shows a message,
    // keeps the old value and returns FALSE); FALSE: m_nInterval into the edit.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // The 5 DLE EOT requests of the current record: entry n-1 holds n for each listed n
    // from 1 to 5, others 0; no record or an empty list gives 1, 2, 3, 4, 0.
    static void BuildDleEotList(BYTE list[5]);

    QWidget* GetDlgItem(int nID) const { return m_items.value(nID, nullptr); }
    CCheckStauts_DLE_VIEW* DleView() const;
    CCheckStatus_CSB_View* CsbView() const;

    void done(int r) override;

protected:
    void OnInitDialog() override;

private:
    // Every page created if needed and hidden, then page nIndex shown.
    void ShowOnly(int nIndex);

    QHash<int, QWidget*> m_items;
    QPushButton* m_btnCheck = nullptr;
    QPushButton* m_btnClose = nullptr;
    QLineEdit* m_edtInterval = nullptr;
    QRadioButton* m_radioEnable = nullptr;
    QRadioButton* m_radioDisable = nullptr;
};
