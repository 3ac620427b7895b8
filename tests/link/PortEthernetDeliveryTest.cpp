// A network write returns once the socket has taken the bytes; Confirm tells whether the
// printer's network stack acknowledged them. A peer that closed, reset or stopped
// reading makes the write or its confirmation fail, a slow one does not.
#include "link/PortEthernet.h"
#include "sim/RecordingSleeper.h"
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <netinet/in.h>
// The kernel's own tcp_info, for the window the printer advertises.
#include <linux/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A one-connection peer on 127.0.0.1 with a small receive buffer, so that a peer that
// does not read closes its window soon. The behaviour runs on its own thread with the
// accepted socket; the test ends it through stop.
class RawPeer {
public:
    using Behaviour = std::function<void(int fd, const std::atomic<bool>& stop)>;

    explicit RawPeer(Behaviour behaviour)
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(m_listener, 1) == 0
            && getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
        m_thread = std::thread([this, behaviour] {
            pollfd p{m_listener, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0)
                return;
            const int c = accept(m_listener, nullptr, nullptr);
            if (c < 0)
                return;
            behaviour(c, m_stop);
            if (!m_closedByBehaviour)
                close(c);
        });
    }
    ~RawPeer()
    {
        m_stop = true;
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
    }
    int Port() const { return m_port; }
    // The behaviour closed the socket itself.
    void MarkClosed() { m_closedByBehaviour = true; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_closedByBehaviour{false};
    std::thread m_thread;
};

// Reads up to n bytes (all when n is 0) until the peer is told to stop; gaps of gapMs
// between reads of at most chunk bytes.
std::size_t ReadSlowly(int fd, const std::atomic<bool>& stop, std::size_t n, std::size_t chunk, int gapMs)
{
    std::vector<char> buf(chunk);
    std::size_t got = 0;
    while (!stop && (n == 0 || got < n)) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        const std::size_t want = n == 0 ? chunk : std::min(chunk, n - got);
        const ssize_t k = recv(fd, buf.data(), want, 0);
        if (k <= 0)
            break;
        got += static_cast<std::size_t>(k);
        if (gapMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
    return got;
}

class NetworkDelivery : public ::testing::Test {
protected:
    void SetUp() override { m_previousWindow = CPortEthernet::SetSendWindowMs(300); }
    void TearDown() override { CPortEthernet::SetSendWindowMs(m_previousWindow); }

    // sendBuffer (bytes, 0: the system's): a small one makes a large write wait for room.
    bool Open(CPortEthernet& port, int tcpPort, int sendBuffer = 0)
    {
        _PORT_SETTINGS s;
        s.strPortName = QStringLiteral("127.0.0.1");
        s.nNetPort = tcpPort;
        port.SetSettings(s);
        if (!port.Open())
            return false;
        return sendBuffer == 0
            || setsockopt(port.SocketHandle(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer) == 0;
    }

    tsysim::RecordingSleeper m_sleeper; // the pacing pauses do not wait
    int m_previousWindow = 0;
};

TEST_F(NetworkDelivery, NoDelayIsSetOnTheConnection)
{
    RawPeer peer([](int fd, const std::atomic<bool>& stop) { ReadSlowly(fd, stop, 0, 4096, 0); });
    CPortEthernet port;
    ASSERT_TRUE(Open(port, peer.Port()));
    int value = 0;
    socklen_t len = sizeof value;
    ASSERT_EQ(getsockopt(port.SocketHandle(), IPPROTO_TCP, TCP_NODELAY, &value, &len), 0);
    EXPECT_NE(value, 0);
}

// The printer went away while the program was idle: its socket is gone, the kernel here
// still takes a send; the write must not count it.
TEST_F(NetworkDelivery, WriteToAPeerThatClosedReturnsNothing)
{
    std::atomic<bool> closed{false};
    RawPeer* self = nullptr;
    RawPeer peer([&](int fd, const std::atomic<bool>&) {
        close(fd);
        self->MarkClosed();
        closed = true;
    });
    self = &peer;
    CPortEthernet port;
    ASSERT_TRUE(Open(port, peer.Port()));
    for (int i = 0; i < 200 && !closed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(closed);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // its FIN has arrived

    const char cmd[3] = {0x1D, 0x49, 0x43};
    EXPECT_EQ(port.Write(cmd, sizeof cmd), 0u);
    EXPECT_FALSE(port.IsOpen()) << "a failed write drops the connection";
    EXPECT_TRUE(m_sleeper.Pauses().empty()) << "no pause after a failed send";
}

// The window the printer advertises to the sending socket fd, or -1.
long AdvertisedWindow(int fd)
{
    tcp_info info{};
    socklen_t len = sizeof info;
    return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 ? long(info.tcpi_snd_wnd) : -1;
}

// The printer takes part of a large write and then drops the line with the rest unread.
// A send buffer smaller than the write keeps the write itself waiting for room: it comes
// back with exactly what the printer's network stack acknowledged - what it read and
// what waits in its buffer when its window has closed - not with what the socket took.
TEST_F(NetworkDelivery, WriteToAPeerThatResetsPartWayReturnsWhatItAcknowledged)
{
    std::atomic<std::size_t> taken{0};
    std::atomic<long> acknowledged{-1};
    std::atomic<int> sender{-1};
    RawPeer* self = nullptr;
    RawPeer peer([&](int fd, const std::atomic<bool>& stop) {
        taken = ReadSlowly(fd, stop, 3000, 1000, 0);
        // Nothing more can arrive once the window it advertises is closed.
        for (int i = 0; i < 2000 && !stop && AdvertisedWindow(sender) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const int quick = 1; // an acknowledgement still held back goes out now
        setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &quick, sizeof quick);
        int queued = -1;
        if (AdvertisedWindow(sender) == 0 && ioctl(fd, FIONREAD, &queued) == 0)
            acknowledged = long(taken + std::size_t(queued));
        close(fd); // unread bytes: the kernel resets the connection
        self->MarkClosed();
    });
    self = &peer;
    CPortEthernet::SetSendWindowMs(10000); // the reset, not the window, ends the write
    CPortEthernet port;
    ASSERT_TRUE(Open(port, peer.Port(), 16384));
    sender = port.SocketHandle();
    const DWORD total = 1u << 20;
    std::vector<char> data(total, 0x41);
    const DWORD n = port.Write(data.data(), total);
    EXPECT_EQ(taken.load(), 3000u);
    ASSERT_GE(acknowledged.load(), 3000) << "the printer's window never closed";
    EXPECT_EQ(long(n), acknowledged.load());
    EXPECT_LT(n, total);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Unconfirmed(), 0u) << "what the write counted was acknowledged";
    EXPECT_TRUE(m_sleeper.Pauses().empty());
}

// The printer's stack acknowledged a command; the printer never read it and reset the
// connection. The confirmation fails: the reset dropped the command. So it does when a
// read met the reset first and took its error, and when a write found the reset and
// dropped the connection, with nothing left unacknowledged.
TEST_F(NetworkDelivery, AResetAfterTheLastAcknowledgementFailsTheConfirmation)
{
    enum class First { Nothing, ARead, AWrite };
    for (const First first : {First::Nothing, First::ARead, First::AWrite}) {
        SCOPED_TRACE(first == First::ARead  ? "after a read that met the reset"
                     : first == First::AWrite ? "after a write that dropped the connection"
                                              : "confirmed at once");
        std::atomic<bool> closeNow{false};
        RawPeer* self = nullptr;
        RawPeer peer([&](int fd, const std::atomic<bool>& stop) {
            for (int i = 0; i < 2000 && !stop && !closeNow; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            close(fd); // the command unread: a reset
            self->MarkClosed();
        });
        self = &peer;
        CPortEthernet port;
        ASSERT_TRUE(Open(port, peer.Port()));
        const char cmd[7] = {0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x50};
        ASSERT_EQ(port.Write(cmd, sizeof cmd), DWORD(sizeof cmd));
        for (int i = 0; i < 1000 && port.Unconfirmed() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(port.Unconfirmed(), 0u) << "acknowledged";
        closeNow = true;
        bool reset = false;
        for (int i = 0; i < 1000 && !reset; ++i) {
            pollfd p{port.SocketHandle(), 0, 0};
            reset = poll(&p, 1, 5) > 0 && (p.revents & (POLLERR | POLLHUP));
        }
        ASSERT_TRUE(reset);
        if (first == First::ARead) {
            char reply[8];
            EXPECT_EQ(port.Read(reply, sizeof reply), 0u);
        }
        if (first == First::AWrite) {
            EXPECT_EQ(port.Write(cmd, sizeof cmd), 0u);
            EXPECT_FALSE(port.IsOpen());
            EXPECT_EQ(port.Unconfirmed(), 0u);
        }
        EXPECT_FALSE(port.Confirm());
        EXPECT_FALSE(port.IsOpen());
    }
}

// A write that the socket took whole returns at once, with its pause; the confirmation
// follows the printer. Slow is not stopped: a printer that keeps taking data, however
// slowly, gets it all; one that takes nothing for the send window fails the
// confirmation, and what it had not acknowledged stays counted as such.
TEST_F(NetworkDelivery, ConfirmationFollowsASlowPrinterAndGivesUpOnAStoppedOne)
{
    const DWORD total = 128u << 10;
    {
        RawPeer peer([&](int fd, const std::atomic<bool>& stop) { ReadSlowly(fd, stop, total, 16384, 20); });
        CPortEthernet port;
        ASSERT_TRUE(Open(port, peer.Port()));
        std::vector<char> data(total, 0x42);
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(port.Write(data.data(), total), total);
        EXPECT_TRUE(port.Confirm());
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        EXPECT_GT(ms.count(), 300) << "it took longer than the send window: the wait follows progress";
        EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({100}));
        EXPECT_EQ(port.Unconfirmed(), 0u);
        EXPECT_TRUE(port.IsOpen());
    }
    m_sleeper.Clear();
    {
        RawPeer peer([&](int fd, const std::atomic<bool>& stop) {
            ReadSlowly(fd, stop, 8192, 8192, 0);
            while (!stop) // reads nothing more
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        CPortEthernet port;
        ASSERT_TRUE(Open(port, peer.Port()));
        std::vector<char> data(total, 0x43);
        EXPECT_EQ(port.Write(data.data(), total), total) << "the socket holds it all";
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(port.Confirm());
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        const DWORD acked = total - port.Unconfirmed();
        EXPECT_GE(acked, 8192u);
        EXPECT_LT(acked, total);
        EXPECT_GE(ms.count(), 290);
        EXPECT_FALSE(port.IsOpen()) << "the bytes still queued are dropped with the connection";
        EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({100}));
    }
}

// While the socket's buffer is full, the acknowledgements count as progress: a printer
// that reads a little every 100 ms for longer than the send window is never given up on,
// although room for the next send shows only once a third of the buffer has drained.
// One that stops reading makes the write give up after the window.
TEST_F(NetworkDelivery, APrinterThatKeepsReadingSlowlyNeverTimesOut)
{
    CPortEthernet::SetSendWindowMs(400);
    const DWORD total = 40u << 10;
    std::vector<char> data(total, 0x44);
    {
        std::atomic<std::size_t> got{0};
        RawPeer peer([&](int fd, const std::atomic<bool>& stop) { got = ReadSlowly(fd, stop, total, 2048, 100); });
        CPortEthernet port;
        ASSERT_TRUE(Open(port, peer.Port(), 8192));
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(port.Write(data.data(), total), total);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        EXPECT_GT(ms.count(), 400) << "the write waited for room longer than the send window";
        EXPECT_TRUE(port.Confirm());
        EXPECT_TRUE(port.IsOpen());
        for (int i = 0; i < 200 && got < total; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(got.load(), total);
    }
    m_sleeper.Clear();
    {
        RawPeer peer([&](int fd, const std::atomic<bool>& stop) {
            ReadSlowly(fd, stop, 6144, 2048, 100);
            while (!stop) // reads nothing more
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        CPortEthernet port;
        ASSERT_TRUE(Open(port, peer.Port(), 8192));
        const DWORD n = port.Write(data.data(), total);
        EXPECT_GE(n, 6144u);
        EXPECT_LT(n, total);
        EXPECT_FALSE(port.IsOpen());
        EXPECT_TRUE(m_sleeper.Pauses().empty());
    }
}

} // namespace
