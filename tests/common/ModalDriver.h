#pragma once
// The one way tests drive the modal dialogs the program opens. Every wait has a bound:
// a dialog that does not come, or that a test leaves open, fails the test and is closed,
// so that the run goes on instead of hanging in the dialog's modal loop.
#include <QDialog>
#include <QString>
#include <QWidget>
#include <functional>

namespace tsytest {

// How long a helper waits for its dialog to come up, and for a dialog it handled to close.
constexpr int kModalBoundMs = 5000;
// How long a modal dialog may stay open while no helper waits for one.
constexpr int kUnattendedModalMs = 15000;

// Looks at the active modal widget (or nullptr) every few milliseconds until step returns
// true for it; then waits, bounded, until that widget has closed. what names the awaited
// dialog in failure messages; file and line are the caller's.
void WatchModal(const QString& what, std::function<bool(QWidget* modal)> step, int timeoutMs, const char* file,
                int line);

// Runs fn on the next modal dialog of type T as soon as it is up; *pSeen tells whether fn ran.
template <typename T>
void WhenModal(std::function<void(T*)> fn, bool* pSeen = nullptr, int timeoutMs = kModalBoundMs,
               const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    if (pSeen)
        *pSeen = false;
    WatchModal(
        QString::fromLatin1(T::staticMetaObject.className()),
        [fn, pSeen](QWidget* w) {
            T* d = qobject_cast<T*>(w);
            if (!d)
                return false;
            if (pSeen)
                *pSeen = true;
            fn(d);
            return true;
        },
        timeoutMs, file, line);
}

// Calls step on the open modal dialog of type T every few milliseconds until it returns
// true (having closed the dialog, or started what closes it).
template <typename T>
void WhileModal(std::function<bool(T*)> step, int timeoutMs = kModalBoundMs, const char* file = __builtin_FILE(),
                int line = __builtin_LINE())
{
    WatchModal(
        QString::fromLatin1(T::staticMetaObject.className()),
        [step](QWidget* w) {
            T* d = qobject_cast<T*>(w);
            return d && step(d);
        },
        timeoutMs, file, line);
}

// Ends the next modal dialog, whatever its class, with result; *className gets its class.
inline void EndNextModal(int result, QString* className = nullptr, int timeoutMs = kModalBoundMs,
                         const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    WatchModal(
        QStringLiteral("modal dialog"),
        [result, className](QWidget* w) {
            auto* d = qobject_cast<QDialog*>(w);
            if (!d)
                return false;
            if (className)
                *className = QString::fromLatin1(d->metaObject()->className());
            d->done(result);
            return true;
        },
        timeoutMs, file, line);
}

// For the test main: starts watching for modal dialogs nobody attends to, and ends the
// test's watches (one still waiting for its dialog fails the test).
void BeginModalGuard();
void EndModalGuard();

} // namespace tsytest
