// A transfer of several writes holds only while every byte goes over the one link it
// began on.
#include "common/MessageRecorder.h"
#include "link/PortEthernet.h"
#include "link/Transfer.h"
#include "sim/RecordingSleeper.h"
#include "sim/SimPrinter.h"
#include "sim/TestPort.h"
#include <thread>
#include <gtest/gtest.h>

using namespace tsysim;

namespace {

class TransferOverTcp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sim.Start());
        m_previousBound = CPortEthernet::SetReceiveTimeoutMs(100);
        m_mng.SetSettings(m_sim.PortSettings(), m_sim.Interface());
        ASSERT_TRUE(m_mng.Open());
        ASSERT_TRUE(m_sim.WaitForEvents(SimEvent::Connected, 1, 2000));
    }
    void TearDown() override
    {
        m_mng.Close();
        CPortEthernet::SetReceiveTimeoutMs(m_previousBound);
    }
    // The printer drops the line (reset) once it has the command that starts with prefix.
    void DropAfter(const Bytes& prefix)
    {
        SimRule rule;
        rule.prefix = prefix;
        rule.reply = [this](const Bytes&) {
            m_sim.DropConnections(true);
            return Bytes();
        };
        rule.times = 1;
        m_sim.AddRule(rule);
    }

    SimPrinter m_sim{SimPrinter::Tcp};
    CPortMng m_mng;
    MessageRecorder m_messages;
    RecordingSleeper m_sleeper;
    int m_previousBound = 0;
};

const Bytes kFirst = B({0x1B, 0x40});
const Bytes kSecond = B({0x1B, 0x3D, 0x01});
const Bytes kThird = B({0x1D, 0x61, 0x00});

TEST_F(TransferOverTcp, AllOnOneLinkHolds)
{
    CTransfer t(m_mng);
    EXPECT_TRUE(t.Write(kFirst.data(), 2));
    EXPECT_TRUE(t.Write(kSecond.data(), 3));
    EXPECT_TRUE(t.Write(nullptr, 0)) << "an empty write sends nothing and keeps the state";
    EXPECT_TRUE(t.Ok());
    EXPECT_EQ(t.Delivered(), 5u);
    ASSERT_TRUE(m_sim.WaitForBytes(5, 2000));
    EXPECT_EQ(m_sim.Received(), kFirst + kSecond);
}

// The line drops after the first write: the manager closes and opens a new connection
// but does not send the second write on it (the printer would get it without the
// first), the transfer fails, and nothing more follows. The new link is usable.
TEST_F(TransferOverTcp, ALinkLostInTheMiddleFailsItAndSendsNothingOnTheNewOne)
{
    DropAfter(kFirst);
    CTransfer t(m_mng);
    EXPECT_TRUE(t.Write(kFirst.data(), 2));
    ASSERT_TRUE(m_sim.WaitForEvents(SimEvent::Disconnected, 1, 2000));
    EXPECT_FALSE(t.Write(kSecond.data(), 3));
    EXPECT_FALSE(t.Write(kThird.data(), 3)) << "a failed transfer writes nothing more";
    EXPECT_FALSE(t.Ok());
    EXPECT_EQ(t.Delivered(), 2u);
    EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({1, 150}));
    ASSERT_TRUE(m_sim.WaitForEvents(SimEvent::Connected, 2, 2000));
    EXPECT_TRUE(m_mng.IsOpen()) << "the manager still reopened";

    // A single command after it is the manager's business alone: it goes out as usual.
    EXPECT_EQ(m_mng.Write(kThird.data(), 3), 3u);
    ASSERT_TRUE(m_sim.WaitForBytes(5, 2000));
    EXPECT_EQ(m_sim.ReceivedOn(1), kFirst);
    EXPECT_EQ(m_sim.ReceivedOn(2), kThird) << HexDiff(m_sim.ReceivedOn(2), kThird);
}

// The line dropped before the transfer's first byte: the retry sends that first write
// whole on the new link, which is then the transfer's one link.
TEST_F(TransferOverTcp, AFirstWriteResentWholeBeginsItOnTheNewLink)
{
    m_sim.DropConnections(true);
    ASSERT_TRUE(m_sim.WaitForEvents(SimEvent::Disconnected, 1, 2000));
    CTransfer t(m_mng);
    EXPECT_TRUE(t.Write(kFirst.data(), 2));
    EXPECT_TRUE(t.Write(kSecond.data(), 3));
    EXPECT_TRUE(t.Ok());
    EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({150, 1, 1}));
}

// Between two separate commands the line drops: the second one is the manager's alone,
// and its retry sends it whole on the new connection.
TEST_F(TransferOverTcp, ADropBetweenTwoCommandsResendsTheSecondWhole)
{
    m_sim.DropAfterBytes(2);
    EXPECT_EQ(m_mng.Write(kFirst.data(), 2), 2u);
    ASSERT_TRUE(m_sim.WaitForEvents(SimEvent::Disconnected, 1, 2000));
    EXPECT_EQ(m_mng.Write(kSecond.data(), 3), 3u);
    ASSERT_TRUE(m_sim.WaitForBytes(5, 2000));
    EXPECT_EQ(m_sim.ReceivedOn(1), kFirst);
    EXPECT_EQ(m_sim.ReceivedOn(2), kSecond);
    EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({1, 150, 1}));
}

// A read in the middle that found the line gone reopened it: the rest would go over a
// new link.
TEST_F(TransferOverTcp, AReopenByAReadInTheMiddleFailsIt)
{
    CTransfer t(m_mng);
    EXPECT_TRUE(t.Write(kFirst.data(), 2));
    std::uint8_t reply[4];
    EXPECT_EQ(m_mng.Read(reply, sizeof reply), 0u) << "the printer had nothing to say";
    EXPECT_FALSE(t.Ok());
    EXPECT_FALSE(t.Write(kSecond.data(), 3));
    ASSERT_TRUE(m_sim.WaitForEvents(SimEvent::Connected, 2, 2000));
    EXPECT_EQ(m_sim.Received(), kFirst) << "nothing of the transfer on the new link";
}

// The same rules against the scripted printer: exact and without a socket.
class TransferOnTestPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        _PORT_SETTINGS s;
        s.strPortName = QStringLiteral("127.0.0.1");
        s.nNetPort = 9100;
        m_mng.SetSettings(s, INTERFACE_LAN);
        ASSERT_TRUE(m_mng.Open());
    }
    CPortMng m_mng;
    TestPrinter m_printer{ReplyArrival::Block, &m_mng};
    RecordingSleeper m_sleeper;
};

TEST_F(TransferOnTestPort, AShortWriteFailsItAndNothingMoreIsWritten)
{
    m_printer.ShortWriteAt(4);
    CTransfer t(m_mng);
    EXPECT_TRUE(t.Write(kFirst.data(), 2));
    EXPECT_FALSE(t.Write(kSecond.data(), 3)) << "two of three bytes taken";
    EXPECT_FALSE(t.Write(kThird.data(), 3));
    EXPECT_EQ(t.Delivered(), 4u);
    EXPECT_EQ(m_printer.Written(), B({0x1B, 0x40, 0x1B, 0x3D}));
    EXPECT_EQ(m_printer.Links(), 1) << "a partial count is no failure of the port: no reopen";
    EXPECT_TRUE(m_sleeper.Pauses().empty());
}

// The line drops inside the second write: the write comes back short with what the
// printer took, which ends the transfer; the next single command finds the line gone and
// goes whole over a new one.
TEST_F(TransferOnTestPort, ALineDroppedInsideAWrite)
{
    m_printer.ResetAfter(3);
    CTransfer t(m_mng);
    EXPECT_TRUE(t.Write(kFirst.data(), 2));
    EXPECT_FALSE(t.Write(kSecond.data(), 3));
    EXPECT_FALSE(t.Write(kThird.data(), 3));
    EXPECT_EQ(m_printer.Link(1), B({0x1B, 0x40, 0x1B}));
    EXPECT_EQ(m_printer.Links(), 1);
    EXPECT_TRUE(m_sleeper.Pauses().empty());

    EXPECT_EQ(m_mng.Write(kThird.data(), 3), 3u);
    EXPECT_EQ(m_printer.Link(2), kThird);
    EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({150}));
}

// The line drops right after the first write: the second moves nothing, the manager
// opens a new link without sending it there, and a command on its own after that is
// sent as usual.
TEST_F(TransferOnTestPort, ALineDroppedBetweenWritesGetsNothingOfItOnTheNewLink)
{
    m_printer.ResetAfter(2);
    CTransfer t(m_mng);
    EXPECT_TRUE(t.Write(kFirst.data(), 2));
    EXPECT_FALSE(t.Write(kSecond.data(), 3));
    EXPECT_FALSE(t.Write(kThird.data(), 3));
    EXPECT_EQ(t.Delivered(), 2u);
    EXPECT_EQ(m_printer.Links(), 2) << "closed and opened again";
    EXPECT_EQ(m_printer.Link(1), kFirst);
    EXPECT_EQ(m_printer.Link(2), Bytes());
    EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({150}));

    EXPECT_EQ(m_mng.Write(kThird.data(), 3), 3u);
    EXPECT_EQ(m_printer.Link(2), kThird);
}

// The line drops only as the second write begins: the check before it found the link
// intact, so the write's own failure makes the reopen. On a serial or USB link, where
// nothing is left to check, that is the only way a drop is found. The piece still must
// not go on the new link.
TEST_F(TransferOnTestPort, ALaterWriteThatMovesNothingIsNotRetriedOnTheNewLink)
{
    for (const int kind : {INTERFACE_LAN, INTERFACE_SERIAL, INTERFACE_USB}) {
        SCOPED_TRACE(kind == INTERFACE_LAN ? "network" : kind == INTERFACE_SERIAL ? "serial" : "USB");
        TestPrinter printer(ReplyArrival::Block, &m_mng);
        ASSERT_TRUE(m_mng.SetSettings(SettingsFor(kind), kind));
        ASSERT_TRUE(m_mng.Open());
        m_sleeper.Clear();

        CTransfer t(m_mng);
        EXPECT_TRUE(t.Write(kFirst.data(), 2));
        printer.DropLineAtNextWrite();
        EXPECT_FALSE(t.Write(kSecond.data(), 3));
        EXPECT_FALSE(t.Ok());
        EXPECT_EQ(t.Delivered(), 2u);
        EXPECT_EQ(printer.Links(), 2) << "the manager still reopened";
        EXPECT_EQ(printer.Link(1), kFirst);
        EXPECT_EQ(printer.Link(2), Bytes()) << HexDiff(printer.Link(2), Bytes());
        EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({150}));

        EXPECT_EQ(m_mng.Write(kThird.data(), 3), 3u) << "a command on its own goes as usual";
        EXPECT_EQ(printer.Link(2), kThird);
    }
}

// A transfer cancelled while the printer takes nothing ends at once, and the manager does
// not reopen for it.
TEST_F(TransferOnTestPort, ACancelledWriteIsNotRetried)
{
    m_printer.SetStalled(true);
    std::thread canceller([this] {
        for (int i = 0; i < 2000 && !m_printer.InStall(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_mng.CancelTransfers();
    });
    CTransfer t(m_mng);
    EXPECT_FALSE(t.Write(kFirst.data(), 2));
    canceller.join();
    EXPECT_TRUE(m_printer.StallEndedByCancel());
    EXPECT_EQ(m_printer.Links(), 1);
    EXPECT_TRUE(m_sleeper.Pauses().empty());
    EXPECT_TRUE(m_mng.TransfersCancelled());
    m_mng.ResetCancel();
    m_printer.SetStalled(false);
    EXPECT_EQ(m_mng.Write(kFirst.data(), 2), 2u) << "after the reset the link works as before";
}

// The printer's network stack acknowledges bytes only when the program waits for it, so
// the tests see exactly which operation checks them.
class DeferredAcknowledgement : public TransferOnTestPort {
protected:
    void SetUp() override
    {
        TransferOnTestPort::SetUp();
        m_printer.DelayAcknowledgements(true);
    }
};

// A command on its own is checked when the next operation starts. When the line lost
// it, the link is closed, reopened after the pause and the command goes once more, then
// the operation goes on; nothing else is resent and no pause is added.
TEST_F(DeferredAcknowledgement, ACommandLostWithTheLineGoesOnceMoreBeforeTheNextOperation)
{
    enum class Next { Command, Read, Close, Transfer };
    const struct {
        const char* name;
        Next next;
        Bytes onNewLink;
    } cases[] = {
        {"another command", Next::Command, kFirst + kSecond},
        {"a read", Next::Read, kFirst},
        {"a close", Next::Close, kFirst},
        {"a transfer", Next::Transfer, kFirst + kSecond},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPrinter printer(ReplyArrival::Block, &m_mng);
        printer.DelayAcknowledgements(true);
        printer.ReplyTo(kFirst, B({0x12}));
        ASSERT_TRUE(m_mng.Open());
        m_sleeper.Clear();

        EXPECT_EQ(m_mng.Write(kFirst.data(), 2), 2u);
        EXPECT_TRUE(printer.Written().empty()) << "the write did not wait for the printer";
        printer.DropLine();
        std::uint8_t reply[4] = {};
        switch (c.next) {
        case Next::Command:
            EXPECT_EQ(m_mng.Write(kSecond.data(), 3), 3u);
            EXPECT_TRUE(m_mng.Confirm());
            break;
        case Next::Read:
            EXPECT_EQ(m_mng.Read(reply, sizeof reply), 1u) << "the answer to the command sent again";
            EXPECT_EQ(reply[0], 0x12);
            break;
        case Next::Close:
            m_mng.Close();
            break;
        case Next::Transfer: {
            CTransfer t(m_mng);
            EXPECT_TRUE(t.Write(kSecond.data(), 3)) << "the transfer begins on the new link";
            EXPECT_TRUE(t.Ok());
            break;
        }
        }
        EXPECT_EQ(printer.Links(), 2);
        EXPECT_EQ(printer.Link(1), Bytes());
        EXPECT_EQ(printer.Link(2), c.onNewLink) << HexDiff(printer.Link(2), c.onNewLink);
        EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({150}));
    }
}

// Closing waits for what is still on its way instead of dropping it.
TEST_F(DeferredAcknowledgement, CloseLetsThePrinterTakeTheLastCommand)
{
    EXPECT_EQ(m_mng.Write(kFirst.data(), 2), 2u);
    m_mng.Close();
    EXPECT_EQ(m_printer.Link(1), kFirst);
    EXPECT_EQ(m_printer.Links(), 1);
    EXPECT_TRUE(m_sleeper.Pauses().empty());
}

// The writes of a transfer do not wait for each other's acknowledgements; its end does.
// Bytes of it that the line lost - found by a later write or by the end check - fail it,
// are never sent again, and nothing more of it reaches the new link.
TEST_F(DeferredAcknowledgement, ATransfersLostBytesFailItAndAreNeverSentAgain)
{
    for (const bool foundByAWrite : {true, false}) {
        SCOPED_TRACE(foundByAWrite ? "found by a later write" : "found at the end");
        TestPrinter printer(ReplyArrival::Block, &m_mng);
        printer.DelayAcknowledgements(true);
        ASSERT_TRUE(m_mng.Open());
        m_sleeper.Clear();

        CTransfer t(m_mng);
        EXPECT_TRUE(t.Write(kFirst.data(), 2));
        EXPECT_TRUE(t.Write(kSecond.data(), 3));
        EXPECT_EQ(printer.Confirms(), 0) << "no write waited for the one before";
        printer.DropLine();
        if (foundByAWrite) {
            EXPECT_FALSE(t.Write(kThird.data(), 3));
        }
        EXPECT_FALSE(t.Ok());
        EXPECT_FALSE(t.Write(kThird.data(), 3));
        EXPECT_EQ(printer.Links(), 2) << "the link is usable again";
        EXPECT_EQ(m_sleeper.Pauses(), std::vector<DWORD>({150}));

        EXPECT_EQ(m_mng.Write(kThird.data(), 3), 3u) << "a command on its own goes as usual";
        m_mng.Close();
        EXPECT_EQ(printer.Link(1), Bytes());
        EXPECT_EQ(printer.Link(2), kThird) << HexDiff(printer.Link(2), kThird);
    }
}

// A transfer whose bytes all arrived ends well once the end check has them.
TEST_F(DeferredAcknowledgement, ATransferEndsWellOnceItsBytesAreAcknowledged)
{
    CTransfer t(m_mng);
    EXPECT_TRUE(t.Write(kFirst.data(), 2));
    EXPECT_TRUE(t.Write(kSecond.data(), 3));
    EXPECT_TRUE(m_printer.Written().empty());
    EXPECT_TRUE(t.Ok());
    EXPECT_EQ(m_printer.Confirms(), 1);
    EXPECT_EQ(m_printer.Link(1), kFirst + kSecond);
    EXPECT_TRUE(m_sleeper.Pauses().empty());
}

} // namespace
