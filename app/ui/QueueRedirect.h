#pragma once
// Holding the system's printer queues off the port while the program uses it: every CUPS
// queue whose device is the connected port is paused (its jobs wait, none is lost) and
// resumed when the connection ends. Queues that were paused already are left alone.
#include "link/WinTypes.h"
#include <QString>
#include <QStringList>
#include <map>

// One queue this program paused.
struct _QUEUE_BACKUP {
    QString strDeviceUri; // the queue's device when it was paused
};

class CQueueRedirector {
public:
    CQueueRedirector();
    // Resumes what is still held.
    virtual ~CQueueRedirector();
    CQueueRedirector(const CQueueRedirector&) = delete;
    CQueueRedirector& operator=(const CQueueRedirector&) = delete;

    // Restores first, then pauses every running local queue whose device is exactly the
    // device behind portName (the name given to the port manager). Each queue is written
    // to the journal in the profile, under this copy of the program, before its pause is
    // asked for; a queue whose entry cannot be stored is left as it is. Failures of the
    // print system are silent.
    virtual void RedirectPrinterQueues(const QString& portName);
    // Resumes every queue RedirectPrinterQueues paused and forgets them. A queue whose
    // pause or resume the scheduler did not confirm is looked at: resumed when it is
    // stopped, taken out of the journal when it is not; without an answer it stays in the
    // journal and is looked at again by the next restore (or the next start).
    virtual void RestorePrinterQueues();

    // Queue name -> backup of the queues paused now.
    std::map<QString, _QUEUE_BACKUP> m_mapQueueBackup;

private:
    // Queues in the journal whose pause or resume was not confirmed.
    QStringList m_listUnconfirmed;
};

// For start-up: resumes the queues that a run which did not end properly left paused
// (the journal in the profile), and takes them out of the journal; a queue found not
// paused is only taken out. Queues of a copy of the program that is still running stay
// paused: that copy holds their port.
void RestoreQueuesFromJournal();
// Queue names in the journal.
QStringList QueueJournal();
// How the journal names this running copy ("<pid>:<start time>:<boot id>"); empty when
// the system cannot tell, and then this copy's entries count as those of an ended copy.
QString QueueJournalOwner();

// The bound of each exchange with the scheduler (tests); 0 or less restores the 5 s.
void SetSchedulerTimeout(int ms);

// TRUE when a queue's device URI is the device behind portName: "COM1"/"\\.\COM10" and
// "LPT1" by their device nodes (serial:, parallel:, usb:, file: URIs with that path), a USB
// port name by its node or, for usb:// URIs, by the target model and serial number, an IP
// address by the host of socket:, lpd:, ipp:, ipps:, http: and https: URIs. Exact
// matches only: COM1 is not COM10, 192.168.0.1 is not 192.168.0.10.
BOOL QueueUsesPort(const QString& deviceUri, const QString& portName);
