#pragma once
// Shared pieces of the NV image tool dialog tests: a profile in a temporary folder, the
// model table of the target, recorded messages and pauses, small bitmap files, and a
// connection to the simulated printer.
#include "app/core/PrinterInfo.h"
#include "app/core/Profile.h"
#include "app/core/Registry.h"
#include "common/MessageRecorder.h"
#include "common/TestFileChooser.h"
#include "link/PortEthernet.h"
#include "link/PortMng.h"
#include "link/Sleeper.h"
#include "nvtool/NVToolDlg.h"
#include "sim/SimPrinter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nvdlgtest {

using tsysim::B;
using tsysim::Bytes;

// Records every pause without waiting; its clock advances by the pauses. With a
// simulator attached, each pause also notes how many bytes the printer had received
// once the line was quiet, which shows where the program paused within its stream.
// The network port's 1 ms breather after each small send is not recorded.
class PauseSleeper : public ISleeper {
public:
    struct Pause {
        DWORD ms;
        std::size_t received;
    };
    PauseSleeper() { m_previous = SetSleeper(this); }
    ~PauseSleeper() override { SetSleeper(m_previous); }
    PauseSleeper(const PauseSleeper&) = delete;
    PauseSleeper& operator=(const PauseSleeper&) = delete;

    void Attach(const tsysim::SimPrinter* sim) { m_sim = sim; }

    void Sleep(DWORD ms) override
    {
        if (ms == 1)
            return;
        std::size_t received = 0;
        if (m_sim) {
            // The program is blocked here, so the count settles once the bytes in
            // flight have arrived; what has arrived is read and answered first.
            m_sim->WaitIdle();
            received = m_sim->ReceivedCount();
            int quiet = 0;
            for (int i = 0; i < 200 && quiet < 3; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                const std::size_t now = m_sim->ReceivedCount();
                quiet = now == received ? quiet + 1 : 0;
                received = now;
            }
        }
        std::lock_guard<std::mutex> lock(m_lock);
        m_pauses.push_back({ms, received});
        m_now += ms;
    }
    std::uint64_t TickCount() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_now;
    }
    std::vector<DWORD> Pauses() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<DWORD> v;
        for (const Pause& p : m_pauses)
            v.push_back(p.ms);
        return v;
    }
    std::vector<Pause> Detailed() const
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
    const tsysim::SimPrinter* m_sim = nullptr;
    mutable std::mutex m_lock;
    std::vector<Pause> m_pauses;
    std::uint64_t m_now = 5000000;
};

// A 24-bit bottom-up Windows bitmap of w x h whose pixel (x, y) is colour(x, y) as
// 0xRRGGBB.
inline bool WriteBmp(const QString& path, int w, int h, const std::function<unsigned(int, int)>& colour)
{
    const int rowBytes = (w * 3 + 3) & ~3;
    const int dataBytes = rowBytes * h;
    QByteArray f;
    auto put16 = [&f](unsigned v) {
        f.append(char(v & 0xFF));
        f.append(char((v >> 8) & 0xFF));
    };
    auto put32 = [&put16](unsigned v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    f.append("BM", 2);
    put32(unsigned(14 + 40 + dataBytes));
    put32(0);
    put32(14 + 40);
    put32(40);
    put32(unsigned(w));
    put32(unsigned(h));
    put16(1);
    put16(24);
    put32(0);
    put32(unsigned(dataBytes));
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < w; ++x) {
            const unsigned c = colour(x, y);
            row[x * 3] = char(c & 0xFF);
            row[x * 3 + 1] = char((c >> 8) & 0xFF);
            row[x * 3 + 2] = char((c >> 16) & 0xFF);
        }
        f.append(row);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(f) == f.size();
}

inline bool WriteSolidBmp(const QString& path, int w, int h, unsigned rgb)
{
    return WriteBmp(path, w, h, [rgb](int, int) { return rgb; });
}

// The stored list value n, or an empty text when it is missing.
inline QString StoredValue(int n)
{
    CRegistry reg(QStringLiteral("HKEY_LOCAL_MACHINE"));
    QString v;
    if (!reg.GetString(QStringLiteral("Software\\VALMO\\Tessaly\\NV\\Imagelist"), QString::asprintf("image%03d", n), v))
        return QString();
    return v;
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline Bytes Repeat(std::initializer_list<int> unit, int times)
{
    Bytes all;
    for (int i = 0; i < times; ++i)
        for (int v : unit)
            all.push_back(std::uint8_t(v));
    return all;
}

inline int CountOf(const std::vector<DWORD>& pauses, DWORD ms)
{
    int n = 0;
    for (DWORD p : pauses)
        n += p == ms ? 1 : 0;
    return n;
}

// Profile in a temporary folder, the target's model table, messages recorded, pauses
// recorded without waiting, the tool's dialogs run by the test.
class NVToolFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        SetProfileRoot(m_tmp.path());
        InitPrinterInfo(QStringLiteral("HW-460C"));
        ASSERT_NE(nullptr, CurrentPrinterInfo());
        m_prevRunner = SetNVModalRunner([this](QDialog& dlg) { return RunModal(dlg); });
        m_files.SetAnswerer([this](const FileChoice& choice) {
            m_lastFilter = choice.filter;
            if (choice.mode == FileChoice::Save)
                return m_savePath.isEmpty() ? QStringList() : QStringList{m_savePath};
            return m_openPaths;
        });
        m_prevReceiveMs = CPortEthernet::SetReceiveTimeoutMs(40);
    }

    void TearDown() override
    {
        g_PortMng.Close();
        m_sleeper.Attach(nullptr);
        m_sim.reset();
        CPortEthernet::SetReceiveTimeoutMs(m_prevReceiveMs);
        SetNVModalRunner(m_prevRunner);
        ClearPrinterInfo();
        SetProfileRoot(QString());
    }

    // The modal loop stand-in: the test's handler, else the dialog ends with Cancel.
    int RunModal(QDialog& dlg)
    {
        ++m_modalRuns;
        if (m_onModal)
            return m_onModal(dlg);
        return IDCANCEL;
    }

    QString Path(const QString& name) const { return QDir(m_tmp.path()).filePath(name); }

    // A bitmap in the temporary folder; returns its path.
    QString Bmp(const QString& name, int w, int h, unsigned rgb = 0x000000)
    {
        const QString p = Path(name);
        EXPECT_TRUE(WriteSolidBmp(p, w, h, rgb));
        return p;
    }

    // Starts the simulated printer and opens the port to it, then forgets the pauses
    // that opening made.
    void Connect(tsysim::SimPrinter::Transport transport)
    {
        m_sim = std::make_unique<tsysim::SimPrinter>(transport);
        ASSERT_TRUE(m_sim->Start());
        g_PortMng.SetSettings(m_sim->PortSettings(), m_sim->Interface());
        ASSERT_TRUE(g_PortMng.Open());
        m_sleeper.Attach(m_sim.get());
        m_sleeper.Clear();
    }

    // Waits until the printer has received n bytes; then a quiet moment for stragglers.
    Bytes ReceivedAfter(std::size_t n)
    {
        m_sim->WaitForBytes(n, 5000);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return m_sim->Received();
    }

    QTemporaryDir m_tmp;
    MessageRecorder m_messages;
    TestFileChooser m_files;
    PauseSleeper m_sleeper;
    std::unique_ptr<tsysim::SimPrinter> m_sim;
    std::function<int(QDialog&)> m_onModal;
    int m_modalRuns = 0;
    QStringList m_openPaths;
    QString m_savePath;
    QString m_lastFilter;

private:
    NVModalRunner m_prevRunner;
    int m_prevReceiveMs = CPortEthernet::kReceiveTimeoutMs;
};

} // namespace nvdlgtest
