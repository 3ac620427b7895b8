#include "Messages.h"
#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <deque>
#include <mutex>

QString g_strMessage;

namespace {
std::mutex g_handlerLock;
MessageHandler g_handler;

int ShowBox(const QString& text, unsigned type, const QString& caption)
{
    QMessageBox box;
    box.setWindowTitle(caption.isEmpty() ? QCoreApplication::applicationName() : caption);
    box.setText(text);
    switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    switch (type & 0x0F) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    // A message shown under a wait cursor keeps the arrow over its buttons.
    const bool waiting = QApplication::overrideCursor() != nullptr;
    if (waiting)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int answer = box.exec();
    if (waiting)
        QApplication::restoreOverrideCursor();
    switch (answer) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return IDOK;
    }
}

int DefaultHandler(unsigned, const QString& text, unsigned type, const QString& caption)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return (type & 0x0F) == MB_YESNO || (type & 0x0F) == MB_YESNOCANCEL ? IDNO : IDOK;
    if (QThread::currentThread() == app->thread())
        return ShowBox(text, type, caption);
    // A worker's message is shown by the GUI thread; the worker waits for the answer.
    int result = IDOK;
    QMetaObject::invokeMethod(app, [&] { result = ShowBox(text, type, caption); }, Qt::BlockingQueuedConnection);
    return result;
}
// Messages handed over for the GUI thread, shown in order and one at a time.
struct PostedMessage {
    unsigned id;
    unsigned type;
    std::function<void()> after;
};
std::mutex g_postedLock;
std::deque<PostedMessage> g_posted;
bool g_drainDue = false; // a drain is queued or running (under g_postedLock)
bool g_draining = false; // the GUI thread is inside a drain

void DrainPosted()
{
    // An open box runs the event loop, which may bring a later drain here: the loop
    // below shows its message once the box is answered.
    if (g_draining)
        return;
    g_draining = true;
    for (;;) {
        PostedMessage m;
        {
            std::lock_guard<std::mutex> lock(g_postedLock);
            if (g_posted.empty()) {
                g_drainDue = false;
                break;
            }
            m = std::move(g_posted.front());
            g_posted.pop_front();
        }
        TsyMessageBox(m.id, m.type);
        if (m.after)
            m.after();
    }
    g_draining = false;
}
} // namespace

void TsyPostMessageBox(unsigned id, unsigned type, std::function<void()> after)
{
    bool schedule = false;
    {
        std::lock_guard<std::mutex> lock(g_postedLock);
        g_posted.push_back({id, type, std::move(after)});
        schedule = !g_drainDue;
        g_drainDue = true;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        DrainPosted();
        return;
    }
    if (schedule)
        QMetaObject::invokeMethod(app, &DrainPosted, Qt::QueuedConnection);
}

MessageHandler SetMessageHandler(MessageHandler h)
{
    std::lock_guard<std::mutex> lock(g_handlerLock);
    MessageHandler old = g_handler;
    g_handler = std::move(h);
    return old;
}

int TsyMessageBoxText(const QString& text, unsigned type, unsigned id, const QString& caption)
{
    MessageHandler h;
    {
        std::lock_guard<std::mutex> lock(g_handlerLock);
        h = g_handler;
    }
    return h ? h(id, text, type, caption) : DefaultHandler(id, text, type, caption);
}

int TsyMessageBox(unsigned id, unsigned type)
{
    g_strMessage = LoadStringId(id);
    return TsyMessageBoxText(g_strMessage, type, id);
}
