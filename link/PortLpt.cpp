/*
 * Drives a parallel printer by polling a non-blocking device handle. SetSettings must come first,
 * since Open derives the device path from the stored name and the transfers compute their limits
 * from the stored timeouts. Open keeps the handle only once the device is locked and reports
 * ready; Write and Read return 0 until then.
 */
#include "PortLpt.h"
#include "LinkCancel.h"
#include "PortNames.h"
#include "Sleeper.h"
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/lp.h>

BOOL IsParallelStatusReady(int nStatus)
{
    // LP_PBUSY and LP_PERRORP are active low on the lines: set means not busy, no error.
    const int mask = LP_PBUSY | LP_POUTPA | LP_PSELECD | LP_PERRORP;
    // With the usual lp bit values, status 0xD8 masks to 0x98 and is ready; 0xF8 masks to 0xB8
    // because the paper-out bit is set, and is refused.
    return (nStatus & mask) == (LP_PBUSY | LP_PSELECD | LP_PERRORP) ? TRUE : FALSE;
}

CPortLpt::CPortLpt() = default;

CPortLpt::~CPortLpt()
{
    Close();
}

BOOL CPortLpt::SetSettings(const _PORT_SETTINGS& settings)
{
    m_Settings.Timeouts.ReadIntervalTimeout = settings.Timeouts.ReadIntervalTimeout;
    m_Settings.Timeouts.ReadTotalTimeoutMultiplier = settings.Timeouts.ReadTotalTimeoutMultiplier;
    m_Settings.Timeouts.ReadTotalTimeoutConstant = settings.Timeouts.ReadTotalTimeoutConstant;
    m_Settings.Timeouts.WriteTotalTimeoutMultiplier = settings.Timeouts.WriteTotalTimeoutMultiplier;
    // The caller's constant is not taken, so even a multiplier of 0 leaves a write five minutes.
    m_Settings.Timeouts.WriteTotalTimeoutConstant = kWriteConstantMs;
    m_Settings.dwInBufferSize = settings.dwInBufferSize;
    m_Settings.dwOutBufferSize = settings.dwOutBufferSize;
    // Only the prefix is checked, after the timeouts are stored: a refused name keeps the earlier
    // one, and "LPT9" passes here but fails in Open unless a route exists for it.
    if (settings.strPortName.isEmpty() || !settings.strPortName.startsWith(QLatin1String("LPT")))
        return FALSE;
    m_Settings.strPortName = settings.strPortName;
    return TRUE;
}

BOOL CPortLpt::Open()
{
    // Opening again would overwrite the held descriptor and leak it.
    if (m_hPort >= 0)
        return m_bOpened;
    const QString path = PortDevicePath(m_Settings.strPortName);
    if (path.isEmpty())
        return FALSE;
    IPortDeviceOps& ops = PortDeviceOps();
    // Non-blocking, so that no write or read can hang on a printer that stopped; the
    // driver lets one holder in. Nothing here resets the printer.
    int fd = ops.Open(path, O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return FALSE;
    int status = 0;
    if (ops.Lock(fd) != 0 || ops.Ioctl(fd, LPGETSTATUS, &status) < 0 || !IsParallelStatusReady(status)) {
        ops.Close(fd);
        return FALSE;
    }
    m_hPort = fd;
    m_bOpened = TRUE;
    return TRUE;
}

void CPortLpt::Close()
{
    if (m_hPort >= 0) {
        PortDeviceOps().Close(m_hPort);
        m_hPort = -1;
    }
    m_bOpened = FALSE;
}

BOOL CPortLpt::IsOpen() const
{
    return m_bOpened && m_hPort >= 0;
}

DWORD CPortLpt::Write(const void* pData, DWORD nLength)
{
    if (!IsOpen() || !pData || nLength == 0)
        return 0;
    const COMMTIMEOUTS& t = m_Settings.Timeouts;
    // Widened before multiplying so that a long write cannot overflow 32 bits; a multiplier of 2
    // and 1000 bytes give 302000 ms.
    std::uint64_t limit = std::uint64_t(t.WriteTotalTimeoutMultiplier) * nLength + t.WriteTotalTimeoutConstant;
    // A printer that is busy, off-line or out of paper is waited for within the limit.
    return PumpDeviceWrite(m_hPort, pData, nLength, limit, false, true, kPollMs, m_pCancel);
}

DWORD CPortLpt::Read(void* pBuffer, DWORD nLength)
{
    if (!IsOpen() || !pBuffer || nLength == 0)
        return 0;
    const COMMTIMEOUTS& t = m_Settings.Timeouts;
    std::uint64_t total = std::uint64_t(t.ReadTotalTimeoutMultiplier) * nLength + t.ReadTotalTimeoutConstant;
    if (total == 0 || total > kReadCapMs)
        total = kReadCapMs;
    const std::uint64_t interval = t.ReadIntervalTimeout;
    IPortDeviceOps& ops = PortDeviceOps();
    BYTE* p = static_cast<BYTE*>(pBuffer);
    DWORD got = 0;
    const std::uint64_t start = TsyTickCount();
    std::uint64_t lastByte = start;
    while (got < nLength) {
        ssize_t n = ops.Read(m_hPort, p + got, nLength - got);
        if (n > 0) {
            // Limits and cancel are looked at only when a read brings nothing; arriving bytes go
            // straight to the next read.
            got += static_cast<DWORD>(std::min<ssize_t>(n, nLength - got));
            lastByte = TsyTickCount();
            continue;
        }
        // No data, or an error not classed as PORT_IO_FAIL, counts as silence and is polled again.
        if (n < 0 && ClassifyPortError(static_cast<int>(n), false) == PORT_IO_FAIL)
            break;
        const std::uint64_t now = TsyTickCount();
        // The inner min stops the unsigned subtraction wrapping: a total of 500 with 620 ms gone
        // leaves 0.
        std::uint64_t left = total - std::min(total, now - start);
        // The interval counts only after a first byte: at 50 ms, with the last byte 30 ms ago, at
        // most 20 ms remain.
        if (got > 0 && interval > 0)
            left = std::min(left, interval - std::min(interval, now - lastByte));
        if (left == 0 || IsLinkCancelled(m_pCancel))
            break;
        TsySleep(static_cast<DWORD>(std::min<std::uint64_t>(kPollMs, left)));
    }
    return got;
}
