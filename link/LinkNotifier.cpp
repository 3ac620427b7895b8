#include "LinkNotifier.h"
#include "res/Messages.h"
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <mutex>

namespace {
std::mutex g_lock;
LinkNotifier g_notifier;

unsigned MessageOf(LinkNotice notice)
{
    return notice == LinkNotice::NoSocket ? 245u : 246u;
}
} // namespace

LinkNotifier SetLinkNotifier(LinkNotifier n)
{
    std::lock_guard<std::mutex> lock(g_lock);
    LinkNotifier old = std::move(g_notifier);
    g_notifier = std::move(n);
    return old;
}

void NotifyLink(LinkNotice notice)
{
    LinkNotifier n;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        n = g_notifier;
    }
    if (n)
        n(notice);
}

LinkNotifier LinkMessageNotifier()
{
    return [](LinkNotice notice) {
        const unsigned id = MessageOf(notice);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread()) {
            TsyMessageBox(id, MB_ICONWARNING);
            return;
        }
        // The shared message text is the GUI thread's: it is loaded there too.
        QMetaObject::invokeMethod(app, [id] { TsyMessageBox(id, MB_ICONWARNING); }, Qt::QueuedConnection);
    };
}
