#pragma once
// The USB printer port on the usblp driver (/dev/usb/lpN), the device calls it shares
// with the parallel port, and the view of usblp printers in sysfs.
#include "Port.h"
#include <QString>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <sys/types.h>
#include <vector>

// ---------------------------------------------------------------------------------
// Device calls of the USB and parallel ports. Tests install doubles. Every call returns
// its result, or -errno when it failed (errno is read once, inside the call).
class IPortDeviceOps {
public:
    virtual ~IPortDeviceOps() = default;
    // Opens an existing character device; never creates a file. fd or -errno.
    virtual int Open(const QString& path, int flags) = 0;
    virtual void Close(int fd) = 0;
    // Bytes moved (0 for none) or -errno.
    virtual ssize_t Write(int fd, const void* pData, std::size_t nLength) = 0;
    virtual ssize_t Read(int fd, void* pBuffer, std::size_t nLength) = 0;
    // Non-waiting poll: the returned events (0 for none) or -errno.
    virtual int Poll(int fd, short events) = 0;
    virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
    // Takes the advisory lock of the device without waiting: 0 or -errno (-EWOULDBLOCK).
    virtual int Lock(int fd) = 0;
};

// Installs ops (nullptr restores the real calls); returns the previous double or nullptr.
IPortDeviceOps* SetPortDeviceOps(IPortDeviceOps* ops);
IPortDeviceOps& PortDeviceOps();

// How a failed device call is taken by a transfer that may wait.
enum PORT_IO_RESULT {
    PORT_IO_WAIT, // the device cannot take or give data now: wait and try again
    PORT_IO_FAIL, // the transfer is over (unplugged, closed, device error)
};
// Classifies the -errno of a device call. bPrinterStateWaits: out of paper and off-line
// (ENOSPC, EIO) are waited out as well, as a parallel write does.
PORT_IO_RESULT ClassifyPortError(int negErrno, bool bPrinterStateWaits);

class CLinkCancel;
// Writes nLength bytes on a non-blocking descriptor: partial writes continue, a device
// that cannot take data is asked again every nPollMs through the sleeper. Ends when all
// is written, on a failure, when cancel fires, or when nLimitMs pass (counted from the
// start, or from the last progress when bLimitFromProgress). Returns the bytes the
// device accepted.
DWORD PumpDeviceWrite(int fd, const void* pData, DWORD nLength, std::uint64_t nLimitMs,
                      bool bLimitFromProgress, bool bPrinterStateWaits, DWORD nPollMs,
                      const CLinkCancel* cancel = nullptr);

// ---------------------------------------------------------------------------------
// A usblp printer as sysfs shows it.
struct USB_PRINTER_NODE {
    QString strName;      // "lp0"
    QString strNode;      // device node, "/dev/usb/lp0"
    QString strVendorId;  // four lower-case hex digits
    QString strProductId; // four lower-case hex digits
    QString strSerial;    // the USB serial number, may be empty
    QString strBusPath;   // USB device name, e.g. "1-1.4"
    QString strDeviceId;  // IEEE 1284 device id, may be empty

    // The port name of this printer: "<node>#vid_xxxx&pid_yyyy#<serial>", or with
    // "@<bus path>" in place of a missing serial. The part after the node lets the port
    // find the printer again when it comes back under another node.
    QString DevicePath() const;
};

// Every usblp printer present, in node number order (lp0, lp1, ... lp10).
std::vector<USB_PRINTER_NODE> EnumUsbPrinterNodes();
// Tests point the sysfs and /dev roots elsewhere; empty texts restore "/sys" and "/dev".
void SetUsbDeviceRoots(const QString& sysRoot, const QString& devRoot);

// The printer a USB port name stands for. A plain absolute path stands for itself
// (strNode only); a name with the "#vid_..&pid_..#id" part is looked up in sysfs.
// FALSE when the printer is not present or the name has neither form.
BOOL ResolveUsbPortName(const QString& strPortName, USB_PRINTER_NODE& node);

// ---------------------------------------------------------------------------------
class CPortUsb : public IPort {
public:
    CPortUsb();
    ~CPortUsb() override;
    CPortUsb(const CPortUsb&) = delete;
    CPortUsb& operator=(const CPortUsb&) = delete;

    // Keeps the buffer sizes; TRUE and the name kept when the name is not empty.
    BOOL SetSettings(const _PORT_SETTINGS& settings) override;
    // TRUE when open (also when it already was). Finds the printer again from its name
    // and opens its node alone; FALSE when absent or held by another program.
    BOOL Open() override;
    void Close() override;
    BOOL IsOpen() const override;
    // Bytes the printer took; 0 when closed, no data or nothing moved. A printer that
    // takes nothing for kWriteStallMs ends the write with what was taken so far.
    DWORD Write(const void* pData, DWORD nLength) override;
    // One device read: the bytes waiting (0 for none), never waits.
    DWORD Read(void* pBuffer, DWORD nLength) override;
    // A USB printer delivers its reply when it is ready: eleven reads 15 ms apart make
    // one read of the manager.
    ReplyArrival Replies() const override { return ReplyArrival::Block; }
    int ReadTries() const override { return kReadTries; }
    DWORD ReadTryPauseMs() const override { return kReadTryPauseMs; }
    QString UsbDeviceNode() const override { return DeviceNode(); }

    // The node that Open opened (empty while closed).
    QString DeviceNode() const;

    // Opens the printer node for a test (shared access is not asked on Linux: usblp
    // allows one holder) and gives its port name in strPath, also when the open fails.
    // Returns the descriptor, which the caller closes through PortDeviceOps(), or -1.
    static int OpenDeviceInterface(const USB_PRINTER_NODE& node, QString& strPath);

    static constexpr std::uint64_t kWriteStallMs = 5000; // no progress this long ends a write
    static constexpr DWORD kPollMs = 10;                 // pause between asks of a busy device
    static constexpr int kReadTries = 11;
    static constexpr DWORD kReadTryPauseMs = 15;

    int m_hDevice = -1;
    _PORT_SETTINGS m_Settings;
    BOOL m_bOpened = FALSE;

private:
    std::mutex m_mtxIO;
    QString m_strNode;
};
