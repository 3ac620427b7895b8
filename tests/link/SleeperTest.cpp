// The real sleeper: on the thread of the wait hook it waits in short slices and runs the
// hook between them; on any other thread it just sleeps.
#include "link/Sleeper.h"
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

std::vector<std::chrono::steady_clock::time_point> g_calls;
void RecordCall() { g_calls.push_back(std::chrono::steady_clock::now()); }

TEST(RealSleeper, RunsTheHookBetweenSlicesOnlyOnItsThread)
{
    using namespace std::chrono;
    ISleeper* const previousSleeper = SetSleeper(nullptr);
    const GuiWaitHook previousHook = SetGuiWaitHook(&RecordCall);
    g_calls.clear();

    const auto start = steady_clock::now();
    TsySleep(300);
    const auto took = steady_clock::now() - start;
    EXPECT_GE(took, milliseconds(300));
    // What matters is that the windows are painted several times during the pause, not
    // only at its end: one call before each slice of at most 20 ms and one at the end.
    // A pause this long leaves room for a loaded machine's late wake-ups.
    ASSERT_GE(g_calls.size(), 3u);
    EXPECT_LT(g_calls.front() - start, took / 2) << "what is due is painted first";

    // Another thread sleeps plainly; the hook is the GUI thread's alone.
    g_calls.clear();
    std::thread worker([] {
        TsySleep(30);
        RunGuiWaitHook();
    });
    worker.join();
    EXPECT_TRUE(g_calls.empty());

    SetGuiWaitHook(previousHook);
    SetSleeper(previousSleeper);
}

} // namespace
