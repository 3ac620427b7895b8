// The network port against the simulated printer on 127.0.0.1.
#include "common/MessageRecorder.h"
#include "link/PortEthernet.h"
#include "link/PortMng.h"
#include "res/Messages.h"
#include "sim/RecordingSleeper.h"
#include "sim/SimPrinter.h"
#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tsysim;

namespace {

const char* const kText246 =
    "Error : Failed to connected \r\nPlease, check IP port configuration in printer control pannel \"PORT\"";

// Reads until n bytes came or a read brings nothing.
Bytes ReadAll(CPortMng& mng, std::size_t n)
{
    Bytes got;
    std::uint8_t buf[512];
    while (got.size() < n) {
        DWORD k = mng.Read(buf, static_cast<DWORD>(std::min<std::size_t>(sizeof buf, n - got.size())));
        if (k == 0)
            break;
        got.insert(got.end(), buf, buf + k);
    }
    return got;
}

class NetworkPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Start());
        previousBound = CPortEthernet::SetReceiveTimeoutMs(300);
    }
    void TearDown() override
    {
        mng.Close();
        CPortEthernet::SetReceiveTimeoutMs(previousBound);
    }
    void Connect()
    {
        ASSERT_TRUE(mng.SetSettings(sim.PortSettings(), sim.Interface()));
        ASSERT_TRUE(mng.Open());
        ASSERT_TRUE(sim.WaitForEvents(SimEvent::Connected, 1, 2000));
    }

    SimPrinter sim{SimPrinter::Tcp};
    CPortMng mng;
    MessageRecorder messages;
    int previousBound = 0;
};

TEST_F(NetworkPort, ExactBytesBothWays)
{
    Connect();
    const Bytes hello = B({0x1B, 0x40, 0x1B, 0x3D, 0x01, 0x1D, 0x61, 0x00, 0x1D, 0x49, 0x43});
    EXPECT_EQ(mng.Write(hello.data(), static_cast<DWORD>(hello.size())), hello.size());
    ASSERT_TRUE(sim.WaitForBytes(hello.size(), 2000));
    EXPECT_EQ(sim.Received(), hello) << HexDiff(sim.Received(), hello);

    const Bytes name = B({'_', 'H', 'W', '-', '4', '6', '0', 'C', 0x00});
    EXPECT_EQ(ReadAll(mng, name.size()), name) << HexDiff(ReadAll(mng, 0), name);

    Bytes all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<std::uint8_t>(i));
    sim.SendRaw(all);
    Bytes got = ReadAll(mng, all.size());
    EXPECT_EQ(got, all) << HexDiff(got, all);
    EXPECT_TRUE(messages.Ids().empty());
}

TEST_F(NetworkPort, SendIsPacedByItsSize)
{
    Connect();
    RecordingSleeper sleeper;
    Bytes small(1024, 0x41), large(1025, 0x42);
    EXPECT_EQ(mng.Write(small.data(), 1024), 1024u);
    EXPECT_EQ(sleeper.Pauses(), std::vector<DWORD>({1}));
    sleeper.Clear();
    EXPECT_EQ(mng.Write(large.data(), 1025), 1025u);
    EXPECT_EQ(sleeper.Pauses(), std::vector<DWORD>({100}));
    ASSERT_TRUE(sim.WaitForBytes(2049, 2000));
    Bytes expected = small;
    expected.insert(expected.end(), large.begin(), large.end());
    EXPECT_EQ(sim.Received(), expected);
}

// A printer that takes a large buffer slowly: the write still hands over the whole
// buffer as one send, followed by one pause.
TEST(NetworkPortPacing, SlowPeerStillGetsOneSendAndOnePause)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);

    const std::size_t total = 16u << 20;
    std::size_t got = 0;
    std::thread peer([&] {
        const int c = accept(listener, nullptr, nullptr);
        if (c < 0)
            return;
        // Nothing is read for a while, so the sender's buffers fill up.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::vector<char> buf(1 << 16);
        while (got < total) {
            pollfd pf{c, POLLIN, 0};
            if (poll(&pf, 1, 5000) <= 0)
                break;
            ssize_t n = recv(c, buf.data(), buf.size(), 0);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        close(c);
    });

    MessageRecorder messages;
    RecordingSleeper sleeper;
    CPortEthernet port;
    _PORT_SETTINGS s;
    s.strPortName = QStringLiteral("127.0.0.1");
    s.nNetPort = ntohs(a.sin_port);
    port.SetSettings(s);
    const BOOL opened = port.Open();
    EXPECT_TRUE(opened);
    std::vector<char> data(total, 0x55);
    if (opened) {
        EXPECT_EQ(port.Write(data.data(), static_cast<DWORD>(total)), total);
        EXPECT_TRUE(port.Confirm()) << "the close that follows would drop what is not acknowledged";
    }
    port.Close();
    shutdown(listener, SHUT_RDWR); // frees the peer if it never got a connection
    peer.join();
    close(listener);
    EXPECT_EQ(got, total);
    EXPECT_EQ(sleeper.Pauses(), std::vector<DWORD>({100}));
    EXPECT_TRUE(messages.Ids().empty());
}

TEST_F(NetworkPort, WriteAfterTheLineWasResetReconnectsAndSendsAgain)
{
    Connect();
    RecordingSleeper sleeper(true);
    sim.DropConnections(true);
    ASSERT_TRUE(sim.WaitForEvents(SimEvent::Disconnected, 1, 2000));
    sim.ClearReceived();

    const Bytes cmd = B({0x1D, 0x49, 0x43});
    const std::uint64_t before = SimPrinter::NowMs();
    EXPECT_EQ(mng.Write(cmd.data(), 3), 3u);
    ASSERT_TRUE(sim.WaitForEvents(SimEvent::Connected, 2, 2000));
    const auto events = sim.Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].kind, SimEvent::Connected);
    EXPECT_EQ(events[2].connection, 2);
    EXPECT_GE(events[2].ms, before + 150) << "the new connection comes after the 150 ms pause";
    EXPECT_EQ(sleeper.Pauses(), std::vector<DWORD>({150, 1}));
    ASSERT_TRUE(sim.WaitForBytes(3, 2000));
    EXPECT_EQ(sim.Received(), cmd) << "exactly one copy, on the new connection";
    EXPECT_TRUE(messages.Ids().empty());

    const Bytes name = B("_HW-460C");
    Bytes got = ReadAll(mng, 9);
    ASSERT_EQ(got.size(), 9u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 8), name);
}

TEST_F(NetworkPort, SilentPrinterCostsOneReconnection)
{
    Connect();
    RecordingSleeper sleeper;
    std::uint8_t buf[16];
    const std::uint64_t before = SimPrinter::NowMs();
    EXPECT_EQ(mng.Read(buf, sizeof buf), 0u);
    const std::uint64_t took = SimPrinter::NowMs() - before;
    EXPECT_GE(took, 2 * 300u - 20) << "two bounded receives";
    EXPECT_EQ(sleeper.Pauses(), std::vector<DWORD>({150}));
    ASSERT_TRUE(sim.WaitForEvents(SimEvent::Connected, 2, 2000));
    EXPECT_TRUE(mng.IsOpen());
    EXPECT_TRUE(messages.Ids().empty());
}

TEST_F(NetworkPort, ReadAfterThePrinterClosedReconnectsAndReadsTheNewLine)
{
    Connect();
    RecordingSleeper sleeper;
    // The printer answers the first thing the new connection says... nothing is said, so
    // it greets the new connection on its own.
    sim.DropConnections(false);
    ASSERT_TRUE(sim.WaitForEvents(SimEvent::Disconnected, 1, 2000));
    std::thread greeter([this] {
        if (sim.WaitForEvents(SimEvent::Connected, 2, 2000))
            sim.SendRaw(B({0x12}));
    });
    std::uint8_t buf[4] = {};
    EXPECT_EQ(mng.Read(buf, sizeof buf), 1u);
    greeter.join();
    EXPECT_EQ(buf[0], 0x12);
    EXPECT_EQ(sleeper.Pauses(), std::vector<DWORD>({150}));
}

TEST_F(NetworkPort, GoneListenerShowsMessage246OncePerFailedReopen)
{
    Connect();
    RecordingSleeper sleeper;
    sim.StopListening();
    sim.DropConnections(true);
    ASSERT_TRUE(sim.WaitForEvents(SimEvent::Disconnected, 1, 2000));

    const Bytes cmd = B({0x10, 0x04, 0x01});
    EXPECT_EQ(mng.Write(cmd.data(), 3), 0u);
    EXPECT_EQ(messages.Ids(), std::vector<unsigned>({246}));
    EXPECT_NE(mng.Port(), nullptr);
    EXPECT_FALSE(mng.IsOpen());
    EXPECT_EQ(mng.Write(cmd.data(), 3), 0u);
    std::uint8_t buf[4];
    EXPECT_EQ(mng.Read(buf, 4), 0u);
    EXPECT_EQ(messages.Ids(), std::vector<unsigned>({246, 246, 246}));
    const auto msgs = messages.Messages();
    EXPECT_EQ(msgs[0].text, QString::fromUtf8(kText246));
    EXPECT_EQ(msgs[0].type, unsigned(MB_ICONWARNING));
    EXPECT_EQ(g_strMessage, QString::fromUtf8(kText246));
    EXPECT_EQ(sleeper.Pauses(), std::vector<DWORD>({150, 150, 150}));

    // The printer is back: the next transfer reconnects without a message.
    ASSERT_TRUE(sim.ResumeListening());
    sim.ClearReceived();
    EXPECT_EQ(mng.Write(cmd.data(), 3), 3u);
    ASSERT_TRUE(sim.WaitForBytes(3, 2000));
    EXPECT_EQ(sim.Received(), cmd);
    EXPECT_EQ(messages.Ids().size(), 3u);
}

// The port only reports why it failed; the manager has the operator told, once per
// failed open.
TEST(NetworkPortOpen, BadAddressOrPortFailsWith246)
{
    MessageRecorder messages;
    struct {
        const char* ip;
        int port;
    } cases[] = {{"", 9100}, {"127.0.0.1", 0}, {"127.0.0.1", 70000}, {"localhost", 9100}, {"127.0.0.1; rm x", 9100}};
    for (const auto& c : cases) {
        _PORT_SETTINGS s;
        s.strPortName = QString::fromUtf8(c.ip);
        s.nNetPort = c.port;
        CPortEthernet port;
        EXPECT_TRUE(port.SetSettings(s)) << "the network port takes every setting";
        EXPECT_FALSE(port.Open()) << c.ip << ":" << c.port;
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.OpenFailure(), PortOpenFailure::NotConnected);
    }
    EXPECT_TRUE(messages.Ids().empty()) << "a port shows nothing itself";

    CPortMng mng;
    for (const auto& c : cases) {
        _PORT_SETTINGS s;
        s.strPortName = QString::fromUtf8(c.ip);
        s.nNetPort = c.port;
        mng.SetSettings(s, INTERFACE_LAN);
        EXPECT_FALSE(mng.Open()) << c.ip << ":" << c.port;
    }
    // A port number of 0 makes a USB port object, which fails without a word.
    EXPECT_EQ(messages.Ids(), std::vector<unsigned>(4, 246));
    EXPECT_EQ(messages.Messages().at(0).text, QString::fromUtf8(kText246));
    EXPECT_EQ(messages.Messages().at(0).type, unsigned(MB_ICONWARNING));
}

// Addresses no printer can have fail at Open, as a refused connection does, and no
// connection is tried: 0.0.0.0 would otherwise reach a listener on this machine.
TEST(NetworkPortOpen, AddressThatCannotBeAPrinterFailsWith246WithoutAnAttempt)
{
    SimPrinter sim(SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    MessageRecorder messages;
    CPortMng mng;
    const char* const never[] = {"0.0.0.0",   "0.0.0.1",   "0.255.255.255", "255.255.255.255",
                                 "224.0.0.0", "224.0.0.1", "239.255.255.255"};
    for (const char* ip : never) {
        _PORT_SETTINGS s = sim.PortSettings();
        s.strPortName = QString::fromLatin1(ip);
        messages.Clear();
        EXPECT_TRUE(mng.SetSettings(s, INTERFACE_LAN)) << ip;
        EXPECT_FALSE(mng.Open()) << ip;
        EXPECT_TRUE(sim.Events().empty()) << ip << ": no connection was tried";
        EXPECT_FALSE(mng.IsOpen()) << ip;
        EXPECT_EQ(mng.Port()->OpenFailure(), PortOpenFailure::NotConnected) << ip;
        EXPECT_EQ(messages.Ids(), std::vector<unsigned>({246})) << ip;
        // A write is no way round it: the reopen fails the same way.
        const std::uint8_t b = 0x1B;
        RecordingSleeper sleeper;
        EXPECT_EQ(mng.Write(&b, 1), 0u) << ip;
        EXPECT_EQ(messages.Ids(), std::vector<unsigned>({246, 246})) << ip;
    }
    // The printer's own address still connects.
    mng.SetSettings(sim.PortSettings(), INTERFACE_LAN);
    EXPECT_TRUE(mng.Open());
    EXPECT_TRUE(sim.WaitForEvents(SimEvent::Connected, 1, 2000));
    QThread::msleep(50);
    const auto events = sim.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.size(), 1u) << "only the good address reached the printer";
    mng.Close();
}

// The operator stops a transfer while the printer has not answered the connect of a
// reopen: the connect ends at once and quietly, without message 246.
TEST(NetworkPortOpen, ACancelledConnectShowsNothing)
{
    // A listener whose queue of connections is full drops new ones: their connect waits.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

    MessageRecorder messages;
    CPortMng mng;
    _PORT_SETTINGS s;
    s.strPortName = QStringLiteral("127.0.0.1");
    s.nNetPort = ntohs(a.sin_port);
    mng.SetSettings(s, INTERFACE_LAN);
    // Only the stop can end the connect: its bound is longer than the test may run.
    const int previousBound = CPortEthernet::SetConnectTimeoutMs(600000);
    std::thread stopper([&mng] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        mng.CancelTransfers();
    });
    const std::uint64_t before = SimPrinter::NowMs();
    EXPECT_FALSE(mng.Open());
    const std::uint64_t took = SimPrinter::NowMs() - before;
    stopper.join();
    CPortEthernet::SetConnectTimeoutMs(previousBound);
    EXPECT_GE(took, 150u) << "the connect was waiting";
    EXPECT_TRUE(messages.Ids().empty()) << "no \"Failed to connected\" for a stop";
    EXPECT_EQ(mng.Port()->OpenFailure(), PortOpenFailure::None);
    mng.ResetCancel();
    close(filler);
    close(listener);
}

TEST(NetworkPortOpen, NoSocketLeftShowsMessage245)
{
    MessageRecorder messages;
    _PORT_SETTINGS s;
    s.strPortName = QStringLiteral("127.0.0.1");
    s.nNetPort = 9100;
    CPortEthernet port;
    port.SetSettings(s);
    CPortMng mng;
    mng.SetSettings(s, INTERFACE_LAN);

    // UBSan checks the type of the application object (which the port asks for its
    // thread) through a pipe, once a process: let it do so while descriptors are left.
    ASSERT_NE(QCoreApplication::instance()->thread(), nullptr);
    // Run out of descriptors for the moment of the opens.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const BOOL portOpened = port.Open();
    const PortOpenFailure why = port.OpenFailure();
    const BOOL mngOpened = mng.Open();
    setrlimit(RLIMIT_NOFILE, &old);

    EXPECT_FALSE(portOpened);
    EXPECT_EQ(why, PortOpenFailure::NoSocket);
    EXPECT_FALSE(mngOpened);
    EXPECT_EQ(messages.Ids(), std::vector<unsigned>({245}));
    EXPECT_EQ(messages.Messages().at(0).text, QStringLiteral("Error : Failed to Create socket!"));
    EXPECT_EQ(messages.Messages().at(0).type, unsigned(MB_ICONWARNING));
}

// A worker thread's failed open is shown by the GUI thread, which also loads the shared
// text; the worker does not wait for it.
TEST(NetworkPortOpen, MessageFromAWorkerThreadIsShownByTheGuiThread)
{
    std::vector<unsigned> ids;
    std::vector<bool> onGuiThread;
    const MessageHandler previous = SetMessageHandler([&](unsigned id, const QString&, unsigned, const QString&) {
        ids.push_back(id);
        onGuiThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        return IDOK;
    });
    g_strMessage = QStringLiteral("untouched");
    std::thread worker([] {
        CPortMng mng;
        _PORT_SETTINGS s;
        s.strPortName = QStringLiteral("127.0.0.1");
        s.nNetPort = 1; // nothing listens there
        mng.SetSettings(s, INTERFACE_LAN);
        mng.Open();
    });
    worker.join();
    EXPECT_TRUE(ids.empty()) << "nothing shown before the GUI thread gets to it";
    EXPECT_EQ(g_strMessage, QStringLiteral("untouched"));
    QCoreApplication::processEvents();
    SetMessageHandler(previous);
    EXPECT_EQ(ids, std::vector<unsigned>({246}));
    EXPECT_EQ(onGuiThread, std::vector<bool>({true}));
    EXPECT_EQ(g_strMessage, QString::fromUtf8(kText246));
}

} // namespace
