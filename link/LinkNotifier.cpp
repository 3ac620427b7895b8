#include "LinkNotifier.h"
#include "res/Messages.h"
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
    // The shared message text is the GUI thread's: it is loaded there too. A worker's
    // message goes in line with the others it raises, so that its consequences never
    // come up in front of it.
    return [](LinkNotice notice) { TsyPostMessageBox(MessageOf(notice), MB_ICONWARNING); };
}
