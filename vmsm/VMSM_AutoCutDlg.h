#pragma once
// The automatic-cut and logo tab: a top and a bottom logo (key codes of NV graphics
// stored in the printer, with their alignment) printed around the paper cut, the
// conditions for printing them, a preview of the receipt layout and a test print.
// It does not use the status record: the manager's Get and Set call its own reads and
// writes, which talk to the printer with their own commands.
#include "VMSMPage.h"
#include "link/WinTypes.h"
#include <QImage>
#include <QRect>

class QCheckBox;
class QComboBox;
class QFrame;
class QPushButton;
class QRadioButton;

class CVMSM_AutoCutDlg : public CVMSMPage {
    Q_OBJECT
public:
    enum { IDD = 161 };
    explicit CVMSM_AutoCutDlg(QWidget* parent = nullptr);
    bool PresentFor(const _PRINTER_INFO* pInfo) const override;
    unsigned CaptionID() const override { return 123; }
    ~CVMSM_AutoCutDlg() override;

    // The key-code list of NV graphics (only for a model whose NV function is NV
    // graphics) into both key combos, after "None". FALSE without a model record, on a
    // failed write (message 524) or when the printer lists no key code.
    BOOL ReadKeyCodes();
    // The printer's automatic-logo settings into the controls. FALSE without a model
    // record, on a failed write (message 524) or an unusable reply (controls unchanged).
    BOOL ReadSettings();
    // Clears the printer's settings and, unless "Disable" is checked, writes the chosen
    // ones. FALSE without a model record or on a failed write (message 524).
    BOOL WriteSettings();
    // Enables the combos, the conditions and Test Print; TRUE stands for the state of
    // the "Enable" radio.
    void EnableControls(BOOL bEnable);
    // Enables or disables the two radios, then EnableControls.
    void ShowStatus(BOOL bEnable) override;

    // Draws the receipt preview as the tab shows it (frame size W x H) and notes the
    // logo blocks drawn in m_rcTopLogo and m_rcBottomLogo (empty when not drawn).
    QImage RenderPreview(const QSize& size);

    QRect m_rcPreview;
    QRect m_rcTopLogo;
    QRect m_rcBottomLogo;

    QComboBox* TopKeyCombo() const { return m_cbTopKey; }
    QComboBox* TopAlignCombo() const { return m_cbTopAlign; }
    QComboBox* BottomKeyCombo() const { return m_cbBottomKey; }
    QComboBox* BottomAlignCombo() const { return m_cbBottomAlign; }
    QRadioButton* EnableRadio() const { return m_rdoEnable; }
    QRadioButton* DisableRadio() const { return m_rdoDisable; }

private:
    friend class CAutoCutPreview;
    void OnRadio();
    void Repaint();
    void OnTestPrint();
    // Reads a reply as the interface calls for: blocks on USB, else single bytes until
    // nStopCount bytes are stored, a 00 is stored (when bStopAtNul) or more than 20
    // reads failed. Returns the bytes stored (never more than nSize).
    static int ReadReply(BYTE* pBuffer, int nSize, int nStopCount, bool bStopAtNul);
    static bool WriteOrWarn(const BYTE* pData, DWORD nLength);

    QComboBox* m_cbTopKey = nullptr;      // 900
    QComboBox* m_cbTopAlign = nullptr;    // 906
    QComboBox* m_cbBottomKey = nullptr;   // 908
    QComboBox* m_cbBottomAlign = nullptr; // 910
    QRadioButton* m_rdoEnable = nullptr;  // 1042
    QRadioButton* m_rdoDisable = nullptr; // 1043
    QCheckBox* m_chkAfterCut = nullptr;   // 1030
    QCheckBox* m_chkCover = nullptr;      // 1031
    QCheckBox* m_chkPowerOn = nullptr;    // 1032
    QPushButton* m_btnTestPrint = nullptr; // 1033
    QFrame* m_frmPreview = nullptr;       // 887
};
