#pragma once
// The paper-save tab: the paper-saving level (switch 5 pins 3, 4) and the cutting
// position correction (switch 5 pin 5), written at once into the manager's status
// record. It sends nothing itself.
#include "VMSMPage.h"
#include "VMSMStatus.h"
#include "link/WinTypes.h"

class QRadioButton;

class CVMSM_PaperSaveDlg : public CVMSMPage {
    Q_OBJECT
public:
    enum { IDD = 1139 };
    explicit CVMSM_PaperSaveDlg(QWidget* parent = nullptr);
    bool WritesStatus() const override { return true; }
    bool PresentFor(const _PRINTER_INFO* pInfo) const override;
    unsigned CaptionID() const override { return 238; }

    // Whether the record showed a saving level at the last ShowStatus with TRUE.
    BOOL m_bSavingWasOn = FALSE;

    // Enables 1084..1089 by bEnable and unchecks them; TRUE then checks what the record shows.
    void ShowStatus(BOOL bEnable) override;

    // The radio with dialog id nID (1084..1089).
    QRadioButton* Radio(int nID) const;

private:
    void OnLevel();
    void OnCorrection();

    int Pin(int p) const;
    void SetPin(int p, int v);

    QRadioButton* m_rdo[6] = {}; // 1084..1089
};
