#pragma once
// Shared pieces of the Font Artist tests: recorded messages and pauses, a connection to
// the simulated printer, its rules for the font write and read commands, and small
// glyph helpers.
#include "common/MessageRecorder.h"
#include "common/TestFileChooser.h"
#include "fontartist/FontArtistDlg.h"
#include "link/PortMng.h"
#include "link/PortNames.h"
#include "link/PortUsb.h"
#include "sim/RecordingSleeper.h"
#include "sim/SimPrinter.h"

#include <QApplication>
#include <QTest>
#include <chrono>
#include <mutex>
#include <thread>
#include <functional>
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <memory>

namespace fonttest {

using tsysim::B;
using tsysim::Bytes;

// The parallel port name the tests route to the simulator's pseudo-terminal.
inline const QString kSimLptName = QStringLiteral("LPT3");

// The real device calls, except that the lp status query answers "selected and ready",
// which a pseudo-terminal cannot: the parallel port then runs on the simulator.
class ParallelReadyOps : public IPortDeviceOps {
public:
    ParallelReadyOps() : m_real(&PortDeviceOps()) { SetPortDeviceOps(this); }
    ~ParallelReadyOps() override { SetPortDeviceOps(nullptr); }
    ParallelReadyOps(const ParallelReadyOps&) = delete;
    ParallelReadyOps& operator=(const ParallelReadyOps&) = delete;
    int Open(const QString& path, int flags) override { return m_real->Open(path, flags); }
    void Close(int fd) override { m_real->Close(fd); }
    ssize_t Write(int fd, const void* p, std::size_t n) override { return m_real->Write(fd, p, n); }
    ssize_t Read(int fd, void* p, std::size_t n) override { return m_real->Read(fd, p, n); }
    int Poll(int fd, short events) override { return m_real->Poll(fd, events); }
    int Ioctl(int fd, unsigned long request, void* arg) override
    {
        if (request != LPGETSTATUS)
            return m_real->Ioctl(fd, request, arg);
        *static_cast<int*>(arg) = LP_PBUSY | LP_PSELECD | LP_PERRORP;
        return 0;
    }
    int Lock(int fd) override { return m_real->Lock(fd); }

private:
    IPortDeviceOps* m_real;
};

// Opens the port manager on the simulator as nInterface. USB uses the simulator's
// device node directly, which that port accepts as a full device path; parallel routes
// kSimLptName to it (install ParallelReadyOps first).
inline bool ConnectSim(tsysim::SimPrinter& sim, int nInterface)
{
    _PORT_SETTINGS s = sim.PortSettings();
    if (nInterface == INTERFACE_USB)
        s.strPortName = sim.DevicePath();
    if (nInterface == INTERFACE_PARALLEL) {
        SetPortRoute(kSimLptName, sim.DevicePath());
        s.strPortName = kSimLptName;
    }
    g_PortMng.SetSettings(s, nInterface);
    return g_PortMng.Open() != FALSE;
}

inline int LetterHeight(std::uint8_t letter) { return letter == 'B' ? 17 : 24; }

// The font write stream is swallowed whole, so that glyph bytes are never taken for
// other commands.
inline void AddWriteRule(tsysim::SimPrinter& sim)
{
    tsysim::SimRule rule;
    rule.prefix = B({0x08, 0x46, 0x57});
    rule.length = [](const Bytes& pending) -> std::size_t {
        return pending.size() < 5 ? 0 : 5 + 256 * LetterHeight(pending[4]);
    };
    sim.AddRule(rule);
}

// The read request is answered by reply(code, letter).
inline void AddReadRule(tsysim::SimPrinter& sim, std::function<Bytes(int code, std::uint8_t letter)> reply)
{
    tsysim::SimRule rule;
    rule.prefix = B({0x08, 0x46, 0x52});
    rule.length = [](const Bytes& pending) -> std::size_t { return pending.size() < 5 ? 0 : 5; };
    rule.reply = [reply](const Bytes& cmd) { return reply(cmd[3], cmd[4]); };
    sim.AddRule(rule);
}

// Pauses without the network port's own 1 ms breathers.
template <class Sleeper>
std::vector<DWORD> Pauses(const Sleeper& s, bool keepOnes = false)
{
    std::vector<DWORD> v;
    for (DWORD ms : s.Pauses())
        if (keepOnes || ms != 1)
            v.push_back(ms);
    return v;
}

// Records every pause and waits 2 ms of real time for each, so that the program runs
// fast; fixtures with a simulated printer also wait until it has answered (WaitIdle).
class ShortSleeper : public tsysim::RecordingSleeper {
public:
    ShortSleeper() : RecordingSleeper([](DWORD) { return DWORD(2); }, Clock::Fake) {}
};

// True when every pause of want comes in got in this order (the port adds its own).
inline bool HasInOrder(const std::vector<DWORD>& got, const std::vector<DWORD>& want)
{
    std::size_t i = 0;
    for (DWORD ms : got)
        if (i < want.size() && ms == want[i])
            ++i;
    return i == want.size();
}

// A fixture with a shown Font Artist dialog, recorded messages and a fake clock.
class FontDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Standing answers of the file chooser for Open and for Save (empty: Cancel).
        m_files.SetAnswerer([this](const FileChoice& choice) -> QStringList {
            const auto& answer = choice.mode == FileChoice::Save ? m_onSave : m_onOpen;
            if (!answer) {
                ADD_FAILURE() << "The test gave no answer for this file chooser.";
                return {};
            }
            const QString path = answer(choice);
            return path.isEmpty() ? QStringList() : QStringList{path};
        });
        m_dlg = std::make_unique<CFontArtistDlg>();
        m_dlg->show();
    }
    void TearDown() override
    {
        m_dlg.reset();
        g_PortMng.Close();
        SetFontArtistEditorRunner({});
    }
    CFontBox* Box(int i) const { return m_dlg->m_FontBox[i]; }
    void ClickBox(int i) { QTest::mouseClick(Box(i), Qt::LeftButton, {}, QPoint(10, 10)); }
    void Click(int id) { QTest::mouseClick(m_dlg->GetDlgItem(id), Qt::LeftButton, {}, QPoint(5, 5)); }
    void Key(int key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(m_dlg.get(), Qt::Key(key), mods); }

    MessageRecorder m_messages;
    TestFileChooser m_files;
    std::function<QString(const FileChoice&)> m_onOpen;
    std::function<QString(const FileChoice&)> m_onSave;
    ShortSleeper m_sleeper;
    std::unique_ptr<CFontArtistDlg> m_dlg;
};

// A glyph with the given (row, column) dots set.
inline FontGlyph Glyph(std::initializer_list<std::pair<int, int>> dots)
{
    FontGlyph g{};
    for (auto [r, c] : dots)
        g[r][c] = 1;
    return g;
}

} // namespace fonttest
