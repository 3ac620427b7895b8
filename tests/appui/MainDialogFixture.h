#pragma once
// A main dialog under test: profile in a temporary folder, the model table built for
// the target, messages recorded, pauses recorded (and shortened), queue calls recorded.
#include "app/core/PrinterInfo.h"
#include "app/core/Profile.h"
#include "app/ui/QueueRedirect.h"
#include "app/ui/SerialPorts.h"
#include "app/ui/TessalyDlg.h"
#include "common/MessageRecorder.h"
#include "link/PortEthernet.h"
#include "link/Sleeper.h"
#include "sim/RecordingSleeper.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Records every pause and sleeps a part of it (a twentieth unless set), so that a peer
// on another thread still gets time to answer.
class RecordingSleeper : public tsysim::RecordingSleeper {
public:
    RecordingSleeper() : tsysim::RecordingSleeper([this](DWORD ms) { return ms / m_divisor; }, Clock::Real) {}
    void SetDivisor(DWORD d) { m_divisor = d > 0 ? d : 1; }

private:
    std::atomic<DWORD> m_divisor{20};
};

// Records the dialog's queue calls as "restore" and "redirect <port>".
class RecordingQueues : public CQueueRedirector {
public:
    explicit RecordingQueues(std::vector<std::string>* log) : m_log(log) {}
    void RedirectPrinterQueues(const QString& portName) override
    {
        m_log->push_back("redirect " + portName.toStdString());
    }
    void RestorePrinterQueues() override { m_log->push_back("restore"); }

private:
    std::vector<std::string>* m_log;
};

using ProfileSnapshot = std::map<std::string, std::string>;

class MainDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        SetProfileRoot(m_tmp.path());
        // USB serial devices are looked for in a folder of the test's own, empty unless
        // a test puts entries there: the machine's adapters stay out of the lists.
        ASSERT_TRUE(QDir(m_tmp.path()).mkdir("dev"));
        SetSerialDeviceRoot(DevFolder());
        InitPrinterInfo(QString::fromLatin1(TARGET_MODEL_NAME));
        m_prevReceiveMs = CPortEthernet::SetReceiveTimeoutMs(300);
    }

    void TearDown() override
    {
        m_dlg.reset();
        g_PortMng.Close();
        CPortEthernet::SetReceiveTimeoutMs(m_prevReceiveMs);
        InitPrinterInfo(QString::fromLatin1(TARGET_MODEL_NAME));
        SetSerialDeviceRoot(QString());
        SetProfileRoot(QString());
    }

    QString DevFolder() const { return m_tmp.path() + "/dev"; }

    CTessalyDlg& MakeDialog()
    {
        m_dlg = std::make_unique<CTessalyDlg>();
        m_dlg->SetQueueRedirector(std::make_unique<RecordingQueues>(&m_queueCalls));
        m_dlg->show();
        return *m_dlg;
    }

    QAbstractButton* Button(int id) const { return qobject_cast<QAbstractButton*>(m_dlg->GetDlgItem(id)); }
    QComboBox* Combo(int id) const { return qobject_cast<QComboBox*>(m_dlg->GetDlgItem(id)); }
    bool Enabled(int id) const { return m_dlg->GetDlgItem(id)->isEnabled(); }

    static QStringList Items(QComboBox* cb)
    {
        QStringList l;
        for (int i = 0; i < cb->count(); ++i)
            l << cb->itemText(i);
        return l;
    }

    static ProfileSnapshot Profile()
    {
        ProfileSnapshot s;
        auto settings = OpenProfile();
        for (const QString& k : settings->allKeys())
            s[k.toStdString()] = settings->value(k).toString().toStdString();
        return s;
    }

    void WriteLanProfile(int port, int ip4 = 1)
    {
        WriteProfileInt("CurrentSettings", "Interface", INTERFACE_LAN);
        WriteProfileInt("CurrentSettings", "Net_IP1", 127);
        WriteProfileInt("CurrentSettings", "Net_IP2", 0);
        WriteProfileInt("CurrentSettings", "Net_IP3", 0);
        WriteProfileInt("CurrentSettings", "Net_IP4", ip4);
        WriteProfileString("CurrentSettings", "Net_PortNumber", QString::number(port));
    }

    QTemporaryDir m_tmp;
    MessageRecorder m_messages;
    RecordingSleeper m_sleeper; // installed while the fixture lives
    int m_prevReceiveMs = 0;
    std::vector<std::string> m_queueCalls;
    std::unique_ptr<CTessalyDlg> m_dlg;
};
