#pragma once
// The serial-communication tab. Its settings are not offered yet: the page exists
// with the interface the manager calls and shows nothing.
#include "VMSMPage.h"
#include "VMSMStatus.h"
#include "link/WinTypes.h"

class CVMSM_ComsetDlg : public CVMSMPage {
    Q_OBJECT
public:
    enum { IDD = 178 };
    explicit CVMSM_ComsetDlg(QWidget* parent = nullptr) : CVMSMPage(IDD, parent) {}

    _VMSM_STATUS* m_pStatus = nullptr;

    // Shows the record (TRUE) or clears and disables the page (FALSE).
    void ShowStatus(BOOL /*bEnable*/) { update(); }
};
