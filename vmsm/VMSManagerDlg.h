#pragma once
// The settings manager: reads, edits, saves and writes the connected printer's memory
// switches through one status record that its tabs edit. Run modally by the main
// dialog; ends with OK only when the connection must be dropped afterwards (font
// download done, serial settings changed, Bluetooth set), otherwise with Cancel.
#include "VMSMStatus.h"
#include "link/WinTypes.h"
#include <QDialog>
#include <QHash>
#include <memory>

class QProgressBar;
class QPushButton;
class CPrefsStatic;
class CTransfer;
class CVMSMTabCtrl;
class CWaitingMsgDlg;

class CVMSManagerDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 143 };
    // Dialog ids of the manager's buttons.
    enum {
        IDC_GET_STATUS = 812,
        IDC_SET_STATUS = 820,
        IDC_SAVE_STATUS = 834,
        IDC_LOAD_STATUS = 841,
        IDC_INITIALIZE_STATUS = 864,
        IDC_PRINT_STATUS = 1033,
        IDC_PRINT_CODEPAGE = 884,
        IDC_CLOSE = 2,
    };
    // Timers: the font download's block, finished and failed steps, and the start-up check.
    enum { TIMER_FONT_BLOCK = 1, TIMER_FONT_DONE = 2, TIMER_FONT_FAILED = 3, TIMER_STARTUP = 101 };
    // Font download: the first block and every further block.
    enum { FONT_FIRST_BLOCK = 64, FONT_BLOCK = 4096 };

    explicit CVMSManagerDlg(QWidget* parent = nullptr);
    ~CVMSManagerDlg() override;

    // Font download state: the copy of the resource being sent, bytes not yet sent, the
    // chunk count and the offset of the next block.
    BYTE* m_pFontData = nullptr;
    int m_nFontRemain = 0;
    int m_nFontChunks = 0;
    int m_nFontSent = 0;
    // The blocks of one download make one transfer: a short block or a new link fails it.
    std::unique_ptr<CTransfer> m_pFontTransfer;
    // Every block so far was taken whole.
    bool m_bFontWhole = true;

    int m_bStatusGot = 0;
    CWaitingMsgDlg* m_pWaitDlg = nullptr;
    _VMSM_STATUS m_Status;
    _VMSM_STATUS m_StatusBase;

    QProgressBar* m_Progress = nullptr;
    CVMSMTabCtrl* m_TabCtrl = nullptr;
    CPrefsStatic* m_Banner = nullptr;

    // The control with dialog id nID (buttons, progress bar 1080, tab control 907).
    QWidget* GetDlgItem(int nID) const { return m_items.value(nID, nullptr); }

    void OnGetStatus();
    void OnSetStatus();
    void OnSaveStatus();
    void OnLoadStatus();
    void OnInitializeStatus();
    void OnPrintStatus();
    void OnPrintCodepage();
    // Timer handler: TIMER_STARTUP runs the start-up check once; the font timers run
    // one download step each.
    void OnTimer(UINT nIDEvent);

    void EnableControls(BOOL bEnable, BOOL bTabs);
    // ESC @ and GS I 3 (and the labels while the firmware label is empty). TRUE when the
    // printer answered with one of the model's type bytes; else message 138.
    BOOL CheckPrinter();
    void ReadVersionLabels();
    // Downloads the double-byte font of the type (1..5) after Set: the first 64 bytes at
    // once, then one 4096-byte block every 10 ms. Ends with OK after message 135, or
    // stays open after message 136. A type without font data sends nothing and fails.
    void StartFontDownload(int nType);
    // Resource id of a font type's data, 0 when the type has none (GB18030).
    static int FontResourceId(int nType);

    // Progress bar position and step; a step of 0 leaves the bar where it is.
    void SetProgressPos(int nPos);
    void StepIt();
    int ProgressStep() const { return m_nProgressStep; }

protected:
    // The font data of a resource id as built in (empty when this build has none).
    virtual QByteArray LoadFontResource(int nResourceID);
    // Writes one block of font data as part of the download's transfer; returns the bytes
    // accepted (0: failed).
    virtual DWORD WriteFontBlock(const BYTE* pData, DWORD nLength);

    void showEvent(QShowEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void OnInitDialog();
    void InitBanner();
    void ReadModelLabel();
    void OnTabSelChange();
    void EndOfSet();
    void EnableAllButtons();
    void DisableForSet();
    void SetFontTimer(UINT nIDEvent);
    void OnFontBlock();
    void OnFontDone();
    void OnFontFailed();
    void SetButtonsEnabled(std::initializer_list<int> ids, bool bEnable);
    bool CurrentTabIsMemSwitch() const;

    QHash<int, QWidget*> m_items;
    bool m_bInitDone = false;
    int m_nStartupTimer = 0;
    int m_nFontTimer[4] = {}; // Qt timer ids of TIMER_FONT_BLOCK..TIMER_FONT_FAILED
    int m_nProgressStep = 0;
};
