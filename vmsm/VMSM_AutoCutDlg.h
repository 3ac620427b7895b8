#pragma once
// The automatic-cut and logo tab. Its settings are not offered yet: the page exists
// with the interface the manager calls, and exchanges nothing with the printer.
#include "VMSMPage.h"
#include "link/WinTypes.h"

class CVMSM_AutoCutDlg : public CVMSMPage {
    Q_OBJECT
public:
    enum { IDD = 161 };
    explicit CVMSM_AutoCutDlg(QWidget* parent = nullptr) : CVMSMPage(IDD, parent) {}

    // Get reads the key-code list and then the settings; Set writes the settings.
    void ReadKeyCodes() {}
    void ReadSettings() {}
    void WriteSettings() {}
    void EnableControls(BOOL /*bEnable*/) {}
    void ShowStatus(BOOL /*bEnable*/) { update(); }
};
