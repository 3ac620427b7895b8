#pragma once
// What the link tells the operator. Ports and the manager only report values; the one
// notifier the program installs turns them into messages.
#include <functional>

enum class LinkNotice {
    NoSocket,     // message 245
    NotConnected, // message 246
};

using LinkNotifier = std::function<void(LinkNotice)>;

// Installs n (an empty function: nothing is shown); returns the previous one.
LinkNotifier SetLinkNotifier(LinkNotifier n);
// Passes a notice to the installed notifier, from whichever thread meets it.
void NotifyLink(LinkNotice notice);

// The program's notifier: the notice's message with the warning icon, always shown by
// the GUI thread, in order with the other messages handed over from a worker
// (TsyPostMessageBox). Called there, it shows the message before it returns; from a
// worker it hands the message over and returns at once (the worker never waits for the
// GUI thread, which may be waiting for the worker).
LinkNotifier LinkMessageNotifier();
