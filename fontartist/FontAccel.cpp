/*
 * Turns key presses inside one dialog into command numbers by way of an event filter on the whole
 * application. The filter compares each key event for the dialog's widgets with a fixed table,
 * calls the callback on a match and swallows the event; other events pass through untouched.
 */
#include "FontAccel.h"
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {
struct Entry {
    int key;
    Qt::KeyboardModifiers mods;
    int nCommand;
};
const Entry kTable[] = {
    {Qt::Key_N, Qt::ControlModifier, ID_FA_NEW},      {Qt::Key_O, Qt::ControlModifier, ID_FA_OPEN},
    {Qt::Key_S, Qt::ControlModifier, ID_FA_SAVE},     {Qt::Key_A, Qt::ControlModifier, ID_FA_SAVEAS},
    {Qt::Key_C, Qt::ControlModifier, ID_FA_COPY},     {Qt::Key_X, Qt::ControlModifier, ID_FA_CUT},
    {Qt::Key_V, Qt::ControlModifier, ID_FA_PASTE},    {Qt::Key_Delete, Qt::NoModifier, ID_FA_DELETE},
    {Qt::Key_Return, Qt::NoModifier, ID_FA_ENTER},    {Qt::Key_Enter, Qt::NoModifier, ID_FA_ENTER},
    {Qt::Key_Escape, Qt::NoModifier, ID_FA_ESCAPE},   {Qt::Key_Left, Qt::NoModifier, ID_FA_LEFT},
    {Qt::Key_Right, Qt::NoModifier, ID_FA_RIGHT},     {Qt::Key_Up, Qt::NoModifier, ID_FA_UP},
    {Qt::Key_Down, Qt::NoModifier, ID_FA_DOWN},
};

// Looks at every key before the control with the focus does, as a dialog's message
// pre-translation would, and takes those of the table.
class CAccelFilter : public QObject {
public:
    CAccelFilter(QWidget* dlg, std::function<void(int)> onCommand)
        : QObject(dlg), m_dlg(dlg), m_onCommand(std::move(onCommand))
    {
        // The filter is a child of the dialog, so it is deleted with it, and Qt then drops it from
        // the application.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        // Windows opened on top of the dialog have another top-level widget, so their keys are
        // left to them.
        if (!w || w->window() != m_dlg)
            return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        // The Enter key of the number pad carries the keypad modifier and would not match its
        // table entry with it. The other modifiers must match exactly: Ctrl+Shift+S is not Ctrl+S.
        const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
        for (const Entry& entry : kTable) {
            if (entry.key != ke->key() || entry.mods != mods)
                continue;
            if (e->type() == QEvent::ShortcutOverride) {
                // Keep the key as a key press, so that it comes back here.
                e->accept();
                return true;
            }
            if (m_onCommand)
                m_onCommand(entry.nCommand);
            return true;
        }
        return false;
    }

private:
    QWidget* m_dlg;
    std::function<void(int)> m_onCommand;
};
} // namespace

void InstallFontAccelerators(QWidget* dlg, std::function<void(int nCommand)> onCommand)
{
    new CAccelFilter(dlg, std::move(onCommand));
}
