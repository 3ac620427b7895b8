// Printer exchanges over TCP against the simulated printer on 127.0.0.1, with pauses that
// really wait: how much longer than the pauses the program is owed each one takes. The
// printer's stack is the loopback one in its interactive mode, which delays the
// acknowledgement of a segment that gets no reply (about 40 ms on Linux), as a printer's
// stack does.
//
// ratio: wall time over the sum of the pauses the program made; extra_ms: the difference
// per run. A link that waited for every acknowledgement pays the delay after each command
// that gets no reply.
#include "BenchInputs.h"

#include "link/PortMng.h"
#include "nvtool/NVPrinter.h"
#include "nvtool/NVTool_DownDlg.h"
#include "nvtool/NVTool_Down_770Dlg.h"
#include "sim/RecordingSleeper.h"
#include "sim/SimPrinter.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>

using namespace tsybench;
using tsysim::B;
using tsysim::Bytes;

namespace {

const Bytes kKeyCodeQuery = B({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x40, 0x4B, 0x43});
const Bytes kCapacityQuery = B({0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x30});
const Bytes kRemainingQuery = B({0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x33});

// An NV graphics printer with nothing stored yet (its empty key-code list makes the
// dialog ask twice), connected as Connect leaves it: after an exchange, so that its stack
// acknowledges the way it does in use.
class NetworkPrinter {
public:
    NetworkPrinter()
    {
        m_ready = m_sim.Start();
        m_sim.SetDelayedAcknowledgement(true);
        m_sim.AddReply(kKeyCodeQuery, B({0x37, 0x72, 0x40, 0x00}));
        m_sim.AddReply(kCapacityQuery, tsysim::Cat({B({0x37, 0x30}), B("262144"), B({0x00})}));
        m_sim.AddReply(kRemainingQuery, tsysim::Cat({B({0x37, 0x31}), B("262000"), B({0x00})}));
        m_ready = m_ready && g_PortMng.SetSettings(m_sim.PortSettings(), m_sim.Interface()) && g_PortMng.Open();
        if (m_ready) {
            tsysim::RecordingSleeper quick;
            m_ready = nvprinter::ReadCapacity().nFreeBytes == 262144;
        }
    }
    ~NetworkPrinter() { g_PortMng.Close(); }
    NetworkPrinter(const NetworkPrinter&) = delete;
    NetworkPrinter& operator=(const NetworkPrinter&) = delete;

    bool Ready() const { return m_ready; }
    void Forget() { m_sim.ClearReceived(); }

private:
    tsysim::SimPrinter m_sim{tsysim::SimPrinter::Tcp};
    bool m_ready = false;
};

std::unique_ptr<_NV_DOWNLOAD_ITEM> Item(const QString& name, const Bytes& data, int imageSize)
{
    auto item = std::make_unique<_NV_DOWNLOAD_ITEM>();
    item->strName = name;
    item->nImageSize = imageSize;
    item->nLength = int(data.size());
    item->pData = std::make_unique<BYTE[]>(data.size());
    std::copy(data.begin(), data.end(), item->pData.get());
    return item;
}

// A picture of w x h dots as an NV graphics block (GS 8 L, one colour, key code 00).
Bytes GraphicsBlock(int w, int h)
{
    const int rowBytes = (w + 7) / 8;
    const int p = 10 + rowBytes * h;
    Bytes b = B({0x1D, 0x38, 0x4C, p & 0xFF, (p >> 8) & 0xFF, 0, 0, 0x30, 0x43, 0x34, 0x30, 0x30, 0x01, w & 0xFF,
                 w >> 8, h & 0xFF, h >> 8, 0x31});
    b.resize(b.size() + std::size_t(rowBytes * h), 0x5A);
    return b;
}

// A picture of x * 8 by y * 8 dots as FS q data.
Bytes FsqPicture(int x, int y)
{
    Bytes b = B({x & 0xFF, x >> 8, y & 0xFF, y >> 8});
    b.resize(b.size() + std::size_t(x * y * 8), 0xA5);
    return b;
}

// Runs one exchange per iteration with a sleeper that really waits, and reports the wall
// time against the pauses. prepare builds the dialog (not timed) and returns the exchange.
// expected: the messages the exchange shows when it succeeds.
void RunExchange(benchmark::State& state, const std::function<std::function<void()>()>& prepare,
                 std::vector<unsigned> expected)
{
    NetworkPrinter printer;
    if (!printer.Ready()) {
        state.SkipWithError("the simulated printer did not answer");
        return;
    }
    TakeMessages();
    double wallMs = 0;
    double pauseMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        printer.Forget();
        const std::function<void()> exchange = prepare();
        state.ResumeTiming();
        tsysim::RecordingSleeper sleeper(true);
        const auto t0 = std::chrono::steady_clock::now();
        exchange();
        wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        pauseMs += sleeper.Total();
        if (TakeMessages() != expected) {
            state.SkipWithError("the exchange did not end as it should");
            break;
        }
    }
    const double runs = double(state.iterations());
    state.counters["ratio"] = pauseMs > 0 ? wallMs / pauseMs : 0;
    state.counters["pause_ms"] = runs > 0 ? pauseMs / runs : 0;
    state.counters["extra_ms"] = runs > 0 ? (wallMs - pauseMs) / runs : 0;
}

// Opening the NV graphics download dialog: the key-code list (asked twice, as it comes
// back empty) and the capacity.
void link_nv_download_dialog_open(benchmark::State& state)
{
    std::unique_ptr<CNVTool_Down_770Dlg> dlg;
    RunExchange(
        state,
        [&dlg] {
            dlg = std::make_unique<CNVTool_Down_770Dlg>();
            return std::function<void()>([&dlg] { dlg->OnInitDialog(); });
        },
        {});
}
BENCHMARK(link_nv_download_dialog_open)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The NV graphics auto-address download: delete-all, the GS 8 L blocks, the key-code list.
void link_nv_gs8l_delete_all_download(benchmark::State& state)
{
    std::unique_ptr<CNVTool_Down_770Dlg> dlg;
    RunExchange(
        state,
        [&dlg] {
            dlg = std::make_unique<CNVTool_Down_770Dlg>();
            dlg->m_listItems.push_back(Item(QStringLiteral("a"), GraphicsBlock(64, 48), 64 * 48 / 8));
            dlg->m_listItems.push_back(Item(QStringLiteral("b"), GraphicsBlock(128, 32), 128 * 32 / 8));
            return std::function<void()>([&dlg] { dlg->OnAutoAddressDownload(); });
        },
        {182});
}
BENCHMARK(link_nv_gs8l_delete_all_download)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The NV bit image download: the FS q header, its second, the pictures, a second each.
void link_nv_fsq_download(benchmark::State& state)
{
    std::unique_ptr<CNVTool_DownDlg> dlg;
    RunExchange(
        state,
        [&dlg] {
            dlg = std::make_unique<CNVTool_DownDlg>();
            dlg->m_nNVType = NV_TYPE_BIT_IMAGE;
            dlg->m_listItems.push_back(Item(QStringLiteral("a"), FsqPicture(8, 6), 0));
            dlg->m_listItems.push_back(Item(QStringLiteral("b"), FsqPicture(16, 4), 0));
            return std::function<void()>([&dlg] { dlg->OnDownloadStart(); });
        },
        {182});
}
BENCHMARK(link_nv_fsq_download)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
