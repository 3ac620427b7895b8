/*
 * Drives modal dialogs from timers, which keep firing inside a dialog's own event loop while the
 * test's code is blocked in it. Each WatchModal call adds a Watch that polls the active modal
 * widget, offers it to the step and then waits for it to go away. A separate guard handles dialogs
 * that come up while no watch is active. BeginModalGuard must run before a test and EndModalGuard
 * after it, since the latter reports unfinished waits and frees the watches.
 */
#include "common/ModalDriver.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tsytest {
namespace {

std::string Describe(QWidget* w)
{
    return std::string(w->metaObject()->className()) + " \"" + w->windowTitle().toStdString() + "\"";
}

// Ends a modal loop however the dialog treats Escape or Cancel.
void CloseModal(QWidget* w)
{
    if (auto* d = qobject_cast<QDialog*>(w))
        d->done(QDialog::Rejected);
    else
        w->close();
}

class Watch;
// Owns the watches, finished ones included, until EndModalGuard clears the list. Holding them by
// pointer keeps a running Watch at its address when its step adds another one and the vector
// grows.
std::vector<std::unique_ptr<Watch>>& Watches()
{
    static std::vector<std::unique_ptr<Watch>> watches;
    return watches;
}

bool HeldByAnother(const Watch* self, QWidget* w);

// Goes from waiting (step not yet true) to holding the dialog it took, and then to finished.
// Timeouts can finish it from either of the first two states.
class Watch : public QObject {
public:
    Watch(const QString& what, std::function<bool(QWidget*)> step, int timeoutMs, const char* file, int line)
        : m_what(what.toStdString()), m_step(std::move(step)), m_timeoutMs(timeoutMs), m_file(file), m_line(line)
    {
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_clock.start();
        m_timer.start(5);
    }

    bool Finished() const { return m_finished; }
    bool Waiting() const { return !m_finished && !m_took; }
    // While this is true, other watches leave the widget alone, so a second watch for the same
    // dialog class waits for the next dialog.
    bool Holds(QWidget* w) const { return !m_finished && m_took && m_handled == w; }

    // The test is over: a watch that never saw its dialog fails it.
    void End()
    {
        if (Waiting())
            ADD_FAILURE_AT(m_file, m_line) << "The test ended before a modal " << m_what << " came up.";
        Finish();
    }

private:
    void Finish()
    {
        m_finished = true;
        m_timer.stop();
    }

    void Tick()
    {
        // A nested event loop inside the step lets this timer fire again; without m_inStep the
        // step would be entered a second time.
        if (m_finished || m_inStep)
            return;
        if (!m_took) {
            QWidget* w = QApplication::activeModalWidget();
            if (w && !HeldByAnother(this, w)) {
                // The step may run nested modal loops (a button that opens a dialog).
                m_inStep = true;
                // The step may delete the dialog, so the raw pointer can't be used afterwards; the
                // guarded one turns null.
                QPointer<QWidget> guarded(w);
                const bool took = m_step(w);
                m_inStep = false;
                if (took) {
                    m_took = true;
                    m_handled = guarded;
                    // Closing gets a full time limit of its own, however long the dialog took to
                    // appear.
                    m_clock.restart();
                    return;
                }
                w = guarded;
            }
            if (m_clock.elapsed() > m_timeoutMs) {
                auto failure = ::testing::AssertionFailure();
                failure << "No modal " << m_what << " came up within " << m_timeoutMs << " ms";
                if (w && !HeldByAnother(this, w)) {
                    failure << "; " << Describe(w) << " was open instead and is closed now";
                    // Finishing before closing stops the timer, so events handled during the close
                    // can't report the same timeout twice.
                    Finish();
                    ADD_FAILURE_AT(m_file, m_line) << failure.message();
                    CloseModal(w);
                    return;
                }
                Finish();
                ADD_FAILURE_AT(m_file, m_line) << failure.message();
            }
            return;
        }
        // A dialog counts as closed when it is deleted or merely hidden.
        if (!m_handled || !m_handled->isVisible()) {
            Finish();
            return;
        }
        if (m_clock.elapsed() > m_timeoutMs) {
            Finish();
            ADD_FAILURE_AT(m_file, m_line) << "The modal " << Describe(m_handled) << " was still open " << m_timeoutMs
                                           << " ms after the test handled it; it is closed now.";
            CloseModal(m_handled);
        }
    }

    std::string m_what;
    std::function<bool(QWidget*)> m_step;
    int m_timeoutMs;
    const char* m_file;
    int m_line;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QPointer<QWidget> m_handled;
    bool m_took = false;
    bool m_inStep = false;
    bool m_finished = false;
};

bool HeldByAnother(const Watch* self, QWidget* w)
{
    for (const auto& watch : Watches())
        if (watch.get() != self && watch->Holds(w))
            return true;
    return false;
}

bool AnyWatchActive()
{
    for (const auto& watch : Watches())
        if (!watch->Finished())
            return true;
    return false;
}

// Closes a modal dialog that stays open while no watch is active.
class UnattendedGuard : public QObject {
public:
    UnattendedGuard()
    {
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_timer.start(100);
    }

private:
    void Tick()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || AnyWatchActive()) {
            // Forgetting the widget makes the countdown start from zero once the last active watch
            // has finished.
            m_seen = nullptr;
            return;
        }
        // The clock measures one widget only, so a different modal on top starts a new countdown.
        if (w != m_seen) {
            m_seen = w;
            m_clock.start();
            return;
        }
        if (m_clock.elapsed() > kUnattendedModalMs) {
            m_seen = nullptr;
            ADD_FAILURE() << "The modal " << Describe(w) << " stayed open for " << kUnattendedModalMs
                          << " ms with no test helper to close it; it is closed now.";
            CloseModal(w);
        }
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    QPointer<QWidget> m_seen;
};

std::unique_ptr<UnattendedGuard>& Guard()
{
    static std::unique_ptr<UnattendedGuard> guard;
    return guard;
}

} // namespace

void WatchModal(const QString& what, std::function<bool(QWidget* modal)> step, int timeoutMs, const char* file,
                int line)
{
    Watches().push_back(std::make_unique<Watch>(what, std::move(step), timeoutMs, file, line));
}

void BeginModalGuard()
{
    Guard() = std::make_unique<UnattendedGuard>();
}

void EndModalGuard()
{
    // Watches are only freed here, outside every modal loop and watch step.
    for (const auto& watch : Watches())
        watch->End();
    Watches().clear();
    Guard().reset();
}

} // namespace tsytest
