#include "PortEthernet.h"
#include "LinkCancel.h"
#include "Sleeper.h"
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
std::atomic<int> g_receiveTimeoutMs{CPortEthernet::kReceiveTimeoutMs};

std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits for events on fd until deadlineMs; the revents, or 0 on time-out, error or a
// cancel.
short WaitFor(int fd, short events, std::int64_t deadlineMs, const CLinkCancel* cancel)
{
    for (;;) {
        if (IsLinkCancelled(cancel))
            return 0;
        std::int64_t left = deadlineMs - NowMs();
        if (left < 0)
            left = 0;
        pollfd p[2] = {{fd, events, 0}, {cancel ? cancel->Fd() : -1, POLLIN, 0}};
        int r = poll(p, 2, static_cast<int>(left));
        if (r > 0 && p[0].revents)
            return p[0].revents;
        if (r > 0)
            continue;
        if (r == 0 || errno != EINTR)
            return 0;
    }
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

    bool connected = false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    const QByteArray ip = m_strIPAddress.toLatin1();
    // Only a dotted address names a printer; no name look-up.
    if (m_nPort > 0 && m_nPort <= 65535 && inet_pton(AF_INET, ip.constData(), &addr.sin_addr) == 1) {
        addr.sin_port = htons(static_cast<std::uint16_t>(m_nPort));
        int r = ::connect(m_nSocket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        if (r == 0) {
            connected = true;
        } else if (errno == EINPROGRESS || errno == EINTR) {
            if (WaitFor(m_nSocket, POLLOUT, NowMs() + kConnectTimeoutMs, m_pCancel) & (POLLOUT | POLLERR | POLLHUP)) {
                int err = 0;
                socklen_t len = sizeof err;
                connected = getsockopt(m_nSocket, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
            }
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
    if (m_nSocket >= 0) {
        ::close(m_nSocket);
        m_nSocket = -1;
    }
}

DWORD CPortEthernet::Write(const void* pData, DWORD nLength)
{
    if (m_nSocket < 0 || !pData || nLength == 0)
        return 0;
    const auto* p = static_cast<const char*>(pData);
    DWORD sent = 0;
    while (sent < nLength) {
        bool failed = false;
        const DWORD moved = SendBlocking(p + sent, nLength - sent, failed);
        sent += moved;
        // A failure part way keeps the count of what went out: a resend from the start
        // would give the printer those bytes twice.
        if (moved == 0 || failed)
            break;
        TsySleep(moved <= 1024 ? 1 : 100);
    }
    return sent;
}

DWORD CPortEthernet::SendBlocking(const char* p, DWORD nLength, bool& failed)
{
    // The whole buffer in one go, as a blocking send hands it over; the pause after a
    // write follows the size of this one send.
    DWORD done = 0;
    failed = false;
    while (done < nLength) {
        ssize_t n = ::send(m_nSocket, p + done, nLength - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The printer's window is closed: give it a while, then count the send failed.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)
            && (WaitFor(m_nSocket, POLLOUT, NowMs() + kSendTimeoutMs, m_pCancel) & POLLOUT))
            continue;
        failed = true;
        break;
    }
    return done;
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
