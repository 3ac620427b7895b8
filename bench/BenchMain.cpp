// The benchmark program: an offscreen QApplication (fonts and painting need one), a
// temporary folder for the generated inputs, then Google Benchmark.
#include "BenchInputs.h"

#include "res/Messages.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <mutex>

namespace {
QString g_inputDir;
// Guards g_messages only, for both the handler that appends and TakeMessages; g_inputDir is set
// once in main before the benchmarks run.
std::mutex g_messageLock;
std::vector<unsigned> g_messages;
} // namespace

void tsybench::SetInputDir(const QString& dir)
{
    g_inputDir = dir;
}

const QString& tsybench::InputDir()
{
    return g_inputDir;
}

const QString& tsybench::Photo12mpBmp()
{
    // Smooth gradients with a dark disc and stripes: every dither has work to do, and
    // the black-and-white reduction keeps something of it.
    static const QString path = [] {
        // Runs on the first call only, so SetInputDir must come first. A failed write is kept too:
        // later calls return the same empty path without trying again.
        const QString p = InputDir() + QStringLiteral("/photo_4000x3000.bmp");
        const int cx = kPhotoWidth / 2;
        const int cy = kPhotoHeight / 2;
        const long long r2 = 900LL * 900LL;
        const bool ok = WriteBmp24(p, kPhotoWidth, kPhotoHeight, [&](int x, int y) -> quint32 {
            const long long dx = x - cx;
            const long long dy = y - cy;
            if (dx * dx + dy * dy < r2)
                return ((x / 40) % 2) ? 0x202020u : 0x603010u;
            // x stays below the width, so the result is at most 254 and fits its byte of the
            // packed colour.
            const quint32 r = quint32(x * 255 / kPhotoWidth);
            const quint32 g = quint32(y * 255 / kPhotoHeight);
            const quint32 b = quint32(((x + y) / 8) & 0xFF);
            return (r << 16) | (g << 8) | b;
        });
        return ok ? p : QString();
    }();
    return path;
}

void tsybench::RecordMessages()
{
    SetMessageHandler([](unsigned id, const QString&, unsigned type, const QString&) -> int {
        std::lock_guard<std::mutex> lock(g_messageLock);
        g_messages.push_back(id);
        // The low four bits hold the button set, so icon flags drop out: 0x24 (a question icon
        // with Yes/No) gives 4, MB_YESNO, and is answered IDYES.
        const unsigned buttons = type & 0x0F;
        return (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? IDYES : IDOK;
    });
}

std::vector<unsigned> tsybench::TakeMessages()
{
    std::lock_guard<std::mutex> lock(g_messageLock);
    std::vector<unsigned> out;
    // Leaves the record empty, so a call made before a run discards earlier messages.
    out.swap(g_messages);
    return out;
}

int main(int argc, char** argv)
{
    // Must precede the QApplication, which picks its platform plugin when constructed; a value
    // already set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench: no temporary folder for the inputs\n");
        return 1;
    }
    tsybench::SetInputDir(dir.path());
    tsybench::RecordMessages();

    // Takes the flags it knows out of argv, so whatever remains is reported as unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetMessageHandler({});
    return 0;
}
