#pragma once
// Base of the tests of a widget-free printer exchange: the scripted printer inside the
// test process, connected as the kind the test names, with the pauses recorded. The
// exchanges themselves show no message.
#include "common/MessageRecorder.h"
#include "link/PortMng.h"
#include "sim/RecordingSleeper.h"
#include "sim/TestPort.h"
#include <gtest/gtest.h>
#include <memory>

class ScriptedPrinterTest : public ::testing::Test {
protected:
    void Connect(int nInterface, ReplyArrival arrival)
    {
        m_printer = std::make_unique<tsysim::TestPrinter>(arrival);
        g_PortMng.SetSettings(tsysim::SettingsFor(nInterface), nInterface);
        ASSERT_EQ(nInterface, g_PortMng.m_nInterface);
        ASSERT_TRUE(g_PortMng.Open());
    }
    void TearDown() override
    {
        m_printer.reset();
        EXPECT_TRUE(m_messages.Ids().empty()) << "the exchanges show no message";
    }

    MessageRecorder m_messages;
    tsysim::RecordingSleeper m_sleeper;
    std::unique_ptr<tsysim::TestPrinter> m_printer;
};
