#pragma once
// The memory-switch tab: one switch at a time, its eight pins as label + combo rows.
// A pin combo's index is the pin value of the status record.
#include "VMSMPage.h"
#include "VMSMStatus.h"
#include "link/WinTypes.h"

class QComboBox;
class QLabel;
class QPushButton;

class CVMSM_MemSwitchDlg : public CVMSMPage {
    Q_OBJECT
public:
    enum { IDD = 1127 };
    explicit CVMSM_MemSwitchDlg(QWidget* parent = nullptr);
    bool WritesStatus() const override { return true; }
    bool PresentFor(const _PRINTER_INFO* pInfo) const override;
    unsigned CaptionID() const override { return 120; }
    // Shows switch 1.
    void ShowStatus(BOOL bEnable) override { ShowSwitch(bEnable, 1); }
    // Shows the switch chosen last.
    void Selected() override;

    // Shows switch n: generic rows from the record, then (when enabled) the model's texts.
    void ShowSwitch(BOOL bEnable, int n);
    // The number of the selected switch item (0 when none is selected).
    int GetCurrentSwitch() const;
    // Selects switch n in the list when it holds it; 801 gets its text either way.
    void SelectSwitch(int n);
    // Every pin of every listed switch becomes PIN_OFF.
    void InitializeSwitches();
    // Writes the selected index of combo into pin p of the current switch.
    void StorePinChoice(int p, QComboBox* combo);

    void ResetPinRows();
    void ShowPinTexts();
    void ShowPinTextsRZ200();
    void ShowPinTextsOld();

    QComboBox* PinCombo(int p) const { return m_cboPin[p - 1]; }
    QLabel* PinLabel(int p) const { return m_lblPin[p - 1]; }
    QComboBox* SwitchCombo() const { return m_cboSwitch; }

    // The generic label of pin p ("[PIN p] Reserved").
    static QString GenericLabel(int p);
    // "[" PIN " p] " text.
    static QString PrefixedLabel(int p, const QString& text);

private:
    void OnBack();
    void OnNext();
    void OnSelchangeSwitch();

    // Row helpers of the text variants.
    void SetChoices(int p, const QString& a, const QString& b);
    void SetChoicesFromString(int p, unsigned nID);
    void SelectRecordValue(int p);
    void ShowIndex2(int p);
    void SetLabel(int p, const QString& text) const;
    void EnablePin(int p, bool bEnable) const;
    int RecordValue(int p) const;

    QComboBox* m_cboPin[8] = {};
    QLabel* m_lblPin[8] = {};
    QComboBox* m_cboSwitch = nullptr;
    QLabel* m_lblSwitchNo = nullptr; // hidden static 801
    QPushButton* m_btnBack = nullptr;
    QPushButton* m_btnNext = nullptr;
};
