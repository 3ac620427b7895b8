#pragma once
// The settings manager's tab control: a tab bar over a page area holding all six tab
// pages. Present tabs take the indices 2, 3, ... after the two fixed ones; an absent
// tab takes an index counted down from 5, so its page is never that of a tab item.
#include "link/WinTypes.h"
#include <QWidget>
#include <vector>

class QTabBar;
class QFrame;
class CVMSMPage;
class CVMSM_MemSwitchDlg;
class CVMSM_PrinterSetDlg;
class CVMSM_PaperSaveDlg;
class CVMSM_AutoCutDlg;
class CVMSM_BluetoothDlg;
class CVMSM_ComsetDlg;

class CVMSMTabCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CVMSMTabCtrl(QWidget* parent = nullptr);
    ~CVMSMTabCtrl() override;

    int m_nMemSwitchTab = 0;
    int m_nPrinterSetTab = 1;
    int m_nPaperSaveTab = 0;
    int m_nAutoCutTab = 0;
    int m_nBluetoothTab = 0;
    int m_nComsetTab = 0;
    UINT m_nTemplateID[6] = {};

    CVMSM_MemSwitchDlg* m_pMemSwitchDlg = nullptr;
    CVMSM_PrinterSetDlg* m_pPrinterSetDlg = nullptr;
    CVMSM_PaperSaveDlg* m_pPaperSaveDlg = nullptr;
    CVMSM_AutoCutDlg* m_pAutoCutDlg = nullptr;
    CVMSM_BluetoothDlg* m_pBluetoothDlg = nullptr;
    CVMSM_ComsetDlg* m_pComsetDlg = nullptr;

    // The tab index last reported by a selection change (0 until the first one).
    int m_nCurTab = 0;

    // Lays out the six pages, inserts the items of the present tabs and selects the
    // printer-setting tab without a selection-change notification.
    void InitTabs();
    // Hides every page and shows the one of the selected index.
    void ShowCurrentTab();

    QTabBar* TabBar() const { return m_pTabBar; }
    int GetCurSel() const;
    // The page at a tab index (nullptr outside 0..5).
    CVMSMPage* PageAt(int nIndex) const;
    // Every page, in the order the manager shows a status on them.
    std::vector<CVMSMPage*> PagesInStatusOrder() const;

signals:
    // After a selection change has shown its page and updated m_nCurTab.
    void selChanged();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void CreateTabs();
    void OnSelChange();

    QTabBar* m_pTabBar = nullptr;
    QFrame* m_pArea = nullptr;
    CVMSMPage* m_pPages[6] = {};
};
