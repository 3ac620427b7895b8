#pragma once
// The printer-setting tab: speed, density, emulation, font, code page or double-byte
// set (all turned at once into pins of the status record), the power-save controls and
// the identification labels the manager fills.
#include "VMSMPage.h"
#include "VMSMStatus.h"
#include "link/WinTypes.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CVMSM_PrinterSetDlg : public CVMSMPage {
    Q_OBJECT
public:
    enum { IDD = 145 };
    explicit CVMSM_PrinterSetDlg(QWidget* parent = nullptr);
    bool WritesStatus() const override { return true; }
    bool PresentFor(const _PRINTER_INFO* pInfo) const override;
    unsigned CaptionID() const override { return 121; }

    // Switch 12 pins 1..8 as last shown; restored when no code-page choice is active.
    int m_nSavedSwitch12[8] = {2, 2, 2, 2, 2, 2, 2, 2};

    // Shows the record in the controls and enables them, or clears and disables them.
    void ShowStatus(BOOL bEnable) override;
    // Enables or disables the power-save radios and the entrance-time edit together.
    void EnablePowerSave(BOOL bEnable);
    // TRUE with the font type (1..5) when a double-byte set is ticked and chosen.
    BOOL GetDoubleByteFont(int* pnType) const;
    // Turns the code-page controls into switch 2 and switch 12 pins.
    void EncodeCodePage();

    void SetModelLabel(const QString& text);
    // Text in the system code page; labels longer than 127 characters stay empty.
    void SetModelLabelA(const char* text);
    void SetFirmwareLabel(const QString& text);
    void SetFontsLabel(const QString& text);
    QString GetModelLabel() const;
    QString GetFirmwareLabel() const;
    QString GetFontsLabel() const;

    // The entrance-time edit read as a signed number (0 when it holds none).
    int GetEntranceTime() const;
    void SetEntranceTime(int nSeconds);
    bool IsPowerSaveEnabledChecked() const;
    // Checks Enable or Disable and enables the time edit to match (what Get shows).
    void ShowPowerSave(bool bEnabled, int nSeconds);

    // Builds combo from a model list (first token the default, negative = not offered).
    // Returns false when the list is empty (the caller uses its fallback text).
    static bool FillComboFromList(QComboBox* combo, const QString& list, unsigned nLabelID, bool bDefaultSuffix);
    // Three-pin value of a combo index (index k of 1..5 is k-1), or -1 for no change.
    static int ThreePinValue(int nIndex);

    QComboBox* DoubleByteCombo() const { return m_cbDoubleByte; }
    QComboBox* CodePageCombo() const { return m_cbCodePage; }
    QComboBox* EmulationCombo() const { return m_cbEmulation; }
    QComboBox* FontCombo() const { return m_cbFont; }
    QComboBox* SpeedCombo() const { return m_cbSpeed; }
    QComboBox* DensityCombo() const { return m_cbDensity; }

private:
    void OnSelchangeDoubleByte();
    void OnSelchangeCodePage();
    void OnSelchangeSpeed();
    void OnSelchangeDensity();
    void OnSelchangeEmulation();
    void OnSelchangeFont();
    void OnSingleByte();
    void OnDoubleByte();
    void OnMethod();

    void SetThreePins(int nSwitch, int p1, int p2, int p3, int nIndex);
    void SetPin(int nSwitch, int p, int v);
    int Pin(int nSwitch, int p) const;
    static void SelectIfPresent(QComboBox* c, int nIndex);

    QComboBox* m_cbDoubleByte = nullptr; // 13
    QComboBox* m_cbEmulation = nullptr;  // 1049
    QComboBox* m_cbCodePage = nullptr;   // 11
    QComboBox* m_cbFont = nullptr;       // 1051
    QComboBox* m_cbSpeed = nullptr;      // 1045
    QLineEdit* m_editEntranceTime = nullptr; // 1083
    QComboBox* m_cbDensity = nullptr;    // 1044
    QLabel* m_lblModel = nullptr;        // 1097
    QLabel* m_lblFirmware = nullptr;     // 1093
    QLabel* m_lblFonts = nullptr;        // 1095 (never visible)
    QCheckBox* m_chkSingle = nullptr;    // 1072
    QCheckBox* m_chkDouble = nullptr;    // 1073
    QRadioButton* m_rdoPsDisable = nullptr; // 1078
    QRadioButton* m_rdoPsEnable = nullptr;  // 1081
    QRadioButton* m_rdoMemSwitch = nullptr; // 1042
    QRadioButton* m_rdoDipSwitch = nullptr; // 1043
};
