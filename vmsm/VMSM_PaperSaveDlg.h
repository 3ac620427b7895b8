#pragma once
// The paper-save tab. Its settings are not offered yet: the page exists with the
// interface the manager calls and shows nothing.
#include "VMSMPage.h"
#include "VMSMStatus.h"
#include "link/WinTypes.h"

class CVMSM_PaperSaveDlg : public CVMSMPage {
    Q_OBJECT
public:
    enum { IDD = 1139 };
    explicit CVMSM_PaperSaveDlg(QWidget* parent = nullptr) : CVMSMPage(IDD, parent) {}

    _VMSM_STATUS* m_pStatus = nullptr;
    BOOL m_bSavingWasOn = FALSE;

    // Shows the record (TRUE) or clears and disables the page (FALSE).
    void ShowStatus(BOOL /*bEnable*/) { update(); }
};
