// The watermark commands from the tool's menu, sent by the progress dialog's worker to the
// simulated printer, over TCP and over a pseudo-terminal.
#include "common/MessageRecorder.h"
#include "common/ModalDriver.h"
#include "link/PortEthernet.h"
#include "sim/RecordingSleeper.h"
#include "sim/SimPrinter.h"
#include "sim/TestPort.h"
#include "watermark/WatermarkDlg.h"
#include "watermark/WatermarkRender.h"
#include "watermark/WatermarkView.h"
#include "watermark/WriteProgressDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <atomic>
#include <thread>
#include <gtest/gtest.h>

using tsysim::B;
using tsysim::Bytes;
using tsysim::HexDiff;
using tsysim::SimPrinter;
using tsysim::operator+;

namespace {

using tsytest::WhileModal;

// The progress dialog closes a second after the worker's last step; fires that timer now.
// False while the timer is not running.
bool FireCloseTimer(CWriteProgressDlg* dlg, int* interval = nullptr)
{
    auto* timer = dlg->findChild<QTimer*>(QStringLiteral("closeTimer"));
    if (!timer || !timer->isActive())
        return false;
    if (interval)
        *interval = timer->isSingleShot() ? timer->interval() : -1;
    QTimerEvent fire(timer->timerId());
    QCoreApplication::sendEvent(timer, &fire);
    return true;
}

// While the progress dialog runs: presses its button once a failed transfer has turned
// it into "Close". fireTimer: the closing second is run out at once.
void CloseOnceFailed(bool fireTimer = false)
{
    WhileModal<CWriteProgressDlg>([fireTimer](CWriteProgressDlg* p) {
        if (fireTimer)
            FireCloseTimer(p);
        if (p->m_btnCancel->text() != QStringLiteral("Close"))
            return false;
        p->m_btnCancel->click();
        return true;
    });
}

class WatermarkSend : public ::testing::TestWithParam<SimPrinter::Transport> {
protected:
    void SetUp() override
    {
        // A silent printer's reply is waited for as long as the network port allows.
        m_prevReceiveMs = CPortEthernet::SetReceiveTimeoutMs(300);
        m_sim = std::make_unique<SimPrinter>(GetParam());
        ASSERT_TRUE(m_sim->Start());
        g_PortMng.SetSettings(m_sim->PortSettings(), m_sim->Interface());
        ASSERT_TRUE(g_PortMng.Open());
        m_dlg = std::make_unique<CWatermarkDlg>();
        m_dlg->AddPage(QStringLiteral("Watermark Tool"));
        m_dlg->show();
        ASSERT_NE(m_dlg->View(), nullptr);
        // A transfer ends 1000 ms after its last step; run that step at once so that the
        // tests of what was sent do not wait for it.
        QObject::connect(&m_fastClose, &QTimer::timeout, [] {
            if (auto* dlg = qobject_cast<CWriteProgressDlg*>(QApplication::activeModalWidget()))
                FireCloseTimer(dlg);
        });
        m_fastClose.start(10);
    }
    void TearDown() override
    {
        m_fastClose.stop();
        m_dlg.reset();
        g_PortMng.Close();
        CPortEthernet::SetReceiveTimeoutMs(m_prevReceiveMs);
    }
    Bytes ReceivedAfter(std::size_t n)
    {
        EXPECT_TRUE(m_sim->WaitForBytes(n, 3000));
        QTest::qWait(30);
        return m_sim->Received();
    }

    tsysim::RecordingSleeper m_sleeper;
    MessageRecorder m_rec;
    int m_prevReceiveMs = 0;
    std::unique_ptr<SimPrinter> m_sim;
    std::unique_ptr<CWatermarkDlg> m_dlg;
    QTimer m_fastClose;
};

} // namespace

TEST_P(WatermarkSend, DownloadOfTheDefaultPage)
{
    CWatermarkView* v = m_dlg->View();
    v->m_listLayers.push_back(std::make_unique<_LAYER_INFO>());
    _LAYER_INFO& r = *v->m_listLayers.front();
    r.nType = LAYER_RECTANGLE;
    r.rcPos = {0, 0, 8, 2};
    r.crFill = 0;
    v->m_nBrightness = 0;
    m_dlg->OnWatermarkDownload();
    Bytes expected = B({0x08, 0x57, 0x45, 0x00, 0x00, 0x08, 0x57, 0x44, 0x01, 0x40, 0x02, 0x4A, 0x01});
    expected.resize(23773, 0);
    expected[13] = 0xFF;      // first row, first byte
    expected[13 + 72] = 0xFF; // second row
    const Bytes got = ReceivedAfter(expected.size());
    EXPECT_EQ(got, expected) << HexDiff(got, expected);
    EXPECT_TRUE(m_rec.Ids().empty());
    // 101 chunks of 237 bytes (the last of 73), a 1 ms pause between two (the network
    // port adds pauses of its own).
    const auto pauses = m_sleeper.Pauses();
    if (GetParam() == SimPrinter::Pty) {
        EXPECT_EQ(std::count(pauses.begin(), pauses.end(), DWORD(1)), 100);
    }
}

TEST_P(WatermarkSend, OnOffAndTestPrint)
{
    m_dlg->OnWatermarkOn();
    EXPECT_EQ(ReceivedAfter(4), B({0x08, 0x57, 0x45, 0x01}));
    m_sim->ClearReceived();
    m_dlg->OnWatermarkOff();
    EXPECT_EQ(ReceivedAfter(4), B({0x08, 0x57, 0x45, 0x00}));
    m_sim->ClearReceived();
    m_sleeper.Clear();
    m_dlg->OnWatermarkPrint();
    const Bytes got = ReceivedAfter(4028);
    EXPECT_EQ(got, BuildTestPrint()) << HexDiff(got, BuildTestPrint());
    const auto pauses = m_sleeper.Pauses();
    if (GetParam() == SimPrinter::Pty) {
        EXPECT_EQ(std::count(pauses.begin(), pauses.end(), DWORD(1)), 40) << "41 chunks";
    }
}

TEST_P(WatermarkSend, PermanentSetDrainsTheReply)
{
    for (bool silent : {false, true}) {
        m_sim->SetSilent(silent);
        m_sim->ClearReceived();
        m_sleeper.Clear();
        const BOOL ok = m_dlg->SendData(32, QStringLiteral("Set permanent watermark on"), TRUE,
                                        BuildPermanentSet(true).data());
        EXPECT_EQ(ok, TRUE) << "silent " << silent;
        const Bytes got = ReceivedAfter(32);
        EXPECT_EQ(Bytes(got.begin(), got.begin() + 32), BuildPermanentSet(true)) << HexDiff(got, BuildPermanentSet(true));
        const auto pauses = m_sleeper.Pauses();
        EXPECT_NE(std::find(pauses.begin(), pauses.end(), DWORD(50)), pauses.end());
    }
    m_sim->SetSilent(false);
    m_sim->ClearReceived();
    m_dlg->OnPermanentOff();
    const Bytes got = ReceivedAfter(32);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 32), BuildPermanentSet(false));
    EXPECT_EQ(m_sim->Switch(6).at(2), '0') << m_sim->Switch(6);
}

TEST_P(WatermarkSend, FailedTransferShowsMessageAndCancelBecomesClose)
{
    g_PortMng.Close();
    QString buttonText;
    int bar = -1;
    WhileModal<CWriteProgressDlg>([&](CWriteProgressDlg* dlg) {
        if (dlg->m_btnCancel->text() != QStringLiteral("Close"))
            return false;
        buttonText = dlg->m_btnCancel->text();
        bar = dlg->m_ctrlProgress->value();
        dlg->m_btnCancel->click();
        return true;
    });
    const BOOL ok = m_dlg->SendData(4, QStringLiteral("Set watermark on"), FALSE, BuildWatermarkOnOff(true).data());
    EXPECT_EQ(ok, FALSE);
    EXPECT_EQ(buttonText, QStringLiteral("Close"));
    EXPECT_EQ(bar, 0);
    EXPECT_EQ(m_rec.Ids(), std::vector<unsigned>{483});
    EXPECT_EQ(m_sim->ReceivedCount(), 0u);
}

TEST_P(WatermarkSend, CompletedTransferClosesItselfASecondLater)
{
    m_fastClose.stop();
    int interval = 0;
    int bar = -1;
    WhileModal<CWriteProgressDlg>([&](CWriteProgressDlg* dlg) {
        bar = dlg->m_ctrlProgress->value();
        return FireCloseTimer(dlg, &interval);
    });
    EXPECT_EQ(m_dlg->SendData(4, QStringLiteral("Set watermark on"), FALSE, BuildWatermarkOnOff(true).data()), TRUE);
    EXPECT_EQ(interval, 1000) << "one shot of a second";
    EXPECT_EQ(bar, 100);
    EXPECT_EQ(ReceivedAfter(4), B({0x08, 0x57, 0x45, 0x01}));
}

TEST_P(WatermarkSend, CancelAfterCompletionEndsWithOk)
{
    m_fastClose.stop();
    bool pressed = false;
    WhileModal<CWriteProgressDlg>([&](CWriteProgressDlg* dlg) {
        // The closing second is held off, so that only the press can end the dialog.
        if (auto* timer = dlg->findChild<QTimer*>(QStringLiteral("closeTimer")))
            timer->stop();
        if (!dlg->IsCompleted() || dlg->m_ctrlProgress->value() != 100)
            return false;
        pressed = true;
        dlg->m_btnCancel->click();
        return true;
    });
    EXPECT_EQ(m_dlg->SendData(4, QStringLiteral("x"), FALSE, BuildWatermarkOnOff(false).data()), TRUE);
    EXPECT_TRUE(pressed) << "ended by the press, not by the timer";
}

INSTANTIATE_TEST_SUITE_P(Transports, WatermarkSend, ::testing::Values(SimPrinter::Tcp, SimPrinter::Pty),
                         [](const auto& info) { return info.param == SimPrinter::Tcp ? "Tcp" : "Pty"; });

namespace {
// The first 1 ms pause (the one after the first chunk) lasts until the transfer is
// cancelled (at most 10 s), so that a press lands mid-transfer however slow the machine;
// the others do not wait.
class FirstChunkHeldSleeper : public ISleeper {
public:
    FirstChunkHeldSleeper() { m_previous = SetSleeper(this); }
    ~FirstChunkHeldSleeper() override { SetSleeper(m_previous); }
    void Sleep(DWORD ms) override
    {
        if (ms != 1 || m_held.exchange(true))
            return;
        for (int i = 0; i < 10000 && !g_PortMng.TransfersCancelled(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::uint64_t TickCount() override { return CRealSleeper().TickCount(); }
    bool Held() const { return m_held; }

private:
    ISleeper* m_previous = nullptr;
    std::atomic<bool> m_held{false};
};
} // namespace

TEST(WatermarkSendStop, CancelDuringALargeTransferStopsBeforeTheNextChunk)
{
    FirstChunkHeldSleeper sleeper;
    MessageRecorder rec;
    SimPrinter sim(SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    g_PortMng.SetSettings(sim.PortSettings(), sim.Interface());
    ASSERT_TRUE(g_PortMng.Open());
    std::vector<BYTE> data(23773, 0x00);
    CWatermarkDlg dlg;
    WhileModal<CWriteProgressDlg>([&](CWriteProgressDlg* p) {
        if (!sleeper.Held() || sim.ReceivedCount() < 237)
            return false;
        p->m_btnCancel->click();
        return true;
    });
    EXPECT_EQ(dlg.SendData(int(data.size()), QStringLiteral("Download Watermark image"), FALSE, data.data()), FALSE);
    QTest::qWait(20); // a chunk sent after the press would show up here
    EXPECT_EQ(sim.ReceivedCount(), 237u) << "one chunk of 237 bytes";
    EXPECT_TRUE(rec.Ids().empty());
    g_PortMng.Close();
}

namespace {
// Presses Cancel once the printer has begun to get the buffer and then stopped taking
// it; how long the press took (its handler joins the worker; shown, not bounded: a busy
// machine may take long), whether the worker was gone afterwards.
struct CancelOutcome {
    qint64 pressMs = -1;
    bool workerLeft = true;
};

void CancelOnceStalled(const std::function<bool()>& stalled, CancelOutcome& out,
                       int timeoutMs = tsytest::kModalBoundMs)
{
    WhileModal<CWriteProgressDlg>([&out, stalled](CWriteProgressDlg* p) {
        if (!stalled())
            return false;
        QElapsedTimer press;
        press.start();
        p->m_btnCancel->click();
        out.pressMs = press.elapsed();
        out.workerLeft = p->HasWorker();
        return true;
    }, timeoutMs);
}
} // namespace

// The printer stops reading in the middle of a large download: the worker's write waits
// in the link for it. Cancel ends that wait and the worker is joined; nothing is reported
// as failed and the next transfer works.
TEST(WatermarkSendStop, CancelWhileTheWriteIsBlockedJoinsTheWorker)
{
    tsysim::RecordingSleeper sleeper;
    MessageRecorder rec;
    SimPrinter sim(SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    sim.SetReceiveBuffer(4096);
    g_PortMng.SetSettings(sim.PortSettings(), sim.Interface());
    ASSERT_TRUE(g_PortMng.Open());
    // It takes the first part and then nothing more; the socket's buffers hold far less
    // than the rest, so the worker ends up waiting in a write whatever the machine's pace.
    constexpr std::size_t kTaken = 100000;
    sim.StopReadingAfterBytes(kTaken);
    std::vector<BYTE> data(8u << 20, 0x00);
    CWatermarkDlg dlg;
    CancelOutcome out;
    CancelOnceStalled([&] { return sim.ReceivedCount() == kTaken; }, out, 15000);
    // Only the press ends the transfer: no send window runs out first, however late it comes.
    const int previousWindow = CPortEthernet::SetSendWindowMs(60000);
    EXPECT_EQ(dlg.SendData(int(data.size()), QStringLiteral("Download Watermark image"), FALSE, data.data()), FALSE);
    CPortEthernet::SetSendWindowMs(previousWindow);
    EXPECT_GE(out.pressMs, 0) << "Cancel was pressed";
    EXPECT_FALSE(out.workerLeft) << "the press took " << out.pressMs << " ms";
    EXPECT_EQ(sim.ReceivedCount(), kTaken);
    QTest::qWait(20);
    EXPECT_TRUE(rec.Ids().empty()) << "a stopped transfer is no failure to report";
    EXPECT_FALSE(g_PortMng.TransfersCancelled());

    sim.SetReceiving(true);
    sim.ClearReceived();
    const Bytes on = BuildWatermarkOnOff(true);
    EXPECT_EQ(dlg.SendData(int(on.size()), QStringLiteral("Set watermark on"), FALSE, on.data()), TRUE);
    g_PortMng.Close();
}

// The same against the scripted printer, which takes nothing from the first chunk on.
TEST(WatermarkSendStop, CancelOfAStalledFirstChunk)
{
    tsysim::RecordingSleeper sleeper;
    MessageRecorder rec;
    tsysim::TestPrinter printer(ReplyArrival::Block);
    _PORT_SETTINGS s;
    s.strPortName = QStringLiteral("127.0.0.1");
    s.nNetPort = 9100;
    g_PortMng.SetSettings(s, INTERFACE_LAN);
    ASSERT_TRUE(g_PortMng.Open());
    printer.SetStalled(true);
    std::vector<BYTE> data(23773, 0x00);
    CWatermarkDlg dlg;
    CancelOutcome out;
    CancelOnceStalled([&] { return printer.InStall(); }, out);
    EXPECT_EQ(dlg.SendData(int(data.size()), QStringLiteral("Download Watermark image"), FALSE, data.data()), FALSE);
    EXPECT_GE(out.pressMs, 0);
    EXPECT_FALSE(out.workerLeft) << "the press took " << out.pressMs << " ms";
    EXPECT_EQ(printer.Links(), 1) << "no reopen for a cancelled write";
    EXPECT_TRUE(printer.Written().empty());
    QTest::qWait(20);
    EXPECT_TRUE(rec.Ids().empty());
}

// The line drops in the middle of a watermark download: the transfer fails with 483
// instead of completing, and the dialog ends with Cancel. The printer's small receive
// buffer keeps its network stack from acknowledging much more than it has read, as on a
// printer that drops the line while its buffer is full.
TEST(WatermarkSendDrop, DownloadOverALineThatDropsFails)
{
    tsysim::RecordingSleeper sleeper;
    MessageRecorder rec;
    SimPrinter sim(SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    sim.SetReceiveBuffer(4096);
    g_PortMng.SetSettings(sim.PortSettings(), sim.Interface());
    ASSERT_TRUE(g_PortMng.Open());
    ASSERT_TRUE(sim.WaitForEvents(tsysim::SimEvent::Connected, 1, 2000));
    const int first = sim.LastConnection();
    std::vector<BYTE> data(23773);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = BYTE(0x80 | (i % 101));
    sim.DropAfterBytes(10000);
    CWatermarkDlg dlg;
    CloseOnceFailed();
    EXPECT_EQ(dlg.SendData(int(data.size()), QStringLiteral("Download Watermark image"), FALSE, data.data()), FALSE);
    EXPECT_EQ(rec.Ids(), std::vector<unsigned>{483});
    const Bytes onFirst = sim.ReceivedOn(first);
    const Bytes sent(data.begin(), data.begin() + 10000);
    EXPECT_EQ(onFirst, sent) << HexDiff(onFirst, sent).substr(0, 300);
    // Nothing of the buffer went over the new line: a chunk there would be taken without
    // the command it belongs to.
    sim.WaitForEvents(tsysim::SimEvent::Connected, 2, 2000);
    QTest::qWait(20);
    EXPECT_TRUE(sim.ReceivedOn(first + 1).empty()) << sim.ReceivedOn(first + 1).size();
    g_PortMng.Close();
}

namespace {
// A message function that behaves like a modal box: while a message is up, the event loop
// runs for a moment, so that anything handed over meanwhile would open inside it. Records
// the order and how deep the boxes stacked, and whether the dialog's closing second was
// already running while a box was up.
class ModalMessages {
public:
    ModalMessages()
    {
        m_previous = SetMessageHandler([this](unsigned id, const QString&, unsigned, const QString&) {
            m_ids.push_back(id);
            m_maxDepth = std::max(m_maxDepth, ++m_depth);
            if (auto* dlg = qobject_cast<CWriteProgressDlg*>(QApplication::activeModalWidget())) {
                auto* timer = dlg->findChild<QTimer*>(QStringLiteral("closeTimer"));
                m_closingWhileUp = m_closingWhileUp || (timer && timer->isActive());
            }
            QTest::qWait(50);
            --m_depth;
            return IDOK;
        });
    }
    ~ModalMessages() { SetMessageHandler(m_previous); }
    ModalMessages(const ModalMessages&) = delete;
    ModalMessages& operator=(const ModalMessages&) = delete;

    std::vector<unsigned> m_ids;
    int m_maxDepth = 0;
    bool m_closingWhileUp = false;

private:
    int m_depth = 0;
    MessageHandler m_previous;
};
} // namespace

// The worker's link fails and cannot be made again: the link's 246 comes first, alone,
// and the transfer's 483 only once it has been answered; the closing second starts after
// that.
TEST(WatermarkSendDrop, TheLinksMessageComesBeforeTheFailureItCaused)
{
    tsysim::RecordingSleeper sleeper;
    SimPrinter sim(SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    g_PortMng.SetSettings(sim.PortSettings(), sim.Interface());
    ASSERT_TRUE(g_PortMng.Open());
    ASSERT_TRUE(sim.WaitForEvents(tsysim::SimEvent::Connected, 1, 2000));
    sim.StopListening();
    sim.DropConnections(true);
    ASSERT_TRUE(sim.WaitForEvents(tsysim::SimEvent::Disconnected, 1, 2000));
    ModalMessages boxes;
    CWatermarkDlg dlg;
    CloseOnceFailed();
    const Bytes on = BuildWatermarkOnOff(true);
    EXPECT_EQ(dlg.SendData(int(on.size()), QStringLiteral("Set watermark on"), FALSE, on.data()), FALSE);
    EXPECT_EQ(boxes.m_ids, std::vector<unsigned>({246, 483}));
    EXPECT_EQ(boxes.m_maxDepth, 1) << "one box at a time";
    EXPECT_FALSE(boxes.m_closingWhileUp);
    g_PortMng.Close();
}

// The worker is joined, not left behind: when the stop returns, the worker has ended,
// also when the port call it was in did not see the stop and outlasted the stop's wait.
TEST(WatermarkSendStop, TheWorkerHasEndedWhenTheStopReturns)
{
    tsysim::RecordingSleeper sleeper;
    MessageRecorder rec;
    tsysim::TestPrinter printer(ReplyArrival::Block);
    _PORT_SETTINGS s;
    s.strPortName = QStringLiteral("127.0.0.1");
    s.nNetPort = 9100;
    g_PortMng.SetSettings(s, INTERFACE_LAN);
    ASSERT_TRUE(g_PortMng.Open());
    printer.StallIgnoringCancel(CWriteProgressDlg::kStopWaitMs + 300);
    std::vector<BYTE> data(23773, 0x00);
    CWatermarkDlg dlg;
    bool stillInTheLink = true;
    bool workerLeft = true;
    WhileModal<CWriteProgressDlg>([&](CWriteProgressDlg* p) {
        if (!printer.InStall())
            return false;
        p->m_btnCancel->click();
        stillInTheLink = printer.InStall();
        workerLeft = p->HasWorker();
        return true;
    });
    EXPECT_EQ(dlg.SendData(int(data.size()), QStringLiteral("Download Watermark image"), FALSE, data.data()), FALSE);
    EXPECT_FALSE(stillInTheLink) << "the worker was still inside the port when the stop returned";
    EXPECT_FALSE(workerLeft);
    EXPECT_TRUE(rec.Ids().empty());
    g_PortMng.Close();
}

// Every chunk went into the socket, but the printer takes nothing: the transfer is not
// complete before its bytes are acknowledged, so it fails at its end with 483 although
// the closing second had already run out; the dialog then waits for Close.
TEST(WatermarkSendDrop, BytesNeverAcknowledgedFailTheTransferAtItsEnd)
{
    tsysim::RecordingSleeper sleeper;
    MessageRecorder rec;
    SimPrinter sim(SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    sim.SetReceiveBuffer(4096);
    const int previousWindow = CPortEthernet::SetSendWindowMs(300);
    g_PortMng.SetSettings(sim.PortSettings(), sim.Interface());
    ASSERT_TRUE(g_PortMng.Open());
    ASSERT_TRUE(sim.WaitForEvents(tsysim::SimEvent::Connected, 1, 2000));
    sim.SetReceiving(false);
    std::vector<BYTE> data(23773, 0x00);
    CWatermarkDlg dlg;
    bool completedSeen = false;
    WhileModal<CWriteProgressDlg>([&](CWriteProgressDlg* p) {
        completedSeen = completedSeen || p->IsCompleted();
        FireCloseTimer(p);
        if (p->m_btnCancel->text() != QStringLiteral("Close"))
            return false;
        p->m_btnCancel->click();
        return true;
    });
    EXPECT_EQ(dlg.SendData(int(data.size()), QStringLiteral("Download Watermark image"), FALSE, data.data()), FALSE);
    CPortEthernet::SetSendWindowMs(previousWindow);
    EXPECT_EQ(rec.Ids(), std::vector<unsigned>{483});
    EXPECT_FALSE(completedSeen);
    EXPECT_LT(sim.ReceivedCount(), data.size());
    g_PortMng.Close();
}

namespace {
// The scripted printer on the network, its network stack acknowledging bytes only when
// the worker waits for it.
struct ScriptedNetworkPrinter {
    ScriptedNetworkPrinter()
    {
        printer.DelayAcknowledgements(true);
        g_PortMng.SetSettings(tsysim::SettingsFor(INTERFACE_LAN), INTERFACE_LAN);
        g_PortMng.Open();
    }
    ~ScriptedNetworkPrinter() { g_PortMng.Close(); }
    tsysim::RecordingSleeper sleeper;
    tsysim::TestPrinter printer{ReplyArrival::Block};
};
} // namespace

// Stop while the worker waits for the acknowledgement of the last bytes: the transfer
// was not seen complete, so the dialog does not report it done (and a stop is no failure
// to tell about).
TEST(WatermarkSendStop, AStopDuringTheEndCheckIsNoCompletedTransfer)
{
    ScriptedNetworkPrinter net;
    ASSERT_TRUE(g_PortMng.IsOpen());
    net.printer.StallAcknowledgements(true);
    MessageRecorder rec;
    CWatermarkDlg dlg;
    bool pressed = false;
    WhileModal<CWriteProgressDlg>([&](CWriteProgressDlg* p) {
        if (!net.printer.InStall())
            return false;
        p->m_btnCancel->click();
        pressed = true;
        return true;
    });
    const Bytes on = BuildWatermarkOnOff(true);
    EXPECT_EQ(dlg.SendData(int(on.size()), QStringLiteral("Set watermark on"), FALSE, on.data()), FALSE);
    EXPECT_TRUE(pressed);
    QTest::qWait(20);
    EXPECT_TRUE(rec.Ids().empty());
}

// The failure is found only by the check at the end (two bytes arrive, then the line
// drops): while 483 is up the closing second may run out, but the dialog's closing step
// waits until the message has been answered.
TEST(WatermarkSendDrop, TheClosingStepWaitsFor483FoundAtTheEndCheck)
{
    ScriptedNetworkPrinter net;
    ASSERT_TRUE(g_PortMng.IsOpen());
    net.printer.ResetAfter(2);
    std::vector<unsigned> ids;
    QString buttonWhileUp;
    const MessageHandler previous = SetMessageHandler([&](unsigned id, const QString&, unsigned, const QString&) {
        ids.push_back(id);
        if (auto* p = qobject_cast<CWriteProgressDlg*>(QApplication::activeModalWidget())) {
            FireCloseTimer(p); // the second has run out while the box is up
            buttonWhileUp = p->m_btnCancel->text();
        }
        return IDOK;
    });
    CWatermarkDlg dlg;
    CloseOnceFailed(true);
    const Bytes on = BuildWatermarkOnOff(true);
    EXPECT_EQ(dlg.SendData(int(on.size()), QStringLiteral("Set watermark on"), FALSE, on.data()), FALSE);
    SetMessageHandler(previous);
    EXPECT_EQ(ids, std::vector<unsigned>{483});
    EXPECT_FALSE(buttonWhileUp.isEmpty()) << "the dialog was up with the message";
    EXPECT_NE(buttonWhileUp, QStringLiteral("Close")) << "closing step ran before 483 was answered";
    EXPECT_EQ(net.printer.Link(1), Bytes(on.begin(), on.begin() + 2));
    EXPECT_EQ(net.printer.Link(2), Bytes()) << "nothing of the buffer on the new link";
}
