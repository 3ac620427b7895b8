#pragma once
// Shared pieces of the settings manager tests.
#include "app/core/PrinterInfo.h"
#include "app/core/Profile.h"
#include "sim/RecordingSleeper.h"
#include "sim/SimPrinter.h"
#include "vmsm/VMSMStatus.h"

#include <QComboBox>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vmsmtest {

// Records every pause and sleeps a tenth of it, at most 20 ms, so that the tests stay
// fast. The serial reads' own short timeouts run on the real clock: fixtures also wait at
// each pause until the simulated printer has answered (SimPrinter::WaitIdle), so that a
// reply is there before it is read however busy the machine is.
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

// The items of combo, in order.
inline QStringList Items(const QComboBox* c)
{
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

// A settings tab on its own: the profile in a temporary folder and the status record
// the tab works on.
class TabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        SetProfileRoot(m_tmp.path());
    }
    void TearDown() override
    {
        ClearPrinterInfo();
        SetProfileRoot(QString());
    }
    // A tab of type Tab pointed at m_st.
    template <class Tab>
    std::unique_ptr<Tab> MakeTab()
    {
        auto tab = std::make_unique<Tab>();
        tab->m_pStatus = &m_st;
        return tab;
    }
    // Pins of switch n as a string of values, e.g. "212".
    std::string Pins(int n, std::initializer_list<int> pins) const
    {
        std::string s;
        for (int p : pins)
            s += char('0' + m_st.nPin[n - 1][p]);
        return s;
    }

    QTemporaryDir m_tmp;
    _VMSM_STATUS m_st;
};

using tsysim::Cat;

} // namespace vmsmtest
