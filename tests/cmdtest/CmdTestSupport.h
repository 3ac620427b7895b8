#pragma once
// Shared pieces of the command test editor tests: a fixture with the profile in a
// temporary folder, the model table built for the target, messages, file choices and
// pauses recorded.
#include "app/core/PrinterInfo.h"
#include "app/core/Profile.h"
#include "cmdtest/CommandTestDlg.h"
#include "common/MessageRecorder.h"
#include "common/ModalDriver.h"
#include "common/TestFileChooser.h"
#include "link/PortEthernet.h"
#include "link/PortMng.h"
#include "sim/RecordingSleeper.h"
#include "sim/SimPrinter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace cmdtest {

class CmdTestFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        SetProfileRoot(m_tmp.path());
        InitPrinterInfo(QStringLiteral("HW-460C"));
        m_prevReceiveMs = CPortEthernet::SetReceiveTimeoutMs(300);
    }
    void TearDown() override
    {
        g_PortMng.Close();
        CPortEthernet::SetReceiveTimeoutMs(m_prevReceiveMs);
        InitPrinterInfo(QStringLiteral("HW-460C"));
        SetProfileRoot(QString());
    }

    // The port manager connected to the simulated printer.
    static bool Connect(tsysim::SimPrinter& sim)
    {
        if (!sim.Start())
            return false;
        g_PortMng.SetSettings(sim.PortSettings(), sim.Interface());
        return g_PortMng.Open() != FALSE;
    }

    QString TempPath(const QString& name) const { return m_tmp.filePath(name); }

    QTemporaryDir m_tmp;
    MessageRecorder m_messages;
    TestFileChooser m_files;
    tsysim::RecordingSleeper m_sleeper;
    int m_prevReceiveMs = 0;
};

} // namespace cmdtest
