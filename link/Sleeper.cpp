#include "Sleeper.h"
#include <atomic>
#include <chrono>
#include <thread>

void CRealSleeper::Sleep(DWORD ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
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
    ISleeper* old = g_sleeper.exchange(s ? s : &g_realSleeper);
    return old == &g_realSleeper ? nullptr : old;
}

ISleeper& GetSleeper()
{
    return *g_sleeper.load();
}
