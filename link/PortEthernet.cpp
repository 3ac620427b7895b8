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
std::atomic<int> g_connectTimeoutMs{CPortEthernet::kConnectTimeoutMs};
// While the socket's buffer is full: how long one wait for room lasts before the
// acknowledgements are looked at.
constexpr int kSendSliceMs = 20;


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

int CPortEthernet::SetConnectTimeoutMs(int ms)
{
    return g_connectTimeoutMs.exchange(ms > 0 ? ms : kConnectTimeoutMs);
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
    m_nAccepted = 0;
    m_nLost = 0;
    m_nSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_nSocket < 0) {
        m_openFailure = PortOpenFailure::NoSocket;
        return FALSE;
    }
    // Commands are small and most get a reply or a pause of their own: nothing is gained
    // by holding a small send back.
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
            if (WaitFor(m_nSocket, POLLOUT, NowMs() + g_connectTimeoutMs.load(), m_pCancel) & (POLLOUT | POLLERR | POLLHUP))
                connected = PendingError(m_nSocket) == 0;
        }
    }
    if (!connected) {
        Close();
        // A connect the operator stopped is no failure to tell about.
        m_openFailure = IsLinkCancelled(m_pCancel) ? PortOpenFailure::None : PortOpenFailure::NotConnected;
        return FALSE;
    }
    return TRUE;
}

void CPortEthernet::Close()
{
    if (m_nSocket < 0)
        return;
    const int left = Unacknowledged(m_nSocket);
    if (left > 0) {
        Abort(static_cast<DWORD>(left));
        return;
    }
    ::close(m_nSocket);
    m_nSocket = -1;
    m_nLost = 0;
}

void CPortEthernet::Abort(DWORD lost)
{
    const linger reset{1, 0};
    setsockopt(m_nSocket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(m_nSocket);
    m_nSocket = -1;
    m_nLost = lost;
}

std::uint64_t CPortEthernet::Acknowledged() const
{
    const int queued = Unacknowledged(m_nSocket);
    const std::uint64_t left = queued < 0 ? m_nAccepted : std::min<std::uint64_t>(std::uint64_t(queued), m_nAccepted);
    return m_nAccepted - left;
}

DWORD CPortEthernet::Unconfirmed() const
{
    if (m_nSocket < 0)
        return m_nLost;
    return static_cast<DWORD>(std::min<std::uint64_t>(m_nAccepted - Acknowledged(), 0xFFFFFFFFu));
}

bool CPortEthernet::Intact()
{
    if (m_nSocket < 0)
        return false;
    // An error, a reset or the printer's close shows without reading anything.
    pollfd p{m_nSocket, POLLRDHUP, 0};
    return poll(&p, 1, 0) == 0 || !(p.revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL));
}

DWORD CPortEthernet::Write(const void* pData, DWORD nLength)
{
    if (m_nSocket < 0 || !pData || nLength == 0)
        return 0;
    // A connection the printer has closed or reset takes nothing more: it would only be
    // answered by a reset. It is dropped, as after any failed write.
    if (!Intact()) {
        Abort(Unconfirmed());
        return 0;
    }
    const auto* p = static_cast<const char*>(pData);
    const std::uint64_t before = m_nAccepted;
    DWORD sent = 0;
    while (sent < nLength) {
        bool failed = false;
        const DWORD moved = Send(p + sent, nLength - sent, failed);
        sent += moved;
        if (failed) {
            // A failure part way keeps the count of what the printer acknowledged of this
            // write: a resend from the start would give it those bytes twice. Bytes still
            // on their way are dropped with the connection, so they cannot turn up after a
            // retry on a new one.
            const std::uint64_t acked = Acknowledged();
            const DWORD ours = acked > before ? static_cast<DWORD>(acked - before) : 0;
            // What stays unacknowledged is what came before this write; its own bytes
            // beyond the count are not counted at all.
            Abort(static_cast<DWORD>(acked < before ? before - acked : 0));
            return ours;
        }
        if (moved == 0)
            break;
        TsySleep(moved <= 1024 ? 1 : 100);
    }
    return sent;
}

DWORD CPortEthernet::Send(const char* p, DWORD nLength, bool& failed)
{
    DWORD accepted = 0;
    failed = false;
    const int window = g_sendWindowMs.load();
    // The window restarts on every byte the socket accepts and on every byte the printer
    // acknowledges: a printer that keeps reading, however slowly, is never given up on.
    std::int64_t lastMove = NowMs();
    std::uint64_t acked = Acknowledged();
    while (accepted < nLength) {
        const ssize_t n = ::send(m_nSocket, p + accepted, nLength - accepted, MSG_NOSIGNAL);
        if (n > 0) {
            accepted += static_cast<DWORD>(n);
            m_nAccepted += static_cast<std::uint64_t>(n);
            lastMove = NowMs();
            continue;
        }
        const int err = n < 0 ? errno : 0;
        if (err == EINTR)
            continue;
        if (err != EAGAIN && err != EWOULDBLOCK) {
            failed = true;
            break;
        }
        // The buffer is full. Room shows as POLLOUT only once a third of it has drained,
        // so wait in slices and look at the acknowledgements between them.
        const std::int64_t now = NowMs();
        if (now - lastMove >= window || IsLinkCancelled(m_pCancel)) {
            failed = true;
            break;
        }
        WaitFor(m_nSocket, POLLOUT, std::min<std::int64_t>(now + kSendSliceMs, lastMove + window), m_pCancel);
        const std::uint64_t nowAcked = Acknowledged();
        if (nowAcked > acked) {
            acked = nowAcked;
            lastMove = NowMs();
        }
    }
    return accepted;
}

bool CPortEthernet::Confirm()
{
    // Dropped after a failure: what it had acknowledged may never have been read.
    if (m_nSocket < 0)
        return false;
    const int window = g_sendWindowMs.load();
    const std::int64_t start = NowMs();
    std::int64_t lastMove = start;
    std::int64_t lastPaint = start;
    std::uint64_t acked = Acknowledged();
    bool hungUp = false;
    for (;;) {
        const int err = PendingError(m_nSocket);
        // Read after the error: the count then includes what was acknowledged before the
        // reset.
        const std::uint64_t nowAcked = Acknowledged();
        if (nowAcked == m_nAccepted) {
            // A printer that reset the connection drops what it had acknowledged but not
            // yet read: that is no delivery either.
            pollfd p{m_nSocket, 0, 0};
            if (err == 0 && !(poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP))))
                return true;
            Abort(0);
            return false;
        }
        const std::int64_t now = NowMs();
        if (nowAcked > acked) {
            acked = nowAcked;
            lastMove = now;
        }
        if (err != 0 || hungUp || now - lastMove >= window || IsLinkCancelled(m_pCancel)) {
            Abort(static_cast<DWORD>(std::min<std::uint64_t>(m_nAccepted - nowAcked, 0xFFFFFFFFu)));
            return false;
        }
        // Acknowledgements have no event of their own: look again soon, and a little
        // less often once the printer is slow about them. A reset wakes the poll at once.
        pollfd w[2] = {{m_nSocket, 0, 0}, {m_pCancel ? m_pCancel->Fd() : -1, POLLIN, 0}};
        if (poll(w, 2, now - start < 20 ? 1 : 5) > 0)
            hungUp = (w[0].revents & (POLLHUP | POLLNVAL)) != 0;
        if (now - lastPaint >= CRealSleeper::kGuiWaitSliceMs) {
            lastPaint = now;
            RunGuiWaitHook();
        }
    }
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
