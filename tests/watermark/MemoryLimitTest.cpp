// Reads of the watermark tool when memory runs short. Each case runs in a child process
// whose address space is limited (RLIMIT_AS) to what it maps at that moment plus the room
// the case allows; the child answers with its exit code and says why on its error output.
// The sanitizers reserve huge address ranges, so these cases are skipped under them.
#include "common/FileWriteWatch.h"
#include "common/TestChild.h"
#include "watermark/LayerPictures.h"
#include "watermark/WatermarkFile.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr int kPassed = 0;
constexpr int kFailed = 1;
constexpr int kNotCalibrated = 3; // the limit did not leave the room the case is about

constexpr rlim_t kMB = 1024 * 1024;

// Limits the address space to what the process maps now plus extra bytes. false when the
// mapping cannot be read or the limit cannot be set.
bool LimitAddressSpace(rlim_t extra)
{
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    if (!(statm >> pages) || pages == 0)
        return false;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extra;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max)
        return false;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

bool LiftAddressSpaceLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

// Runs the child name with args to its end (a bounded wait): its exit code, or -1 when it
// crashed or did not end. what gets its error output.
int RunChild(const char* name, const QStringList& args, std::string& what)
{
    QProcess child;
    StartTestChild(child, QString::fromLatin1(name), args);
    if (!child.waitForStarted(30000)) {
        what = "the child did not start: " + child.errorString().toStdString();
        return -1;
    }
    if (!child.waitForFinished(45000)) {
        child.kill();
        child.waitForFinished(10000);
        what = "the child did not end";
        return -1;
    }
    what = child.readAllStandardError().toStdString();
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

// --- A read again that finds no memory for a part ------------------------------------------

// A 4096 x 4096 true-colour picture: 64 MB decoded (32-bit dots), some 60 KB as a PNG.
// An object that shows all a page can of it needs a part of 48 MB (3 bytes a dot, past
// CXIMAGE_MAX_FAST_PART_DOTS).
constexpr int kSide = 4096;
static_assert(kSide == kMaxPageDots, "the object shows the whole picture");
constexpr rlim_t kDecodeBytes = rlim_t(kSide) * kSide * 4;
constexpr rlim_t kWholePartBytes = rlim_t(kSide) * kSide * 3;
// Room beside the decode for the decoder's own buffers (some 1 MB) but not for the whole
// part: half of it, as far as can be from either edge.
constexpr rlim_t kDecodeSlack = kWholePartBytes / 2;

// True when the picture decodes within the limit but leaves no room for the whole part.
bool DecodesButNoRoomForTheWholePart(const QString& path)
{
    CxPictureFile file;
    if (!file.Load(path, CXIMAGE_FORMAT_BY_CONTENT) || file.Size() != QSize(kSide, kSide)) {
        std::fprintf(stderr, "the picture did not decode within the limit\n");
        return false;
    }
    if (!file.TakePart(QRect(0, 0, kSide, kSide)).isNull()) {
        std::fprintf(stderr, "the whole part fit beside the decode\n");
        return false;
    }
    return true;
}

// The picture dir/name (arguments 1 and 2) on a page of one object that shows 16 x 16 dots
// of it, opened; then the address space is limited so that it decodes but the part of an
// object that shows all of it does not fit, and the object is moved to show all of it.
int ReadAgainWithoutMemory(const QStringList& args)
{
    if (args.size() != 2)
        return kFailed;
    const QString path = args[0] + QLatin1Char('/') + args[1];
    QByteArray png;
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return kFailed;
        png = f.readAll();
    }
    FileWriteWatch reads(args[0], args[1]);
    if (!reads.IsValid())
        return kFailed;
    LayerList page;
    page.push_back(std::make_unique<_LAYER_INFO>());
    page[0]->nType = LAYER_BITMAP;
    page[0]->strBitmapPath = path;
    page[0]->rcPos = {0, 0, 16, 16};
    CLayerPictures pictures;
    // The first read also loads what Qt reads pictures with, before the limit.
    pictures.Open(page);
    const std::shared_ptr<const LayerPicture> held = page[0]->hBitmap;
    if (!held || held->rcKept != QRect(0, 0, 16, 16)) {
        std::fprintf(stderr, "the page did not open\n");
        return kFailed;
    }

    if (!LimitAddressSpace(kDecodeBytes + kDecodeSlack)) {
        std::perror("limit");
        return kFailed;
    }
    if (!DecodesButNoRoomForTheWholePart(path))
        return kNotCalibrated;
    reads.TakeOpens();
    page[0]->rcPos = {0, 0, kSide, kSide};
    const bool first = pictures.Update(page);
    const bool second = pictures.Update(page);
    const int opens = reads.TakeOpens();
    if (!DecodesButNoRoomForTheWholePart(path))
        return kNotCalibrated;
    int result = kPassed;
    if (first || second || opens != 1 || page[0]->hBitmap != held) {
        std::fprintf(stderr, "under the limit: Update gave %d then %d, the file was read %d times (1 expected), "
                             "the object %s what it held\n",
                     int(first), int(second), opens, page[0]->hBitmap == held ? "kept" : "lost");
        result = kFailed;
    }

    // With room again the file is still left alone until it changes; then read once.
    if (!LiftAddressSpaceLimit())
        return kFailed;
    reads.TakeOpens();
    const bool unchanged = pictures.Update(page);
    QSaveFile again(path);
    if (!again.open(QIODevice::WriteOnly) || again.write(png) != png.size() || !again.commit())
        return kFailed;
    const bool changed = pictures.Update(page);
    const int opensAfter = reads.TakeOpens();
    if (unchanged || !changed || opensAfter != 1 || !page[0]->hBitmap
        || page[0]->hBitmap->rcKept != QRect(0, 0, kSide, kSide)) {
        std::fprintf(stderr, "with room: Update gave %d before and %d after the change, the file was read %d "
                             "times (1 expected)\n",
                     int(unchanged), int(changed), opensAfter);
        result = kFailed;
    }
    return result;
}

const TestChildRegistration kReadAgainWithoutMemory("watermark-read-again-without-memory", ReadAgainWithoutMemory);

} // namespace

TEST(WatermarkMemoryLimit, AReadAgainThatFindsNoMemoryForAPartWaitsForTheFileToChange)
{
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Black left of column 1000, a blue ramp along each row on the right: true colour, and
    // every row alike, so that it compresses well.
    {
        QImage img(kSide, kSide, QImage::Format_RGB32);
        ASSERT_FALSE(img.isNull());
        for (int y = 0; y < kSide; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < kSide; ++x)
                row[x] = x < 1000 ? qRgb(0, 0, 0) : qRgb(20, 40, x & 0xFF);
        }
        ASSERT_TRUE(img.save(dir.filePath(QStringLiteral("large.png")), "PNG"));
    }
    std::string what;
    const int code = RunChild("watermark-read-again-without-memory", {dir.path(), QStringLiteral("large.png")}, what);
    ASSERT_NE(kNotCalibrated, code) << "the limit did not leave room for the decode and none for the part as well: "
                                    << what;
    EXPECT_EQ(kPassed, code) << what;
}

// --- A watermark file read with little memory ------------------------------------------------

namespace {

// Reads the watermark file at argument 1 with 16 MB of address space to spare: it must
// parse, with argument 2 objects.
int ReadPageWithLittleMemory(const QStringList& args)
{
    if (args.size() != 2)
        return kFailed;
    if (!LimitAddressSpace(16 * kMB)) {
        std::perror("limit");
        return kFailed;
    }
    WatermarkFileData d;
    if (!ReadWatermarkFile(args[0], d)) {
        std::fprintf(stderr, "the page did not open\n");
        return kFailed;
    }
    return QString::number(d.layers.size()) == args[1] ? kPassed : kFailed;
}

const TestChildRegistration kReadPageWithLittleMemory("watermark-read-page-with-little-memory",
                                                      ReadPageWithLittleMemory);

} // namespace

TEST(WatermarkMemoryLimit, AWatermarkFileReadSetsAsideNoMoreThanTheFileHolds)
{
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LayerList layers;
    for (int i = 0; i < 2; ++i) {
        layers.push_back(std::make_unique<_LAYER_INFO>());
        layers.back()->nType = LAYER_RECTANGLE;
        layers.back()->rcPos = {i, i, 10 + i, 10 + i};
    }
    const QString page = dir.filePath(QStringLiteral("page.kwi"));
    {
        QFile f(page);
        const QByteArray bytes = StoreWatermarkFile(QStringLiteral("p"), 100, 50, layers);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(bytes.size(), f.write(bytes));
    }
    std::string what;
    EXPECT_EQ(kPassed, RunChild("watermark-read-page-with-little-memory", {page, QStringLiteral("2")}, what)) << what;
}
