#pragma once
// Sends one byte buffer to the printer from a worker thread while a progress bar runs;
// closes itself one second after a complete transfer.
//
// The worker is the only other thread that uses the port manager, and only while this
// dialog runs: the dialog makes no printer call meanwhile. The worker never waits for
// the GUI thread (its progress and its message are handed over), and the dialog always
// joins it: a stop cancels the worker's waits in the link, so it ends at once.
#include "link/WinTypes.h"
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <thread>

class QProgressBar;
class QPushButton;

class CWriteProgressDlg : public QDialog {
    Q_OBJECT
public:
    // How long a stop may take until the worker has ended.
    static constexpr int kStopWaitMs = 500;

    explicit CWriteProgressDlg(QWidget* parent = nullptr);
    ~CWriteProgressDlg() override; // stops and joins the worker

    // Set by the caller before exec(); the buffer is copied when the worker starts.
    QString m_strTitle;
    BOOL m_bReadReply = FALSE;
    const BYTE* m_pData = nullptr;
    DWORD m_nLength = 0;

    QProgressBar* m_ctrlProgress = nullptr;
    QPushButton* m_btnCancel = nullptr;

    // The Cancel button (whatever its text) and the close box: stop the worker and join
    // it, then end with OK when every byte was written, else Cancel.
    void OnStop();
    // One second after the worker's last step.
    void OnTimer();
    // Every byte was written and the printer's network stack acknowledged it (valid once
    // the worker has ended).
    bool IsCompleted() const;
    // A worker thread has been started and not yet joined.
    bool HasWorker() const { return m_thread.joinable(); }

    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    struct Shared;
    void OnInitDialog();
    // Stops the worker: its link waits end, and it is joined.
    void StopWorker();
    static void WriteData(std::shared_ptr<Shared> s, QPointer<CWriteProgressDlg> dlg);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    QTimer m_timer;
    bool m_bInitDone = false;
    // The closing second passed while the worker still waited for the acknowledgement.
    bool m_bTimerDue = false;
    // The failure message has been answered: the closing step may run.
    bool m_bFailureAnswered = false;
};
