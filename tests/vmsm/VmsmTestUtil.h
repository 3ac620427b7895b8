#pragma once
// Shared pieces of the settings manager tests.
#include "app/PrinterInfo.h"
#include "app/Profile.h"
#include "sim/RecordingSleeper.h"
#include "sim/SimPrinter.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

namespace vmsmtest {

// Records every pause and sleeps a tenth of it, at most 20 ms, so that the simulated
// printer on its own thread has answered before a reply is read (it answers within a
// few milliseconds, and the reads wait for data themselves), while the tests stay fast.
class ShortSleeper : public tsysim::RecordingSleeper {
public:
    ShortSleeper()
        : RecordingSleeper([](DWORD ms) { return std::min<DWORD>(ms / 10, 20); }, Clock::Real)
    {
    }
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
