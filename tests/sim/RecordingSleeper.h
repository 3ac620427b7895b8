#pragma once
// A sleeper for tests: records every pause. By default it does not wait and its clock
// advances by the pauses; in real mode it really waits (for checks against the clock).
// Tests whose peer answers on another thread may instead wait a part of each pause, or
// wait at each pause until the peer has answered.
#include "link/Sleeper.h"
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tsysim {

class RecordingSleeper : public ISleeper {
public:
    // The fake clock moves only by the pauses; the real one is the system's.
    enum class Clock { Fake, Real };
    // How many milliseconds a pause of ms really waits.
    using RealWait = std::function<DWORD(DWORD ms)>;

    explicit RecordingSleeper(bool real = false)
        : RecordingSleeper(real ? RealWait([](DWORD ms) { return ms; }) : RealWait(),
                           real ? Clock::Real : Clock::Fake)
    {
    }
    RecordingSleeper(RealWait wait, Clock clock) : m_wait(std::move(wait)), m_clock(clock)
    {
        m_previous = SetSleeper(this);
    }
    ~RecordingSleeper() override { SetSleeper(m_previous); }
    RecordingSleeper(const RecordingSleeper&) = delete;
    RecordingSleeper& operator=(const RecordingSleeper&) = delete;

    void Sleep(DWORD ms) override
    {
        std::function<void()> before;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_pauses.push_back(ms);
            m_now += ms;
            before = m_beforeWait;
        }
        if (before)
            before();
        if (m_wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_wait(ms)));
    }
    std::uint64_t TickCount() override
    {
        if (m_clock == Clock::Real)
            return CRealSleeper().TickCount();
        std::lock_guard<std::mutex> lock(m_lock);
        return m_now;
    }

    // Runs f at each pause before its real wait (for a peer that answers on another
    // thread: until it has answered what it was sent); an empty f runs nothing.
    void SetBeforeWait(std::function<void()> f)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_beforeWait = std::move(f);
    }

    std::vector<DWORD> Pauses() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_pauses;
    }
    // The sum of the pauses recorded.
    DWORD Total() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        DWORD t = 0;
        for (DWORD p : m_pauses)
            t += p;
        return t;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pauses.clear();
    }

private:
    const RealWait m_wait;
    const Clock m_clock;
    ISleeper* m_previous = nullptr;
    mutable std::mutex m_lock;
    std::vector<DWORD> m_pauses;
    std::uint64_t m_now = 1000000;
    std::function<void()> m_beforeWait;
};

// Sets a sleeper's step before each wait for as long as it lives (declare it after the
// peer the step looks at, so that it goes first).
class ScopedBeforeWait {
public:
    ScopedBeforeWait(RecordingSleeper& sleeper, std::function<void()> f) : m_sleeper(sleeper)
    {
        m_sleeper.SetBeforeWait(std::move(f));
    }
    ~ScopedBeforeWait() { m_sleeper.SetBeforeWait({}); }
    ScopedBeforeWait(const ScopedBeforeWait&) = delete;
    ScopedBeforeWait& operator=(const ScopedBeforeWait&) = delete;

private:
    RecordingSleeper& m_sleeper;
};

} // namespace tsysim
