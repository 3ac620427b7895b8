#pragma once
// The wait cursor for the life of a scope, ended on every path (failures included).
// Without a widget it covers the whole program (the printer exchanges); over one widget
// it leaves the dialogs that widget opens (the tools) with their own cursor.
#include <QApplication>
#include <QPointer>
#include <QWidget>

class CWaitCursor {
public:
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    explicit CWaitCursor(QWidget* over) : m_over(over), m_widget(true) { over->setCursor(Qt::WaitCursor); }
    ~CWaitCursor()
    {
        if (!m_widget)
            QApplication::restoreOverrideCursor();
        else if (m_over)
            m_over->unsetCursor();
    }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    QPointer<QWidget> m_over;
    const bool m_widget = false;
};
