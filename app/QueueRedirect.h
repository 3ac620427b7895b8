#pragma once
// Holding the system's printer queues off the port while the program uses it.
#include <QString>

class CQueueRedirector {
public:
    virtual ~CQueueRedirector() = default;
    // Holds every queue whose device is exactly portName (the name given to the port manager).
    virtual void RedirectPrinterQueues(const QString& portName);
    // Puts back every queue held by RedirectPrinterQueues.
    virtual void RestorePrinterQueues();
};
