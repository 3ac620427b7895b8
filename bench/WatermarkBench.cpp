// A full watermark page rendered to the printer's 1-bit raster and wrapped in its
// download command, as the watermark download does it; and opening a page whose
// objects all name one very large picture.
#include "BenchInputs.h"

#include "watermark/LayerPictures.h"
#include "watermark/PictureWatch.h"
#include "watermark/WatermarkRender.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <map>
#include <unordered_set>

using namespace tsybench;

namespace {

// The page of a printer 576 dots wide at the tool's default height and brightness.
constexpr int kPageWidth = 576;
constexpr int kPageHeight = 330;
constexpr int kPageBrightness = 50;

std::unique_ptr<_LAYER_INFO> Shape(int type, LayerRect rc, COLORREF line, COLORREF fill, int width)
{
    auto l = std::make_unique<_LAYER_INFO>();
    l->nType = type;
    l->rcPos = rc;
    l->crLine = line;
    l->crFill = fill;
    l->nLineWidth = width;
    return l;
}

std::unique_ptr<_LAYER_INFO> Text(const QString& text, LayerRect rc, int height, int rotate, COLORREF fill)
{
    auto l = std::make_unique<_LAYER_INFO>();
    LayerFont f;
    f.lfHeight = height;
    f.lfWeight = 700;
    l->SetText(text, f, 0, rotate, 20);
    l->rcPos = rc;
    l->crFill = fill;
    return l;
}

// Three texts, a picture, and a frame, an ellipse and two lines; head (topmost) first.
bool BuildPage(LayerList& layers)
{
    const QString logo = InputDir() + QStringLiteral("/watermark_logo_240x120.bmp");
    const bool written = WriteBmp24(logo, 240, 120, [](int x, int y) -> quint32 {
        return ((x / 12 + y / 12) % 2) ? 0xFFFFFFu : quint32((x * 255 / 240) << 8);
    });
    if (!written)
        return false;
    layers.push_back(Text(QStringLiteral("THANK YOU FOR SHOPPING"), {24, 16, 552, 70}, -40, 0, CLR_NONE_WM));
    layers.push_back(Text(QStringLiteral("Open 7 days 08:00-22:00"), {24, 270, 400, 310}, -24, 0, 0xFFFFFF));
    layers.push_back(Text(QStringLiteral("COPY"), {520, 90, 560, 260}, -32, 1, CLR_NONE_WM));
    auto picture = std::make_unique<_LAYER_INFO>();
    picture->rcPos = {300, 110, 540, 230};
    if (!picture->LoadBitmap(logo))
        return false;
    layers.push_back(std::move(picture));
    layers.push_back(Shape(LAYER_ELLIPSE, {40, 90, 280, 250}, 0x000000, 0x808080, 3));
    layers.push_back(Shape(LAYER_LINE, {0, 80, 575, 80}, 0x000000, CLR_NONE_WM, 1));
    layers.push_back(Shape(LAYER_LINE, {0, 329, 575, 0}, 0x404040, CLR_NONE_WM, 5));
    layers.push_back(Shape(LAYER_RECTANGLE, {4, 4, 572, 326}, 0x000000, 0xC0C0C0, 4));
    return true;
}

void wm_raster_page_576x330(benchmark::State& state)
{
    LayerList layers;
    if (!BuildPage(layers)) {
        state.SkipWithError("the page's picture could not be made");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        const QImage img = RenderPage(layers, kPageWidth, kPageHeight, kPageBrightness, qRgb(255, 255, 255));
        const std::vector<BYTE> command = BuildDownloadCommand(MakeRasterBlock(img, kPageWidth, kPageHeight));
        bytes = command.size();
        benchmark::DoNotOptimize(command.data());
    }
    state.SetLabel(std::to_string(layers.size()) + " objects, " + std::to_string(bytes) + " bytes");
}
BENCHMARK(wm_raster_page_576x330)->Unit(benchmark::kMillisecond);

// Opens a stored page as the tool's Open does: the file read and parsed, its pictures read.
bool OpenStoredPage(const QString& kwi, WatermarkFileData& d)
{
    QFile f(kwi);
    if (!f.open(QIODevice::ReadOnly) || !ParseWatermarkFile(f.readAll(), d))
        return false;
    CLayerPictures().Open(d.layers);
    return true;
}

// ---- One picture filling its page, drawn as the page draws it and as Qt draws it ----

// A true-colour n x n picture of gradients and stripes (a BMP, which Qt decodes fast),
// written once.
QString PhotoPicture(int n)
{
    static std::map<int, QString> written;
    const auto at = written.find(n);
    if (at != written.end())
        return at->second;
    const QString path = InputDir() + QStringLiteral("/watermark_photo_%1.bmp").arg(n);
    const bool ok = WriteBmp24(path, n, n, [n](int x, int y) -> quint32 {
        if ((x / 32 + y / 32) % 5 == 0)
            return 0x202020u;
        return (quint32(x * 255 / n) << 16) | (quint32(y * 255 / n) << 8) | quint32(((x + y) / 4) & 0xFF);
    });
    written[n] = ok ? path : QString();
    return written[n];
}

// The page of n x n dots with one object whose picture is as large, drawn as the view
// draws it (brightness 0: the pattern is a pass of its own that Qt's row has no part in).
void wm_render_picture_page(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QString path = PhotoPicture(n);
    LayerList layers;
    layers.push_back(std::make_unique<_LAYER_INFO>());
    layers[0]->rcPos = {0, 0, n, n};
    if (path.isEmpty() || !layers[0]->LoadBitmap(path)) {
        state.SkipWithError("the picture could not be made");
        return;
    }
    for (auto _ : state) {
        const QImage img = RenderPage(layers, n, n, 0, qRgb(255, 255, 255));
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetLabel(std::to_string(layers[0]->hBitmap->dots.depth()) + "-bit kept dots");
}
BENCHMARK(wm_render_picture_page)->Arg(576)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

// What the row above is held against: Qt fills a page of the same size and draws the same
// picture, decoded by Qt itself.
void qt_draw_picture_page(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QString path = PhotoPicture(n);
    const QImage picture(path);
    if (path.isEmpty() || picture.isNull()) {
        state.SkipWithError("the picture could not be made");
        return;
    }
    for (auto _ : state) {
        QImage img(n, n, QImage::Format_RGB32);
        img.fill(qRgb(255, 255, 255));
        {
            QPainter p(&img);
            p.drawImage(QPoint(0, 0), picture);
        }
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(qt_draw_picture_page)->Arg(576)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

// ---- A page of many objects on one picture, each showing dots of its own ------------

// Writes a stored page of n objects that all name one 1200 x 1000 picture, object i
// showing the 2 x 2 dots at (3 (i mod 400), 3 (i div 400)): no two show the same dots or
// lie close enough to be kept together. Its path, or an empty one when it cannot be written.
QString ManyPictureObjectsPage(int n, int* pnBytes)
{
    const QString picture = InputDir() + QStringLiteral("/watermark_dots_1200x1000.bmp");
    const QString kwi = InputDir() + QStringLiteral("/watermark_%1_objects.kwi").arg(n);
    const bool drawn = WriteBmp24(picture, 1200, 1000, [](int x, int y) -> quint32 {
        return ((x + y) % 3) ? 0xFFFFFFu : quint32(x * 7 + y * 13) & 0xFFFFFFu;
    });
    LayerList stored;
    for (int i = 0; i < n; ++i) {
        auto l = std::make_unique<_LAYER_INFO>();
        l->nType = LAYER_BITMAP;
        l->strBitmapPath = picture;
        const int x = 3 * (i % 400);
        const int y = 3 * (i / 400);
        l->rcPos = {-x, -y, 2, 2}; // at the page's corner, 2 x 2 dots from (x, y) on
        stored.push_back(std::move(l));
    }
    const QByteArray page = StoreWatermarkFile(QStringLiteral("bench"), 100, 50, stored);
    QFile out(kwi);
    if (!drawn || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(page) != page.size())
        return QString();
    *pnBytes = int(page.size());
    return kwi;
}

// Opens the page of n objects above.
void wm_open_page_picture_objects(benchmark::State& state)
{
    const int n = int(state.range(0));
    int bytes = 0;
    const QString kwi = ManyPictureObjectsPage(n, &bytes);
    if (kwi.isEmpty()) {
        state.SkipWithError("the page or its picture could not be written");
        return;
    }
    std::size_t kept = 0;
    for (auto _ : state) {
        WatermarkFileData d;
        if (!OpenStoredPage(kwi, d)) {
            state.SkipWithError("the page did not open");
            break;
        }
        std::unordered_set<const LayerPicture*> parts;
        for (const auto& l : d.layers)
            parts.insert(l->hBitmap.get());
        kept = parts.size();
        benchmark::DoNotOptimize(d.layers.data());
    }
    state.SetLabel(std::to_string(kept) + " parts kept, " + std::to_string(bytes / 1024) + " KB page");
}
BENCHMARK(wm_open_page_picture_objects)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Opens the page of state.range(0) objects above into d; false (the row skipped) when it
// cannot be written or opened.
bool OpenManyPictureObjectsPage(benchmark::State& state, WatermarkFileData& d)
{
    int bytes = 0;
    const QString kwi = ManyPictureObjectsPage(int(state.range(0)), &bytes);
    if (kwi.isEmpty() || !OpenStoredPage(kwi, d)) {
        state.SkipWithError("the page did not open");
        return false;
    }
    return true;
}

// What every paint and download of that page does first when nothing has changed: the
// check that no file changed and no object lacks dots (one stat, nothing read). Held
// against the paint it precedes, the row below.
void wm_check_page_picture_objects(benchmark::State& state)
{
    WatermarkFileData d;
    if (!OpenManyPictureObjectsPage(state, d))
        return;
    CLayerPictures pictures;
    for (auto _ : state) {
        pictures.Update(d.layers);
        benchmark::DoNotOptimize(d.layers.data());
    }
}
BENCHMARK(wm_check_page_picture_objects)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The paint of that page at the tool's default size (brightness 0: the objects alone).
void wm_render_page_picture_objects(benchmark::State& state)
{
    WatermarkFileData d;
    if (!OpenManyPictureObjectsPage(state, d))
        return;
    for (auto _ : state) {
        const QImage img = RenderPage(d.layers, kPageWidth, kPageHeight, 0, qRgb(255, 255, 255));
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(wm_render_page_picture_objects)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A stored page of n objects, each on a picture file of its own (8 x 8 dots), the files
// in ten folders. Its path, or an empty one when it cannot be written.
QString DistinctPictureFilesPage(int n)
{
    const QString kwi = InputDir() + QStringLiteral("/watermark_%1_files.kwi").arg(n);
    LayerList stored;
    for (int i = 0; i < n; ++i) {
        const QString folder = InputDir() + QStringLiteral("/pictures_%1").arg(i % 10);
        const QString picture = folder + QStringLiteral("/dot_%1.bmp").arg(i);
        if (!QDir().mkpath(folder)
            || !WriteBmp24(picture, 8, 8, [i](int x, int y) -> quint32 { return ((x + y + i) % 3) ? 0xFFFFFFu : 0u; }))
            return QString();
        auto l = std::make_unique<_LAYER_INFO>();
        l->nType = LAYER_BITMAP;
        l->strBitmapPath = picture;
        l->rcPos = {(i % 64) * 9, (i / 64) * 9, (i % 64) * 9 + 8, (i / 64) * 9 + 8};
        stored.push_back(std::move(l));
    }
    const QByteArray page = StoreWatermarkFile(QStringLiteral("bench"), 100, 50, stored);
    QFile out(kwi);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(page) != page.size())
        return QString();
    return kwi;
}

// Opens that page as the view does: every file read, then its files and folders watched
// (one kernel watch each), so that the window follows them.
void wm_open_page_distinct_picture_files(benchmark::State& state)
{
    const QString kwi = DistinctPictureFilesPage(int(state.range(0)));
    if (kwi.isEmpty()) {
        state.SkipWithError("the page or its pictures could not be written");
        return;
    }
    int watches = 0;
    for (auto _ : state) {
        WatermarkFileData d;
        if (!OpenStoredPage(kwi, d)) {
            state.SkipWithError("the page did not open");
            break;
        }
        CPictureWatch watch;
        watch.Follow(d.layers);
        watches = watch.Watches();
        benchmark::DoNotOptimize(d.layers.data());
    }
    state.SetLabel(std::to_string(watches) + " watches");
}
BENCHMARK(wm_open_page_distinct_picture_files)->Arg(1000)->Unit(benchmark::kMillisecond);

// One file of that page written in place and told: the notices read, and at the settle
// every path followed checked against what it names now (one call for each file and
// folder), with no wait for the settle itself. Held against the opening above.
void wm_settle_page_distinct_picture_files(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QString kwi = DistinctPictureFilesPage(n);
    WatermarkFileData d;
    if (kwi.isEmpty() || !OpenStoredPage(kwi, d)) {
        state.SkipWithError("the page did not open");
        return;
    }
    CPictureWatch watch;
    watch.SetSettleTimes(0, 0, 0);
    watch.Follow(d.layers);
    int told = 0;
    QObject::connect(&watch, &CPictureWatch::Changed, [&told] { ++told; });
    int i = 0;
    for (auto _ : state) {
        QFile f(d.layers[std::size_t(i++ % n)]->strBitmapPath);
        if (!f.open(QIODevice::Append) || f.write("", 0) != 0) {
            state.SkipWithError("a picture could not be written");
            break;
        }
        f.close();
        const int before = told;
        // Ten seconds at most: a notice that never comes ends the row with an error.
        const QDeadlineTimer deadline(10000);
        while (told == before && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        if (told == before) {
            state.SkipWithError("the change was never told");
            break;
        }
    }
    state.SetLabel(std::to_string(watch.Watches()) + " watches");
}
BENCHMARK(wm_settle_page_distinct_picture_files)->Arg(1000)->Unit(benchmark::kMillisecond);

// ---- A page of ten objects on one 8192 x 4096 PNG --------------------------------

// Deflate's bits, least significant first; Huffman codes go most significant bit first.
class DeflateBits {
public:
    void Put(quint32 bits, int count)
    {
        for (int i = 0; i < count; ++i)
            Bit((bits >> i) & 1u);
    }
    void Code(quint32 code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            Bit((code >> i) & 1u);
    }
    // A literal byte or the end of the block (256) in the fixed code.
    void Symbol(unsigned v)
    {
        if (v < 144)
            Code(0x30 + v, 8);
        else if (v < 256)
            Code(0x190 + v - 144, 9);
        else
            Code(v - 256, 7);
    }
    // A copy of the byte before: length 3..258 at distance 1.
    void RepeatLast(unsigned length)
    {
        static const unsigned base[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59,
            67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const int extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5,
            5, 5, 0};
        int i = 28;
        while (base[i] > length)
            --i;
        const unsigned code = 257 + unsigned(i);
        if (code < 280)
            Code(code - 256, 7);
        else
            Code(0xC0 + code - 280, 8);
        Put(length - base[i], extra[i]);
        Code(0, 5); // distance 1
    }
    QByteArray Finish()
    {
        if (m_count)
            m_out.append(char(m_byte));
        m_byte = 0;
        m_count = 0;
        return m_out;
    }

private:
    void Bit(quint32 b)
    {
        m_byte |= quint8(b << m_count);
        if (++m_count == 8) {
            m_out.append(char(m_byte));
            m_byte = 0;
            m_count = 0;
        }
    }
    QByteArray m_out;
    quint8 m_byte = 0;
    int m_count = 0;
};

quint32 Crc32(const QByteArray& data)
{
    quint32 c = 0xFFFFFFFFu;
    for (char ch : data) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void PutChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    uchar be[4];
    qToBigEndian<quint32>(quint32(data.size()), be);
    png.append(reinterpret_cast<const char*>(be), 4);
    const QByteArray typed = QByteArray(type, 4) + data;
    png.append(typed);
    qToBigEndian<quint32>(Crc32(typed), be);
    png.append(reinterpret_cast<const char*>(be), 4);
}

constexpr int kBigWidth = 8192;
constexpr int kBigHeight = 4096;

// An 8192 x 4096 true-colour PNG of vertical colour bands, written without ever holding
// its pixels: every row after the first is stored as "same as the row above" (about
// 650 KB), so that making it does not count in the memory of opening it.
bool WriteBigPng(const QString& path)
{
    const int rowBytes = kBigWidth * 3;
    DeflateBits bits;
    quint32 a = 1, b = 0; // Adler-32 of the filtered rows
    auto sum = [&](quint8 v, quint64 times) {
        if (v == 0) { // a stays, b gains a each time
            b = quint32((b + quint64(a) * (times % 65521u)) % 65521u);
            return;
        }
        for (quint64 i = 0; i < times; ++i) {
            a = (a + v) % 65521u;
            b = (b + a) % 65521u;
        }
    };
    bits.Put(1, 1); // the last block
    bits.Put(1, 2); // fixed codes
    for (int y = 0; y < kBigHeight; ++y) {
        bits.Symbol(2); // filter "up"
        sum(2, 1);
        if (y == 0) {
            for (int x = 0; x < kBigWidth; ++x) {
                const quint8 rgb[3] = {quint8((x / 512) * 16), quint8(255 - (x / 256) * 8), quint8((x / 64) % 2 ? 0 : 200)};
                for (quint8 v : rgb) {
                    bits.Symbol(v);
                    sum(v, 1);
                }
            }
            continue;
        }
        bits.Symbol(0);
        unsigned left = unsigned(rowBytes - 1);
        while (left >= 3) {
            const unsigned n = left > 258 ? (left - 258 < 3 ? left - 3 : 258) : left;
            bits.RepeatLast(n);
            left -= n;
        }
        while (left-- > 0)
            bits.Symbol(0);
        sum(0, quint64(rowBytes));
    }
    bits.Symbol(256);
    QByteArray idat("\x78\x01", 2);
    idat.append(bits.Finish());
    uchar be[4];
    qToBigEndian<quint32>((b << 16) | a, be);
    idat.append(reinterpret_cast<const char*>(be), 4);

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(kBigWidth, reinterpret_cast<uchar*>(ihdr.data()));
    qToBigEndian<quint32>(kBigHeight, reinterpret_cast<uchar*>(ihdr.data()) + 4);
    ihdr[8] = 8; // bits a channel
    ihdr[9] = 2; // true colour
    PutChunk(png, "IHDR", ihdr);
    PutChunk(png, "IDAT", idat);
    PutChunk(png, "IEND", QByteArray());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(png) == png.size();
}

// Opens a stored page of ten picture objects, object i naming pngs[i % size] with the
// rectangle rect(i), as the tool's Open does: reading the file and loading its pictures.
template <class Rect>
void OpenPageOfBigPngs(benchmark::State& state, const QString& name, const QStringList& pngs, Rect rect)
{
    const QString kwi = InputDir() + QLatin1Char('/') + name;
    LayerList stored;
    for (int i = 0; i < 10; ++i) {
        auto l = std::make_unique<_LAYER_INFO>();
        l->nType = LAYER_BITMAP;
        l->strBitmapPath = pngs[i % pngs.size()];
        l->rcPos = rect(i);
        stored.push_back(std::move(l));
    }
    const QByteArray page = StoreWatermarkFile(QStringLiteral("bench"), 100, 50, stored);
    bool written = true;
    for (const QString& png : pngs)
        written = written && WriteBigPng(png);
    QFile out(kwi);
    if (!written || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(page) != page.size()) {
        state.SkipWithError("the page or its pictures could not be written");
        return;
    }
    out.close();
    int pictures = 0;
    for (auto _ : state) {
        WatermarkFileData d;
        if (!OpenStoredPage(kwi, d)) {
            state.SkipWithError("the page did not open");
            break;
        }
        pictures = 0;
        for (const auto& l : d.layers)
            pictures += l->hBitmap ? 1 : 0;
        benchmark::DoNotOptimize(d.layers.data());
    }
    state.SetLabel(std::to_string(pictures) + " pictures");
}

// Ten objects of 100 x 100 dots that all name the same 8192 x 4096 PNG.
void wm_open_page_10_objects_png_8192x4096(benchmark::State& state)
{
    OpenPageOfBigPngs(state, QStringLiteral("watermark_ten_pictures.kwi"),
        {InputDir() + QStringLiteral("/watermark_big_8192x4096.png")},
        [](int i) { return LayerRect{i * 50, i * 30, i * 50 + 100, i * 30 + 100}; });
}
BENCHMARK(wm_open_page_10_objects_png_8192x4096)->Unit(benchmark::kMillisecond);

// Ten objects on ten different 8192 x 4096 PNGs, each with the rectangle a picture
// added to the page takes: its own size.
void wm_open_page_10_objects_10_pngs_8192x4096(benchmark::State& state)
{
    QStringList pngs;
    for (int i = 0; i < 10; ++i)
        pngs << InputDir() + QStringLiteral("/watermark_big_%1_8192x4096.png").arg(i);
    OpenPageOfBigPngs(state, QStringLiteral("watermark_ten_files.kwi"), pngs,
        [](int i) { return LayerRect{i * 50, i * 30, i * 50 + kBigWidth, i * 30 + kBigHeight}; });
}
BENCHMARK(wm_open_page_10_objects_10_pngs_8192x4096)->Unit(benchmark::kMillisecond);

// A 35-byte GIF whose logical screen is 2050 x 12,289 dots while its only frame is
// 2050 x 62, read as the watermark tool reads a picture.
void wm_read_gif_35_bytes_screen_2050x12289(benchmark::State& state)
{
    const QString gif = InputDir() + QStringLiteral("/watermark_tall_screen.gif");
    const QByteArray bytes("GIF89a\x02\x08\x01\x30\x80\x00\x00"  // screen 2050 x 12289, a table of 2
                           "\x00\x00\x00\xFF\xFF\xFF"
                           "\x2C\x00\x00\x00\x00\x02\x08\x3E\x00\x00" // frame 2050 x 62 at 0, 0
                           "\x02\x02\x4C\x0A\x00\x3B", 35);
    QFile out(gif);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    out.close();
    std::string result;
    for (auto _ : state) {
        _LAYER_INFO l;
        result = l.LoadBitmap(gif)
            ? std::to_string(l.rcPos.right) + " x " + std::to_string(l.rcPos.bottom)
            : std::string("refused");
    }
    state.SetLabel(result);
}
BENCHMARK(wm_read_gif_35_bytes_screen_2050x12289)->Unit(benchmark::kMillisecond);

} // namespace
