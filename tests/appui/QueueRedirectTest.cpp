// Printer-queue redirection against a real CUPS scheduler that the test starts on its own
// configuration: queues on the connected device are paused while connected and resumed
// after, other queues are untouched, a queue paused before stays paused, jobs wait and are
// printed after, and the journal resumes what a crashed run left paused.
#include "CupsTestDaemon.h"
#include "app/core/Profile.h"
#include "app/ui/QueueRedirect.h"
#include "common/TestChild.h"
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// --- Which queue uses which port (no scheduler needed) ------------------------------------

TEST(QueueUsesPortTest, OnlyTheExactDeviceMatches)
{
    QTemporaryDir dir;
    const QString link = dir.path() + "/printer";
    ASSERT_TRUE(QFile::link("/dev/null", link));
    const QString usbPort = "/dev/usb/lp0#vid_0000&pid_f008#123";
    struct Case {
        QString uri;
        QString port;
        BOOL match;
    } cases[] = {
        {"serial:/dev/ttyS0", "COM1", TRUE},
        {"serial:/dev/ttyS0?baud=115200+bits=8+parity=none+flow=soft", "COM1", TRUE},
        {"serial:/dev/ttyS9", "COM1", FALSE}, // COM10 is not COM1
        {"serial:/dev/ttyS9", "\\\\.\\COM10", TRUE},
        {"serial:/dev/ttyS0", "\\\\.\\COM10", FALSE},
        {"serial:/dev/ttyS1", "COM2", TRUE},
        {"parallel:/dev/lp0", "LPT1", TRUE},
        {"parallel:/dev/lp1", "LPT1", FALSE},
        {"parallel:/dev/lp0", "COM1", FALSE},
        {"socket://192.168.0.1:9100", "192.168.0.1", TRUE},
        {"socket://192.168.0.1", "192.168.0.1", TRUE},
        {"lpd://192.168.0.1/queue", "192.168.0.1", TRUE},
        {"ipp://192.168.0.1/ipp/print", "192.168.0.1", TRUE},
        {"socket://192.168.0.10:9100", "192.168.0.1", FALSE}, // 192.168.0.10 is not 192.168.0.1
        {"socket://192.168.0.1:9100", "192.168.0.10", FALSE},
        {"socket://192.168.0.100", "192.168.0.1", FALSE},
        {"serial:/dev/ttyS0", "192.168.0.1", FALSE},
        {"dnssd://Printer._pdl-datastream._tcp.local/", "192.168.0.1", FALSE},
        {"usb://VALMO/HW-460C?serial=123", usbPort, TRUE},
        {"usb://VALMO/HW-460C?serial=123&interface=1", usbPort, TRUE},
        {"usb://VALMO/HW-460C", usbPort, TRUE},
        {"usb://VALMO/HW-460C?serial=1234", usbPort, FALSE}, // another printer of the model
        {"usb://VALMO/VQ-530?serial=123", usbPort, FALSE},   // another model
        {"usb://VALMO/HW-460C?serial=123", "/dev/usb/lp0#vid_0000&pid_f008#@1-2", FALSE},
        {"usb:/dev/usb/lp0", usbPort, TRUE},
        {"usb:/dev/usb/lp1", usbPort, FALSE},
        {"usb://VALMO/HW-460C?serial=123", "COM1", FALSE},
        {"serial:" + link, "/dev/null", TRUE}, // the same device behind a link
        // A USB serial adapter is its device path.
        {"serial:/dev/ttyUSB0?baud=19200", "/dev/ttyUSB0", TRUE},
        {"serial:/dev/ttyUSB1", "/dev/ttyUSB0", FALSE},
        {"serial:/dev/ttyS0", "/dev/ttyUSB0", FALSE},
        // scheme:///path is the same device path as scheme:/path; scheme://name names a host.
        {"serial:///dev/ttyS0", "COM1", TRUE},
        {"serial:///dev/ttyS0?baud=9600", "COM1", TRUE},
        {"serial:///dev/ttyS1", "COM1", FALSE},
        {"parallel:///dev/lp0", "LPT1", TRUE},
        {"parallel:///dev/lp1", "LPT1", FALSE},
        {"file:///dev/lp0", "LPT1", TRUE},
        {"usb:///dev/usb/lp0", usbPort, TRUE},
        {"usb:///dev/usb/lp1", usbPort, FALSE},
        {"serial://" + link, "/dev/null", TRUE},
        {"serial://dev/ttyS0", "COM1", FALSE},
        {"serial:/dev/ttyS0", "", FALSE},
        {"", "COM1", FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QueueUsesPort(c.uri, c.port), c.match) << c.uri.toStdString() << " vs " << c.port.toStdString();
}

// --- Against the scheduler ------------------------------------------------------------------

// Queue name -> device.
const std::pair<const char*, const char*> kQueues[] = {
    {"com1", "serial:/dev/ttyS0"},
    {"com1fast", "serial:/dev/ttyS0?baud=115200"},
    {"com10", "serial:/dev/ttyS9"},
    {"lpt1", "parallel:/dev/lp0"},
    {"net1", "socket://192.168.0.1:9100"},
    {"net10", "socket://192.168.0.10:9100"},
    {"usbmodel", "usb://VALMO/HW-460C?serial=123"},
};

constexpr int kIdle = 3;
constexpr int kStopped = 5;

class QueueRedirectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_profile = std::make_unique<QTemporaryDir>();
        SetProfileRoot(s_profile->path());
        s_cups = std::make_unique<CupsTestDaemon>();
        s_started = s_cups->Start();
        if (!s_started)
            return;
        for (const auto& q : kQueues)
            s_started = s_started && s_cups->AddQueue(q.first, q.second);
    }
    static void TearDownTestSuite()
    {
        s_cups.reset();
        SetProfileRoot(QString());
        s_profile.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_started) << "the CUPS scheduler did not start: " << s_cups->Error() << "\n" << s_cups->Log();
        for (const auto& q : kQueues)
            ASSERT_TRUE(s_cups->Run("cupsenable", {q.first})) << s_cups->Error();
        WriteProfileString("QueueRedirect", "PausedQueues", QString());
    }
    // The queues that are paused now.
    static std::set<std::string> Paused()
    {
        std::set<std::string> paused;
        for (const auto& q : kQueues) {
            int state = s_cups->QueueState(q.first);
            EXPECT_TRUE(state == kIdle || state == kStopped) << q.first << " state " << state;
            if (state == kStopped)
                paused.insert(q.first);
        }
        return paused;
    }
    static std::set<std::string> Held(const CQueueRedirector& r)
    {
        std::set<std::string> names;
        for (const auto& e : r.m_mapQueueBackup)
            names.insert(e.first.toStdString());
        return names;
    }
    static QString JournalText() { return GetProfileString("QueueRedirect", "PausedQueues"); }
    static std::set<std::string> Journal()
    {
        std::set<std::string> names;
        for (const QString& n : QueueJournal())
            names.insert(n.toStdString());
        return names;
    }

    static std::unique_ptr<QTemporaryDir> s_profile;
    static std::unique_ptr<CupsTestDaemon> s_cups;
    static bool s_started;
};

std::unique_ptr<QTemporaryDir> QueueRedirectTest::s_profile;
std::unique_ptr<CupsTestDaemon> QueueRedirectTest::s_cups;
bool QueueRedirectTest::s_started = false;

using Names = std::set<std::string>;

TEST_F(QueueRedirectTest, QueuesOfTheConnectedDeviceArePausedUntilRestore)
{
    struct Case {
        const char* port;
        Names held;
    } cases[] = {
        {"COM1", {"com1", "com1fast"}},
        {"\\\\.\\COM10", {"com10"}},
        {"LPT1", {"lpt1"}},
        {"192.168.0.1", {"net1"}},
        {"/dev/usb/lp3#vid_0000&pid_f008#123", {"usbmodel"}},
        {"COM3", {}},
    };
    for (const Case& c : cases) {
        CQueueRedirector r;
        r.RedirectPrinterQueues(c.port);
        EXPECT_EQ(Paused(), c.held) << c.port;
        EXPECT_EQ(Held(r), c.held) << c.port;
        EXPECT_EQ(Journal(), c.held) << c.port;
        for (const auto& e : r.m_mapQueueBackup)
            EXPECT_FALSE(e.second.strDeviceUri.isEmpty());
        r.RestorePrinterQueues();
        EXPECT_EQ(Paused(), Names{}) << c.port;
        EXPECT_TRUE(r.m_mapQueueBackup.empty());
        EXPECT_EQ(Journal(), Names{}) << c.port;
    }
}

TEST_F(QueueRedirectTest, AQueuePausedBeforeStaysPaused)
{
    ASSERT_TRUE(s_cups->Run("cupsdisable", {"com1"})) << s_cups->Error();
    CQueueRedirector r;
    r.RedirectPrinterQueues("COM1");
    EXPECT_EQ(Paused(), (Names{"com1", "com1fast"}));
    EXPECT_EQ(Held(r), Names{"com1fast"});
    r.RestorePrinterQueues();
    EXPECT_EQ(Paused(), Names{"com1"});
}

TEST_F(QueueRedirectTest, ASecondRedirectRestoresTheFirst)
{
    CQueueRedirector r;
    r.RedirectPrinterQueues("COM1");
    r.RedirectPrinterQueues("192.168.0.1");
    EXPECT_EQ(Paused(), Names{"net1"});
    EXPECT_EQ(Journal(), Names{"net1"});
    {
        // The dialog going away puts back what is still held.
        CQueueRedirector scoped;
        scoped.RedirectPrinterQueues("LPT1");
        EXPECT_EQ(Paused(), (Names{"lpt1", "net1"}));
    }
    EXPECT_EQ(Paused(), Names{"net1"});
    r.RestorePrinterQueues();
    EXPECT_EQ(Paused(), Names{});
}

TEST_F(QueueRedirectTest, TheJournalResumesWhatACrashedRunLeftPaused)
{
    ASSERT_TRUE(s_cups->AddQueue("gone", "serial:/dev/ttyS0"));
    {
        CQueueRedirector r;
        r.RedirectPrinterQueues("COM1");
        EXPECT_EQ(Held(r), (Names{"com1", "com1fast", "gone"}));
        r.m_mapQueueBackup.clear(); // the run ends without restoring
    }
    EXPECT_EQ(Paused(), (Names{"com1", "com1fast"}));
    EXPECT_EQ(s_cups->QueueState("gone"), kStopped);
    ASSERT_TRUE(s_cups->Run("lpadmin", {"-x", "gone"})) << s_cups->Error();
    EXPECT_EQ(Journal(), (Names{"com1", "com1fast", "gone"}));
    ASSERT_FALSE(QueueJournalOwner().isEmpty());
    EXPECT_EQ(JournalText(), "com1#" + QueueJournalOwner() + "/com1fast#" + QueueJournalOwner() + "/gone#" +
                                 QueueJournalOwner());

    // The copy that paused them is this one, still running: a start leaves them alone.
    RestoreQueuesFromJournal();
    EXPECT_EQ(Paused(), (Names{"com1", "com1fast"}));
    EXPECT_EQ(Journal(), (Names{"com1", "com1fast", "gone"}));

    // The journal of an earlier version names no copy: its queues count as left behind.
    WriteProfileString("QueueRedirect", "PausedQueues", "com1/com1fast/gone");
    RestoreQueuesFromJournal();
    EXPECT_EQ(Paused(), Names{});
    EXPECT_EQ(Journal(), Names{}); // a queue deleted since is dropped as well
}

TEST_F(QueueRedirectTest, OnlyQueuesOfEndedCopiesAreResumedAtStart)
{
    const QString self = QueueJournalOwner();
    ASSERT_FALSE(self.isEmpty());
    const QStringList parts = self.split(':'); // pid, start time, boot id
    ASSERT_EQ(parts.size(), 3);
    // A process that has ended: started and reaped here.
    QProcess ended;
    ended.start("/bin/true");
    ASSERT_TRUE(ended.waitForFinished(10000));
    const QString endedOwner = QString("%1:%2:%3").arg(ended.processId()).arg(parts[1], parts[2]);

    struct Case {
        const char* queue;
        QString owner;
        bool resumed;
    } cases[] = {
        {"com1", self, false},
        {"com1fast", parts[0] + ":" + QString::number(parts[1].toULongLong() + 1) + ":" + parts[2], true}, // pid reused
        {"com10", parts[0] + ":" + parts[1] + ":00000000-0000-0000-0000-000000000000", true}, // another boot
        {"lpt1", endedOwner, true},
        {"net1", "", true},            // written before owners were recorded
        {"net10", "not-a-copy", true}, // unreadable
    };
    QStringList items;
    Names all;
    Names kept;
    for (const Case& c : cases) {
        ASSERT_TRUE(s_cups->Run("cupsdisable", {c.queue})) << s_cups->Error();
        items << (c.owner.isEmpty() ? QString(c.queue) : c.queue + QString("#") + c.owner);
        all.insert(c.queue);
        if (!c.resumed)
            kept.insert(c.queue);
    }
    WriteProfileString("QueueRedirect", "PausedQueues", items.join('/'));
    ASSERT_EQ(Paused(), all);

    RestoreQueuesFromJournal();
    EXPECT_EQ(Paused(), kept);
    EXPECT_EQ(Journal(), kept);
    EXPECT_EQ(JournalText(), "com1#" + self);
}

// --- Two copies of the program as two processes -----------------------------------------------

// A copy that connects to port (argument 2) with the profile in folder (argument 1): it
// pauses the queues, names them on its output, then runs until its input closes (at most
// a minute) and ends as the program does, resuming them.
int ConnectedCopy(const QStringList& args)
{
    if (args.size() != 2)
        return 2;
    SetProfileRoot(args[0]);
    CQueueRedirector r;
    r.RedirectPrinterQueues(args[1]);
    QStringList held;
    for (const auto& e : r.m_mapQueueBackup)
        held << e.first;
    const QByteArray line = "held " + held.join(',').toUtf8() + "\n";
    if (write(STDOUT_FILENO, line.constData(), size_t(line.size())) != line.size())
        return 3;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    poll(&p, 1, 60000);
    return 0;
}

// A copy that starts with the profile in folder (argument 1) and ends.
int StartingCopy(const QStringList& args)
{
    if (args.size() != 1)
        return 2;
    SetProfileRoot(args[0]);
    RestoreQueuesFromJournal();
    return 0;
}

const TestChildRegistration kConnectedCopy("queue-connected-copy", ConnectedCopy);
const TestChildRegistration kStartingCopy("queue-starting-copy", StartingCopy);

// The first line a started copy writes, or what it wrote until it ended or 30 s passed.
QByteArray FirstLine(QProcess& copy)
{
    QByteArray out;
    for (int i = 0; i < 60 && !out.contains('\n') && copy.state() == QProcess::Running; ++i) {
        copy.waitForReadyRead(500);
        out += copy.readAllStandardOutput();
    }
    return out;
}

TEST_F(QueueRedirectTest, ASecondCopyLeavesTheQueuesOfARunningCopyPaused)
{
    QProcess first;
    StartTestChild(first, "queue-connected-copy", {s_profile->path(), "COM1"});
    ASSERT_TRUE(first.waitForStarted(10000)) << first.errorString().toStdString();
    ASSERT_EQ(FirstLine(first), "held com1,com1fast\n") << first.readAllStandardError().toStdString();
    EXPECT_EQ(Paused(), (Names{"com1", "com1fast"}));

    auto startCopy = [] {
        QProcess second;
        StartTestChild(second, "queue-starting-copy", {s_profile->path()});
        if (!second.waitForFinished(30000)) {
            second.kill();
            second.waitForFinished(5000);
            return std::string("the starting copy did not end");
        }
        return second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0
                   ? std::string()
                   : "the starting copy failed: " + second.readAllStandardError().toStdString();
    };
    // The first copy still holds the port: the second one's start leaves its queues paused.
    EXPECT_EQ(startCopy(), "");
    EXPECT_EQ(Paused(), (Names{"com1", "com1fast"}));
    EXPECT_EQ(Journal(), (Names{"com1", "com1fast"}));

    // The first copy is killed and leaves them paused; the next start resumes them.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(Paused(), (Names{"com1", "com1fast"}));
    EXPECT_EQ(startCopy(), "");
    EXPECT_EQ(Paused(), Names{});
    EXPECT_EQ(Journal(), Names{});
}

// A copy that changes the journal as the program does, under the journal's lock, with the
// profile in folder (argument 1). It reads the journal, says "held", and writes its own
// entry only once the entry awaited (argument 2) is on disk or a second has passed: a
// change another copy makes meanwhile without the lock is then lost. It says "sure" when
// its write ended while the other copy could still be waiting for the lock (the lock's
// bound is 5 s and the other copy began waiting after this one held it), else "slow".
int JournalWritingCopy(const QStringList& args)
{
    if (args.size() != 2)
        return 2;
    SetProfileRoot(args[0]);
    auto say = [](const QByteArray& line) {
        return write(STDOUT_FILENO, line.constData(), size_t(line.size())) == line.size();
    };
    QLockFile lock(SharedProfile().fileName() + ".queues.lock"); // the one every journal change takes
    if (!lock.tryLock(30000))
        return 3;
    QElapsedTimer held;
    held.start();
    SyncProfile();
    const QString before = GetProfileString("QueueRedirect", "PausedQueues");
    if (!say("held\n"))
        return 4;
    while (held.elapsed() < 1000 &&
           !OpenProfile()->value("QueueRedirect/PausedQueues").toString().contains(args[1]))
        QThread::msleep(5);
    const QString mine = "net10#" + QueueJournalOwner();
    if (!WriteProfileString("QueueRedirect", "PausedQueues", before.isEmpty() ? mine : before + "/" + mine))
        return 5;
    return say(held.elapsed() < 4000 ? "sure\n" : "slow\n") ? 0 : 4;
}

const TestChildRegistration kJournalWritingCopy("queue-journal-copy", JournalWritingCopy);

TEST_F(QueueRedirectTest, TheJournalIsChangedUnderItsLock)
{
    QProcess other;
    StartTestChild(other, "queue-journal-copy", {s_profile->path(), "com1#"});
    ASSERT_TRUE(other.waitForStarted(10000)) << other.errorString().toStdString();
    QByteArray out = FirstLine(other);
    ASSERT_EQ(out, "held\n") << other.readAllStandardError().toStdString();

    // The other copy holds the lock now: this redirect waits for it before its change.
    CQueueRedirector r;
    r.RedirectPrinterQueues("COM1");
    ASSERT_TRUE(other.waitForFinished(30000));
    out += other.readAllStandardOutput();
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    EXPECT_EQ(Paused(), (Names{"com1", "com1fast"}));
    if (out == "held\nslow\n") {
        // The machine was too slow to tell: this copy may have stopped waiting for the lock.
        std::cout << "The journal lock was not checked: the other copy took too long.\n";
    } else {
        EXPECT_EQ(out, "held\nsure\n");
        EXPECT_EQ(Journal(), (Names{"com1", "com1fast", "net10"})) << JournalText().toStdString();
    }
    r.RestorePrinterQueues();
    EXPECT_EQ(Paused(), Names{});
}

// The program talks to the scheduler through a proxy that can hold back the answers to
// pauses and resumes while the test lives.
class LateAnswers {
public:
    explicit LateAnswers(const QString& scheduler) : m_proxy(scheduler) {}
    ~LateAnswers()
    {
        SetSchedulerTimeout(0);
        cupsSetServer(m_scheduler.toLocal8Bit().constData());
    }
    bool Start()
    {
        m_scheduler = QString::fromLocal8Bit(cupsServer());
        return m_proxy.Start();
    }
    void UseFromHere(int timeoutMs)
    {
        SetSchedulerTimeout(timeoutMs);
        cupsSetServer(m_proxy.Socket().toLocal8Bit().constData());
    }
    LateCupsProxy& Proxy() { return m_proxy; }

private:
    LateCupsProxy m_proxy;
    QString m_scheduler;
};

TEST_F(QueueRedirectTest, PausesAndResumesAnsweredLateAreMendedWhenTheConnectionEnds)
{
    LateAnswers late(s_cups->Socket());
    ASSERT_TRUE(late.Start());
    late.UseFromHere(300);
    late.Proxy().SetHoldMs(1500);
    {
        CQueueRedirector r;
        // The scheduler pauses both queues; the program has given up on the answers by then.
        r.RedirectPrinterQueues("COM1");
        EXPECT_EQ(late.Proxy().AdminRequests(), 2);
        EXPECT_EQ(Paused(), (Names{"com1", "com1fast"}));
        EXPECT_EQ(Journal(), (Names{"com1", "com1fast"}));

        // Disconnect: the resumes are carried out, their answers late as well.
        r.RestorePrinterQueues();
        EXPECT_EQ(Paused(), Names{});
        EXPECT_EQ(Journal(), (Names{"com1", "com1fast"})) << "taken out without a confirmed resume";

        // Exit, with a scheduler that answers again: seen not stopped, they are taken out.
        late.Proxy().SetHoldMs(0);
    }
    EXPECT_EQ(Paused(), Names{});
    EXPECT_EQ(Journal(), Names{});
}

TEST_F(QueueRedirectTest, RefusedRightsLeaveTheQueuesAsTheyAre)
{
    LateAnswers refusing(s_cups->Socket());
    ASSERT_TRUE(refusing.Start());
    refusing.UseFromHere(2000);
    refusing.Proxy().SetRefuse(true);
    CQueueRedirector r;
    r.RedirectPrinterQueues("COM1");
    EXPECT_EQ(Paused(), Names{});
    EXPECT_TRUE(r.m_mapQueueBackup.empty());
    const int asked = refusing.Proxy().AdminRequests();
    EXPECT_GE(asked, 2);
    // Seen not stopped, they are taken out of the journal without a resume.
    r.RestorePrinterQueues();
    EXPECT_EQ(refusing.Proxy().AdminRequests(), asked);
    EXPECT_EQ(Paused(), Names{});
    EXPECT_EQ(Journal(), Names{});
}

TEST_F(QueueRedirectTest, AQueueIsLeftRunningWhenItsJournalEntryCannotBeStored)
{
    // A plain file where the profile's folder belongs: nothing can be written there.
    QTemporaryDir root;
    QFile blocker(root.filePath("VALMO"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LateAnswers counted(s_cups->Socket());
    ASSERT_TRUE(counted.Start());
    counted.UseFromHere(5000);
    SetProfileRoot(root.path());
    {
        CQueueRedirector r;
        r.RedirectPrinterQueues("COM1");
        EXPECT_EQ(counted.Proxy().AdminRequests(), 0) << "a pause was asked for";
        EXPECT_EQ(Paused(), Names{});
        EXPECT_TRUE(r.m_mapQueueBackup.empty());
    }
    SetProfileRoot(s_profile->path());
    EXPECT_EQ(Paused(), Names{});
}

// A copy that connects to port (argument 3) through the scheduler at argument 2 with the
// profile in folder (argument 1), and ends.
int PausingCopy(const QStringList& args)
{
    if (args.size() != 3)
        return 2;
    SetProfileRoot(args[0]);
    cupsSetServer(args[1].toLocal8Bit().constData());
    CQueueRedirector r;
    r.RedirectPrinterQueues(args[2]);
    return 0;
}

const TestChildRegistration kPausingCopy("queue-pausing-copy", PausingCopy);

TEST_F(QueueRedirectTest, ACopyKilledWhileItsPauseIsUnansweredLeavesNoQueuePaused)
{
    LateAnswers late(s_cups->Socket());
    ASSERT_TRUE(late.Start());
    late.Proxy().SetHoldMs(20000);
    QProcess copy;
    StartTestChild(copy, "queue-pausing-copy", {s_profile->path(), late.Proxy().Socket(), "LPT1"});
    ASSERT_TRUE(copy.waitForStarted(10000)) << copy.errorString().toStdString();
    // Killed once the scheduler has paused the queue, while the copy waits for the answer.
    for (int i = 0; i < 200 && Paused().empty() && copy.state() == QProcess::Running; ++i)
        QThread::msleep(50);
    ASSERT_EQ(Paused(), Names{"lpt1"}) << copy.readAllStandardError().toStdString();
    ASSERT_EQ(copy.state(), QProcess::Running);
    copy.kill();
    ASSERT_TRUE(copy.waitForFinished(10000));

    // The next start.
    RestoreQueuesFromJournal();
    EXPECT_EQ(Paused(), Names{});
    EXPECT_EQ(Journal(), Names{});
}

TEST_F(QueueRedirectTest, JobsWaitWhilePausedAndArePrintedAfter)
{
    // A printer on the network: a listener on 127.0.0.1 that takes what CUPS sends.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const QString uri = QString("socket://127.0.0.1:%1").arg(ntohs(addr.sin_port));
    ASSERT_TRUE(s_cups->AddQueue("loop", uri)) << s_cups->Error();

    CQueueRedirector r;
    r.RedirectPrinterQueues("127.0.0.1");
    EXPECT_EQ(Held(r), Names{"loop"});
    const QByteArray data("\x1b@job while connected\n\x00\xff", 24);
    int job = s_cups->PrintRaw("loop", data);
    ASSERT_GT(job, 0) << s_cups->Error();
    pollfd p{listener, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 1000), 0) << "the paused queue sent its job";
    EXPECT_EQ(s_cups->JobState(job), 3); // pending

    r.RestorePrinterQueues();
    ASSERT_EQ(poll(&p, 1, 15000), 1) << "the job was not sent after the restore\n" << s_cups->Log();
    int conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(conn, 0);
    QByteArray got;
    for (int i = 0; i < 150; ++i) {
        pollfd c{conn, POLLIN, 0};
        if (poll(&c, 1, 100) <= 0)
            continue;
        char buf[256];
        ssize_t n = read(conn, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, int(n));
    }
    close(conn);
    close(listener);
    EXPECT_EQ(got.toHex(' ').toStdString(), data.toHex(' ').toStdString());
    ASSERT_TRUE(s_cups->Run("lpadmin", {"-x", "loop"})) << s_cups->Error();
}

TEST_F(QueueRedirectTest, NoSchedulerMeansNothingIsHeld)
{
    QTemporaryDir dir;
    cupsSetServer((dir.path() + "/none.sock").toLocal8Bit().constData());
    CQueueRedirector r;
    r.RedirectPrinterQueues("COM1");
    EXPECT_TRUE(r.m_mapQueueBackup.empty());
    cupsSetServer(s_cups->Socket().toLocal8Bit().constData());
    EXPECT_EQ(Paused(), Names{});
}

} // namespace
