#include "PortEthernet.h"
#include "LinkCancel.h"
#include "LinkWait.h"
#include "Sleeper.h"
#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
std::atomic<int> g_receiveTimeoutMs{CPortEthernet::kReceiveTimeoutMs};
std::atomic<int> g_sendWindowMs{CPortEthernet::kSendTimeoutMs};


// The error the socket has met (reset, broken pipe...), or 0. Reading it clears it.
int PendingError(int fd)
{
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        return errno;
    return err;
}

// Bytes sent on the connection that the peer has not acknowledged, or -1. The count
// is the distance between what was written and what was acknowledged, so after a reset
// it still tells what the peer had acknowledged before it.
int Unacknowledged(int fd)
{
    int queued = 0;
    return ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : -1;
}

// True for an address no printer can have: "this network" (0.x.x.x; Linux takes
// 0.0.0.0 for this machine), multicast (224.0.0.0/4) and broadcast. a is in network
// order.
bool NeverAPrinter(in_addr a)
{
    const std::uint32_t h = ntohl(a.s_addr);
    return (h >> 24) == 0 || (h >> 28) == 0xE || h == 0xFFFFFFFFu;
}
} // namespace

CPortEthernet::~CPortEthernet()
{
    Close();
}

int CPortEthernet::SetReceiveTimeoutMs(int ms)
{
    return g_receiveTimeoutMs.exchange(ms > 0 ? ms : kReceiveTimeoutMs);
}

int CPortEthernet::SetSendWindowMs(int ms)
{
    return g_sendWindowMs.exchange(ms > 0 ? ms : kSendTimeoutMs);
}

BOOL CPortEthernet::SetSettings(const _PORT_SETTINGS& settings)
{
    m_strIPAddress = settings.strPortName;
    m_nPort = settings.nNetPort;
    return TRUE;
}

BOOL CPortEthernet::Open()
{
    if (m_nSocket >= 0)
        return TRUE;
    m_openFailure = PortOpenFailure::None;
    m_nSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_nSocket < 0) {
        m_openFailure = PortOpenFailure::NoSocket;
        return FALSE;
    }
    // Commands are small and each write waits for its acknowledgement: nothing is
    // gained by holding a small send back.
    const int one = 1;
    setsockopt(m_nSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    bool connected = false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    const QByteArray ip = m_strIPAddress.toLatin1();
    // Only a dotted address names a printer; no name look-up. One that cannot be a
    // printer fails like a refused connection, without an attempt.
    if (m_nPort > 0 && m_nPort <= 65535 && inet_pton(AF_INET, ip.constData(), &addr.sin_addr) == 1
        && !NeverAPrinter(addr.sin_addr)) {
        addr.sin_port = htons(static_cast<std::uint16_t>(m_nPort));
        int r = ::connect(m_nSocket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        if (r == 0) {
            connected = true;
        } else if (errno == EINPROGRESS || errno == EINTR) {
            if (WaitFor(m_nSocket, POLLOUT, NowMs() + kConnectTimeoutMs, m_pCancel) & (POLLOUT | POLLERR | POLLHUP))
                connected = PendingError(m_nSocket) == 0;
        }
    }
    if (!connected) {
        Close();
        m_openFailure = PortOpenFailure::NotConnected;
        return FALSE;
    }
    return TRUE;
}

void CPortEthernet::Close()
{
    if (m_nSocket < 0)
        return;
    if (Unacknowledged(m_nSocket) > 0) {
        Abort();
        return;
    }
    ::close(m_nSocket);
    m_nSocket = -1;
}

void CPortEthernet::Abort()
{
    const linger reset{1, 0};
    setsockopt(m_nSocket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(m_nSocket);
    m_nSocket = -1;
}

DWORD CPortEthernet::Write(const void* pData, DWORD nLength)
{
    if (m_nSocket < 0 || !pData || nLength == 0)
        return 0;
    const auto* p = static_cast<const char*>(pData);
    DWORD sent = 0;
    while (sent < nLength) {
        bool failed = false;
        const DWORD moved = SendDelivered(p + sent, nLength - sent, failed);
        sent += moved;
        // A failure part way keeps the count of what arrived: a resend from the start
        // would give the printer those bytes twice.
        if (failed) {
            // Bytes still on their way are dropped with the connection, so they cannot
            // turn up after a retry on a new one.
            Abort();
            break;
        }
        if (moved == 0)
            break;
        TsySleep(moved <= 1024 ? 1 : 100);
    }
    return sent;
}

DWORD CPortEthernet::SendDelivered(const char* p, DWORD nLength, bool& failed)
{
    // accepted: handed to the socket; unacked: of those, how many the printer has not
    // acknowledged yet. The oldest bytes are acknowledged first, so ours are the last
    // of what the socket reports.
    DWORD accepted = 0;
    DWORD unacked = 0;
    failed = false;
    const int window = g_sendWindowMs.load();
    std::int64_t lastMove = NowMs();
    auto look = [&]() -> bool {
        const int queued = Unacknowledged(m_nSocket);
        const DWORD ours = queued < 0 ? unacked : std::min<DWORD>(static_cast<DWORD>(queued), accepted);
        const bool moved = ours < unacked;
        if (moved) {
            unacked = ours;
            lastMove = NowMs();
        }
        return moved;
    };

    // Hand the whole buffer over, as a blocking send does.
    while (accepted < nLength) {
        const ssize_t n = ::send(m_nSocket, p + accepted, nLength - accepted, MSG_NOSIGNAL);
        if (n > 0) {
            accepted += static_cast<DWORD>(n);
            unacked += static_cast<DWORD>(n);
            lastMove = NowMs();
            continue;
        }
        const int err = n < 0 ? errno : 0;
        if (err == EINTR)
            continue;
        // The printer's window is closed: wait for room while it still takes data.
        if ((err == EAGAIN || err == EWOULDBLOCK)
            && (WaitFor(m_nSocket, POLLOUT, lastMove + window, m_pCancel) & POLLOUT))
            continue;
        failed = true;
        look();
        break;
    }

    // Wait until the printer has acknowledged every byte. A reset or a closed
    // connection ends the wait with what was acknowledged before it; so does a printer
    // that takes nothing for the send window, and a cancel.
    const std::int64_t start = NowMs();
    std::int64_t lastPaint = start;
    while (unacked > 0 && !failed) {
        const int err = PendingError(m_nSocket);
        // Read after the error: the count then includes what was acknowledged before
        // the reset. Bytes all acknowledged are delivered, whatever came after them.
        const bool moved = look();
        if (err != 0)
            break;
        if (moved)
            continue;
        const std::int64_t now = NowMs();
        if (now - lastMove >= window || IsLinkCancelled(m_pCancel))
            break;
        // Acknowledgements have no event of their own: look again soon, and a little
        // less often once the printer is slow about them.
        pollfd w[2] = {{m_nSocket, 0, 0}, {m_pCancel ? m_pCancel->Fd() : -1, POLLIN, 0}};
        poll(w, 2, now - start < 20 ? 1 : 5);
        if (now - lastPaint >= CRealSleeper::kGuiWaitSliceMs) {
            lastPaint = now;
            RunGuiWaitHook();
        }
    }
    failed = failed || unacked > 0;
    return accepted - unacked;
}

DWORD CPortEthernet::Read(void* pBuffer, DWORD nLength)
{
    if (m_nSocket < 0 || !pBuffer || nLength == 0)
        return 0;
    const std::int64_t deadline = NowMs() + g_receiveTimeoutMs.load();
    for (;;) {
        ssize_t n = ::recv(m_nSocket, pBuffer, nLength, 0);
        if (n > 0)
            return static_cast<DWORD>(n);
        if (n == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return 0;
        if (!(WaitFor(m_nSocket, POLLIN, deadline, m_pCancel) & (POLLIN | POLLHUP | POLLERR)))
            return 0;
    }
}
