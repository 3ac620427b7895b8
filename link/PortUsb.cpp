#include "PortUsb.h"
#include "LinkCancel.h"
#include "PortNames.h"
#include "Sleeper.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------
// Device calls

namespace {

class CRealDeviceOps : public IPortDeviceOps {
public:
    int Open(const QString& path, int flags) override
    {
        int fd = OpenCharDevice(path, flags);
        return fd >= 0 ? fd : -errno;
    }
    void Close(int fd) override { ::close(fd); }
    ssize_t Write(int fd, const void* pData, std::size_t nLength) override
    {
        ssize_t n = ::write(fd, pData, nLength);
        return n >= 0 ? n : -errno;
    }
    ssize_t Read(int fd, void* pBuffer, std::size_t nLength) override
    {
        ssize_t n = ::read(fd, pBuffer, nLength);
        return n >= 0 ? n : -errno;
    }
    int Poll(int fd, short events) override
    {
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, 0);
        if (n < 0)
            return -errno;
        return n == 0 ? 0 : p.revents;
    }
    int Ioctl(int fd, unsigned long request, void* arg) override
    {
        int r = ::ioctl(fd, request, arg);
        return r >= 0 ? r : -errno;
    }
    int Lock(int fd) override { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : -errno; }
};

CRealDeviceOps g_realOps;
std::atomic<IPortDeviceOps*> g_ops{&g_realOps};

} // namespace

IPortDeviceOps* SetPortDeviceOps(IPortDeviceOps* ops)
{
    IPortDeviceOps* old = g_ops.exchange(ops ? ops : &g_realOps);
    return old == &g_realOps ? nullptr : old;
}

IPortDeviceOps& PortDeviceOps()
{
    return *g_ops.load();
}

PORT_IO_RESULT ClassifyPortError(int negErrno, bool bPrinterStateWaits)
{
    switch (-negErrno) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
    case ETIMEDOUT:
        return PORT_IO_WAIT;
    case ENOSPC: // out of paper
    case EIO:    // off-line or printer error
        return bPrinterStateWaits ? PORT_IO_WAIT : PORT_IO_FAIL;
    default:
        return PORT_IO_FAIL;
    }
}

DWORD PumpDeviceWrite(int fd, const void* pData, DWORD nLength, std::uint64_t nLimitMs,
                      bool bLimitFromProgress, bool bPrinterStateWaits, DWORD nPollMs,
                      const CLinkCancel* cancel)
{
    IPortDeviceOps& ops = PortDeviceOps();
    const BYTE* p = static_cast<const BYTE*>(pData);
    DWORD written = 0;
    std::uint64_t start = TsyTickCount();
    while (written < nLength) {
        ssize_t n = ops.Write(fd, p + written, nLength - written);
        if (n > 0) {
            written += static_cast<DWORD>(std::min<ssize_t>(n, nLength - written));
            if (bLimitFromProgress)
                start = TsyTickCount();
            continue;
        }
        if (n < 0 && -n == EINTR)
            continue;
        if (n < 0 && ClassifyPortError(static_cast<int>(n), bPrinterStateWaits) == PORT_IO_FAIL)
            break;
        std::uint64_t spent = TsyTickCount() - start;
        if (spent >= nLimitMs || IsLinkCancelled(cancel))
            break;
        TsySleep(static_cast<DWORD>(std::min<std::uint64_t>(nPollMs, nLimitMs - spent)));
    }
    return written;
}

// ---------------------------------------------------------------------------------
// usblp printers in sysfs

namespace {

std::mutex g_rootLock;
QString g_sysRoot = QStringLiteral("/sys");
QString g_devRoot = QStringLiteral("/dev");

QString ReadAttribute(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // sysfs attributes are one page at most; a fake tree gets no more room.
    return QString::fromUtf8(f.read(4096)).trimmed();
}

QString HexId(const QString& text)
{
    static const QRegularExpression hex4(QStringLiteral("^[0-9a-fA-F]{4}$"));
    return hex4.match(text).hasMatch() ? text.toLower() : QString();
}

// The serial number from "SN:", "SERN:" or "SERIALNUMBER:" of a 1284 device id.
QString SerialFromDeviceId(const QString& deviceId)
{
    for (const QString& field : deviceId.split(QLatin1Char(';'))) {
        int colon = field.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        QString key = field.left(colon).trimmed().toUpper();
        if (key == QLatin1String("SN") || key == QLatin1String("SERN") || key == QLatin1String("SERIALNUMBER"))
            return field.mid(colon + 1).trimmed();
    }
    return QString();
}

// A serial number that can stand in a port name and in the "^"-joined list of entries.
bool SerialUsable(const QString& serial)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
    return plain.match(serial).hasMatch();
}

} // namespace

QString USB_PRINTER_NODE::DevicePath() const
{
    QString id = SerialUsable(strSerial) ? strSerial : QLatin1Char('@') + strBusPath;
    return QStringLiteral("%1#vid_%2&pid_%3#%4").arg(strNode, strVendorId, strProductId, id);
}

void SetUsbDeviceRoots(const QString& sysRoot, const QString& devRoot)
{
    std::lock_guard<std::mutex> lock(g_rootLock);
    g_sysRoot = sysRoot.isEmpty() ? QStringLiteral("/sys") : sysRoot;
    g_devRoot = devRoot.isEmpty() ? QStringLiteral("/dev") : devRoot;
}

std::vector<USB_PRINTER_NODE> EnumUsbPrinterNodes()
{
    QString sysRoot, devRoot;
    {
        std::lock_guard<std::mutex> lock(g_rootLock);
        sysRoot = g_sysRoot;
        devRoot = g_devRoot;
    }
    static const QRegularExpression lpName(QStringLiteral("^lp([0-9]{1,4})$"));
    std::vector<std::pair<int, USB_PRINTER_NODE>> found;
    QDir cls(sysRoot + QStringLiteral("/class/usbmisc"));
    // Every device of the class, however many there are.
    for (const QString& name : cls.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        QRegularExpressionMatch m = lpName.match(name);
        if (!m.hasMatch())
            continue;
        // lpN/device is the printer interface; its parent folder is the USB device.
        QString iface = QFileInfo(cls.filePath(name) + QStringLiteral("/device")).canonicalFilePath();
        if (iface.isEmpty())
            continue;
        QString usbDev = QFileInfo(iface).absolutePath();
        USB_PRINTER_NODE node;
        node.strName = name;
        node.strNode = devRoot + QStringLiteral("/usb/") + name;
        node.strVendorId = HexId(ReadAttribute(usbDev + QStringLiteral("/idVendor")));
        node.strProductId = HexId(ReadAttribute(usbDev + QStringLiteral("/idProduct")));
        if (node.strVendorId.isEmpty() || node.strProductId.isEmpty())
            continue;
        node.strSerial = ReadAttribute(usbDev + QStringLiteral("/serial"));
        node.strBusPath = QFileInfo(usbDev).fileName();
        node.strDeviceId = ReadAttribute(iface + QStringLiteral("/ieee1284_id"));
        if (node.strSerial.isEmpty())
            node.strSerial = SerialFromDeviceId(node.strDeviceId);
        found.emplace_back(m.captured(1).toInt(), node);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<USB_PRINTER_NODE> nodes;
    for (auto& f : found)
        nodes.push_back(std::move(f.second));
    return nodes;
}

BOOL ResolveUsbPortName(const QString& strPortName, USB_PRINTER_NODE& node)
{
    node = USB_PRINTER_NODE();
    int hash = strPortName.indexOf(QLatin1Char('#'));
    if (hash < 0) {
        if (!strPortName.startsWith(QLatin1Char('/')))
            return FALSE;
        node.strNode = strPortName;
        return TRUE;
    }
    // "<node>#vid_xxxx&pid_yyyy#<id>": the printer is the one with these ids, under
    // whichever node it has now.
    static const QRegularExpression ids(QStringLiteral("^vid_([0-9a-f]{4})&pid_([0-9a-f]{4})#(.+)$"));
    QRegularExpressionMatch m = ids.match(strPortName.mid(hash + 1));
    if (!m.hasMatch())
        return FALSE;
    const QString id = m.captured(3);
    for (const USB_PRINTER_NODE& n : EnumUsbPrinterNodes()) {
        if (n.strVendorId != m.captured(1) || n.strProductId != m.captured(2))
            continue;
        if (n.DevicePath().section(QLatin1Char('#'), 2) == id) {
            node = n;
            return TRUE;
        }
    }
    return FALSE;
}

// ---------------------------------------------------------------------------------
// The port

CPortUsb::CPortUsb() = default;

CPortUsb::~CPortUsb()
{
    Close();
}

BOOL CPortUsb::SetSettings(const _PORT_SETTINGS& settings)
{
    m_Settings.dwInBufferSize = settings.dwInBufferSize;
    m_Settings.dwOutBufferSize = settings.dwOutBufferSize;
    if (settings.strPortName.isEmpty())
        return FALSE;
    m_Settings.strPortName = settings.strPortName;
    return TRUE;
}

BOOL CPortUsb::Open()
{
    if (m_hDevice >= 0 && m_bOpened)
        return TRUE;
    Close();
    // Resolved at every open: after an unplug the printer may come back as another lpN.
    USB_PRINTER_NODE node;
    if (!ResolveUsbPortName(m_Settings.strPortName, node))
        return FALSE;
    IPortDeviceOps& ops = PortDeviceOps();
    int fd = ops.Open(node.strNode, O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return FALSE;
    // usblp lets one holder in; the lock keeps a second copy of the program out of
    // any other node standing for the printer.
    if (ops.Lock(fd) != 0) {
        ops.Close(fd);
        return FALSE;
    }
    m_hDevice = fd;
    m_strNode = node.strNode;
    m_bOpened = TRUE;
    return TRUE;
}

void CPortUsb::Close()
{
    if (m_hDevice >= 0) {
        PortDeviceOps().Close(m_hDevice);
        m_hDevice = -1;
    }
    m_strNode.clear();
    m_bOpened = FALSE;
}

BOOL CPortUsb::IsOpen() const
{
    return m_bOpened && m_hDevice >= 0;
}

DWORD CPortUsb::Write(const void* pData, DWORD nLength)
{
    if (!IsOpen() || !pData || nLength == 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_mtxIO);
    // usblp says EAGAIN while the printer takes nothing (also out of paper); EIO and
    // ENODEV mean the device is gone, which the manager's reopen deals with.
    DWORD written = PumpDeviceWrite(m_hDevice, pData, nLength, kWriteStallMs, true, false, kPollMs, m_pCancel);
    if (written < nLength)
        return written; // the printer stopped taking data: no use waiting again
    // usblp takes a block before the printer has it; the block is lost if the port is
    // closed first, so wait (bounded) until the device says it can take more.
    IPortDeviceOps& ops = PortDeviceOps();
    std::uint64_t start = TsyTickCount();
    for (;;) {
        int ev = ops.Poll(m_hDevice, POLLOUT);
        if (ev < 0 && ClassifyPortError(ev, false) == PORT_IO_WAIT)
            ev = 0;
        if (ev != 0)
            break; // ready, or an error the next transfer will meet
        std::uint64_t spent = TsyTickCount() - start;
        if (spent >= kWriteStallMs || IsLinkCancelled(m_pCancel))
            break;
        TsySleep(static_cast<DWORD>(std::min<std::uint64_t>(kPollMs, kWriteStallMs - spent)));
    }
    return written;
}

DWORD CPortUsb::Read(void* pBuffer, DWORD nLength)
{
    if (!IsOpen() || !pBuffer || nLength == 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_mtxIO);
    IPortDeviceOps& ops = PortDeviceOps();
    for (;;) {
        ssize_t n = ops.Read(m_hDevice, pBuffer, nLength);
        if (n > 0)
            return static_cast<DWORD>(std::min<ssize_t>(n, nLength));
        if (n < 0 && -n == EINTR)
            continue;
        return 0;
    }
}

QString CPortUsb::DeviceNode() const
{
    return m_strNode;
}

int CPortUsb::OpenDeviceInterface(const USB_PRINTER_NODE& node, QString& strPath)
{
    strPath = node.DevicePath();
    int fd = PortDeviceOps().Open(node.strNode, O_RDWR | O_NONBLOCK);
    return fd >= 0 ? fd : -1;
}
