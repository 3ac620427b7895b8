// What a failed network link costs: only a command of which nothing arrived goes once
// more, a failure is never reported as delivered, and one operation reopens at most once.
#include "link/PortEthernet.h"
#include "link/PortMng.h"
#include "sim/RecordingSleeper.h"
#include "sim/SimPrinter.h"
#include "sim/TestPort.h"
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <chrono>
#include <thread>

using namespace tsysim;

namespace {

const Bytes kFirst = B({0x1B, 0x40});
const Bytes kSecond = B({0x1B, 0x3D, 0x01});
const Bytes kThird = B({0x1D, 0x61, 0x00});
const Bytes kCommand = B({0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x50});

// The scripted printer: exact, without a socket. Start puts it on a network kind.
class ScriptedLoss : public ::testing::Test {
protected:
    void Start(TestPrinter& printer)
    {
        ASSERT_TRUE(m_mng.SetSettings(SettingsFor(INTERFACE_LAN), INTERFACE_LAN));
        ASSERT_TRUE(m_mng.Open());
        printer.DelayAcknowledgements(true);
        m_sleeper.Clear();
    }
    bool Send(const Bytes& b) { return m_mng.Write(b.data(), DWORD(b.size())) == b.size(); }

    CPortMng m_mng;
    RecordingSleeper m_sleeper;
};

// The line drops with a command written: it goes again whole on the new link only when
// the printer's network stack had acknowledged none of it. Bytes it acknowledged may
// have been read (a copy would reach the printer twice) or dropped unread by the reset
// (then it never had them): either way nothing is sent again and the loss is reported.
TEST_F(ScriptedLoss, ACommandGoesAgainOnlyWhenNothingOfItWasAcknowledged)
{
    enum class Drop { BeforeAnyAck, AfterPartOfIt, TakenButNeverRead };
    const struct {
        const char* name;
        Drop drop;
        bool confirmed;
        Bytes onFirst, onSecond;
    } cases[] = {
        {"nothing acknowledged", Drop::BeforeAnyAck, true, Bytes(), kCommand},
        {"two bytes acknowledged and read", Drop::AfterPartOfIt, false, Bytes(kCommand.begin(), kCommand.begin() + 2),
         Bytes()},
        {"all acknowledged, never read", Drop::TakenButNeverRead, false, Bytes(), Bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPrinter printer(ReplyArrival::Block, &m_mng);
        ASSERT_NO_FATAL_FAILURE(Start(printer));
        if (c.drop == Drop::AfterPartOfIt)
            printer.ResetAfter(2); // found by the wait: two bytes arrive, then the reset
        if (c.drop == Drop::TakenButNeverRead) {
            printer.DelayAcknowledgements(false);
            printer.SetReading(false);
        }
        EXPECT_TRUE(Send(kCommand));
        if (c.drop != Drop::AfterPartOfIt)
            printer.DropLine();
        printer.SetReading(true);

        EXPECT_EQ(m_mng.Confirm(), c.confirmed);
        EXPECT_EQ(printer.Link(1), c.onFirst) << HexDiff(printer.Link(1), c.onFirst);
        EXPECT_EQ(printer.Link(2), c.onSecond) << HexDiff(printer.Link(2), c.onSecond);
        EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({150}));
        EXPECT_TRUE(m_mng.IsOpen()) << "the link is usable afterwards";
        EXPECT_TRUE(m_mng.Confirm()) << "a loss is reported once";
    }
}

// Closing after the line dropped makes a new link only for a command to send on it: a
// printer that restarted (it took the last command and reset the connection) costs no
// connect and no message at the end.
TEST_F(ScriptedLoss, CloseMakesALinkAgainOnlyForACommandToSendOnIt)
{
    for (const bool acknowledged : {false, true}) {
        SCOPED_TRACE(acknowledged ? "taken, then reset" : "lost before any acknowledgement");
        TestPrinter printer(ReplyArrival::Block, &m_mng);
        ASSERT_NO_FATAL_FAILURE(Start(printer));
        printer.DelayAcknowledgements(!acknowledged);
        EXPECT_TRUE(Send(kCommand));
        printer.DropLine();
        m_mng.Close();
        EXPECT_FALSE(m_mng.IsOpen());
        EXPECT_EQ(printer.OpenAttempts(), acknowledged ? 1 : 2);
        EXPECT_EQ(printer.Link(2), acknowledged ? Bytes() : kCommand);
        EXPECT_EQ(m_sleeper.Pauses(), acknowledged ? std::vector<DWORD>() : std::vector<DWORD>({150}));
    }
}

// A command lost, sent again with the next one on a new link and lost once more there is
// not sent a third time; the command lost only once still gets its second try.
TEST_F(ScriptedLoss, ACommandLostOnItsSecondTryIsNotSentAThirdTime)
{
    TestPrinter printer(ReplyArrival::Block, &m_mng);
    ASSERT_NO_FATAL_FAILURE(Start(printer));
    EXPECT_TRUE(Send(kFirst));
    printer.DropLine();
    EXPECT_TRUE(Send(kSecond)) << "its check sends the first once more, then the second goes";
    printer.DropLine();
    EXPECT_FALSE(m_mng.Confirm());
    EXPECT_EQ(printer.Links(), 3);
    EXPECT_EQ(printer.Link(3), kSecond) << HexDiff(printer.Link(3), kSecond);
    EXPECT_EQ(printer.Written(), kSecond);
    EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({150, 150}));
}

// A confirmation that finds the line gone sends the lost command once more and waits
// for it on the new link. Lost there as well, it is lost for good: the confirmation
// fails, and it makes no second link for it.
TEST_F(ScriptedLoss, ACommandResentByAConfirmationAndLostAgainFailsIt)
{
    enum class Again { TakesNone, DropsBeforeAnyAck, DropsPartWay };
    const struct {
        const char* name;
        Again again;
        Bytes onSecond;
    } cases[] = {
        {"the new line takes none of it", Again::TakesNone, Bytes()},
        {"the new line drops before acknowledging any", Again::DropsBeforeAnyAck, Bytes()},
        {"the new line drops after two bytes", Again::DropsPartWay, Bytes(kCommand.begin(), kCommand.begin() + 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPrinter printer(ReplyArrival::Block, &m_mng);
        ASSERT_NO_FATAL_FAILURE(Start(printer));
        EXPECT_TRUE(Send(kCommand));
        printer.DropLine();
        // Nothing reached the printer on the first link: the reset's count runs on the new one.
        if (c.again == Again::TakesNone)
            printer.DropLineAtNextWrite();
        if (c.again == Again::DropsBeforeAnyAck)
            printer.ResetAfter(0);
        if (c.again == Again::DropsPartWay)
            printer.ResetAfter(2);

        EXPECT_FALSE(m_mng.Confirm());
        EXPECT_EQ(printer.OpenAttempts(), 2) << "the first open and one reopen";
        EXPECT_EQ(printer.Links(), 2);
        EXPECT_EQ(printer.Link(1), Bytes());
        EXPECT_EQ(printer.Link(2), c.onSecond) << HexDiff(printer.Link(2), c.onSecond);
        EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({150}));
        EXPECT_TRUE(m_mng.Confirm()) << "a loss is reported once";
    }
}

// The check before a write found the link intact, but the write itself moves nothing:
// the write's own retry sends the command lost before it first, then the write.
TEST_F(ScriptedLoss, AWriteThatMovesNothingOnALinkThatLookedIntactSendsTheLostCommandFirst)
{
    TestPrinter printer(ReplyArrival::Block, &m_mng);
    ASSERT_NO_FATAL_FAILURE(Start(printer));
    EXPECT_TRUE(Send(kFirst));
    printer.DropLineAtNextWrite();
    EXPECT_TRUE(Send(kSecond));
    EXPECT_TRUE(m_mng.Confirm());
    EXPECT_EQ(printer.Link(1), Bytes());
    EXPECT_EQ(printer.Link(2), kFirst + kSecond) << HexDiff(printer.Link(2), kFirst + kSecond);
    EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({150}));
}

// Serial and USB writes wait for the device: a write that went whole on its retry's new
// link has arrived, and nothing of it or of what went before is left to confirm.
TEST_F(ScriptedLoss, ASerialOrUsbWriteWhoseRetryWorkedIsConfirmed)
{
    for (const int kind : {INTERFACE_SERIAL, INTERFACE_USB}) {
        SCOPED_TRACE(kind == INTERFACE_SERIAL ? "serial" : "USB");
        TestPrinter printer(ReplyArrival::Block, &m_mng);
        ASSERT_TRUE(m_mng.SetSettings(SettingsFor(kind), kind));
        ASSERT_TRUE(m_mng.Open());
        m_sleeper.Clear();

        EXPECT_TRUE(Send(kFirst));
        printer.DropLineAtNextWrite();
        EXPECT_TRUE(Send(kSecond));
        EXPECT_TRUE(m_mng.Confirm());
        EXPECT_EQ(printer.Link(1), kFirst);
        EXPECT_EQ(printer.Link(2), kSecond) << HexDiff(printer.Link(2), kSecond);
        EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({150}));
    }
}

// The check at the start of an operation found the line gone and made the operation's
// one close, pause and reopen: a reopen that fails (a printer restarting) fails the
// operation at once, and a new link on which the operation still gets nothing is not
// made again. The next operation tries anew.
TEST_F(ScriptedLoss, OneOperationClosesPausesAndReopensOnce)
{
    enum class Op { Write, Read, Confirm };
    enum class NewLink { Refused, Idle, TakesNothing };
    const struct {
        const char* name;
        Op op;
        NewLink newLink;
        int links;
    } cases[] = {
        {"a write, the printer restarting", Op::Write, NewLink::Refused, 1},
        {"a read, the printer restarting", Op::Read, NewLink::Refused, 1},
        {"a confirmation, the printer restarting", Op::Confirm, NewLink::Refused, 1},
        {"a read the new link leaves unanswered", Op::Read, NewLink::Idle, 2},
        // It drops as the lost command goes again on it, and takes the write no more.
        {"a write the new link takes nothing of", Op::Write, NewLink::TakesNothing, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPrinter printer(ReplyArrival::Block, &m_mng);
        ASSERT_NO_FATAL_FAILURE(Start(printer));
        EXPECT_TRUE(Send(kFirst));
        printer.DropLine();
        if (c.newLink == NewLink::Refused)
            printer.RefuseOpens(1);
        if (c.newLink == NewLink::TakesNothing)
            printer.DropLineAtNextWrite();
        std::uint8_t reply[4] = {};
        switch (c.op) {
        case Op::Write: EXPECT_EQ(m_mng.Write(kSecond.data(), 3), 0u); break;
        case Op::Read: EXPECT_EQ(m_mng.Read(reply, sizeof reply), 0u); break;
        case Op::Confirm: EXPECT_FALSE(m_mng.Confirm()); break;
        }
        EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({150}));
        EXPECT_EQ(printer.OpenAttempts(), 2) << "the first open and one reopen";
        EXPECT_EQ(printer.Links(), c.links);

        // The next operation makes the link again. (The first command's loss is reported
        // by the next wait for confirmation, here or in the failed operation itself.)
        EXPECT_TRUE(Send(kThird));
        m_mng.Confirm();
        const Bytes last = printer.Link(printer.Links());
        ASSERT_GE(last.size(), kThird.size());
        EXPECT_EQ(Bytes(last.end() - 3, last.end()), kThird);
    }
}

// Over TCP on 127.0.0.1: a printer with a small receive buffer that stops reading and
// closes with bytes unread, so that its stack resets the connection.
class LossOverTcp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sim.Start());
        m_sim.SetReceiveBuffer(4096);
        m_mng.SetSettings(m_sim.PortSettings(), m_sim.Interface());
        ASSERT_TRUE(m_mng.Open());
        ASSERT_TRUE(m_sim.WaitForEvents(SimEvent::Connected, 1, 5000));
    }
    void TearDown() override { m_mng.Close(); }

    int Socket() const
    {
        const auto* port = dynamic_cast<const CPortEthernet*>(m_mng.Port());
        return port ? port->SocketHandle() : -1;
    }
    // Waits (bounded) until the connection shows the printer's reset; true at once when
    // the port has dropped the connection itself.
    bool ResetArrived() const
    {
        for (int i = 0; i < 1000; ++i) {
            pollfd p{Socket(), 0, 0};
            if (p.fd < 0 || (poll(&p, 1, 5) > 0 && (p.revents & (POLLERR | POLLHUP))))
                return true;
        }
        return false;
    }
    // The pauses of the manager and the dialogs, without the network port's pacing.
    std::vector<DWORD> LongPauses() const
    {
        std::vector<DWORD> v;
        for (DWORD ms : m_sleeper.Pauses())
            if (ms > 100)
                v.push_back(ms);
        return v;
    }

    SimPrinter m_sim{SimPrinter::Tcp};
    CPortMng m_mng;
    RecordingSleeper m_sleeper;
};

// A large command (a command file of the command test editor, say): the printer reads
// 10,000 bytes of it and resets the connection with more of it acknowledged but unread.
// Its first 10,000 bytes must not reach the printer twice.
TEST_F(LossOverTcp, ACommandThePrinterReadPartOfIsNeverSentAgain)
{
    const int room = 1 << 20; // the socket takes the whole command at once
    ASSERT_EQ(setsockopt(Socket(), SOL_SOCKET, SO_SNDBUF, &room, sizeof room), 0);
    Bytes command(100000);
    for (std::size_t i = 0; i < command.size(); ++i)
        command[i] = std::uint8_t(0x20 + i % 95); // print data: nothing the printer answers
    m_sim.DropAfterBytes(10000);
    EXPECT_GT(m_mng.Write(command.data(), DWORD(command.size())), 10000u);
    ASSERT_TRUE(m_sim.WaitForEvents(SimEvent::Disconnected, 1, 5000));
    ASSERT_TRUE(ResetArrived());

    EXPECT_FALSE(m_mng.Confirm());
    m_mng.Close();
    ASSERT_TRUE(m_sim.WaitForEvents(SimEvent::Disconnected, 2, 5000));
    const Bytes read(command.begin(), command.begin() + 10000);
    EXPECT_EQ(m_sim.ReceivedOn(1), read) << HexDiff(m_sim.ReceivedOn(1), read).substr(0, 300);
    EXPECT_EQ(m_sim.ReceivedOn(2).size(), 0u) << "none of the command on the new connection";
    EXPECT_EQ(LongPauses(), std::vector<DWORD>({150}));
}

// The printer's stack takes a command into its buffer; the printer never reads it and
// resets the connection. Acknowledged is not delivered: the confirmation fails and the
// command is not sent again (the delete-all of the NV tool would otherwise say
// "Completed").
TEST_F(LossOverTcp, ACommandTakenButNeverReadIsNotDelivered)
{
    m_sim.SetReceiving(false);
    EXPECT_EQ(m_mng.Write(kCommand.data(), DWORD(kCommand.size())), kCommand.size());
    bool acknowledged = false;
    for (int i = 0; i < 1000 && !acknowledged; ++i) {
        acknowledged = m_mng.Port()->Unconfirmed() == 0;
        if (!acknowledged)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(acknowledged);
    m_sim.DropConnections(true);
    ASSERT_TRUE(m_sim.WaitForEvents(SimEvent::Disconnected, 1, 5000));
    ASSERT_TRUE(ResetArrived());
    m_sim.SetReceiving(true);

    EXPECT_FALSE(m_mng.Confirm());
    m_mng.Close();
    ASSERT_TRUE(m_sim.WaitForEvents(SimEvent::Disconnected, 2, 5000));
    EXPECT_TRUE(m_sim.Received().empty()) << HexDiff(m_sim.Received(), Bytes());
    EXPECT_EQ(LongPauses(), std::vector<DWORD>({150}));
}

} // namespace
