#pragma once
// Shared pieces of the settings manager tests.
#include "app/PrinterInfo.h"
#include "app/Profile.h"
#include "link/Sleeper.h"
#include "sim/SimPrinter.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace vmsmtest {

// Records every pause and sleeps a tenth of it, at most 20 ms, so that the simulated
// printer on its own thread has answered before a reply is read (it answers within a
// few milliseconds, and the reads wait for data themselves), while the tests stay fast.
class ShortSleeper : public ISleeper {
public:
    ShortSleeper() { m_previous = SetSleeper(this); }
    ~ShortSleeper() override { SetSleeper(m_previous); }
    ShortSleeper(const ShortSleeper&) = delete;
    ShortSleeper& operator=(const ShortSleeper&) = delete;

    void Sleep(DWORD ms) override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_pauses.push_back(ms);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<DWORD>(ms / 10, 20)));
    }
    std::uint64_t TickCount() override { return CRealSleeper().TickCount(); }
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
    ISleeper* m_previous = nullptr;
    mutable std::mutex m_lock;
    std::vector<DWORD> m_pauses;
};

// The operator picks item index of combo (selection change included).
inline void Choose(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Builds the model table and makes name the current model (with its switch flags,
// as Connect leaves them).
inline void UseModel(const QString& name)
{
    InitPrinterInfo(QStringLiteral("HW-460C"));
    g_strModelName = name;
    if (_PRINTER_INFO* info = CurrentPrinterInfo())
        ParseMemSwitchList(info);
}

inline tsysim::Bytes Cat(std::initializer_list<tsysim::Bytes> parts)
{
    tsysim::Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace vmsmtest
