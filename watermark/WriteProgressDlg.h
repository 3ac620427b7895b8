#pragma once
// Sends one byte buffer to the printer from a worker thread while a progress bar runs;
// closes itself one second after a complete transfer.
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
    explicit CWriteProgressDlg(QWidget* parent = nullptr);
    ~CWriteProgressDlg() override;

    // Set by the caller before exec(); the buffer is copied when the worker starts.
    QString m_strTitle;
    BOOL m_bReadReply = FALSE;
    const BYTE* m_pData = nullptr;
    DWORD m_nLength = 0;

    QProgressBar* m_ctrlProgress = nullptr;
    QPushButton* m_btnCancel = nullptr;

    // The Cancel button (whatever its text) and the close box: stop the worker (waiting
    // up to 500 ms for it), then end with OK when every byte was written, else Cancel.
    void OnStop();
    // One second after the worker's last step.
    void OnTimer();
    // Every byte was written (valid once the worker has ended).
    bool IsCompleted() const;

    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    struct Shared;
    void OnInitDialog();
    static void WriteData(std::shared_ptr<Shared> s, QPointer<CWriteProgressDlg> dlg);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    QTimer m_timer;
    bool m_bInitDone = false;
};
