// The NV image list kept in the profile: 256 pictures written when the tool closes and
// read back when it opens, in a profile inside the temporary folder.
#include "BenchInputs.h"

#include "app/core/Profile.h"
#include "nvtool/NVImageList.h"

#include <QDir>
#include <benchmark/benchmark.h>

using namespace tsybench;

namespace {

constexpr int kListEntries = 256;

// A fresh profile folder for one benchmark, the user's profile again afterwards.
class BenchProfile {
public:
    explicit BenchProfile(const char* name) : m_path(InputDir() + QLatin1Char('/') + QLatin1String(name))
    {
        QDir(m_path).removeRecursively();
        QDir().mkpath(m_path);
        SetProfileRoot(m_path);
    }
    ~BenchProfile() { SetProfileRoot(QString()); }
    BenchProfile(const BenchProfile&) = delete;
    BenchProfile& operator=(const BenchProfile&) = delete;

private:
    QString m_path;
};

// The values of a full list, as the tool formats them on closing.
QStringList FullListValues()
{
    static const int kDithers[] = {-1, 0, 1, 7, 8};
    static const int kTypes[] = {1, 2, 4, 6};
    QStringList values;
    for (int i = 0; i < kListEntries; ++i) {
        const QString path = QStringLiteral("/home/operator/logos/shop %1/logo_%2.bmp").arg(i / 16).arg(i, 3, 10, QLatin1Char('0'));
        values << FormatImageListValue(path, kDithers[i % 5], 0, 0, 0, 0, (i % 61) - 30, kTypes[i % 4]);
    }
    return values;
}

void nv_imagelist_save_256(benchmark::State& state)
{
    const BenchProfile profile("profile_save");
    const QStringList values = FullListValues();
    for (auto _ : state) {
        if (SaveImageListValues(values) != kListEntries) {
            state.SkipWithError("not every value was written");
            break;
        }
    }
}
BENCHMARK(nv_imagelist_save_256)->Unit(benchmark::kMillisecond);

void nv_imagelist_load_256(benchmark::State& state)
{
    const BenchProfile profile("profile_load");
    if (SaveImageListValues(FullListValues()) != kListEntries) {
        state.SkipWithError("the list could not be written");
        return;
    }
    for (auto _ : state) {
        const QStringList values = LoadImageListValues();
        if (values.size() != kListEntries) {
            state.SkipWithError("not every value was read");
            break;
        }
        for (const QString& v : values)
            benchmark::DoNotOptimize(ParseImageListValue(v).nType);
    }
}
BENCHMARK(nv_imagelist_load_256)->Unit(benchmark::kMillisecond);

} // namespace
