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

// The real clock: blocks the thread.
class CRealSleeper : public ISleeper {
public:
    void Sleep(DWORD ms) override;
    std::uint64_t TickCount() override;
};

// Installs s (nullptr restores the real one); returns the previous sleeper.
ISleeper* SetSleeper(ISleeper* s);
ISleeper& GetSleeper();

inline void TsySleep(DWORD ms) { GetSleeper().Sleep(ms); }
inline std::uint64_t TsyTickCount() { return GetSleeper().TickCount(); }
