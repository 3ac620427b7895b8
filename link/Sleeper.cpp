/*
 * Gives the program its pauses and its millisecond clock through a replaceable sleeper, and lets
 * one GUI thread keep painting while it waits. On the thread that installed a hook, a pause
 * alternates hook calls with short sleeps until a deadline; other threads sleep in one go. The
 * hook, its thread and the current sleeper are separate atomics shared by the threads.
 */
#include "Sleeper.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<GuiWaitHook> g_guiWaitHook{nullptr};
std::atomic<std::thread::id> g_guiThread{};
} // namespace

void CRealSleeper::Sleep(DWORD ms)
{
    using namespace std::chrono;
    if (!OnGuiWaitThread()) {
        std::this_thread::sleep_for(milliseconds(ms));
        return;
    }
    // The deadline is fixed before the first hook call, so time spent painting counts towards the
    // pause.
    const auto end = steady_clock::now() + milliseconds(ms);
    for (;;) {
        RunGuiWaitHook();
        const auto left = end - steady_clock::now();
        if (left <= steady_clock::duration::zero())
            return;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(left, milliseconds(kGuiWaitSliceMs)));
    }
}

std::uint64_t CRealSleeper::TickCount()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

namespace {
CRealSleeper g_realSleeper;
std::atomic<ISleeper*> g_sleeper{&g_realSleeper};
} // namespace

ISleeper* SetSleeper(ISleeper* s)
{
    // Null stands for the real sleeper in both directions, so the result can be handed back later
    // to restore the earlier state.
    ISleeper* old = g_sleeper.exchange(s ? s : &g_realSleeper);
    return old == &g_realSleeper ? nullptr : old;
}

ISleeper& GetSleeper()
{
    return *g_sleeper.load();
}

GuiWaitHook SetGuiWaitHook(GuiWaitHook hook)
{
    g_guiThread = hook ? std::this_thread::get_id() : std::thread::id();
    return g_guiWaitHook.exchange(hook);
}

bool OnGuiWaitThread()
{
    return g_guiWaitHook.load() != nullptr && g_guiThread.load() == std::this_thread::get_id();
}

void RunGuiWaitHook()
{
    // A paint that itself waits must not paint again from inside.
    static thread_local bool running = false;
    const GuiWaitHook hook = g_guiWaitHook.load();
    if (!hook || running || g_guiThread.load() != std::this_thread::get_id())
        return;
    running = true;
    hook();
    running = false;
}
