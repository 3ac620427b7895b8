#include "QueueRedirect.h"

// Placeholder until the queue redirection lands: does nothing.
void CQueueRedirector::RedirectPrinterQueues(const QString&) {}
void CQueueRedirector::RestorePrinterQueues() {}
