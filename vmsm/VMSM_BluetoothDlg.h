#pragma once
// The Bluetooth tab. Its settings are not offered yet: the page exists with the
// interface the manager uses. A successful Set of its own ends the manager with OK,
// which the page asks for through requestOk().
#include "VMSMPage.h"
#include "link/WinTypes.h"

class CVMSM_BluetoothDlg : public CVMSMPage {
    Q_OBJECT
public:
    enum { IDD = 1138 };
    explicit CVMSM_BluetoothDlg(QWidget* parent = nullptr) : CVMSMPage(IDD, parent) {}

signals:
    void requestOk();
};
