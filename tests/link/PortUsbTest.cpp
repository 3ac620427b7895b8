// The USB port against a double of the usblp device and a fake sysfs tree: exclusive
// open, bounded writes and reads with their pauses, finding the printer again after it
// was unplugged, and the port manager's retries around it.
#include "link/PortMng.h"
#include "link/PortUsb.h"
#include "link/Sleeper.h"
#include "sim/RecordingSleeper.h"
#include "sim/SimPrinter.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <vector>

namespace {

// usblp devices by node path. Scripts hold counts or -errno; an empty write script
// takes everything, an empty read script finds nothing (EAGAIN).
class UsbFakeOps : public IPortDeviceOps {
public:
    struct Device {
        int openError = 0;
        int lockError = 0;
        bool unplugged = false;
        std::deque<ssize_t> writes;
        bool repeatLastWrite = false;
        std::deque<std::string> reads; // "" finds nothing; "!5" fails with -5
        std::deque<int> polls;         // events of the non-waiting poll; empty: POLLOUT
        std::vector<BYTE> received;
        int readCalls = 0;
        int generation = 0; // a replugged device kills the descriptors of the old one
    };

    int Open(const QString& path, int flags) override
    {
        log.push_back("open " + path.toStdString());
        openFlags = flags;
        Device& d = devices[path.toStdString()];
        if (d.unplugged)
            return -ENOENT;
        if (d.openError)
            return -d.openError;
        int fd = nextFd++;
        fds[fd] = path.toStdString();
        generations[fd] = d.generation;
        return fd;
    }
    void Close(int fd) override
    {
        log.push_back("close " + fds.at(fd));
        fds.erase(fd);
        generations.erase(fd);
    }
    ssize_t Write(int fd, const void* p, std::size_t n) override
    {
        Device& d = Dev(fd);
        if (Dead(fd))
            return -ENODEV;
        ssize_t r = static_cast<ssize_t>(n);
        if (!d.writes.empty()) {
            r = d.writes.front();
            if (d.writes.size() > 1 || !d.repeatLastWrite)
                d.writes.pop_front();
        }
        r = std::min(r, static_cast<ssize_t>(n));
        if (r > 0)
            d.received.insert(d.received.end(), static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + r);
        return r;
    }
    ssize_t Read(int fd, void* p, std::size_t n) override
    {
        Device& d = Dev(fd);
        ++d.readCalls;
        if (Dead(fd))
            return -ENODEV;
        if (d.reads.empty())
            return -EAGAIN;
        std::string s = d.reads.front();
        d.reads.pop_front();
        if (s.empty())
            return -EAGAIN;
        if (s[0] == '!')
            return -std::stoi(s.substr(1));
        std::size_t k = std::min(n, s.size());
        memcpy(p, s.data(), k);
        return static_cast<ssize_t>(k);
    }
    int Poll(int fd, short events) override
    {
        Device& d = Dev(fd);
        if (d.polls.empty())
            return events & POLLOUT;
        int ev = d.polls.front();
        d.polls.pop_front();
        return ev;
    }
    int Ioctl(int, unsigned long, void*) override
    {
        ADD_FAILURE() << "the USB port asks the device nothing";
        return -ENOTTY;
    }
    int Lock(int fd) override
    {
        Device& d = Dev(fd);
        return d.lockError ? -d.lockError : 0;
    }

    Device& Dev(int fd) { return devices[fds.at(fd)]; }
    bool Dead(int fd) { return Dev(fd).unplugged || Dev(fd).generation != generations.at(fd); }
    void Replug(const std::string& path)
    {
        devices[path].unplugged = false;
        ++devices[path].generation;
    }
    Device& Dev(const std::string& path) { return devices[path]; }

    std::map<std::string, Device> devices;
    std::map<int, std::string> fds;
    std::map<int, int> generations;
    std::vector<std::string> log;
    int nextFd = 30;
    int openFlags = 0;
};

// A sysfs tree with usblp printers: class/usbmisc/lpN -> the interface's usbmisc/lpN,
// lpN/device -> the interface, whose parent is the USB device with its ids.
class FakeSysfs {
public:
    FakeSysfs() { QDir(m_dir.path()).mkpath("class/usbmisc"); }
    QString Root() const { return m_dir.path(); }

    void Plug(const QString& lp, const QString& bus, const QString& vid, const QString& pid, const QString& serial)
    {
        const QString usbDev = Root() + "/devices/pci0000:00/usb1/" + bus;
        const QString iface = usbDev + "/" + bus + ":1.0";
        QDir().mkpath(iface + "/usbmisc/" + lp);
        Write(usbDev + "/idVendor", vid);
        Write(usbDev + "/idProduct", pid);
        if (!serial.isEmpty())
            Write(usbDev + "/serial", serial);
        QFile::link("../..", iface + "/usbmisc/" + lp + "/device");
        QFile::link(iface + "/usbmisc/" + lp, Root() + "/class/usbmisc/" + lp);
    }
    void Unplug(const QString& lp) { QFile::remove(Root() + "/class/usbmisc/" + lp); }

private:
    static void Write(const QString& path, const QString& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((text + "\n").toUtf8());
    }
    QTemporaryDir m_dir;
};

class PortUsbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPortDeviceOps(&ops);
        SetUsbDeviceRoots(sysfs.Root(), "/dev");
    }
    void TearDown() override
    {
        port.reset();
        g_PortMng.Close();
        SetUsbDeviceRoots(QString(), QString());
        SetPortDeviceOps(nullptr);
    }
    CPortUsb& MakePort(const QString& name)
    {
        port = std::make_unique<CPortUsb>();
        _PORT_SETTINGS s;
        s.strPortName = name;
        EXPECT_TRUE(port->SetSettings(s));
        return *port;
    }
    CPortUsb& OpenPort(const QString& name = "/dev/usb/lp0")
    {
        CPortUsb& p = MakePort(name);
        EXPECT_TRUE(p.Open());
        return p;
    }

    tsysim::RecordingSleeper sleeper; // installed while the fixture lives
    UsbFakeOps ops;
    FakeSysfs sysfs;
    std::unique_ptr<CPortUsb> port;
};

const BYTE kData[8] = {0x1B, 0x40, 0x1D, 0x49, 0x43, 0x00, 0x0A, 0xFF};

// --- Settings and open -----------------------------------------------------------------

TEST_F(PortUsbTest, EmptyNameIsRefusedAndNeverOpens)
{
    CPortUsb p;
    _PORT_SETTINGS s;
    s.dwInBufferSize = 100;
    EXPECT_FALSE(p.SetSettings(s));
    EXPECT_EQ(p.m_Settings.dwInBufferSize, 100u);
    EXPECT_FALSE(p.Open());
    // Names that are neither a device path nor a printer's port name open nothing.
    for (const char* name : {"com3", "lp0", "usb/lp0", "/dev/usb/lp0#vid_12&pid_3#x", "x#vid_0000&pid_1234#s"}) {
        CPortUsb q;
        s.strPortName = name;
        EXPECT_TRUE(q.SetSettings(s));
        EXPECT_FALSE(q.Open()) << name;
    }
    EXPECT_TRUE(ops.log.empty());
}

TEST_F(PortUsbTest, OpenIsExclusiveNonBlockingAndNotRepeated)
{
    CPortUsb& p = OpenPort();
    EXPECT_TRUE(p.IsOpen());
    EXPECT_TRUE(p.Open());
    EXPECT_EQ(ops.log, std::vector<std::string>{"open /dev/usb/lp0"});
    EXPECT_EQ(ops.openFlags & O_ACCMODE, O_RDWR);
    EXPECT_TRUE(ops.openFlags & O_NONBLOCK);
    EXPECT_EQ(p.DeviceNode(), "/dev/usb/lp0");
    p.Close();
    EXPECT_FALSE(p.IsOpen());
    EXPECT_EQ(p.DeviceNode(), "");
    EXPECT_EQ(ops.log.back(), "close /dev/usb/lp0");
}

TEST_F(PortUsbTest, OpenFailsWhenTheDeviceIsHeldOrAbsent)
{
    ops.Dev("/dev/usb/lp0").openError = EBUSY;
    EXPECT_FALSE(MakePort("/dev/usb/lp0").Open());
    ops.Dev("/dev/usb/lp0").openError = 0;
    ops.Dev("/dev/usb/lp0").lockError = EWOULDBLOCK;
    EXPECT_FALSE(MakePort("/dev/usb/lp0").Open());
    EXPECT_EQ(ops.log.back(), "close /dev/usb/lp0"); // the refused descriptor is not kept
    ops.Dev("/dev/usb/lp1").unplugged = true;
    EXPECT_FALSE(MakePort("/dev/usb/lp1").Open());
    EXPECT_TRUE(ops.fds.empty());
}

// --- Writes -------------------------------------------------------------------------------

TEST_F(PortUsbTest, WriteContinuesPartialWritesAndWaitsOutABusyDevice)
{
    CPortUsb& p = OpenPort();
    auto& d = ops.Dev("/dev/usb/lp0");
    d.writes = {2, -EAGAIN, -EINTR, 0, 3, -EAGAIN, 3};
    // The last block is waited for until the device can take more.
    d.polls = {0, -EINTR, POLLOUT};
    EXPECT_EQ(p.Write(kData, 8), 8u);
    EXPECT_EQ(d.received, std::vector<BYTE>(kData, kData + 8));
    // Two EAGAIN and a write that took nothing; then two waits for the last block.
    EXPECT_EQ(sleeper.Pauses(), (std::vector<DWORD>{10, 10, 10, 10, 10}));

    // A device error ends the write with what was taken, without waiting.
    sleeper.Clear();
    d.received.clear();
    d.writes = {3, -EIO};
    EXPECT_EQ(p.Write(kData, 8), 3u);
    EXPECT_TRUE(sleeper.Pauses().empty());
}

TEST_F(PortUsbTest, WriteToAStalledPrinterEndsAfterTheStallLimit)
{
    CPortUsb& p = OpenPort();
    auto& d = ops.Dev("/dev/usb/lp0");
    d.repeatLastWrite = true;
    // The limit counts from the last progress: 5000 ms after the 3 bytes, not after the 2.
    d.writes = {2, -EAGAIN, -EAGAIN, 3, -EAGAIN};
    EXPECT_EQ(p.Write(kData, 8), 5u);
    EXPECT_EQ(sleeper.Total(), 20u + 5000u);
    EXPECT_EQ(sleeper.Pauses().size(), 2u + 500u);
}

TEST_F(PortUsbTest, WriteFailsAtOnceWhenUnpluggedClosedOrEmpty)
{
    CPortUsb& p = MakePort("/dev/usb/lp0");
    EXPECT_EQ(p.Write(kData, 8), 0u); // not open
    ASSERT_TRUE(p.Open());
    EXPECT_EQ(p.Write(nullptr, 8), 0u);
    EXPECT_EQ(p.Write(kData, 0), 0u);
    ops.Dev("/dev/usb/lp0").unplugged = true;
    EXPECT_EQ(p.Write(kData, 8), 0u);
    EXPECT_TRUE(sleeper.Pauses().empty());
    EXPECT_TRUE(ops.Dev("/dev/usb/lp0").received.empty());
}

// --- Reads ---------------------------------------------------------------------------------

TEST_F(PortUsbTest, ReadIsOneDeviceReadThatNeverWaits)
{
    CPortUsb& p = OpenPort();
    auto& d = ops.Dev("/dev/usb/lp0");
    d.reads = {"", "!4", "_HW-460C", "!19", "abcdef"};
    char buf[8];
    EXPECT_EQ(p.Read(buf, sizeof buf), 0u); // nothing waiting
    // An interrupted read is asked again; the reply comes whole.
    EXPECT_EQ(p.Read(buf, sizeof buf), 8u);
    EXPECT_EQ(std::string(buf, 8), "_HW-460C");
    EXPECT_EQ(p.Read(buf, 4), 0u); // ENODEV: the printer went away
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(p.Read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 8), "abcd####");
    EXPECT_EQ(p.Read(nullptr, 4), 0u);
    EXPECT_EQ(p.Read(buf, 0), 0u);
    EXPECT_EQ(d.readCalls, 5);
    EXPECT_TRUE(sleeper.Pauses().empty());
}

// --- Finding the printer in sysfs -----------------------------------------------------------

TEST_F(PortUsbTest, PortNamesCarryTheIdsAndFindThePrinterAgain)
{
    sysfs.Plug("lp0", "1-1", "0000", "0E15", "SN0001");
    sysfs.Plug("lp10", "1-3", "0000", "0e15", "");
    sysfs.Plug("lp2", "1-2", "FFFF", "0202", "X9");
    std::vector<USB_PRINTER_NODE> nodes = EnumUsbPrinterNodes();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].DevicePath(), "/dev/usb/lp0#vid_0000&pid_0e15#SN0001");
    EXPECT_EQ(nodes[1].DevicePath(), "/dev/usb/lp2#vid_ffff&pid_0202#X9");
    // No serial number: the USB device name stands in.
    EXPECT_EQ(nodes[2].DevicePath(), "/dev/usb/lp10#vid_0000&pid_0e15#@1-3");

    USB_PRINTER_NODE found;
    ASSERT_TRUE(ResolveUsbPortName("/dev/usb/lp7#vid_0000&pid_0e15#SN0001", found));
    EXPECT_EQ(found.strNode, "/dev/usb/lp0");
    ASSERT_TRUE(ResolveUsbPortName("/dev/usb/lp0#vid_0000&pid_0e15#@1-3", found));
    EXPECT_EQ(found.strNode, "/dev/usb/lp10");
    // The same ids with another serial number, or another maker, are other printers.
    EXPECT_FALSE(ResolveUsbPortName("/dev/usb/lp0#vid_0000&pid_0e15#SN0002", found));
    EXPECT_FALSE(ResolveUsbPortName("/dev/usb/lp2#vid_0000&pid_0202#X9", found));
    // A plain device path stands for itself.
    ASSERT_TRUE(ResolveUsbPortName("/dev/pts/3", found));
    EXPECT_EQ(found.strNode, "/dev/pts/3");
}

TEST_F(PortUsbTest, OpenTestFillsThePathAlsoWhenTheDeviceDoesNotOpen)
{
    sysfs.Plug("lp0", "1-1", "0000", "0e15", "SN0001");
    USB_PRINTER_NODE node = EnumUsbPrinterNodes().at(0);
    ops.Dev("/dev/usb/lp0").openError = EBUSY;
    QString path;
    EXPECT_EQ(CPortUsb::OpenDeviceInterface(node, path), -1);
    EXPECT_EQ(path, "/dev/usb/lp0#vid_0000&pid_0e15#SN0001");
    ops.Dev("/dev/usb/lp0").openError = 0;
    path.clear();
    int fd = CPortUsb::OpenDeviceInterface(node, path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(path, "/dev/usb/lp0#vid_0000&pid_0e15#SN0001");
    PortDeviceOps().Close(fd);
}

// --- Through the port manager ---------------------------------------------------------------

_PORT_SETTINGS UsbSettings(const QString& name)
{
    _PORT_SETTINGS s;
    s.strPortName = name;
    return s;
}

TEST_F(PortUsbTest, ManagerFindsAPrinterThatCameBackAsAnotherNode)
{
    sysfs.Plug("lp0", "1-1", "0000", "0e15", "SN0001");
    const QString name = EnumUsbPrinterNodes().at(0).DevicePath();
    ASSERT_TRUE(g_PortMng.SetSettings(UsbSettings(name), INTERFACE_USB));
    EXPECT_EQ(g_PortMng.m_nInterface, INTERFACE_USB);
    ASSERT_TRUE(g_PortMng.Open());

    // Unplugged, and back on another port of the hub as lp1.
    ops.Dev("/dev/usb/lp0").unplugged = true;
    sysfs.Unplug("lp0");
    sysfs.Plug("lp1", "1-4", "0000", "0e15", "SN0001");
    EXPECT_EQ(g_PortMng.Write(kData, 8), 8u);
    EXPECT_EQ(ops.Dev("/dev/usb/lp1").received, std::vector<BYTE>(kData, kData + 8));
    EXPECT_EQ(sleeper.Pauses(), std::vector<DWORD>{150});
    EXPECT_EQ(ops.log, (std::vector<std::string>{"open /dev/usb/lp0", "close /dev/usb/lp0", "open /dev/usb/lp1"}));
    EXPECT_EQ(g_PortMng.m_strUsbDevicePath, "/dev/usb/lp1") << "the node opened last";
}

TEST_F(PortUsbTest, ManagerDoesNotOpenAnotherPrinterUnderTheOldNode)
{
    sysfs.Plug("lp0", "1-1", "0000", "0e15", "SN0001");
    const QString name = EnumUsbPrinterNodes().at(0).DevicePath();
    ASSERT_TRUE(g_PortMng.SetSettings(UsbSettings(name), INTERFACE_USB));
    ASSERT_TRUE(g_PortMng.Open());
    ops.Dev("/dev/usb/lp0").unplugged = true;
    sysfs.Unplug("lp0");
    sysfs.Plug("lp0", "1-2", "0000", "0e15", "SN0002");
    ops.Replug("/dev/usb/lp0");
    EXPECT_EQ(g_PortMng.Write(kData, 8), 0u);
    EXPECT_EQ(ops.log, (std::vector<std::string>{"open /dev/usb/lp0", "close /dev/usb/lp0"}));
    EXPECT_FALSE(g_PortMng.IsOpen());
}

TEST_F(PortUsbTest, ManagerReadOfASilentPrinterPacesItsReads)
{
    ASSERT_TRUE(g_PortMng.SetSettings(UsbSettings("/dev/usb/lp0"), INTERFACE_USB));
    ASSERT_TRUE(g_PortMng.Open());
    char buf[16];
    EXPECT_EQ(g_PortMng.Read(buf, sizeof buf), 0u);
    std::vector<DWORD> expected(10, 15);
    expected.push_back(150);
    expected.insert(expected.end(), 10, 15);
    EXPECT_EQ(sleeper.Pauses(), expected);
    EXPECT_EQ(ops.Dev("/dev/usb/lp0").readCalls, 22);

    // A reply that comes on the fourth read ends the attempt there.
    sleeper.Clear();
    ops.Dev("/dev/usb/lp0").reads = {"", "", "", "o"};
    EXPECT_EQ(g_PortMng.Read(buf, sizeof buf), 1u);
    EXPECT_EQ(sleeper.Pauses(), (std::vector<DWORD>{15, 15, 15}));
}

// --- End to end: the simulated printer behind a pseudo-terminal stands for the node -------

class PortUsbEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dev.isValid());
        ASSERT_TRUE(QDir(m_dev.path()).mkpath("usb"));
        SetUsbDeviceRoots(m_sysfs.Root(), m_dev.path());
    }
    void TearDown() override
    {
        g_PortMng.Close();
        SetUsbDeviceRoots(QString(), QString());
    }
    // The printer appears in sysfs as lpN, its node leading to the pseudo-terminal.
    void Plug(const tsysim::SimPrinter& sim, int n, const QString& bus)
    {
        const QString lp = QString("lp%1").arg(n);
        m_sysfs.Plug(lp, bus, "0000", "0e15", "E2E1");
        ASSERT_TRUE(QFile::link(sim.DevicePath(), m_dev.path() + "/usb/" + lp));
    }

    FakeSysfs m_sysfs;
    QTemporaryDir m_dev;
};

tsysim::Bytes Read200(DWORD size)
{
    // As the tools read a USB reply: one block after 200 ms.
    TsySleep(200);
    std::vector<BYTE> buf(size);
    DWORD n = g_PortMng.Read(buf.data(), size);
    return tsysim::Bytes(buf.begin(), buf.begin() + n);
}

TEST_F(PortUsbEndToEndTest, TalksToThePrinterAndFindsItAgainAfterAReplug)
{
    tsysim::RecordingSleeper sleeper(true);
    tsysim::SimPrinter sim(tsysim::SimPrinter::Pty);
    ASSERT_TRUE(sim.Start());
    Plug(sim, 0, "1-1");
    const std::vector<USB_PRINTER_NODE> nodes = EnumUsbPrinterNodes();
    ASSERT_EQ(nodes.size(), 1u);
    _PORT_SETTINGS s;
    s.strPortName = nodes[0].DevicePath();
    ASSERT_TRUE(g_PortMng.SetSettings(s, INTERFACE_USB));
    ASSERT_EQ(g_PortMng.m_nInterface, INTERFACE_USB);
    ASSERT_TRUE(g_PortMng.Open());

    const tsysim::Bytes hello = tsysim::B({0x1B, 0x40, 0x1B, 0x3D, 0x01, 0x1D, 0x61, 0x00, 0x1D, 0x49, 0x43});
    EXPECT_EQ(g_PortMng.Write(hello.data(), DWORD(hello.size())), hello.size());
    tsysim::Bytes name = Read200(64);
    tsysim::Bytes expectedName = tsysim::B("_HW-460C");
    expectedName.push_back(0);
    EXPECT_EQ(name, expectedName) << tsysim::HexDiff(name, expectedName);
    ASSERT_TRUE(sim.WaitForBytes(hello.size(), 2000));
    EXPECT_EQ(sim.Received(), hello) << tsysim::HexDiff(sim.Received(), hello);

    // Unplugged; it comes back on another port of the hub as lp1.
    sim.HangUp();
    tsysim::SimPrinter back(tsysim::SimPrinter::Pty);
    ASSERT_TRUE(back.Start());
    m_sysfs.Unplug("lp0");
    Plug(back, 1, "1-2");
    sleeper.Clear();
    const tsysim::Bytes type = tsysim::B({0x1D, 0x49, 0x03});
    EXPECT_EQ(g_PortMng.Write(type.data(), DWORD(type.size())), type.size());
    EXPECT_EQ(sleeper.Pauses(), std::vector<DWORD>{150}); // the one reopen
    ASSERT_TRUE(back.WaitForBytes(type.size(), 2000));
    EXPECT_EQ(back.Received(), type) << tsysim::HexDiff(back.Received(), type);
    EXPECT_EQ(Read200(64), tsysim::B({0x6F}));
    EXPECT_EQ(sim.Received(), hello); // nothing went to the old line
}

} // namespace
