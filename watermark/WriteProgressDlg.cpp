#include "WriteProgressDlg.h"

#include "link/PortMng.h"
#include "link/ReplyReader.h"
#include "link/Sleeper.h"
#include "link/Transfer.h"
#include "res/Messages.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

// What the worker and the dialog share. The worker holds its own reference and its own
// copy of the bytes.
struct CWriteProgressDlg::Shared {
    std::vector<BYTE> data;
    bool bReadReply = false;
    std::atomic<bool> bStop{false};
    // Every byte written and acknowledged.
    std::atomic<bool> bCompleted{false};
    // Every byte written; the worker is waiting for the printer's acknowledgement.
    std::atomic<bool> bChecking{false};
    // The transfer failed; its message is handed over.
    std::atomic<bool> bFailed{false};
    std::mutex lock;
    std::condition_variable cv;
    bool bFinished = false;
};

CWriteProgressDlg::CWriteProgressDlg(QWidget* parent) : QDialog(parent), m_shared(std::make_shared<Shared>())
{
    setWindowTitle(QStringLiteral("Progress"));
    auto* layout = new QVBoxLayout(this);
    m_ctrlProgress = new QProgressBar(this);
    m_ctrlProgress->setObjectName(QStringLiteral("progress905"));
    m_ctrlProgress->setTextVisible(false);
    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_btnCancel->setObjectName(QStringLiteral("button2"));
    m_btnCancel->setAutoDefault(false);
    layout->addWidget(m_ctrlProgress);
    layout->addWidget(m_btnCancel, 0, Qt::AlignHCenter);
    setFixedWidth(300);
    connect(m_btnCancel, &QPushButton::clicked, this, &CWriteProgressDlg::OnStop);
    m_timer.setParent(this);
    m_timer.setObjectName(QStringLiteral("closeTimer"));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CWriteProgressDlg::OnTimer);
}

CWriteProgressDlg::~CWriteProgressDlg()
{
    StopWorker();
}

bool CWriteProgressDlg::IsCompleted() const { return m_shared->bCompleted; }

void CWriteProgressDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
}

void CWriteProgressDlg::OnInitDialog()
{
    m_shared->bStop = false;
    m_shared->bCompleted = false;
    m_bTimerDue = false;
    m_bFailureAnswered = false;
    m_ctrlProgress->setRange(0, 100);
    m_ctrlProgress->setValue(0);
    setWindowTitle(m_strTitle);
    if (m_pData && m_nLength)
        m_shared->data.assign(m_pData, m_pData + m_nLength);
    m_shared->bReadReply = m_bReadReply != FALSE;
    // A stop of an earlier transfer must not end this one.
    g_PortMng.ResetCancel();
    m_thread = std::thread(&CWriteProgressDlg::WriteData, m_shared, QPointer<CWriteProgressDlg>(this));
}

void CWriteProgressDlg::WriteData(std::shared_ptr<Shared> s, QPointer<CWriteProgressDlg> dlg)
{
    // Work handed to the user-interface thread through the application object, which
    // outlives the dialog; each piece checks there that the dialog still exists. The
    // worker never waits for that thread.
    auto post = [](auto fn) { QMetaObject::invokeMethod(QCoreApplication::instance(), fn, Qt::QueuedConnection); };
    auto finish = [&s] {
        std::lock_guard<std::mutex> lk(s->lock);
        s->bChecking = false;
        s->bFinished = true;
        s->cv.notify_all();
    };
    if (s->bStop) {
        finish();
        return;
    }
    const DWORD length = DWORD(s->data.size());
    const DWORD chunk = std::max<DWORD>(length / 100, 100);
    DWORD remaining = length;
    int count = 0;
    bool failed = false;
    bool written = false;
    // The chunks make one command: a short chunk, or one that went over a new link,
    // fails the whole buffer.
    CTransfer transfer;
    while (!s->bStop && remaining > 0) {
        const DWORD n = std::min(chunk, remaining);
        if (!transfer.Write(s->data.data() + (length - remaining), n)) {
            // A write the operator stopped is no failure to report.
            failed = !s->bStop;
            break;
        }
        ++count;
        post([dlg, count] {
            if (dlg)
                dlg->m_ctrlProgress->setValue(std::min(count, 100));
        });
        if (n == remaining) {
            written = true;
            break;
        }
        TsySleep(1);
        remaining -= n;
    }
    // The transfer is complete once the printer's network stack has acknowledged every
    // byte; the wait for that overlaps the pause that follows the last write.
    bool checked = false;
    bool acknowledged = false;
    if (s->bReadReply && !s->bStop) {
        // The reply is drained only; nothing checks it. A read that finds nothing reopens
        // the link, so the transfer is checked before it.
        BYTE reply[255] = {};
        TsySleep(50);
        if (written) {
            s->bChecking = true;
            acknowledged = transfer.Ok();
            checked = true;
        }
        ReplyReader::ReadOnce(reply, sizeof reply);
    }
    if (written) {
        // The closing second starts now; without a reply to read, the acknowledgement is
        // waited for meanwhile.
        s->bChecking = true;
        post([dlg] {
            if (dlg) {
                dlg->m_ctrlProgress->setValue(100);
                dlg->m_timer.start(1000);
            }
        });
        if (!checked)
            acknowledged = transfer.Ok();
        if (acknowledged)
            s->bCompleted = true;
        else
            failed = !s->bStop;
    }
    s->bFailed = failed;
    finish();
    if (failed) {
        // Shown after every message the link raised before it; the closing step follows
        // once the operator has read it.
        TsyPostMessageBox(483, MB_ICONWARNING, [dlg] {
            if (dlg) {
                dlg->m_bFailureAnswered = true;
                dlg->m_timer.start(1000);
            }
        });
    } else if (written) {
        post([dlg] {
            if (dlg && dlg->m_bTimerDue)
                dlg->OnTimer();
        });
    } else if (!s->bStop) {
        post([dlg] {
            if (dlg)
                dlg->m_timer.start(1000);
        });
    }
}

void CWriteProgressDlg::OnTimer()
{
    m_timer.stop();
    {
        std::lock_guard<std::mutex> lk(m_shared->lock);
        // The worker still waits for the printer's acknowledgement: it closes the
        // dialog when it has it.
        m_bTimerDue = !m_shared->bFinished;
    }
    // A failure closes only once its message has been answered.
    if (m_bTimerDue || (m_shared->bFailed && !m_bFailureAnswered))
        return;
    if (m_shared->bCompleted) {
        m_btnCancel->setText(LoadStringId(576));
        OnStop();
    } else {
        m_btnCancel->setText(LoadStringId(577));
        m_shared->bCompleted = false;
    }
}

void CWriteProgressDlg::StopWorker()
{
    if (!m_thread.joinable())
        return;
    m_shared->bStop = true;
    std::unique_lock<std::mutex> lk(m_shared->lock);
    if (!m_shared->bFinished) {
        // Every byte is out and the worker waits for their acknowledgement: it has the
        // stop's bound to get it. Otherwise it may be waiting in the link for a printer
        // that takes nothing: end that wait. The manager does not reopen for a
        // cancelled transfer.
        if (!m_shared->bChecking)
            g_PortMng.CancelTransfers();
        m_shared->cv.wait_for(lk, std::chrono::milliseconds(kStopWaitMs), [this] { return m_shared->bFinished; });
        if (!m_shared->bFinished)
            g_PortMng.CancelTransfers();
    }
    lk.unlock();
    // Every wait of the worker ends on the cancel, so this is at most a moment.
    m_thread.join();
    g_PortMng.ResetCancel();
}

void CWriteProgressDlg::OnStop()
{
    StopWorker();
    m_timer.stop();
    done(m_shared->bCompleted ? QDialog::Accepted : QDialog::Rejected);
}

void CWriteProgressDlg::reject()
{
    OnStop();
}

void CWriteProgressDlg::closeEvent(QCloseEvent* e)
{
    e->ignore();
    OnStop();
}
