#pragma once
// A sleeper for tests: records every pause. By default it does not wait and its clock
// advances by the pauses; in real mode it really waits (for checks against the clock).
// Tests whose peer answers on another thread may instead wait a part of each pause.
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
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_pauses.push_back(ms);
            m_now += ms;
        }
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
};

} // namespace tsysim
