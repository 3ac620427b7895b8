#pragma once
// Shared pieces of the command test editor tests: a fixture with the profile in a
// temporary folder, the model table built for the target, messages and pauses recorded,
// and a driver for the editor's nested modal dialogs.
#include "app/core/PrinterInfo.h"
#include "app/core/Profile.h"
#include "cmdtest/CommandTestDlg.h"
#include "common/MessageRecorder.h"
#include "link/PortEthernet.h"
#include "link/PortMng.h"
#include "sim/RecordingSleeper.h"
#include "sim/SimPrinter.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace cmdtest {

// The editor with its file dialogs answered by the test.
class TestEditor : public CCommandTestDlg {
public:
    QString m_savePath;
    QString m_openPath;
    QString m_lastFilter;
    int m_nAsks = 0;

protected:
    QString AskSaveFileName(const QString& filter) override
    {
        ++m_nAsks;
        m_lastFilter = filter;
        return m_savePath;
    }
    QString AskOpenFileName(const QString& filter) override
    {
        ++m_nAsks;
        m_lastFilter = filter;
        return m_openPath;
    }
};

// Runs fn on the next modal dialog of type T as soon as it is up. A dialog of another
// type, or none within the bound, is closed so that a test never hangs; *pSeen tells
// whether fn ran.
template <typename T>
void WhenModal(std::function<void(T*)> fn, bool* pSeen = nullptr, int timeoutMs = 5000)
{
    if (pSeen)
        *pSeen = false;
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, fn, pSeen, timeoutMs] {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* d = qobject_cast<T*>(w)) {
            timer->stop();
            timer->deleteLater();
            if (pSeen)
                *pSeen = true;
            fn(d);
            return;
        }
        if (clock->elapsed() > timeoutMs || (w && !qobject_cast<T*>(w))) {
            timer->stop();
            timer->deleteLater();
            if (auto* other = qobject_cast<QDialog*>(w))
                other->reject();
        }
    });
    timer->start(5);
}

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
    tsysim::RecordingSleeper m_sleeper;
    int m_prevReceiveMs = 0;
};

} // namespace cmdtest
