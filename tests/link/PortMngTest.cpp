// The port manager: which port class a setting makes, and what it does without a port.
#include "link/PortMng.h"
#include "link/PortCom.h"
#include "sim/RecordingSleeper.h"
#include "sim/SimPrinter.h"
#include "sim/TestPort.h"
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <gtest/gtest.h>

using tsysim::RecordingSleeper;

namespace {

// One row of the table: name and netPort go into the settings, chosen is the interface passed
// beside them, expected is what m_nInterface must be afterwards and result is what SetSettings
// returns. The last two are separate because a refused setting still changes the interface.
struct ChoiceCase {
    const char* name;
    int netPort;
    int chosen;
    int expected;
    BOOL result;
};

class PortClassChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PortClassChoice, FollowsTheNameNotTheRadio)
{
    const ChoiceCase& c = GetParam();
    CPortMng mng;
    _PORT_SETTINGS s;
    s.strPortName = QString::fromUtf8(c.name);
    s.nNetPort = c.netPort;
    s.dwBaudRate = 9600;
    EXPECT_EQ(mng.SetSettings(s, c.chosen), c.result);
    EXPECT_EQ(mng.m_nInterface, c.expected);
    EXPECT_NE(mng.Port(), nullptr) << "the new object stays current, also when it refused";
    EXPECT_FALSE(mng.IsOpen()) << "SetSettings does not open";
    // Serial and parallel objects report replies byte by byte, while USB and network ones report
    // them in blocks, so this also checks that the object made matches m_nInterface.
    const bool byteWise = c.expected == INTERFACE_SERIAL || c.expected == INTERFACE_PARALLEL;
    EXPECT_EQ(mng.Port()->Replies(), byteWise ? ReplyArrival::ByteByByte : ReplyArrival::Block);
    // These hold for the refused rows too: the manager keeps the new settings even when
    // SetSettings returns FALSE.
    EXPECT_EQ(mng.m_PortSettings.strPortName, s.strPortName);
    EXPECT_EQ(mng.m_PortSettings.nNetPort, c.netPort);
    EXPECT_EQ(mng.m_PortSettings.dwBaudRate, 9600u);
}

// The rows fix an order of tests. An upper-case COM or LPT name wins first, even over port 9100
// with WLAN chosen. Then a port number other than 0 gives a network port, where the radio only
// tells WLAN from LAN: INTERFACE_SERIAL with 9100 ends as LAN. What is left goes to USB, including
// "com3" and an IP address with port 0. An empty name is refused by USB but taken by the network
// port.
INSTANTIATE_TEST_SUITE_P(Table, PortClassChoice,
    ::testing::Values(
        ChoiceCase{"COM1", 0, INTERFACE_SERIAL, INTERFACE_SERIAL, TRUE},
        ChoiceCase{"\\\\.\\COM12", 0, INTERFACE_SERIAL, INTERFACE_SERIAL, TRUE},
        ChoiceCase{"COM2", 9100, INTERFACE_WLAN, INTERFACE_SERIAL, TRUE},
        ChoiceCase{"com3", 0, INTERFACE_SERIAL, INTERFACE_USB, TRUE},
        ChoiceCase{"LPT1", 0, INTERFACE_PARALLEL, INTERFACE_PARALLEL, TRUE},
        ChoiceCase{"lpt1", 0, INTERFACE_PARALLEL, INTERFACE_USB, TRUE},
        ChoiceCase{"", 0, INTERFACE_SERIAL, INTERFACE_USB, FALSE},
        ChoiceCase{"", 0, INTERFACE_LAN, INTERFACE_USB, FALSE},
        ChoiceCase{"192.168.0.10", 0, INTERFACE_LAN, INTERFACE_USB, TRUE},
        ChoiceCase{"192.168.0.10", 9100, INTERFACE_WLAN, INTERFACE_WLAN, TRUE},
        ChoiceCase{"192.168.0.10", 9100, INTERFACE_LAN, INTERFACE_LAN, TRUE},
        ChoiceCase{"192.168.0.10", 9100, INTERFACE_SERIAL, INTERFACE_LAN, TRUE},
        ChoiceCase{"", 9100, INTERFACE_WLAN, INTERFACE_WLAN, TRUE}));

TEST(PortMng, CloseKeepsKindAndSettingsAndLaterTransfersDoNothing)
{
    RecordingSleeper sleeper;
    CPortMng mng;
    _PORT_SETTINGS s;
    s.strPortName = QStringLiteral("192.168.0.10");
    s.nNetPort = 9100;
    mng.SetSettings(s, INTERFACE_WLAN);
    mng.Close();
    EXPECT_EQ(mng.Port(), nullptr);
    EXPECT_EQ(mng.m_nInterface, INTERFACE_WLAN);
    EXPECT_EQ(mng.m_PortSettings.strPortName, s.strPortName);

    char buf[4] = {1, 2, 3, 4};
    EXPECT_EQ(mng.Write(buf, 4), 0u);
    EXPECT_EQ(mng.Read(buf, 4), 0u);
    EXPECT_EQ(mng.Port(), nullptr) << "no object is made by a transfer after Close";
    // An empty list shows that neither the retry pauses nor the 150 ms pause before a reopen was
    // reached.
    EXPECT_TRUE(sleeper.Pauses().empty());
}

TEST(PortMng, UsbReadTriesElevenTimesThenReopensOnce)
{
    RecordingSleeper sleeper;
    CPortMng mng;
    _PORT_SETTINGS s;
    // The path does not exist and Open is not called, so no read can bring data and the full retry
    // sequence runs.
    s.strPortName = QStringLiteral("/nonexistent/usb/lp9");
    ASSERT_TRUE(mng.SetSettings(s, INTERFACE_USB));
    ASSERT_EQ(mng.m_nInterface, INTERFACE_USB);
    char buf[16];
    EXPECT_EQ(mng.Read(buf, sizeof buf), 0u);
    // Parentheses matter here: this makes ten elements of 15, where braces would make the two
    // elements 10 and 15. With the 150 added, the recorded pauses come to 300 ms.
    std::vector<DWORD> expected(10, 15);
    expected.push_back(150);
    EXPECT_EQ(sleeper.Pauses(), expected) << "ten 15 ms pauses between eleven reads, then 150 ms before the reopen";
    EXPECT_NE(mng.Port(), nullptr) << "the failed reopen leaves an unopened object";
    EXPECT_FALSE(mng.IsOpen());
}

// Asking to move nothing is the caller's slip, not a failure of the line: no reopen.
TEST(PortMng, EmptyTransferReturnsZeroWithoutReopening)
{
    tsysim::SimPrinter sim(tsysim::SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    RecordingSleeper sleeper;
    CPortMng mng;
    mng.SetSettings(sim.PortSettings(), sim.Interface());
    ASSERT_TRUE(mng.Open());
    // Open can return before the simulator has noted the connection. Without this wait the event
    // count at the end could be read too early.
    ASSERT_TRUE(sim.WaitForEvents(tsysim::SimEvent::Connected, 1, 2000));
    // Kept only to compare addresses later. The simulator is still listening, so a needless reopen
    // would succeed and would have to be noticed by the pause, the pointer or a further event.
    IPort* port = mng.Port();
    char buf[8] = {};
    EXPECT_EQ(mng.Write(nullptr, 5), 0u);
    EXPECT_EQ(mng.Write(buf, 0), 0u);
    EXPECT_EQ(mng.Read(nullptr, 5), 0u);
    EXPECT_EQ(mng.Read(buf, 0), 0u);
    EXPECT_TRUE(sleeper.Pauses().empty());
    EXPECT_EQ(mng.Port(), port);
    EXPECT_TRUE(mng.IsOpen());
    EXPECT_EQ(sim.Events().size(), 1u) << "still the first connection";
}

TEST(PortMng, OpenBuildsAMissingObjectFromTheLastSettings)
{
    tsysim::SimPrinter sim(tsysim::SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    CPortMng mng;
    // WLAN is passed explicitly so that the check after the rebuild shows the chosen kind of
    // network surviving Close, not just the address and port.
    mng.SetSettings(sim.PortSettings(), INTERFACE_WLAN);
    mng.Close();
    ASSERT_EQ(mng.Port(), nullptr);
    EXPECT_TRUE(mng.Open());
    EXPECT_TRUE(mng.IsOpen());
    EXPECT_TRUE(mng.Open()) << "already open";
    EXPECT_EQ(mng.m_nInterface, INTERFACE_WLAN);
    EXPECT_TRUE(sim.WaitForEvents(tsysim::SimEvent::Connected, 1, 2000));
    EXPECT_EQ(sim.Events().size(), 1u) << "a second Open does not connect again";
}

// A serial line chosen by its device path (a USB serial adapter, here the simulator's
// pseudo-terminal) is a serial port with the line settings; a path that is no terminal
// stays with the USB class.
TEST(PortMng, TerminalDevicePathChosenAsSerialIsASerialLine)
{
    tsysim::SimPrinter sim(tsysim::SimPrinter::Pty);
    ASSERT_TRUE(sim.Start());
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // A symbolic link gives the pseudo-terminal the name of a USB serial adapter, so the port
    // choice has to follow the link to find a terminal.
    const QString link = tmp.path() + "/ttyUSB0";
    ASSERT_TRUE(QFile::link(sim.DevicePath(), link));
    const QString file = tmp.path() + "/ttyUSB1";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A FIFO named like a modem device shows that the name alone does not make a serial line.
    // Opening a FIFO for one direction can also block until the other end is opened, so a change
    // to the terminal test must not wait here.
    ASSERT_EQ(mkfifo((tmp.path() + "/ttyACM0").toLocal8Bit().constData(), 0600), 0);
    const QString fifoLink = tmp.path() + "/ttyACM1";
    ASSERT_TRUE(QFile::link(tmp.path() + "/ttyACM0", fifoLink));

    // Only a path that leads to a terminal and is chosen as serial gives INTERFACE_SERIAL. The
    // other rows break one of the two conditions: another radio choice, a character device that is
    // no terminal, a plain file, a FIFO, a missing path, or a bare name without its directory.
    struct {
        QString path;
        int chosen;
        int expected;
    } cases[] = {
        {sim.DevicePath(), INTERFACE_SERIAL, INTERFACE_SERIAL},
        {link, INTERFACE_SERIAL, INTERFACE_SERIAL},
        // The USB role of the tests is a pseudo-terminal too: the radio decides.
        {sim.DevicePath(), INTERFACE_USB, INTERFACE_USB},
        {link, INTERFACE_PARALLEL, INTERFACE_USB},
        {"/dev/null", INTERFACE_SERIAL, INTERFACE_USB},
        {file, INTERFACE_SERIAL, INTERFACE_USB},
        {tmp.path() + "/ttyACM0", INTERFACE_SERIAL, INTERFACE_USB},
        {fifoLink, INTERFACE_SERIAL, INTERFACE_USB},
        {tmp.path() + "/ttyUSB9", INTERFACE_SERIAL, INTERFACE_USB},
        {"ttyUSB0", INTERFACE_SERIAL, INTERFACE_USB},
    };
    for (const auto& c : cases) {
        CPortMng mng;
        _PORT_SETTINGS s;
        s.strPortName = c.path;
        s.dwBaudRate = 19200;
        s.nDataBits = 8;
        // Choosing the class is separate from opening, so even the path that does not exist is
        // accepted here.
        EXPECT_TRUE(mng.SetSettings(s, c.chosen)) << c.path.toStdString();
        EXPECT_EQ(mng.m_nInterface, c.expected) << c.path.toStdString() << " chosen as " << c.chosen;
        EXPECT_EQ(mng.m_PortSettings.strPortName, c.path);
    }

    // Through the link: exact bytes at the panel's speed.
    RecordingSleeper sleeper;
    CPortMng mng;
    _PORT_SETTINGS s;
    s.strPortName = link;
    s.dwBaudRate = 19200;
    s.nDataBits = 8;
    s.nFlowControl = FLOW_NONE;
    ASSERT_TRUE(mng.SetSettings(s, INTERFACE_SERIAL));
    ASSERT_TRUE(mng.Open());
    const tsysim::Bytes cmd = tsysim::B({0x1B, 0x40, 0x1D, 0x49, 0x43});
    EXPECT_EQ(mng.Write(cmd.data(), DWORD(cmd.size())), cmd.size());
    ASSERT_TRUE(sim.WaitForBytes(cmd.size(), 2000));
    EXPECT_EQ(sim.Received(), cmd) << tsysim::HexDiff(sim.Received(), cmd);
    termios t{};
    ASSERT_TRUE(sim.LineSettings(t));
    // termios speeds are compared through their B constants, since the stored code need not equal
    // the number of bits per second.
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    EXPECT_EQ(mng.Port()->Replies(), ReplyArrival::ByteByByte);
}

#ifndef NDEBUG
// A second thread that calls while the first is inside (its write stalled).
void TwoThreadsInside()
{
    CPortMng mng;
    tsysim::TestPrinter printer(ReplyArrival::Block, &mng);
    // Set before the worker starts, so its write cannot finish before the second call arrives.
    printer.SetStalled(true);
    _PORT_SETTINGS s;
    s.strPortName = QStringLiteral("127.0.0.1");
    s.nNetPort = 9100;
    mng.SetSettings(s, INTERFACE_LAN);
    mng.Open();
    const char cmd[] = "\x1B\x40";
    std::thread worker([&] { mng.Write(cmd, 2); });
    // Waits up to 2000 rounds of at least 1 ms for the worker to be inside its write. Calling
    // earlier could let the two writes run one after the other, with no overlap to catch.
    for (int i = 0; i < 2000 && !printer.InStall(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mng.Write(cmd, 2);
    // Reached only if the overlapping write was not stopped. Cancelling releases the stalled
    // worker so that join returns, and the death test then fails instead of hanging.
    mng.CancelTransfers();
    worker.join();
}

// Two threads inside the manager at once is the caller's fault; a debug build stops it.
TEST(PortMngDeathTest, TwoThreadsAtOnceAreCaught)
{
    // The threadsafe style runs the test binary afresh for the child process instead of continuing
    // from a bare fork, which matters because the body starts a thread of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must both die and print this text on stderr, so a crash for some other reason does
    // not pass. The parent process never runs the function itself.
    EXPECT_DEATH(TwoThreadsInside(), "one thread at a time");
}
#endif

} // namespace
