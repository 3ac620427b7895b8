#include "PortCom.h"
#include "LinkCancel.h"
#include "LinkWait.h"
#include "PortNames.h"
#include "Sleeper.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

bool SpeedOf(DWORD baud, speed_t& speed)
{
    static const struct {
        DWORD baud;
        speed_t speed;
    } table[] = {
        {110, B110}, {300, B300}, {600, B600}, {1200, B1200}, {2400, B2400}, {4800, B4800},
        {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
        {230400, B230400},
    };
    for (const auto& e : table) {
        if (e.baud == baud) {
            speed = e.speed;
            return true;
        }
    }
    return false;
}

// True when the device has no modem lines to ask (a pseudo-terminal, for one).
bool NoModemLines(int err)
{
    return err == ENOTTY || err == EINVAL;
}

int DeviceOutQueue(int fd)
{
    int queued = 0;
    return ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : -1;
}

std::atomic<ComOutQueueQuery> g_outQueue{&DeviceOutQueue};
} // namespace

ComOutQueueQuery SetComOutQueueQuery(ComOutQueueQuery query)
{
    ComOutQueueQuery old = g_outQueue.exchange(query ? query : &DeviceOutQueue);
    return old == &DeviceOutQueue ? nullptr : old;
}

CPortCom::~CPortCom()
{
    Close();
}

BOOL CPortCom::SetSettings(const _PORT_SETTINGS& settings)
{
    m_Settings.dwBaudRate = settings.dwBaudRate;
    m_Settings.nDataBits = settings.nDataBits;
    m_Settings.nParity = settings.nParity;
    m_Settings.nStopBits = settings.nStopBits;
    m_Settings.nFlowControl = settings.nFlowControl;
    m_Settings.Timeouts = settings.Timeouts;
    m_Settings.dwInBufferSize = settings.dwInBufferSize;
    m_Settings.dwOutBufferSize = settings.dwOutBufferSize;
    if (settings.strPortName.isEmpty())
        return FALSE;
    m_Settings.strPortName = settings.strPortName;
    return TRUE;
}

BOOL CPortCom::Open()
{
    if (m_hComm >= 0)
        return m_bOpened;

    int fd = OpenCharDevice(PortDevicePath(m_Settings.strPortName), O_RDWR | O_NONBLOCK);
    if (fd >= 0) {
        // Nobody else may use the line while we hold it: the lock keeps out other
        // programs (even privileged ones), TIOCEXCL further opens.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            fd = -1;
        } else {
            ioctl(fd, TIOCEXCL);
        }
    }
    m_hComm = fd;
    TsySleep(100);
    if (m_hComm < 0 || !Configure()) {
        Close();
        return FALSE;
    }

    m_Settings.Timeouts.ReadIntervalTimeout = 10;
    if (m_Settings.dwBaudRate < 9600) {
        m_Settings.Timeouts.ReadTotalTimeoutMultiplier = 10;
        m_Settings.Timeouts.ReadTotalTimeoutConstant = 100;
    } else {
        m_Settings.Timeouts.ReadTotalTimeoutMultiplier = 5;
        m_Settings.Timeouts.ReadTotalTimeoutConstant = 20;
    }
    m_Settings.Timeouts.WriteTotalTimeoutMultiplier = 5;
    m_Settings.Timeouts.WriteTotalTimeoutConstant = 3000;

    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(m_hComm, TIOCMBIS, &lines);
    tcflush(m_hComm, TCIOFLUSH);

    int status = 0;
    if (ioctl(m_hComm, TIOCMGET, &status) != 0) {
        if (!NoModemLines(errno)) {
            Close();
            return FALSE;
        }
    } else if (!(status & TIOCM_DSR)) {
        // The printer is off or not attached.
        Close();
        return FALSE;
    }
    m_bOpened = TRUE;
    return TRUE;
}

bool CPortCom::Configure()
{
    termios t{};
    return tcgetattr(m_hComm, &t) == 0 && MakeLineSettings(m_Settings, t) && tcsetattr(m_hComm, TCSANOW, &t) == 0;
}

bool CPortCom::MakeLineSettings(const _PORT_SETTINGS& s, termios& t)
{
    speed_t speed;
    if (!SpeedOf(s.dwBaudRate, speed))
        return false;
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    switch (s.nDataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    case 8: t.c_cflag |= CS8; break;
    default: return false;
    }
    switch (s.nStopBits) {
    case ONESTOPBIT: break;
    // A UART sends one and a half stop bits for 5-bit words when asked for two.
    case ONE5STOPBITS:
    case TWOSTOPBITS: t.c_cflag |= CSTOPB; break;
    default: return false;
    }
    t.c_iflag &= ~(INPCK | IGNPAR | IXON | IXOFF | IXANY);
    switch (s.nParity) {
    case NOPARITY: break;
    case ODDPARITY: t.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: t.c_cflag |= PARENB; break;
    case MARKPARITY: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: t.c_cflag |= PARENB | CMSPAR; break;
    default: return false;
    }
    if (s.nParity != NOPARITY)
        t.c_iflag |= INPCK;
    // CTS handshaking whatever the flow choice (termios has no DSR handshaking for
    // output; DSR is checked at open); XON/XOFF only when chosen, not for "None".
    t.c_cflag |= CRTSCTS;
    if (s.nFlowControl == FLOW_XONXOFF)
        t.c_iflag |= IXON | IXOFF;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return true;
}

void CPortCom::Close()
{
    if (m_hComm >= 0) {
        tcflush(m_hComm, TCIOFLUSH);
        // Released before close, or the device cannot be opened again while the
        // other side still holds it.
        ioctl(m_hComm, TIOCNXCL);
        ::close(m_hComm);
        m_hComm = -1;
    }
    m_bOpened = FALSE;
}

DWORD CPortCom::Write(const void* pData, DWORD nLength)
{
    if (m_hComm < 0 || !m_bOpened || !pData || nLength == 0)
        return 0;
    std::lock_guard<CMutexEx> lock(m_mtxIO);
    const std::int64_t deadline = NowMs()
        + static_cast<std::int64_t>(m_Settings.Timeouts.WriteTotalTimeoutMultiplier) * nLength
        + m_Settings.Timeouts.WriteTotalTimeoutConstant;
    const auto* p = static_cast<const std::uint8_t*>(pData);
    DWORD written = 0;
    while (written < nLength) {
        ssize_t n = ::write(m_hComm, p + written, nLength - written);
        if (n > 0) {
            written += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (WaitFor(m_hComm, POLLOUT, deadline, m_pCancel) & POLLOUT)
                continue;
        }
        break;
    }
    // The write is done when the bytes have left the output queue; what is still
    // queued at the time limit is dropped and not counted.
    const ComOutQueueQuery outQueue = g_outQueue.load();
    int queued = outQueue(m_hComm);
    if (queued >= 0) {
        std::int64_t lastPaint = NowMs();
        while (queued > 0 && NowMs() < deadline && !IsLinkCancelled(m_pCancel)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            queued = std::max(outQueue(m_hComm), 0);
            // A slow line drains for seconds: the GUI thread's windows keep painting.
            if (NowMs() - lastPaint >= CRealSleeper::kGuiWaitSliceMs) {
                lastPaint = NowMs();
                RunGuiWaitHook();
            }
        }
        if (queued > 0) {
            tcflush(m_hComm, TCOFLUSH);
            written -= std::min<DWORD>(written, static_cast<DWORD>(queued));
        }
    }
    return written;
}

DWORD CPortCom::Read(void* pBuffer, DWORD nLength)
{
    if (m_hComm < 0 || !m_bOpened || !pBuffer || nLength == 0)
        return 0;
    std::lock_guard<CMutexEx> lock(m_mtxIO);
    const COMMTIMEOUTS& to = m_Settings.Timeouts;
    const std::int64_t deadline = NowMs()
        + static_cast<std::int64_t>(to.ReadTotalTimeoutMultiplier) * nLength + to.ReadTotalTimeoutConstant;
    auto* p = static_cast<std::uint8_t*>(pBuffer);
    DWORD got = 0;
    while (got < nLength) {
        ssize_t n = ::read(m_hComm, p + got, nLength - got);
        if (n > 0) {
            got += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            break;
        // Nothing waiting: until the total limit, and once bytes came, no longer than
        // the gap allowed between two bytes.
        std::int64_t until = deadline;
        if (got > 0 && to.ReadIntervalTimeout > 0)
            until = std::min(until, NowMs() + to.ReadIntervalTimeout);
        if (!(WaitFor(m_hComm, POLLIN, until, m_pCancel) & POLLIN))
            break;
    }
    return got;
}
