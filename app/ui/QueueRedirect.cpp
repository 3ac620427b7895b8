#include "app/ui/QueueRedirect.h"
#include "app/core/PrinterInfo.h"
#include "app/core/Profile.h"
#include "link/PortNames.h"
#include "link/PortUsb.h"
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QUrl>
#include <algorithm>
#include <cups/cups.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

const char kJournalSection[] = "QueueRedirect";
const char kJournalEntry[] = "PausedQueues";
// "/" and "#" cannot occur in a queue name: "/" separates the journal's entries, "#" a
// queue name from the copy of the program that paused it.
const QChar kJournalSeparator = QLatin1Char('/');
const QChar kOwnerSeparator = QLatin1Char('#');
// How long a journal change waits for another copy that is changing it too.
constexpr int kJournalLockMs = 5000;
// Bound of every exchange with the scheduler, so a stuck scheduler cannot hang the program.
constexpr int kCupsTimeoutMs = 5000;
int g_cupsTimeoutMs = kCupsTimeoutMs; // shorter in tests

// ---------------------------------------------------------------------------------
// The device behind a port name

struct PortTarget {
    enum Kind { None, Device, Network } kind = None;
    QString strNode;   // Device: the device node
    bool bUsb = false; // Device: a USB printer port name
    QString strSerial; // USB: the printer's serial number, when known
    QString strHost;   // Network: the address text
};

PortTarget DescribePort(const QString& portName)
{
    PortTarget t;
    const QString name = portName.trimmed();
    if (name.isEmpty())
        return t;
    if (name.startsWith(QLatin1String("COM")) || name.startsWith(QLatin1String("\\\\.\\COM")) ||
        name.startsWith(QLatin1String("LPT"))) {
        t.strNode = PortDevicePath(name);
        t.kind = t.strNode.isEmpty() ? PortTarget::None : PortTarget::Device;
        return t;
    }
    if (name.startsWith(QLatin1Char('/'))) {
        t.kind = PortTarget::Device;
        t.bUsb = name.contains(QLatin1Char('#'));
        USB_PRINTER_NODE node;
        if (ResolveUsbPortName(name, node)) {
            t.strNode = node.strNode;
            t.strSerial = node.strSerial;
        } else {
            // The printer is not there now: its queues are still the ones of this name.
            t.strNode = name.section(QLatin1Char('#'), 0, 0);
            QString id = name.section(QLatin1Char('#'), 2);
            if (!id.startsWith(QLatin1Char('@')))
                t.strSerial = id;
        }
        return t;
    }
    t.kind = PortTarget::Network;
    t.strHost = name;
    return t;
}

// Two device paths name the same device: the same text, or the same file behind links.
bool SameDevice(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a == b)
        return true;
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// "serial:/dev/ttyS0?baud=9600" -> "/dev/ttyS0"; "file:///dev/lp0" -> "/dev/lp0".
QString DevicePathOfUri(const QString& rest)
{
    QString path = rest.section(QLatin1Char('?'), 0, 0);
    if (path.startsWith(QLatin1String("///")))
        path = path.mid(2);
    else if (path.startsWith(QLatin1String("//")))
        return QString(); // a host, not a device path
    return QUrl::fromPercentEncoding(path.toUtf8());
}

// usb://MAKE/MODEL?serial=S&interface=N: the target model, and the same serial number
// when the queue names one.
bool UsbUriMatches(const QString& uri, const PortTarget& t)
{
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.toUtf8().constData(), scheme, sizeof scheme, user, sizeof user,
                        host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
        return false;
    const QString res = QString::fromUtf8(resource);
    const QString model = QUrl::fromPercentEncoding(res.section(QLatin1Char('?'), 0, 0).toUtf8());
    if (!model.contains(QLatin1String(TARGET_MODEL_NAME)))
        return false;
    const QString query = res.section(QLatin1Char('?'), 1);
    for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        if (pair.section(QLatin1Char('='), 0, 0) == QLatin1String("serial"))
            return !t.strSerial.isEmpty() &&
                   QUrl::fromPercentEncoding(pair.section(QLatin1Char('='), 1).toUtf8()) == t.strSerial;
    }
    return true;
}

bool HostOfUriIs(const QString& uri, const QString& hostWanted)
{
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.toUtf8().constData(), scheme, sizeof scheme, user, sizeof user,
                        host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
        return false;
    return QString::fromUtf8(host) == hostWanted;
}

BOOL UriMatches(const QString& deviceUri, const PortTarget& t)
{
    const int colon = deviceUri.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return FALSE;
    const QString scheme = deviceUri.left(colon).toLower();
    const QString rest = deviceUri.mid(colon + 1);
    switch (t.kind) {
    case PortTarget::Device:
        if (scheme == QLatin1String("usb") && rest.startsWith(QLatin1String("//")) &&
            !rest.startsWith(QLatin1String("///")))
            return t.bUsb && UsbUriMatches(deviceUri, t) ? TRUE : FALSE;
        if (scheme == QLatin1String("serial") || scheme == QLatin1String("parallel") ||
            scheme == QLatin1String("usb") || scheme == QLatin1String("file"))
            return SameDevice(DevicePathOfUri(rest), t.strNode) ? TRUE : FALSE;
        return FALSE;
    case PortTarget::Network:
        if (scheme == QLatin1String("socket") || scheme == QLatin1String("lpd") || scheme == QLatin1String("ipp") ||
            scheme == QLatin1String("ipps") || scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            return HostOfUriIs(deviceUri, t.strHost) ? TRUE : FALSE;
        return FALSE;
    default:
        return FALSE;
    }
}

// ---------------------------------------------------------------------------------
// The scheduler

// Never ask anyone for a password: a refused request is a silent failure.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*)
{
    return nullptr;
}

class CCupsConnection {
public:
    CCupsConnection()
    {
        cupsSetPasswordCB2(NoPassword, nullptr);
        m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, g_cupsTimeoutMs,
                              nullptr);
        if (m_http)
            httpSetTimeout(m_http, g_cupsTimeoutMs / 1000.0, nullptr, nullptr);
    }
    ~CCupsConnection()
    {
        if (m_http)
            httpClose(m_http);
    }
    CCupsConnection(const CCupsConnection&) = delete;
    CCupsConnection& operator=(const CCupsConnection&) = delete;
    http_t* Http() const { return m_http; }

private:
    http_t* m_http = nullptr;
};

struct QueueInfo {
    QString strName;
    QString strDeviceUri;
    int nState = 0;
    int nType = 0;
};

// The scheduler's queues; answered (when given) tells whether it listed them.
std::vector<QueueInfo> ListQueues(http_t* http, bool* answered = nullptr)
{
    if (answered)
        *answered = false;
    std::vector<QueueInfo> queues;
    static const char* const attrs[] = {"printer-name", "device-uri", "printer-state", "printer-type"};
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(sizeof attrs / sizeof attrs[0]), nullptr, attrs);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t* response = cupsDoRequest(http, request, "/");
    if (!response)
        return queues;
    if (ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING) {
        if (answered)
            *answered = true;
        ipp_attribute_t* attr = ippFirstAttribute(response);
        while (attr) {
            while (attr && ippGetGroupTag(attr) != IPP_TAG_PRINTER)
                attr = ippNextAttribute(response);
            if (!attr)
                break;
            QueueInfo q;
            for (; attr && ippGetGroupTag(attr) == IPP_TAG_PRINTER; attr = ippNextAttribute(response)) {
                const char* name = ippGetName(attr);
                if (!name)
                    continue;
                const QLatin1String n(name);
                if (n == QLatin1String("printer-name") && ippGetValueTag(attr) == IPP_TAG_NAME)
                    q.strName = QString::fromUtf8(ippGetString(attr, 0, nullptr));
                else if (n == QLatin1String("device-uri") && ippGetValueTag(attr) == IPP_TAG_URI)
                    q.strDeviceUri = QString::fromUtf8(ippGetString(attr, 0, nullptr));
                else if (n == QLatin1String("printer-state") && ippGetValueTag(attr) == IPP_TAG_ENUM)
                    q.nState = ippGetInteger(attr, 0);
                else if (n == QLatin1String("printer-type") && ippGetValueTag(attr) == IPP_TAG_ENUM)
                    q.nType = ippGetInteger(attr, 0);
            }
            if (!q.strName.isEmpty())
                queues.push_back(q);
        }
    }
    ippDelete(response);
    return queues;
}

// Pauses or resumes one queue; the status of the scheduler's answer (an error when
// there was none).
ipp_status_t PrinterOperation(http_t* http, ipp_op_t op, const QString& name)
{
    char uri[HTTP_MAX_URI];
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                         name.toUtf8().constData()) < HTTP_URI_STATUS_OK)
        return IPP_STATUS_ERROR_BAD_REQUEST;
    ipp_t* request = ippNewRequest(op);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t* response = cupsDoRequest(http, request, "/admin/");
    ipp_status_t status = response ? ippGetStatusCode(response) : cupsLastError();
    ippDelete(response);
    return status;
}

bool Succeeded(ipp_status_t status)
{
    return status <= IPP_STATUS_OK_CONFLICTING;
}

// ---------------------------------------------------------------------------------
// Running copies

// The boot's id: process start times count from the boot.
QString BootId()
{
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll()).trimmed();
}

// "<pid>:<start time>:<boot id>" of a running process; empty when there is none (or it
// has ended and waits to be reaped). Neither a reused process id nor a reboot gives the
// same text to another process.
QString ProcessIdentity(qint64 pid)
{
    if (pid <= 0)
        return QString();
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray stat = f.readAll();
    // The command name in parentheses may hold blanks and parentheses of its own.
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return QString();
    const QList<QByteArray> fields = stat.mid(nameEnd + 1).simplified().split(' ');
    // fields[0] is the state (the stat file's field 3), the start time is field 22.
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X")
        return QString();
    bool ok = false;
    const qulonglong start = fields[19].toULongLong(&ok);
    const QString boot = BootId();
    if (!ok || boot.isEmpty())
        return QString();
    return QStringLiteral("%1:%2:%3").arg(pid).arg(start).arg(boot);
}

// This copy of the program as the journal names it; empty when /proc cannot tell, and
// then its entries count as those of an ended copy.
QString OwnIdentity()
{
    static const QString identity = ProcessIdentity(getpid());
    return identity;
}

// TRUE when the copy that wrote owner is still running.
bool OwnerRunning(const QString& owner)
{
    if (owner.isEmpty())
        return false;
    bool ok = false;
    const qint64 pid = owner.section(QLatin1Char(':'), 0, 0).toLongLong(&ok);
    return ok && ProcessIdentity(pid) == owner;
}

// ---------------------------------------------------------------------------------
// The journal: "<queue>#<owner>" entries joined by "/". An entry written before owners
// were recorded is a bare queue name; its owner counts as ended. A queue goes in before
// its pause is asked for, and comes out only once it is known not to be held by its
// owner any more, so that neither an answer that comes too late nor an end of the
// program between the two can leave a queue paused with nothing to name it.

struct JournalEntry {
    QString strQueue;
    QString strOwner;
};

// Keeps two copies from changing the journal at once (each reads, changes and writes it
// whole). Past the bound the change is made all the same: a lost entry would leave a
// queue paused for good.
class CJournalLock {
public:
    CJournalLock() : m_lock(SharedProfile().fileName() + QStringLiteral(".queues.lock"))
    {
        m_lock.tryLock(kJournalLockMs);
    }

private:
    QLockFile m_lock;
};

// The journal as it is on disk now, with what other copies wrote (under the lock, so
// that nobody changes it between this read and the next write).
std::vector<JournalEntry> ReadJournal()
{
    SyncProfile();
    std::vector<JournalEntry> entries;
    for (const QString& item : GetProfileString(kJournalSection, kJournalEntry).split(kJournalSeparator,
                                                                                         Qt::SkipEmptyParts)) {
        JournalEntry e;
        e.strQueue = item.section(kOwnerSeparator, 0, 0);
        e.strOwner = item.section(kOwnerSeparator, 1);
        if (!e.strQueue.isEmpty())
            entries.push_back(e);
    }
    return entries;
}

// False when the journal could not be stored.
bool WriteJournal(const std::vector<JournalEntry>& entries)
{
    QStringList items;
    for (const JournalEntry& e : entries)
        items.append(e.strOwner.isEmpty() ? e.strQueue : e.strQueue + kOwnerSeparator + e.strOwner);
    return WriteProfileString(kJournalSection, kJournalEntry, items.join(kJournalSeparator));
}

// False when the entry is not on disk: the queue must not be paused then.
bool AddToJournal(const QString& name)
{
    CJournalLock lock;
    std::vector<JournalEntry> entries = ReadJournal();
    auto it = std::find_if(entries.begin(), entries.end(), [&](const JournalEntry& e) { return e.strQueue == name; });
    // A queue an ended copy left paused and that someone resumed since is now this copy's.
    if (it == entries.end())
        entries.push_back(JournalEntry{name, OwnIdentity()});
    else
        it->strOwner = OwnIdentity();
    return WriteJournal(entries);
}

// Takes out the entries of these queues that owner wrote; an entry another copy has
// taken over since stays.
void RemoveFromJournal(const QStringList& done, const QString& owner)
{
    if (done.isEmpty())
        return;
    CJournalLock lock;
    std::vector<JournalEntry> entries = ReadJournal();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const JournalEntry& e) {
                                     return e.strOwner == owner && done.contains(e.strQueue);
                                 }),
                  entries.end());
    WriteJournal(entries);
}

// Puts back queues this program paused (paused: the scheduler confirmed it) or may have
// paused (unsure: no answer came): a queue the scheduler lists as stopped is resumed, one
// that is gone or not stopped needs nothing. When the scheduler does not list its queues,
// only the confirmed ones are resumed. Returns the queues that need no further look.
QStringList ReleaseQueues(const QStringList& paused, const QStringList& unsure)
{
    QStringList done;
    CCupsConnection cups;
    if (!cups.Http())
        return done;
    bool listed = false;
    const std::vector<QueueInfo> queues = ListQueues(cups.Http(), &listed);
    QStringList resume;
    for (const QString& name : paused + unsure) {
        if (!listed) {
            if (paused.contains(name))
                resume.append(name);
            continue;
        }
        auto it = std::find_if(queues.begin(), queues.end(), [&](const QueueInfo& q) { return q.strName == name; });
        if (it == queues.end() || it->nState != IPP_PSTATE_STOPPED)
            done.append(name);
        else
            resume.append(name);
    }
    for (const QString& name : resume) {
        const ipp_status_t status = PrinterOperation(cups.Http(), IPP_OP_RESUME_PRINTER, name);
        if (Succeeded(status) || status == IPP_STATUS_ERROR_NOT_FOUND)
            done.append(name);
    }
    return done;
}

} // namespace

void SetSchedulerTimeout(int ms)
{
    g_cupsTimeoutMs = ms > 0 ? ms : kCupsTimeoutMs;
}

BOOL QueueUsesPort(const QString& deviceUri, const QString& portName)
{
    return UriMatches(deviceUri, DescribePort(portName));
}

QStringList QueueJournal()
{
    QStringList names;
    for (const JournalEntry& e : ReadJournal())
        names.append(e.strQueue);
    return names;
}

QString QueueJournalOwner()
{
    return OwnIdentity();
}

void RestoreQueuesFromJournal()
{
    // A copy that is still running holds its queues: only those of ended copies go back.
    std::vector<JournalEntry> left;
    {
        CJournalLock lock;
        for (const JournalEntry& e : ReadJournal()) {
            if (!OwnerRunning(e.strOwner))
                left.push_back(e);
        }
    }
    if (left.empty())
        return;
    // Whether the scheduler carried out their pauses is not known: each is looked at.
    QStringList names;
    for (const JournalEntry& e : left)
        names.append(e.strQueue);
    const QStringList done = ReleaseQueues(QStringList(), names);
    std::map<QString, QStringList> doneByOwner;
    for (const JournalEntry& e : left) {
        if (done.contains(e.strQueue))
            doneByOwner[e.strOwner].append(e.strQueue);
    }
    for (const auto& owner : doneByOwner)
        RemoveFromJournal(owner.second, owner.first);
}

CQueueRedirector::CQueueRedirector() = default;

CQueueRedirector::~CQueueRedirector()
{
    if (!m_mapQueueBackup.empty() || !m_listUnconfirmed.isEmpty())
        CQueueRedirector::RestorePrinterQueues();
}

void CQueueRedirector::RestorePrinterQueues()
{
    if (m_mapQueueBackup.empty() && m_listUnconfirmed.isEmpty())
        return;
    QStringList paused;
    for (const auto& entry : m_mapQueueBackup)
        paused.append(entry.first);
    const QStringList unsure = m_listUnconfirmed;
    const QStringList done = ReleaseQueues(paused, unsure);
    m_mapQueueBackup.clear();
    // A queue that could not be put back stays in the journal; the next restore, or the
    // next start once this copy has ended, looks at it again.
    m_listUnconfirmed.clear();
    for (const QString& name : paused + unsure) {
        if (!done.contains(name) && !m_listUnconfirmed.contains(name))
            m_listUnconfirmed.append(name);
    }
    RemoveFromJournal(done, OwnIdentity());
}

void CQueueRedirector::RedirectPrinterQueues(const QString& portName)
{
    RestorePrinterQueues();
    const PortTarget target = DescribePort(portName);
    if (target.kind == PortTarget::None)
        return;
    CCupsConnection cups;
    if (!cups.Http())
        return;
    for (const QueueInfo& q : ListQueues(cups.Http())) {
        // Local printers only: classes have no device, remote queues are someone else's.
        if (q.nType & (CUPS_PRINTER_CLASS | CUPS_PRINTER_REMOTE))
            continue;
        if (!UriMatches(q.strDeviceUri, target))
            continue;
        // A queue paused already stays paused, and is not ours to resume.
        if (q.nState == IPP_PSTATE_STOPPED)
            continue;
        // In the journal first: when the answer comes too late, or the program ends before
        // it, the next restore or start still finds the queue. A queue the journal could
        // not name is left running.
        if (!AddToJournal(q.strName))
            continue;
        if (Succeeded(PrinterOperation(cups.Http(), IPP_OP_PAUSE_PRINTER, q.strName))) {
            m_mapQueueBackup[q.strName] = _QUEUE_BACKUP{q.strDeviceUri};
            m_listUnconfirmed.removeAll(q.strName);
        } else if (!m_listUnconfirmed.contains(q.strName)) {
            // Refused, or no answer in time: the scheduler may have paused it all the same.
            m_listUnconfirmed.append(q.strName);
        }
    }
}
