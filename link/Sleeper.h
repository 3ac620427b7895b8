#pragma once
// Every wait of the program goes through one sleeper so that tests can record the
// pauses and run them fast.
#include "WinTypes.h"
#include <cstdint>

class ISleeper {
public:
    virtual ~ISleeper() = default;
    // Pauses the calling thread for ms milliseconds.
    virtual void Sleep(DWORD ms) = 0;
    // Milliseconds on a monotonic clock.
    virtual std::uint64_t TickCount() = 0;
};

// The real clock: blocks the thread. On the GUI thread, with a wait hook installed, it
// waits in slices of at most kGuiWaitSliceMs and runs the hook before each slice and
// at the end, so that the windows keep painting during long pauses.
class CRealSleeper : public ISleeper {
public:
    static constexpr DWORD kGuiWaitSliceMs = 20;
    void Sleep(DWORD ms) override;
    std::uint64_t TickCount() override;
};

// Installs s (nullptr restores the real one); returns the previous sleeper.
ISleeper* SetSleeper(ISleeper* s);
ISleeper& GetSleeper();

inline void TsySleep(DWORD ms) { GetSleeper().Sleep(ms); }
inline std::uint64_t TsyTickCount() { return GetSleeper().TickCount(); }

// What the GUI thread may do while it waits on the printer: the program's hook paints
// what is due and nothing else (no input, no timers), so nothing re-enters the printer
// exchange. The thread that installs the hook is the one it runs on (call it from the
// GUI thread); nullptr removes it. Returns the previous hook.
using GuiWaitHook = void (*)();
GuiWaitHook SetGuiWaitHook(GuiWaitHook hook);
// Runs the hook when one is installed and the caller is the thread that installed it;
// otherwise does nothing. Long port waits call it between their poll slices.
void RunGuiWaitHook();
// True when the caller is the thread of an installed hook (its waits should be sliced).
bool OnGuiWaitThread();
