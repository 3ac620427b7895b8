// The serial port on a pseudo-terminal, with the simulated printer on the other side.
#include "link/PortCom.h"
#include "link/PortMng.h"
#include "link/PortNames.h"
#include "sim/RecordingSleeper.h"
#include "sim/SimPrinter.h"
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <termios.h>
#include <thread>

using namespace tsysim;

namespace {

Bytes AllByteValues()
{
    Bytes all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<std::uint8_t>(i));
    return all;
}

class SerialPort : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.Start()); }
    _PORT_SETTINGS Settings() { return sim.PortSettings(); }

    SimPrinter sim{SimPrinter::Pty};
    RecordingSleeper sleeper; // no real waits for the open pause
};

class SerialFlow : public SerialPort, public ::testing::WithParamInterface<int> {};

// Flow "Hardware" and "None" leave XON and XOFF bytes to the data.
TEST_P(SerialFlow, EveryByteValuePassesBothWays)
{
    _PORT_SETTINGS s = Settings();
    s.nFlowControl = GetParam();
    CPortMng mng;
    ASSERT_TRUE(mng.SetSettings(s, INTERFACE_SERIAL));
    ASSERT_EQ(mng.m_nInterface, INTERFACE_SERIAL);
    ASSERT_TRUE(mng.Open());

    const Bytes all = AllByteValues();
    EXPECT_EQ(mng.Write(all.data(), 256), 256u);
    ASSERT_TRUE(sim.WaitForBytes(256, 2000));
    EXPECT_EQ(sim.Received(), all) << HexDiff(sim.Received(), all);
    EXPECT_TRUE(sim.Sent().empty()) << "no command among the values";

    sim.SendRaw(all);
    Bytes got(256);
    DWORD n = 0;
    for (int i = 0; i < 10 && n < 256; ++i)
        n += mng.Read(got.data() + n, 256 - n);
    got.resize(n);
    EXPECT_EQ(got, all) << HexDiff(got, all);
}

INSTANTIATE_TEST_SUITE_P(HardwareAndNone, SerialFlow, ::testing::Values(FLOW_HARDWARE, FLOW_NONE));

struct LineCase {
    DWORD baud;
    speed_t speed;
    int dataBits;
    tcflag_t size;
    int parity;
    tcflag_t parityFlags;
    int stopBits;
    int flow;
};

class SerialLine : public SerialPort, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SerialLine, SettingsAreAppliedToTheLine)
{
    const LineCase& c = GetParam();
    _PORT_SETTINGS s = Settings();
    s.dwBaudRate = c.baud;
    s.nDataBits = c.dataBits;
    s.nParity = c.parity;
    s.nStopBits = c.stopBits;
    s.nFlowControl = c.flow;
    CPortCom port;
    ASSERT_TRUE(port.SetSettings(s));
    ASSERT_TRUE(port.Open());

    // Every field as built...
    termios built{};
    ASSERT_TRUE(CPortCom::MakeLineSettings(s, built));
    EXPECT_EQ(built.c_cflag & CSIZE, c.size);
    EXPECT_EQ(built.c_cflag & (PARENB | PARODD | CMSPAR), c.parityFlags);

    // ...and as the other side of the line sees it (a pseudo-terminal always keeps
    // 8 bits and no parity generation, so those two are not carried).
    termios t{};
    ASSERT_TRUE(sim.LineSettings(t));
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parityFlags & (PARODD | CMSPAR));
    EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity != NOPARITY);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stopBits != ONESTOPBIT);
    EXPECT_NE(t.c_cflag & CRTSCTS, 0u) << "CTS handshaking whatever the flow choice";
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), c.flow == FLOW_XONXOFF ? tcflag_t(IXON | IXOFF) : tcflag_t(0));
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw";
    EXPECT_EQ(t.c_oflag & OPOST, 0u) << "raw";
    EXPECT_EQ(t.c_iflag & (ICRNL | ISTRIP), 0u) << "raw";

    // The time limits follow the line speed.
    const COMMTIMEOUTS& to = port.m_Settings.Timeouts;
    EXPECT_EQ(to.ReadIntervalTimeout, 10u);
    EXPECT_EQ(to.ReadTotalTimeoutMultiplier, c.baud < 9600 ? 10u : 5u);
    EXPECT_EQ(to.ReadTotalTimeoutConstant, c.baud < 9600 ? 100u : 20u);
    EXPECT_EQ(to.WriteTotalTimeoutMultiplier, 5u);
    EXPECT_EQ(to.WriteTotalTimeoutConstant, 3000u);
}

INSTANTIATE_TEST_SUITE_P(Table, SerialLine,
    ::testing::Values(
        LineCase{9600, B9600, 8, CS8, NOPARITY, 0, ONESTOPBIT, FLOW_HARDWARE},
        LineCase{4800, B4800, 7, CS7, EVENPARITY, PARENB, ONESTOPBIT, FLOW_XONXOFF},
        LineCase{19200, B19200, 8, CS8, ODDPARITY, PARENB | PARODD, TWOSTOPBITS, FLOW_NONE},
        LineCase{115200, B115200, 8, CS8, MARKPARITY, PARENB | PARODD | CMSPAR, ONESTOPBIT, FLOW_NONE},
        LineCase{2400, B2400, 7, CS7, SPACEPARITY, PARENB | CMSPAR, ONESTOPBIT, FLOW_HARDWARE},
        LineCase{230400, B230400, 5, CS5, NOPARITY, 0, ONE5STOPBITS, FLOW_XONXOFF}));

TEST_F(SerialPort, RefusesSettingsTheLineCannotTake)
{
    struct {
        DWORD baud;
        int dataBits;
        int parity;
        int stopBits;
    } bad[] = {{12345, 8, NOPARITY, ONESTOPBIT}, {9600, 9, NOPARITY, ONESTOPBIT}, {9600, 8, 7, ONESTOPBIT},
               {9600, 8, NOPARITY, 3}};
    for (const auto& b : bad) {
        _PORT_SETTINGS s = Settings();
        s.dwBaudRate = b.baud;
        s.nDataBits = b.dataBits;
        s.nParity = b.parity;
        s.nStopBits = b.stopBits;
        CPortCom port;
        port.SetSettings(s);
        EXPECT_FALSE(port.Open()) << b.baud << " " << b.dataBits << " " << b.parity << " " << b.stopBits;
        EXPECT_EQ(port.m_hComm, -1);
    }
}

std::uint64_t MsSince(std::chrono::steady_clock::time_point t0)
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
}

TEST_F(SerialPort, SilentLineReadEndsAtTheTotalLimit)
{
    struct {
        DWORD baud;
        std::uint64_t limit; // constant + multiplier x one byte
    } cases[] = {{4800, 110}, {115200, 25}};
    for (const auto& c : cases) {
        _PORT_SETTINGS s = Settings();
        s.dwBaudRate = c.baud;
        CPortCom port;
        port.SetSettings(s);
        ASSERT_TRUE(port.Open());
        std::uint8_t b = 0;
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(port.Read(&b, 1), 0u);
        std::uint64_t took = MsSince(t0);
        // Only the lower bound: a loaded machine makes it longer. A read without the limit
        // would not come back at all.
        EXPECT_GE(took, c.limit - 1) << c.baud;
    }
}

TEST_F(SerialPort, ReadEndsWhenTheLineFallsQuietBetweenBytes)
{
    CPortCom port;
    port.SetSettings(Settings());
    ASSERT_TRUE(port.Open());
    // A total limit of 30 s: a read that only it ended would take longer than any
    // machine's delay in handing over bytes already sent. The test's bound for a
    // reply is the first byte's read.
    port.m_Settings.Timeouts.ReadTotalTimeoutConstant = 30000;
    sim.SendRaw(B({1, 2, 3}));
    std::uint8_t buf[100] = {};
    ASSERT_EQ(port.Read(buf, 1), 1u) << "the first byte";
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Read(buf + 1, sizeof buf - 1), 2u) << "10 ms of silence after a byte end the read";
    EXPECT_LT(MsSince(t0), 30000u) << "ended by the silence, not by the total limit";
    EXPECT_EQ(Bytes(buf, buf + 3), B({1, 2, 3}));
    sim.SendRaw(B({4, 5}));
    ASSERT_EQ(port.Read(buf, 1), 1u);
    EXPECT_EQ(port.Read(buf + 1, sizeof buf - 1), 1u);
    EXPECT_EQ(Bytes(buf, buf + 2), B({4, 5}));
}

TEST_F(SerialPort, ReadStopsAtTheLengthAsked)
{
    CPortCom port;
    port.SetSettings(Settings());
    ASSERT_TRUE(port.Open());
    sim.SendRaw(B({'_', 'H', 'W', 0}));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::uint8_t buf[2] = {};
    EXPECT_EQ(port.Read(buf, 1), 1u);
    EXPECT_EQ(buf[0], '_');
    EXPECT_EQ(port.Read(buf, 2), 2u);
    EXPECT_EQ(Bytes(buf, buf + 2), B("HW"));
}

TEST_F(SerialPort, EmptyReadClosesWaitsAndReopens)
{
    CPortMng mng;
    mng.SetSettings(Settings(), INTERFACE_SERIAL);
    ASSERT_TRUE(mng.Open());
    EXPECT_EQ(sleeper.Pauses(), std::vector<DWORD>({100})) << "the open pause";
    sleeper.Clear();
    std::uint8_t b = 0;
    EXPECT_EQ(mng.Read(&b, 1), 0u);
    EXPECT_EQ(sleeper.Pauses(), std::vector<DWORD>({150, 100})) << "close, 150 ms, reopen with its own pause";
    EXPECT_TRUE(mng.IsOpen());

    // The reopened line works.
    sleeper.Clear();
    const Bytes q = B({0x1D, 0x49, 0x03});
    EXPECT_EQ(mng.Write(q.data(), 3), 3u);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(mng.Read(&b, 1), 1u);
    EXPECT_EQ(b, 0x6F);
    EXPECT_TRUE(sleeper.Pauses().empty());
}

// With the real clock: the printer sees the line closed and opened again 150 ms later.
TEST(SerialReopen, PrinterSeesTheLineClosedAndReopened)
{
    SimPrinter sim(SimPrinter::Pty);
    ASSERT_TRUE(sim.Start());
    RecordingSleeper sleeper(true);
    CPortMng mng;
    mng.SetSettings(sim.PortSettings(), INTERFACE_SERIAL);
    ASSERT_TRUE(mng.Open());
    ASSERT_TRUE(sim.WaitForEvents(SimEvent::Opened, 1, 2000));
    std::uint8_t b = 0;
    EXPECT_EQ(mng.Read(&b, 1), 0u);
    ASSERT_TRUE(sim.WaitForEvents(SimEvent::Opened, 2, 2000));
    const auto ev = sim.Events();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].kind, SimEvent::Opened);
    EXPECT_EQ(ev[1].kind, SimEvent::Closed);
    EXPECT_EQ(ev[2].kind, SimEvent::Opened);
    EXPECT_GE(ev[2].ms - ev[1].ms, 140u) << "opened again only after the pause";
    mng.Close();
    EXPECT_TRUE(sim.WaitForEvents(SimEvent::Closed, 2, 2000));
}

// A raw pseudo-terminal whose other side the port opens as "COM9"; *master is the
// printer's side.
void OpenRawPtyAsCom9(int* master)
{
    *master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(*master, 0);
    ASSERT_EQ(grantpt(*master), 0);
    ASSERT_EQ(unlockpt(*master), 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(*master, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(*master, TCSANOW, &raw), 0);
    SetPortRoute(QStringLiteral("COM9"), QString::fromLocal8Bit(ptsname(*master)));
}

// A printer that stops taking data: the write ends at its time limit with the bytes that
// went out, and the manager passes that count on without reopening the line.
TEST(SerialWrite, TimedOutWriteReturnsThePartialCountWithoutReopening)
{
    int master = -1;
    ASSERT_NO_FATAL_FAILURE(OpenRawPtyAsCom9(&master));

    RecordingSleeper sleeper;
    CPortMng mng;
    _PORT_SETTINGS s;
    s.strPortName = QStringLiteral("COM9");
    s.dwBaudRate = 9600;
    s.nDataBits = 8;
    ASSERT_TRUE(mng.SetSettings(s, INTERFACE_SERIAL));
    ASSERT_TRUE(mng.Open());
    auto* com = dynamic_cast<CPortCom*>(mng.Port());
    ASSERT_NE(com, nullptr);
    // Shorter limits than the line's own, so the test need not wait seconds.
    com->m_Settings.Timeouts.WriteTotalTimeoutMultiplier = 0;
    com->m_Settings.Timeouts.WriteTotalTimeoutConstant = 200;
    sleeper.Clear();

    const DWORD length = 4u << 20; // far more than the line buffers hold
    std::vector<std::uint8_t> data(length, 0x5A);
    const DWORD n = mng.Write(data.data(), length);
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, length) << "the write gave up at its limit";
    EXPECT_TRUE(sleeper.Pauses().empty()) << "no reopen for a partial write";
    EXPECT_EQ(mng.Port(), com);
    EXPECT_TRUE(mng.IsOpen());

    // The printer side gets exactly the bytes counted.
    std::size_t got = 0;
    std::vector<std::uint8_t> buf(1 << 16);
    for (;;) {
        pollfd pf{master, POLLIN, 0};
        if (poll(&pf, 1, 200) <= 0)
            break;
        ssize_t k = read(master, buf.data(), buf.size());
        if (k <= 0)
            break;
        got += static_cast<std::size_t>(k);
    }
    EXPECT_EQ(got, n);
    mng.Close();
    SetPortRoute(QStringLiteral("COM9"), QString());
    close(master);
}

// A printer behind a pseudo-terminal that reads perCall bytes each time the port asks how
// much is still queued, and nothing after its first stopAfter bytes. The port's output
// queue is what it has not read yet, as on a real line (a pseudo-terminal's own queue
// always reads empty).
struct SlowPrinter {
    int fd = -1;
    std::size_t perCall = 0;
    std::size_t stopAfter = 0;
    Bytes taken;
    // What the port has handed to the line; the kernel moves it to the reader's side a
    // little later, so the queue is counted from here rather than from what is readable.
    std::size_t sent = 0;
};
SlowPrinter g_slow;

int SlowPrinterQueue(int)
{
    std::size_t want = std::min(g_slow.perCall, g_slow.stopAfter - g_slow.taken.size());
    std::uint8_t buf[4096];
    while (want > 0) {
        pollfd pf{g_slow.fd, POLLIN, 0};
        if (poll(&pf, 1, 1000) <= 0)
            break;
        ssize_t k = read(g_slow.fd, buf, std::min(want, sizeof buf));
        if (k <= 0)
            break;
        g_slow.taken.insert(g_slow.taken.end(), buf, buf + k);
        want -= static_cast<std::size_t>(k);
    }
    return static_cast<int>(g_slow.sent - g_slow.taken.size());
}

// The write waits for the queue to drain within its limit; what is still queued then is
// thrown away and not counted: the count is what the printer took.
TEST(SerialWrite, BytesStillQueuedAtTheLimitAreDroppedAndNotCounted)
{
    struct {
        std::size_t perCall, stopAfter;
        DWORD expected;
        bool bAtLimit;
    } cases[] = {
        {100, 1000, 1000, false}, // drains before the limit
        {300, 300, 300, true},    // the printer stops taking data
        {0, 0, 0, true},
    };
    const DWORD length = 1000; // fits the pseudo-terminal's read buffer, so the count is exact
    const Bytes data(length, 0x5A);
    for (const auto& c : cases) {
        int master = -1;
        ASSERT_NO_FATAL_FAILURE(OpenRawPtyAsCom9(&master));
        g_slow = SlowPrinter{master, c.perCall, c.stopAfter, {}, length};
        SetComOutQueueQuery(&SlowPrinterQueue);

        RecordingSleeper sleeper;
        CPortCom port;
        _PORT_SETTINGS s;
        s.strPortName = QStringLiteral("COM9");
        s.dwBaudRate = 9600;
        s.nDataBits = 8;
        port.SetSettings(s);
        ASSERT_TRUE(port.Open());
        port.m_Settings.Timeouts.WriteTotalTimeoutMultiplier = 0;
        // A printer that keeps taking data drains the queue however slow the machine:
        // its limit is one the test never reaches.
        port.m_Settings.Timeouts.WriteTotalTimeoutConstant = c.bAtLimit ? 200 : 30000;
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(port.Write(data.data(), length), c.expected) << c.stopAfter;
        if (c.bAtLimit) {
            EXPECT_GE(MsSince(t0), 199u) << c.stopAfter;
        }
        EXPECT_EQ(g_slow.taken, Bytes(data.begin(), data.begin() + c.expected)) << c.stopAfter;

        SetComOutQueueQuery(nullptr);
        port.Close();
        SetPortRoute(QStringLiteral("COM9"), QString());
        close(master);
    }
}

TEST_F(SerialPort, PrinterGoneLeavesAnUnopenedPort)
{
    CPortMng mng;
    mng.SetSettings(Settings(), INTERFACE_SERIAL);
    ASSERT_TRUE(mng.Open());
    sim.HangUp();
    sleeper.Clear();
    const Bytes reset = B({0x1B, 0x40});
    EXPECT_EQ(mng.Write(reset.data(), 2), 0u);
    EXPECT_EQ(sleeper.Pauses(), std::vector<DWORD>({150, 100}));
    ASSERT_NE(mng.Port(), nullptr);
    EXPECT_EQ(mng.m_nInterface, INTERFACE_SERIAL);
    EXPECT_FALSE(mng.IsOpen());
    ASSERT_NE(dynamic_cast<CPortCom*>(mng.Port()), nullptr);
    EXPECT_EQ(dynamic_cast<CPortCom*>(mng.Port())->m_hComm, -1);
}

TEST_F(SerialPort, OneHolderAtATime)
{
    CPortCom first, second;
    first.SetSettings(Settings());
    second.SetSettings(Settings());
    ASSERT_TRUE(first.Open());
    EXPECT_FALSE(second.Open()) << "no sharing";
    first.Close();
    EXPECT_TRUE(second.Open()) << "the line is free again after Close";
}

TEST_F(SerialPort, OpenOnAnOpenPortTouchesNothing)
{
    CPortCom port;
    port.SetSettings(Settings());
    ASSERT_TRUE(port.Open());
    const int fd = port.m_hComm;
    sleeper.Clear();
    EXPECT_TRUE(port.Open());
    EXPECT_EQ(port.m_hComm, fd);
    EXPECT_TRUE(sleeper.Pauses().empty());
}

TEST_F(SerialPort, SetSettingsKeepsTheOldNameWhenGivenNone)
{
    CPortCom port;
    _PORT_SETTINGS s = Settings();
    ASSERT_TRUE(port.SetSettings(s));
    _PORT_SETTINGS empty = s;
    empty.strPortName.clear();
    empty.dwBaudRate = 4800;
    EXPECT_FALSE(port.SetSettings(empty));
    EXPECT_EQ(port.m_Settings.strPortName, s.strPortName);
    EXPECT_EQ(port.m_Settings.dwBaudRate, 4800u);
}

TEST_F(SerialPort, WriteAndReadNeedAnOpenPortAndData)
{
    CPortCom port;
    port.SetSettings(Settings());
    std::uint8_t b = 0x1B;
    EXPECT_EQ(port.Write(&b, 1), 0u);
    ASSERT_TRUE(port.Open());
    EXPECT_EQ(port.Write(nullptr, 1), 0u);
    EXPECT_EQ(port.Write(&b, 0), 0u);
    EXPECT_EQ(port.Read(nullptr, 1), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

TEST(PortNames, MapsOperatorNamesToDevices)
{
    struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"}, {"COM9", "/dev/ttyS8"}, {"COM15", "/dev/ttyS14"}, {"\\\\.\\COM12", "/dev/ttyS11"},
        {"LPT1", "/dev/lp0"}, {"LPT5", "/dev/lp4"}, {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"COM16", ""}, {"COM0", ""}, {"COM01", ""}, {"LPT6", ""}, {"com3", ""}, {"COM1 ", ""},
        {"ttyS0", ""}, {"../dev/ttyS0", ""}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortDevicePath(QString::fromUtf8(c.name)), QString::fromUtf8(c.path)) << c.name;
}

TEST(PortNames, OnlyCharacterDevicesAreOpened)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("printer.prn"));
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    const QString missing = dir.filePath(QStringLiteral("missing"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    EXPECT_EQ(OpenCharDevice(file, O_RDWR), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_EQ(OpenCharDevice(fifo, O_RDWR), -1) << "a FIFO is not a printer either";
    EXPECT_EQ(OpenCharDevice(missing, O_RDWR | O_CREAT), -1);
    EXPECT_FALSE(QFile::exists(missing)) << "never created";
    EXPECT_EQ(OpenCharDevice(QString(), O_RDWR), -1);
    int fd = OpenCharDevice(QStringLiteral("/dev/null"), O_RDWR);
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        close(fd);

    // Through the serial port and the manager: a file path or route never opens.
    RecordingSleeper sleeper;
    SetPortRoute(QStringLiteral("COM7"), file);
    for (const QString& name : {file, QStringLiteral("COM7"), QStringLiteral("printer.prn")}) {
        CPortCom port;
        _PORT_SETTINGS s;
        s.strPortName = name;
        s.dwBaudRate = 9600;
        s.nDataBits = 8;
        port.SetSettings(s);
        EXPECT_FALSE(port.Open()) << name.toStdString();
    }
    SetPortRoute(QStringLiteral("COM7"), QString());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep"));
    EXPECT_EQ(PortDevicePath(QStringLiteral("COM7")), QStringLiteral("/dev/ttyS6")) << "route removed";
}

// Counts the opens of anything in a folder, from the kernel's own notices (a look at a
// name with stat makes none). An open of a FIFO without a writer, or of a file, that
// comes and goes at once is seen as surely as a lasting one.
class FolderOpenWatch {
public:
    explicit FolderOpenWatch(const QString& folder)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            m_wd = inotify_add_watch(m_fd, folder.toLocal8Bit().constData(), IN_OPEN);
    }
    ~FolderOpenWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FolderOpenWatch(const FolderOpenWatch&) = delete;
    FolderOpenWatch& operator=(const FolderOpenWatch&) = delete;

    bool IsValid() const { return m_fd >= 0 && m_wd >= 0; }
    // Opens so far; the notices of finished calls are queued already, so this never waits.
    int Opens()
    {
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; (n = read(m_fd, buf, sizeof buf)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
                if (ev->mask & IN_OPEN)
                    ++m_opens;
                at += ssize_t(sizeof(inotify_event) + ev->len);
            }
        }
        return m_opens;
    }

private:
    int m_fd = -1;
    int m_wd = -1;
    int m_opens = 0;
};

// The serial device checks look at a path and open only character devices: a FIFO
// (which could hold a reader for ever), a link to one and a regular file are refused
// without an open, whether the manager asks if a path is a terminal or a port opens it.
TEST(PortNames, TheSerialDeviceChecksOpenNoFifoAndNoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("ttyUSB1"));
    const QString fifo = dir.filePath(QStringLiteral("ttyACM0"));
    const QString fifoLink = dir.filePath(QStringLiteral("ttyACM1"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, fifoLink));
    FolderOpenWatch watch(dir.path());
    ASSERT_TRUE(watch.IsValid());

    for (const QString& path : {file, fifo, fifoLink}) {
        EXPECT_FALSE(IsTerminalDevice(path)) << path.toStdString();
        CPortMng mng;
        _PORT_SETTINGS s;
        s.strPortName = path;
        s.dwBaudRate = 9600;
        s.nDataBits = 8;
        mng.SetSettings(s, INTERFACE_SERIAL);
        EXPECT_NE(mng.m_nInterface, INTERFACE_SERIAL) << path.toStdString();
        EXPECT_EQ(OpenCharDevice(path, O_RDWR | O_NONBLOCK), -1) << path.toStdString();
        EXPECT_EQ(errno, ENODEV);
    }
    EXPECT_EQ(watch.Opens(), 0);

    // The watch sees a brief open of the FIFO.
    const int fd = open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(watch.Opens(), 1);
}

} // namespace
