#pragma once
// The two pages of the status check: real-time status (DLE EOT n on demand) and automatic
// status back (switched on with GS a 1, read by a timer). Each status shows as a pair of
// disabled check boxes: the first checked while the status bits are clear, the second
// while any is set.
#include "PageContainer.h"
#include <QBasicTimer>
#include <QHash>

class QCheckBox;
class QGridLayout;
class QGroupBox;
struct _PRINTER_INFO;

// The leading decimal number of a list item (blanks around it allowed; none reads 0).
int LeadingDecimal(const QString& strItem);
// The newest complete group of four status-back bytes among the nCount bytes of one
// read; false (group untouched) when fewer than four arrived.
bool NewestStatusBackGroup(const BYTE* pData, size_t nCount, BYTE group[4]);

// Form view of indicator pairs, shared by both pages.
class CStatusIndicatorView : public CPageView {
    Q_OBJECT
public:
    // The indicator with that control id (nullptr when the page has none).
    QCheckBox* GetDlgItem(int nID) const { return m_items.value(nID, nullptr); }

protected:
    // A group box of indicator rows inside this view.
    QGroupBox* AddGroup(const QString& strTitle, int nRow, int nColumn);
    // One row: its label and the pair of indicators.
    void AddPair(QGroupBox* pGroup, const char* pszLabel, int nFirst, const char* pszFirst, int nSecond,
                 const char* pszSecond);
    // First checked when value & mask is 0, second when not; both cleared when !bShown.
    void SetPair(int nFirst, int nSecond, BYTE value, BYTE mask, bool bShown = true);

    QGridLayout* m_layout = nullptr;

private:
    QHash<int, QCheckBox*> m_items;
};

// Real-time status.
class CCheckStauts_DLE_VIEW : public CStatusIndicatorView {
    Q_OBJECT
public:
    enum { IDD = 180 };
    CCheckStauts_DLE_VIEW();
    // Sets the indicators of DLE EOT n (1 to 5) from its reply byte; other n: nothing.
    void ShowDleEotStatus(int n, BYTE reply);
    void OnInitialUpdate() override;
};

// Automatic status back.
class CCheckStatus_CSB_View : public CStatusIndicatorView {
    Q_OBJECT
public:
    enum { IDD = 181 };
    enum { TIMER_STATUS_BACK = 101 };
    CCheckStatus_CSB_View();
    ~CCheckStatus_CSB_View() override;

    // Entry i is 1 when status-back byte i+1 is shown.
    int m_bShowByte[4] = {0, 0, 0, 0};

    // Reads the list of shown bytes from the current record.
    void OnInitialUpdate() override;
    // Shows the first four bytes read, then polls every nInterval ms (0 counts as 1).
    void StartStatusBack(UINT nInterval);
    // Stops polling and switches automatic status back off at the printer.
    void StopStatusBack();
    // Stops polling without a word to the printer (the view is going away).
    void KillStatusTimer();
    // Sets the indicators of status-back byte nByte (1 to 4) from value.
    void ShowStatusBackByte(int nByte, BYTE value);
    // The poll: shows the newest complete group of four bytes read.
    void OnTimer(UINT nIDEvent);

    bool IsPolling() const { return m_timer.isActive(); }
    // The polling interval in use, in ms (0 while not polling).
    int PollIntervalMs() const { return m_timer.isActive() ? m_nIntervalMs : 0; }

protected:
    void timerEvent(QTimerEvent* e) override;

private:
    QBasicTimer m_timer;
    int m_nIntervalMs = 0;
    bool m_bInTimer = false;
};
