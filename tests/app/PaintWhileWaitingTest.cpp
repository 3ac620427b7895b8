// While the GUI thread waits on the printer its windows keep painting, and nothing else
// runs: no timer, no posted call, no input (nothing may re-enter the printer exchange).
#include "app/core/PaintWhileWaiting.h"
#include "link/PortEthernet.h"
#include "link/PortMng.h"
#include "link/Sleeper.h"
#include "link/Transfer.h"
#include "sim/SimPrinter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class PaintCounter : public QWidget {
public:
    int paints = 0;
    int keys = 0;
    int clicks = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

// The real sleeper and the program's paint hook for the length of a test.
class PaintWhileWaitingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousSleeper = SetSleeper(nullptr);
        m_previousHook = SetGuiWaitHook(nullptr);
        InstallPaintWhileWaiting();
    }
    void TearDown() override
    {
        SetGuiWaitHook(m_previousHook);
        SetSleeper(m_previousSleeper);
    }
    ISleeper* m_previousSleeper = nullptr;
    GuiWaitHook m_previousHook = nullptr;
};

TEST_F(PaintWhileWaitingTest, APacedTransferRepaintsButRunsNoTimerAndNoInput)
{
    tsysim::SimPrinter sim(tsysim::SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    CPortMng mng;
    mng.SetSettings(sim.PortSettings(), sim.Interface());
    ASSERT_TRUE(mng.Open());

    PaintCounter w;
    w.resize(120, 30);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();

    int timerShots = 0;
    bool called = false;
    QTimer timer;
    timer.setInterval(15);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++timerShots; });
    timer.start();
    QMetaObject::invokeMethod(&w, [&] { called = true; }, Qt::QueuedConnection);
    QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    QCoreApplication::postEvent(&w, new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5),
                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));

    // Ten chunks with a progress update and a 20 ms pause after each, as a tool's
    // download does: every step is painted.
    const tsysim::Bytes chunk(64, 0x55);
    std::vector<int> paintsAfterStep;
    CTransfer t(mng);
    const int before = w.paints;
    for (int i = 0; i < 10; ++i) {
        w.update();
        EXPECT_TRUE(t.Write(chunk.data(), DWORD(chunk.size())));
        TsySleep(20);
        paintsAfterStep.push_back(w.paints);
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_GT(paintsAfterStep[std::size_t(i)], i == 0 ? before : paintsAfterStep[std::size_t(i) - 1])
            << "step " << i;
    // A port's own wait (a receive that waits for its bound) paints as well.
    const int beforeRead = w.paints;
    w.update();
    const int previousBound = CPortEthernet::SetReceiveTimeoutMs(60);
    std::uint8_t reply[8];
    EXPECT_EQ(mng.Port()->Read(reply, sizeof reply), 0u) << "the printer says nothing";
    CPortEthernet::SetReceiveTimeoutMs(previousBound);
    EXPECT_GT(w.paints, beforeRead);

    EXPECT_EQ(timerShots, 0);
    EXPECT_FALSE(called);
    EXPECT_EQ(w.keys, 0);
    EXPECT_EQ(w.clicks, 0);
    ASSERT_TRUE(sim.WaitForBytes(640, 2000));
    EXPECT_EQ(sim.Received(), tsysim::Bytes(640, 0x55));

    // Once the wait is over the event loop delivers all of it.
    QTest::qWait(40);
    EXPECT_GT(timerShots, 0);
    EXPECT_TRUE(called);
    EXPECT_EQ(w.keys, 1);
    EXPECT_EQ(w.clicks, 1);

    // Without the hook the same wait paints nothing.
    SetGuiWaitHook(nullptr);
    const int quiet = w.paints;
    w.update();
    TsySleep(40);
    EXPECT_EQ(w.paints, quiet);
    QCoreApplication::processEvents();
    EXPECT_GT(w.paints, quiet);
    mng.Close();
}

} // namespace
