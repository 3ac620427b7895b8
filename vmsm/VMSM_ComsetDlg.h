#pragma once
// The serial-communication tab: the printer's own line settings (baud rate, data bits,
// parity, flow control) and a special setting number, turned at once into pins of the
// manager's status record. It sends nothing itself.
#include "VMSMPage.h"
#include "VMSMStatus.h"
#include "link/WinTypes.h"

class QCheckBox;
class QComboBox;

class CVMSM_ComsetDlg : public CVMSMPage {
    Q_OBJECT
public:
    enum { IDD = 178 };
    explicit CVMSM_ComsetDlg(QWidget* parent = nullptr);
    bool WritesStatus() const override { return true; }
    bool PresentFor(const _PRINTER_INFO* pInfo) const override;
    unsigned CaptionID() const override { return 227; }

    // Enables 1073..1077 by bEnable; TRUE reads the record into the controls, FALSE
    // clears the five selections (combo 1078 keeps its enabled state).
    void ShowStatus(BOOL bEnable) override;

    QComboBox* BaudCombo() const { return m_cbBaudRate; }
    QComboBox* DataBitsCombo() const { return m_cbDataBits; }
    QComboBox* ParityCombo() const { return m_cbParity; }
    QComboBox* FlowCombo() const { return m_cbFlowControl; }
    QCheckBox* SpecialCheck() const { return m_btnSpecial; }
    QComboBox* SpecialCombo() const { return m_cbSpecial; }

    // Combo index the baud-rate pins of switch 3 read as (1..6).
    static int BaudIndexFromPins(int p6, int p7, int p8);
    // Special setting 1..15 that switch 12 pins 5..8 show, or 0 for none.
    static int SpecialFromPins(const std::int32_t row[VMSM_COLUMNS]);

private:
    void OnSelchangeBaudRate();
    void OnSelchangeDataBits();
    void OnSelchangeParity();
    void OnSelchangeFlowControl();
    void OnSpecial();
    void OnSelchangeSpecial();

    int Pin(int nSwitch, int p) const;
    void SetPin(int nSwitch, int p, int v);

    QComboBox* m_cbBaudRate = nullptr;    // 1073
    QComboBox* m_cbDataBits = nullptr;    // 1074
    QComboBox* m_cbParity = nullptr;      // 1075
    QComboBox* m_cbFlowControl = nullptr; // 1076
    QCheckBox* m_btnSpecial = nullptr;    // 1077
    QComboBox* m_cbSpecial = nullptr;     // 1078
};
