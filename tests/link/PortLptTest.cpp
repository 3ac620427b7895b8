// The parallel port against a double of the lp device: status test at open, the write
// limit, the read limits and the pauses between asks of a silent or busy printer.
#include "link/PortLpt.h"
#include "link/Sleeper.h"
#include "sim/RecordingSleeper.h"
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/lp.h>
#include <map>
#include <string>
#include <vector>

namespace {

// One lp device: its status byte and scripted answers (a count, or -errno).
class LptFakeOps : public IPortDeviceOps {
public:
    int Open(const QString& path, int flags) override
    {
        opens.push_back(path.toStdString());
        openFlags = flags;
        if (openError)
            return -openError;
        ++openCount;
        return 7;
    }
    void Close(int fd) override
    {
        EXPECT_EQ(fd, 7);
        --openCount;
        ++closes;
    }
    ssize_t Write(int, const void* p, std::size_t n) override
    {
        ssize_t r = static_cast<ssize_t>(n);
        if (!writes.empty()) {
            r = writes.front();
            if (writes.size() > 1 || !repeatLastWrite)
                writes.pop_front();
        }
        if (r > static_cast<ssize_t>(n))
            r = static_cast<ssize_t>(n);
        if (r > 0)
            received.insert(received.end(), static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + r);
        return r;
    }
    ssize_t Read(int, void* p, std::size_t n) override
    {
        ++readCalls;
        if (reads.empty())
            return -EAGAIN;
        std::string s = reads.front();
        reads.pop_front();
        if (s.empty())
            return -EAGAIN;
        std::size_t k = std::min(n, s.size());
        memcpy(p, s.data(), k);
        if (k < s.size())
            reads.push_front(s.substr(k));
        return static_cast<ssize_t>(k);
    }
    int Poll(int, short events) override { return events; }
    int Ioctl(int, unsigned long request, void* arg) override
    {
        ioctls.push_back(request);
        if (request == LPGETSTATUS && statusError == 0) {
            *static_cast<int*>(arg) = status;
            return 0;
        }
        return statusError ? -statusError : -EINVAL;
    }
    int Lock(int) override { return lockError ? -lockError : 0; }

    int openError = 0;
    int lockError = 0;
    int statusError = 0;
    int status = 0x98;
    int openFlags = 0;
    int openCount = 0;
    int closes = 0;
    int readCalls = 0;
    bool repeatLastWrite = false;
    std::vector<std::string> opens;
    std::vector<unsigned long> ioctls;
    std::deque<ssize_t> writes;
    std::deque<std::string> reads; // "" stands for "nothing yet"
    std::vector<BYTE> received;
};

class PortLptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPortDeviceOps(&ops);
    }
    void TearDown() override
    {
        port.reset();
        SetPortDeviceOps(nullptr);
    }
    // A port as Connect sets it up: name and the 10, 10, 10, 0, 0 timeouts.
    CPortLpt& MakePort(const char* name = "LPT1")
    {
        port = std::make_unique<CPortLpt>();
        _PORT_SETTINGS s;
        s.strPortName = name;
        s.Timeouts = COMMTIMEOUTS{10, 10, 10, 0, 0};
        EXPECT_TRUE(port->SetSettings(s));
        return *port;
    }

    tsysim::RecordingSleeper sleeper; // installed while the fixture lives
    LptFakeOps ops;
    std::unique_ptr<CPortLpt> port;
};

TEST_F(PortLptTest, SettingsTakeOnlyLptNamesAndFixTheWriteLimit)
{
    struct Case {
        const char* name;
        BOOL ok;
    } cases[] = {{"LPT3", TRUE}, {"LPT1", TRUE}, {"lpt1", FALSE}, {"", FALSE}, {"COM1", FALSE}, {"/dev/lp0", FALSE}};
    for (const Case& c : cases) {
        CPortLpt p;
        _PORT_SETTINGS s;
        s.strPortName = "LPT2";
        ASSERT_TRUE(p.SetSettings(s));
        s.strPortName = c.name;
        s.Timeouts = COMMTIMEOUTS{1, 2, 3, 4, 5};
        EXPECT_EQ(p.SetSettings(s), c.ok) << c.name;
        // A refused name keeps the old one; the timeouts are taken either way.
        EXPECT_EQ(p.m_Settings.strPortName, c.ok ? QString(c.name) : QString("LPT2")) << c.name;
        EXPECT_EQ(p.m_Settings.Timeouts.ReadIntervalTimeout, 1u);
        EXPECT_EQ(p.m_Settings.Timeouts.ReadTotalTimeoutMultiplier, 2u);
        EXPECT_EQ(p.m_Settings.Timeouts.ReadTotalTimeoutConstant, 3u);
        EXPECT_EQ(p.m_Settings.Timeouts.WriteTotalTimeoutMultiplier, 4u);
        EXPECT_EQ(p.m_Settings.Timeouts.WriteTotalTimeoutConstant, 300000u);
    }
}

// --- Status at open -------------------------------------------------------------------

struct StatusCase {
    int status;
    bool ready;
};

class PortLptStatusTest : public PortLptTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(PortLptStatusTest, OpenAcceptsOnlyASelectedReadyPrinter)
{
    ops.status = GetParam().status;
    CPortLpt& p = MakePort("LPT2");
    EXPECT_EQ(p.Open(), GetParam().ready ? TRUE : FALSE);
    EXPECT_EQ(p.IsOpen(), GetParam().ready ? TRUE : FALSE);
    EXPECT_EQ(IsParallelStatusReady(GetParam().status), GetParam().ready ? TRUE : FALSE);
    ASSERT_EQ(ops.opens.size(), 1u);
    EXPECT_EQ(ops.opens[0], "/dev/lp1");
    // A refused printer leaves nothing open.
    EXPECT_EQ(ops.openCount, GetParam().ready ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Status, PortLptStatusTest,
                         ::testing::Values(StatusCase{0x98, true},  // not busy, selected, no error
                                           StatusCase{0xD8, true},  // the same with acknowledge
                                           StatusCase{0x18, false}, // busy
                                           StatusCase{0xB8, false}, // paper out
                                           StatusCase{0x88, false}, // not selected (off-line)
                                           StatusCase{0x90, false}, // error
                                           StatusCase{0x7F, false}, // no port there
                                           StatusCase{0x00, false}));

TEST_F(PortLptTest, OpenRefusesAFailedStatusQueryABusyDeviceAndAHeldLock)
{
    ops.statusError = ENOTTY;
    EXPECT_FALSE(MakePort().Open());
    EXPECT_EQ(ops.openCount, 0);

    ops.statusError = 0;
    ops.openError = EBUSY; // another program holds it
    EXPECT_FALSE(MakePort().Open());

    ops.openError = 0;
    ops.lockError = EWOULDBLOCK;
    EXPECT_FALSE(MakePort().Open());
    EXPECT_EQ(ops.openCount, 0);
}

TEST_F(PortLptTest, OpenIsNonBlockingDoesNotResetAndIsNotRepeated)
{
    CPortLpt& p = MakePort("LPT5");
    ASSERT_TRUE(p.Open());
    EXPECT_TRUE(p.Open());
    ASSERT_EQ(ops.opens.size(), 1u);
    EXPECT_EQ(ops.opens[0], "/dev/lp4");
    EXPECT_TRUE(ops.openFlags & O_NONBLOCK);
    EXPECT_EQ(ops.openFlags & O_ACCMODE, O_RDWR);
    p.Close();
    EXPECT_EQ(ops.closes, 1);
    EXPECT_FALSE(p.IsOpen());
    // Only the status was asked: no reset, no init of the printer on open or close.
    EXPECT_EQ(ops.ioctls, std::vector<unsigned long>{LPGETSTATUS});
}

// --- Writes ---------------------------------------------------------------------------

TEST_F(PortLptTest, WriteWaitsForABusyPrinterAndContinuesPartialWrites)
{
    CPortLpt& p = MakePort();
    ASSERT_TRUE(p.Open());
    ops.writes = {3, -EAGAIN, -ENOSPC, -EIO, -EINTR, 2, 0, 5};
    const BYTE data[10] = {0x1B, 0x40, 0x1D, 0x49, 0x43, 0x00, 0xFF, 0x0A, 0x0D, 0x10};
    EXPECT_EQ(p.Write(data, 10), 10u);
    EXPECT_EQ(ops.received, std::vector<BYTE>(data, data + 10));
    // Busy, out of paper, off-line and a write that took nothing: one pause each.
    EXPECT_EQ(sleeper.Pauses(), (std::vector<DWORD>{5, 5, 5, 5}));
}

TEST_F(PortLptTest, WriteGivesUpAfterTheLimitWithWhatWasTaken)
{
    struct Case {
        DWORD multiplier;
        DWORD length;
        DWORD limit;
    } cases[] = {{0, 4, 300000}, {2, 10, 300020}};
    for (const Case& c : cases) {
        sleeper.Clear();
        ops.received.clear();
        CPortLpt p;
        _PORT_SETTINGS s;
        s.strPortName = "LPT1";
        s.Timeouts = COMMTIMEOUTS{10, 10, 10, c.multiplier, 1234};
        ASSERT_TRUE(p.SetSettings(s));
        ASSERT_TRUE(p.Open());
        ops.repeatLastWrite = true;
        ops.writes = {1, -EAGAIN};
        std::vector<BYTE> data(c.length, 0x41);
        EXPECT_EQ(p.Write(data.data(), c.length), 1u);
        EXPECT_EQ(sleeper.Total(), c.limit);
        ops.repeatLastWrite = false;
        ops.writes.clear();
    }
}

TEST_F(PortLptTest, WriteStopsAtADeviceFailureAndRefusesEmptyCalls)
{
    CPortLpt& p = MakePort();
    BYTE b = 0x41;
    EXPECT_EQ(p.Write(&b, 1), 0u); // not open
    ASSERT_TRUE(p.Open());
    EXPECT_EQ(p.Write(nullptr, 1), 0u);
    EXPECT_EQ(p.Write(&b, 0), 0u);
    ops.writes = {-ENODEV};
    EXPECT_EQ(p.Write(&b, 1), 0u);
    EXPECT_TRUE(sleeper.Pauses().empty());
    EXPECT_TRUE(ops.received.empty());
}

// --- Reads ----------------------------------------------------------------------------

struct ReadCase {
    const char* what;
    DWORD length;
    std::vector<std::string> script; // "" is a read that finds nothing
    std::string expected;
    std::vector<DWORD> pauses;
};

class PortLptReadTest : public PortLptTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PortLptReadTest, ReadKeepsTheTotalAndIntervalLimits)
{
    const ReadCase& c = GetParam();
    CPortLpt& p = MakePort();
    ASSERT_TRUE(p.Open());
    ops.reads.assign(c.script.begin(), c.script.end());
    std::vector<char> buf(c.length + 4, '#');
    DWORD n = p.Read(buf.data(), c.length);
    EXPECT_EQ(std::string(buf.data(), n), c.expected) << c.what;
    EXPECT_EQ(buf[c.length], '#') << "wrote past the length";
    EXPECT_EQ(sleeper.Pauses(), c.pauses) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, PortLptReadTest,
    ::testing::Values(
        // Silent printer: 10 + 10 x 1 ms, then 10 + 10 x 4 ms.
        ReadCase{"silent 1", 1, {}, "", {5, 5, 5, 5}},
        ReadCase{"silent 4", 4, {}, "", {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
        // Everything at once ends at once.
        ReadCase{"all", 3, {"abc"}, "abc", {}},
        // More waiting than asked for: only the length is taken.
        ReadCase{"more", 2, {"abcd"}, "ab", {}},
        // A byte, then silence: the 10 ms between bytes end the read.
        ReadCase{"interval", 8, {"", "a", "", "", "", ""}, "a", {5, 5, 5}},
        // Bytes 5 ms apart keep the read going; it ends 10 ms after the last.
        ReadCase{"steady", 8, {"a", "", "b", "", "c", "", "d"}, "abcd", {5, 5, 5, 5, 5}},
        // A byte that comes late has only what is left of the 30 ms total.
        ReadCase{"total", 2, {"", "", "", "", "", "a"}, "a", {5, 5, 5, 5, 5, 5}},
        ReadCase{"late", 1, {"", "", "", "z"}, "z", {5, 5, 5}}));

TEST_F(PortLptTest, ReadStopsAtAFailureAndRefusesEmptyCalls)
{
    CPortLpt& p = MakePort();
    char c = 0;
    EXPECT_EQ(p.Read(&c, 1), 0u); // not open
    ASSERT_TRUE(p.Open());
    EXPECT_EQ(p.Read(nullptr, 1), 0u);
    EXPECT_EQ(p.Read(&c, 0), 0u);
    EXPECT_EQ(ops.readCalls, 0);
    // No reverse channel: the driver says EIO at once.
    struct FailOps : LptFakeOps {
        ssize_t Read(int, void*, std::size_t) override { return -EIO; }
    };
    FailOps failing;
    SetPortDeviceOps(&failing);
    CPortLpt q;
    _PORT_SETTINGS s;
    s.strPortName = "LPT1";
    ASSERT_TRUE(q.SetSettings(s));
    ASSERT_TRUE(q.Open());
    EXPECT_EQ(q.Read(&c, 1), 0u);
    EXPECT_TRUE(sleeper.Pauses().empty());
    q.Close();
    SetPortDeviceOps(&ops);
}

} // namespace
