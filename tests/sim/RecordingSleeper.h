#pragma once
// A sleeper for tests: records every pause. By default it does not wait and its clock
// advances by the pauses; in real mode it really waits (for checks against the clock).
#include "link/Sleeper.h"
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace tsysim {

class RecordingSleeper : public ISleeper {
public:
    explicit RecordingSleeper(bool real = false) : m_real(real) { m_previous = SetSleeper(this); }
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
        if (m_real)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    std::uint64_t TickCount() override
    {
        if (m_real)
            return CRealSleeper().TickCount();
        std::lock_guard<std::mutex> lock(m_lock);
        return m_now;
    }

    std::vector<DWORD> Pauses() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_pauses;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pauses.clear();
    }

private:
    bool m_real;
    ISleeper* m_previous = nullptr;
    mutable std::mutex m_lock;
    std::vector<DWORD> m_pauses;
    std::uint64_t m_now = 1000000;
};

} // namespace tsysim
