// Pictures on a watermark page: read through the imaging kit, drawn unscaled from their
// top left corner at every page size, decoded once for all the objects that name the
// same file, kept only as far as a page can show them, and nothing a damaged file leaves
// out ever reaching the page or the printer.
#include "common/FileWriteWatch.h"
#include "common/HeldAccess.h"
#include "common/MessageRecorder.h"
#include "common/ModalDriver.h"
#include "common/TestFileChooser.h"
#include "PictureTestFiles.h"
#include "watermark/LayerPictures.h"
#include "watermark/WatermarkDialogs.h"
#include "watermark/WatermarkDlg.h"
#include "watermark/WatermarkRender.h"
#include "watermark/WatermarkView.h"

#include <QFile>
#include <QLineEdit>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace wmtest;

// Dots that are not pure white on the page as drawn, and set bits in the raster sent.
int PageInk(CWatermarkView& view)
{
    const QImage page = view.RenderCanvas();
    int n = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            n += (page.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
    return n;
}
int RasterInk(CWatermarkView& view)
{
    const std::vector<BYTE> raster = view.MakeDownloadImage();
    int n = 0;
    for (std::size_t i = 9; i < raster.size(); ++i)
        n += __builtin_popcount(raster[i]);
    return n;
}
// The page's dots in one row as text, "#" for ink and "." for paper.
std::string PageRow(CWatermarkView& view, int y)
{
    const QImage page = view.RenderCanvas();
    std::string s;
    for (int x = 0; x < page.width(); ++x)
        s += (page.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF ? '#' : '.';
    return s;
}

// Writes a black-and-white PNG of width x height whose first blackColumns columns are
// black into dir as name; its path, or an empty one when it cannot be written.
QString HalfBlackPng(const QTemporaryDir& dir, const char* name, int width, int height, int blackColumns)
{
    QImage img(width, height, QImage::Format_Mono);
    img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    img.fill(1);
    for (int y = 0; y < height; ++y) {
        std::memset(img.scanLine(y), 0, std::size_t(blackColumns / 8));
        for (int x = blackColumns / 8 * 8; x < blackColumns; ++x)
            img.setPixel(x, y, 0);
    }
    const QString path = dir.filePath(QLatin1String(name));
    return img.save(path, "PNG") ? path : QString();
}

// A stored page, dir's page.kwi, of one object at rc on a black-and-white PNG written as
// HalfBlackPng writes it; its path, or an empty one when it cannot be written.
QString OnePicturePage(const QTemporaryDir& dir, const char* png, int width, int height, int blackColumns, LayerRect rc)
{
    const QString picture = HalfBlackPng(dir, png, width, height, blackColumns);
    LayerList stored;
    stored.push_back(PictureObject(picture, rc));
    const QString page = dir.filePath(QStringLiteral("page.kwi"));
    return !picture.isEmpty() && Write(page, StoreWatermarkFile(QStringLiteral("p"), 100, 0, stored)) ? page : QString();
}

// Dots that are not pure white within rows [top, bottom) of an image.
int InkInRows(const QImage& img, int top, int bottom)
{
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
    return n;
}

// Writes data into the file at path itself, as some copy tools do, and puts its
// modification time back to the nanosecond: only the change time tells. The kernel's
// clock is first let pass the file's change time, so that the write moves it.
bool RewriteInPlace(const QString& path, const std::string& data)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before;
    if (::stat(name.constData(), &before) != 0)
        return false;
    for (int i = 0;; ++i) {
        timespec now;
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > before.st_ctim.tv_sec
            || (now.tv_sec == before.st_ctim.tv_sec && now.tv_nsec > before.st_ctim.tv_nsec))
            break;
        if (i == 2000)
            return false;
        usleep(1000);
    }
    if (!Write(path, data))
        return false;
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    struct stat after;
    return ::utimensat(AT_FDCWD, name.constData(), times, 0) == 0 && ::stat(name.constData(), &after) == 0
        && after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec
        && after.st_size == before.st_size && after.st_ino == before.st_ino;
}

// Waits (bounded) until the kernel's coarse clock is past t; false when it never is.
bool ClockPast(const timespec& t)
{
    for (int i = 0; i < 2000; ++i) {
        timespec now;
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > t.tv_sec || (now.tv_sec == t.tv_sec && now.tv_nsec > t.tv_nsec))
            return true;
        usleep(1000);
    }
    return false;
}

// Gives the files at a and b one modification time and the same change time, which
// utimensat sets to the kernel's coarse clock: two calls back to back mostly get the same
// one, once that clock is past both files' change times (else a change time that was
// looked at is followed by a finer one). False when they never get the same.
bool SameTimes(const QString& a, const QString& b)
{
    const QByteArray na = QFile::encodeName(a);
    const QByteArray nb = QFile::encodeName(b);
    const timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 500}};
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct stat sa, sb;
        if (::stat(na.constData(), &sa) != 0 || ::stat(nb.constData(), &sb) != 0 || !ClockPast(sa.st_ctim)
            || !ClockPast(sb.st_ctim))
            return false;
        if (::utimensat(AT_FDCWD, na.constData(), times, 0) != 0 || ::utimensat(AT_FDCWD, nb.constData(), times, 0) != 0
            || ::stat(na.constData(), &sa) != 0 || ::stat(nb.constData(), &sb) != 0)
            return false;
        if (sa.st_ctim.tv_sec == sb.st_ctim.tv_sec && sa.st_ctim.tv_nsec == sb.st_ctim.tv_nsec)
            return true;
    }
    return false;
}

// Renames the file at replacement over the file at path while path is being opened, so
// the opener reads the old file while the path names the new one.
class ReplaceWhileOpened : public WhileAccessWaits {
public:
    ReplaceWhileOpened(const QString& path, const QString& replacement)
        : WhileAccessWaits(path, Open, [p = QFile::encodeName(path), r = QFile::encodeName(replacement)] {
              return ::rename(r.constData(), p.constData()) == 0;
          })
    {
    }
    bool Replaced() const { return Done(); }
};

} // namespace

TEST(PictureParts, NeverHoldMoreThanTheObjectsShowNorThanTheirBounds)
{
    struct Case {
        const char* name;
        std::vector<QRect> shown;
        std::vector<QRect> parts;
        std::vector<std::size_t> partOf;
    };
    const Case cases[] = {
        {"the same dots many times", {QRect(0, 0, 40, 30), QRect(0, 0, 40, 30), QRect(0, 0, 40, 30)},
         {QRect(0, 0, 40, 30)}, {0, 0, 0}},
        {"overlapping: their bounds cost less", {QRect(0, 0, 100, 100), QRect(10, 0, 100, 100), QRect(5, 5, 10, 10)},
         {QRect(0, 0, 110, 100)}, {0, 0, 0}},
        {"a cluster and one far off", {QRect(2000, 2000, 4, 4), QRect(0, 0, 100, 100), QRect(3, 0, 100, 100)},
         {QRect(0, 0, 103, 100), QRect(2000, 2000, 4, 4)}, {1, 0, 0}},
        {"2 x 2 dots 3 apart", {QRect(0, 0, 2, 2), QRect(3, 0, 2, 2), QRect(0, 3, 2, 2)},
         {QRect(0, 0, 2, 2), QRect(3, 0, 2, 2), QRect(0, 3, 2, 2)}, {0, 1, 2}},
        {"touching in a row", {QRect(0, 0, 1, 1), QRect(1, 0, 1, 1), QRect(2, 0, 1, 1), QRect(50, 50, 1, 1)},
         {QRect(0, 0, 3, 1), QRect(50, 50, 1, 1)}, {0, 0, 0, 1}},
        {"one corner and width, two heights", {QRect(5, 5, 10, 3), QRect(5, 5, 10, 30)}, {QRect(5, 5, 10, 30)}, {0, 0}},
        {"one corner and height, two widths", {QRect(5, 5, 30, 10), QRect(5, 5, 3, 10)}, {QRect(5, 5, 30, 10)}, {0, 0}},
        // Tilings cost exactly their bounds; joined by rows, they would be two parts.
        {"2 x 2 tiles", {QRect(0, 0, 10, 10), QRect(10, 0, 10, 10), QRect(0, 10, 10, 10), QRect(10, 10, 10, 10)},
         {QRect(0, 0, 20, 20)}, {0, 0, 0, 0}},
        {"a tall tile beside two short ones", {QRect(0, 0, 10, 20), QRect(10, 0, 5, 10), QRect(10, 10, 5, 10)},
         {QRect(0, 0, 15, 20)}, {0, 0, 0}},
        {"none", {}, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<QRect> parts;
        EXPECT_EQ(c.partOf, GroupPictureParts(c.shown, parts)) << c.name;
        EXPECT_EQ(c.parts, parts) << c.name;
    }

    // Any rectangles: each lies within its part, and the parts together hold no more
    // dots than the distinct rectangles do, nor than their bounding rectangle.
    std::mt19937 rng(23);
    for (int round = 0; round < 20; ++round) {
        std::vector<QRect> shown;
        const int n = 1 + int(rng() % 300);
        const int spread = 1 + int(rng() % 5000);
        for (int i = 0; i < n; ++i)
            shown.emplace_back(int(rng() % unsigned(spread)), int(rng() % unsigned(spread)), 1 + int(rng() % 400),
                               1 + int(rng() % 400));
        std::vector<QRect> parts;
        const std::vector<std::size_t> partOf = GroupPictureParts(shown, parts);
        ASSERT_EQ(shown.size(), partOf.size());
        std::int64_t distinct = 0;
        QRect bounds;
        std::vector<QRect> seen;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            ASSERT_LT(partOf[i], parts.size());
            EXPECT_TRUE(parts[partOf[i]].contains(shown[i])) << round << " " << i;
            bounds |= shown[i];
            if (std::find(seen.begin(), seen.end(), shown[i]) == seen.end()) {
                seen.push_back(shown[i]);
                distinct += std::int64_t(shown[i].width()) * shown[i].height();
            }
        }
        std::int64_t held = 0;
        for (const QRect& r : parts)
            held += std::int64_t(r.width()) * r.height();
        EXPECT_LE(held, std::min(distinct, std::int64_t(bounds.width()) * bounds.height())) << round;
    }
}

// Three objects on one picture share what is kept of it, each showing other dots of it
// at another place: every dot on the page is the picture's own, at every depth.
TEST(WatermarkPictures, EveryDepthIsDrawnDotForDotFromASharedPart)
{
    std::mt19937 rng(5);
    const std::vector<imgtest::Rgb> palette = {{0, 0, 0}, {255, 255, 255}, {200, 30, 40}, {20, 180, 60}, {10, 20, 230}};
    imgtest::Picture colours(37, 23);
    imgtest::Picture bw(37, 23);
    for (std::size_t i = 0; i < colours.px.size(); ++i) {
        colours.px[i] = palette[rng() % palette.size()];
        bw.px[i] = palette[2 + rng() % 2]; // two colours: a 1-bit picture draws with its own
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        std::string data;
    } files[] = {
        {"mono.bmp", imgtest::BmpIndexed(bw, 1, {palette[2], palette[3]})},
        {"four.bmp", imgtest::BmpIndexed(colours, 4, palette)},
        {"eight.bmp", imgtest::BmpIndexed(colours, 8, palette)},
        {"true.bmp", imgtest::Bmp24(colours)},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const QString path = dir.filePath(QLatin1String(f.name));
        ASSERT_TRUE(Write(path, f.data));
        const QImage want = QImage(path).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(QSize(37, 23), want.size());
        // The whole picture at the corner; picture columns 5 on at the left edge below
        // it (odd columns, for the bits); picture rows 3 on at the top edge on the right.
        LayerList page;
        page.push_back(PictureObject(path, {0, 0, 37, 23}));
        page.push_back(PictureObject(path, {-5, 24, 32, 47}));
        page.push_back(PictureObject(path, {41, -3, 78, 20}));
        CLayerPictures().Open(page);
        ASSERT_TRUE(page[0]->hBitmap);
        EXPECT_EQ(page[0]->hBitmap, page[1]->hBitmap);
        EXPECT_EQ(page[0]->hBitmap, page[2]->hBitmap);
        const QImage drawn = RenderPage(page, 64, 48, 0, qRgb(255, 255, 255));
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                QRgb expected = qRgb(255, 255, 255);
                if (x < 37 && y < 23)
                    expected = want.pixel(x, y);
                else if (x < 32 && y >= 24 && y < 47)
                    expected = want.pixel(x + 5, y - 24);
                else if (x >= 41 && y < 20)
                    expected = want.pixel(x - 41, y + 3);
                ASSERT_EQ(expected & 0xFFFFFF, drawn.pixel(x, y) & 0xFFFFFF) << x << "," << y;
            }
    }
}

// An object read at left -10 holds its picture from column 10 on. Set at left 0 and drawn
// before anything is read again, it shows those dots where they belong and nothing where
// it holds none; once read, the whole picture.
TEST(WatermarkPictures, APictureIsDrawnOnlyFromTheDotsItHoldsAtTheirOwnPlace)
{
    imgtest::Picture stripes(30, 4);
    for (UINT x = 0; x < 30; ++x)
        for (UINT y = 0; y < 4; ++y)
            stripes.at(x, y) = {BYTE(x * 8), BYTE(250 - x * 8), BYTE(7)};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stripes.bmp"));
    ASSERT_TRUE(Write(path, imgtest::Bmp24(stripes)));

    LayerList page;
    page.push_back(std::make_unique<_LAYER_INFO>());
    page[0]->rcPos = {-10, 0, 0, 0};
    ASSERT_TRUE(page[0]->LoadBitmap(path));
    EXPECT_EQ(QRect(10, 0, 20, 4), page[0]->hBitmap->rcKept);
    auto column = [&](const QImage& img, int x) { return img.pixel(x, 2) & 0xFFFFFF; };
    auto picture = [&](int x) { return qRgb(x * 8, 250 - x * 8, 7) & 0xFFFFFF; };
    const QRgb white = 0xFFFFFF;

    QImage drawn = RenderPage(page, 40, 4, 0, qRgb(255, 255, 255));
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(x < 20 ? picture(x + 10) : white, column(drawn, x)) << x;

    page[0]->rcPos = {0, 0, 30, 4};
    drawn = RenderPage(page, 40, 4, 0, qRgb(255, 255, 255));
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(x >= 10 && x < 30 ? picture(x) : white, column(drawn, x)) << x;

    CLayerPictures().Update(page);
    EXPECT_EQ(QRect(0, 0, 30, 4), page[0]->hBitmap->rcKept);
    drawn = RenderPage(page, 40, 4, 0, qRgb(255, 255, 255));
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(x < 30 ? picture(x) : white, column(drawn, x)) << x;
}

// Two pictures of one size, one black and one white. A move of the white one's object
// needs dots that only the black one's object holds: they are read from the white file.
TEST(WatermarkPictures, DotsNeededAgainComeOnlyFromTheObjectsOwnFile)
{
    QTemporaryDir dir;
    const QString black = HalfBlackPng(dir, "black.png", 40, 10, 40);
    const QString white = HalfBlackPng(dir, "white.png", 40, 10, 0);
    ASSERT_FALSE(black.isEmpty());
    ASSERT_FALSE(white.isEmpty());
    LayerList page;
    page.push_back(PictureObject(black, {0, 0, 40, 10}));
    page.push_back(PictureObject(white, {0, 20, 10, 30}));
    CLayerPictures pictures;
    pictures.Open(page);
    ASSERT_TRUE(page[1]->hBitmap);
    EXPECT_EQ(QRect(0, 0, 10, 10), page[1]->hBitmap->rcKept);

    page[1]->rcPos = {-20, 20, 20, 30}; // picture columns 20 to 39
    pictures.Update(page);
    ASSERT_TRUE(page[1]->hBitmap);
    EXPECT_NE(page[0]->hBitmap, page[1]->hBitmap);
    EXPECT_EQ(QRect(20, 0, 20, 10), page[1]->hBitmap->rcKept);
    const QImage drawn = RenderPage(page, 64, 32, 0, qRgb(255, 255, 255));
    EXPECT_EQ(40 * 10, InkInRows(drawn, 0, 10));
    EXPECT_EQ(0, InkInRows(drawn, 20, 30));
}

// X holds the whole picture but shows only its corner now; Y, showing nothing, moves onto
// dots X holds. Their parts lie apart, yet Y shares X's rather than taking its own.
TEST(WatermarkPictures, DotsAnotherObjectHoldsAreSharedNotTakenAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pic.bmp"));
    ASSERT_TRUE(Write(path, imgtest::Bmp24(Pattern(100, 40, 1))));
    LayerList page;
    page.push_back(PictureObject(path, {0, 0, 100, 40}));
    page.push_back(PictureObject(path, {-300, 0, -200, 40}));
    CLayerPictures pictures;
    pictures.Open(page);
    const std::shared_ptr<const LayerPicture> whole = page[0]->hBitmap;
    ASSERT_TRUE(whole);
    ASSERT_EQ(QRect(0, 0, 100, 40), whole->rcKept);

    page[0]->rcPos = {0, 0, 10, 10};
    page[1]->rcPos = {-90, -30, 10, 10}; // picture dots (90, 30) to (99, 39)
    EXPECT_TRUE(pictures.Update(page));
    EXPECT_EQ(whole, page[0]->hBitmap);
    EXPECT_EQ(whole, page[1]->hBitmap);
}

// The download is made from what the page shows now: the dots a resize brought onto the
// page are read before the raster, with no paint in between.
TEST(WatermarkPictures, TheDownloadReadsWhatAResizeBroughtOnToThePage)
{
    QTemporaryDir dir;
    const QString page = OnePicturePage(dir, "black.png", 800, 330, 800, {0, 0, 100, 330});
    ASSERT_FALSE(page.isEmpty());

    MessageRecorder rec;
    CWatermarkView view;
    ASSERT_TRUE(view.OpenFile(page));
    ASSERT_EQ(1u, view.m_listLayers.size());
    ASSERT_TRUE(view.m_listLayers[0]->hBitmap);
    EXPECT_EQ(QRect(0, 0, 100, 330), view.m_listLayers[0]->hBitmap->rcKept);
    view.m_listLayers[0]->rcPos.right = 576;
    EXPECT_EQ(576 * 330, RasterInk(view));
    EXPECT_TRUE(rec.Ids().empty());
}

// A picture file replaced by a damaged one after the page was opened: the dots a resize
// needs are read once, and not again at every paint or download until the file changes,
// an object on it is modified, or the page is opened again.
TEST(WatermarkPictures, AFailedReadIsTriedAgainOnlyAfterAChange)
{
    QTemporaryDir dir;
    const QString page = OnePicturePage(dir, "logo.png", 200, 50, 200, {0, 0, 50, 50});
    ASSERT_FALSE(page.isEmpty());
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    const QByteArray good = Read(logo);

    FileWriteWatch opens(dir.path(), QStringLiteral("logo.png"));
    ASSERT_TRUE(opens.IsValid());
    MessageRecorder rec;
    TestFileChooser files;
    CWatermarkView view;
    view.m_nBrightness = 0;
    ASSERT_TRUE(view.OpenFile(page));
    EXPECT_EQ(1, opens.TakeOpens());

    ASSERT_TRUE(Replace(logo, good.left(good.size() / 2)));
    view.m_listLayers[0]->rcPos.right = 80;
    EXPECT_EQ(50 * 50, PageInk(view)) << "what it holds is still drawn";
    EXPECT_EQ(1, opens.TakeOpens());
    EXPECT_EQ(50 * 50, PageInk(view));
    EXPECT_EQ(50 * 50, RasterInk(view));
    EXPECT_EQ(0, opens.TakeOpens());

    // The file changes, still damaged: one more read.
    ASSERT_TRUE(Replace(logo, good.left(good.size() / 3)));
    PageInk(view);
    PageInk(view);
    EXPECT_EQ(1, opens.TakeOpens());

    // The object is modified, with the damaged file: refused (475), and one more read.
    files.Answer(logo);
    view.EditBitmap(0);
    EXPECT_EQ(std::vector<unsigned>{475}, rec.Ids());
    EXPECT_EQ(1, opens.TakeOpens());
    PageInk(view);
    PageInk(view);
    EXPECT_EQ(1, opens.TakeOpens());

    // Mended: read, and drawn whole.
    ASSERT_TRUE(Replace(logo, good));
    EXPECT_EQ(80 * 50, PageInk(view));
    EXPECT_EQ(1, opens.TakeOpens());

    // Opened again over a damaged file: read once at the opening, then never, as the
    // object has no picture.
    ASSERT_TRUE(Replace(logo, good.left(good.size() / 2)));
    ASSERT_TRUE(view.OpenFile(page));
    EXPECT_EQ(1, opens.TakeOpens());
    EXPECT_EQ(0, PageInk(view));
    view.m_listLayers[0]->rcPos.right = 80;
    EXPECT_EQ(0, PageInk(view));
    EXPECT_EQ(0, opens.TakeOpens());
}

// A picture file replaced while its page is open, then an object on it moved onto the new
// picture or past its extent, alone on the file or beside objects that stay, having shown
// the picture or nothing of it: the page drawn and sent is the page opened afresh, and
// the file is read once for the change. So it stays when the object is moved back.
TEST(WatermarkPictures, APictureFileChangedWhileItsPageIsOpenIsShownAsItNowIs)
{
    enum Change { Unchanged, Smaller, Larger, SameSize, InPlace };
    const struct {
        const char* name;
        Change change;
        UINT w, h; // the picture after the change
    } changes[] = {
        {"unchanged", Unchanged, 100, 40},
        {"replaced by a smaller picture", Smaller, 60, 20},
        {"replaced by a larger picture", Larger, 160, 60},
        {"replaced by other dots of the same size", SameSize, 100, 40},
        {"rewritten in place, its modification time put back", InPlace, 100, 40},
    };
    for (const auto& change : changes)
        for (const bool onto : {true, false})
            for (const bool others : {false, true})
                for (const bool showing : {true, false}) {
                    SCOPED_TRACE(std::string(change.name) + (onto ? ", moved onto it" : ", moved past its extent")
                                 + (others ? ", beside others" : ", alone") + (showing ? "" : ", showing nothing before"));
                    QTemporaryDir dir;
                    ASSERT_TRUE(dir.isValid());
                    const QString path = dir.filePath(QStringLiteral("pic.bmp"));
                    ASSERT_TRUE(Write(path, imgtest::Bmp24(Pattern(100, 40, 1))));
                    LayerList stored;
                    stored.push_back(PictureObject(path, showing ? LayerRect{0, 0, 100, 40} : LayerRect{-300, 0, -200, 40}));
                    if (others) {
                        stored.push_back(PictureObject(path, {200, 0, 300, 40}));
                        stored.push_back(PictureObject(path, {350, -10, 430, 30}));
                    }
                    const QString page = dir.filePath(QStringLiteral("page.kwi"));
                    ASSERT_TRUE(WritePage(page, stored));

                    FileWriteWatch reads(dir.path(), QStringLiteral("pic.bmp"));
                    ASSERT_TRUE(reads.IsValid());
                    MessageRecorder rec;
                    CWatermarkView view;
                    ASSERT_TRUE(view.OpenFile(page));
                    view.m_nPageHeight = 64;
                    view.RenderCanvas();
                    ASSERT_EQ(1, reads.TakeOpens());

                    const std::string after = imgtest::Bmp24(Pattern(change.w, change.h, 4));
                    if (change.change == InPlace) {
                        ASSERT_TRUE(RewriteInPlace(path, after));
                    } else if (change.change != Unchanged) {
                        ASSERT_TRUE(Replace(path, after));
                    }
                    reads.TakeOpens();
                    const int w = int(change.w), h = int(change.h);
                    // Onto: its last 30 columns. Past: 40 columns from its right edge on.
                    view.m_listLayers[0]->rcPos = onto ? LayerRect{30 - w, 0, 30, h} : LayerRect{-w, 0, 40, 40};

                    const QImage drawn = view.RenderCanvas();
                    const std::vector<BYTE> sent = view.MakeDownloadImage();
                    view.RenderCanvas();
                    // A read is due for the change, or for dots the moved object never held.
                    const bool due = change.change != Unchanged || (!showing && onto);
                    EXPECT_EQ(due ? 1 : 0, reads.TakeOpens());

                    // The page as it stands, saved and opened afresh, draws and sends the same.
                    ExpectAsAfresh(view, dir, drawn, sent);

                    // Moved back onto the whole picture: read at most once more, and still
                    // the page opened afresh.
                    reads.TakeOpens();
                    view.m_listLayers[0]->rcPos = {0, 0, w, h};
                    const QImage drawnBack = view.RenderCanvas();
                    const std::vector<BYTE> sentBack = view.MakeDownloadImage();
                    EXPECT_LE(reads.TakeOpens(), 1);
                    ExpectAsAfresh(view, dir, drawnBack, sentBack);
                    EXPECT_TRUE(rec.Ids().empty());
                }
}

// Objects whose files interleave on the page (a, b, a) are each checked against their own
// file: a move or a change reads that file alone, once, and nothing else.
TEST(WatermarkPictures, ObjectsOnInterleavedFilesAreEachCheckedAgainstTheirOwnFile)
{
    enum Step { Nothing, MoveLast, ChangeA };
    const struct {
        const char* name;
        Step step;
        int readsA, readsB;
    } rows[] = {
        {"nothing changes", Nothing, 0, 0},
        {"the last object, on a, resized onto dots it does not hold", MoveLast, 1, 0},
        {"a replaced", ChangeA, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString a = dir.filePath(QStringLiteral("a.bmp"));
        const QString b = dir.filePath(QStringLiteral("b.bmp"));
        ASSERT_TRUE(Write(a, imgtest::Bmp24(Pattern(100, 40, 1))));
        ASSERT_TRUE(Write(b, imgtest::Bmp24(Pattern(100, 40, 2))));
        // The objects on a show its top left 20 x 20 dots, and hold no more of it.
        LayerList stored;
        stored.push_back(PictureObject(a, {0, 0, 20, 20}));
        stored.push_back(PictureObject(b, {100, 0, 200, 40}));
        stored.push_back(PictureObject(a, {300, 0, 320, 20}));
        const QString page = dir.filePath(QStringLiteral("page.kwi"));
        ASSERT_TRUE(WritePage(page, stored));

        FileWriteWatch readsA(dir.path(), QStringLiteral("a.bmp"));
        FileWriteWatch readsB(dir.path(), QStringLiteral("b.bmp"));
        ASSERT_TRUE(readsA.IsValid() && readsB.IsValid());
        MessageRecorder rec;
        CWatermarkView view;
        ASSERT_TRUE(view.OpenFile(page));
        view.m_nPageHeight = 64;
        ASSERT_EQ(1, readsA.TakeOpens());
        ASSERT_EQ(1, readsB.TakeOpens());

        if (row.step == MoveLast)
            view.m_listLayers[2]->rcPos = {300, 0, 400, 40};
        if (row.step == ChangeA) {
            ASSERT_TRUE(Replace(a, imgtest::Bmp24(Pattern(100, 40, 4))));
            readsA.TakeOpens();
        }
        const QImage drawn = view.RenderCanvas();
        const std::vector<BYTE> sent = view.MakeDownloadImage();
        view.RenderCanvas();
        EXPECT_EQ(row.readsA, readsA.TakeOpens());
        EXPECT_EQ(row.readsB, readsB.TakeOpens());
        ExpectAsAfresh(view, dir, drawn, sent);
        EXPECT_TRUE(rec.Ids().empty());
    }
}

// A picture file replaced while it is being decoded, for the page's opening, for a move,
// for an object it is chosen for, or for an object given it through LoadBitmap: its
// objects hold the old picture, stamped as the file was before the read, so the next
// paint reads the new one and the page then is the page opened afresh. A file damaged at
// the opening and mended while that read runs is likewise read at the next paint: the
// failed read is remembered with the stamp from before it.
TEST(WatermarkPictures, AFileReplacedWhileItIsReadIsReadAgainAtTheNextPaint)
{
    enum Read { Opening, Moving, Choosing, Loading };
    const struct {
        const char* name;
        Read read;
        bool damaged; // the file read is no picture
    } rows[] = {
        {"read as the page opens", Opening, false},
        {"damaged, read as the page opens", Opening, true},
        {"read again for a resize", Moving, false},
        {"chosen for a new object", Choosing, false},
        {"loaded into an object by LoadBitmap", Loading, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("pic.bmp"));
        const QString next = dir.filePath(QStringLiteral("next.bmp"));
        if (row.damaged)
            ASSERT_TRUE(Write(path, std::string("not a picture at all")));
        else
            ASSERT_TRUE(Write(path, imgtest::Bmp24(Pattern(100, 40, 1))));
        ASSERT_TRUE(Write(next, imgtest::Bmp24(Pattern(100, 40, 4))));
        LayerList stored;
        stored.push_back(PictureObject(path, {0, 0, 50, 40}));
        const QString page = dir.filePath(QStringLiteral("page.kwi"));
        ASSERT_TRUE(WritePage(page, stored));

        FileWriteWatch reads(dir.path(), QStringLiteral("pic.bmp"));
        ASSERT_TRUE(reads.IsValid());
        MessageRecorder rec;
        TestFileChooser files;
        CWatermarkView view;
        view.m_nPageHeight = 64;
        if (row.read == Moving) {
            ASSERT_TRUE(view.OpenFile(page));
            view.RenderCanvas();
        }
        {
            ReplaceWhileOpened replace(path, next);
            if (!replace.IsValid())
                GTEST_SKIP() << "fanotify needs CAP_SYS_ADMIN";
            switch (row.read) {
            case Opening:
                ASSERT_TRUE(view.OpenFile(page));
                break;
            case Moving:
                view.m_listLayers[0]->rcPos.right = 100;
                view.RenderCanvas();
                break;
            case Choosing:
                files.Answer(path);
                view.EditBitmap(-1);
                ASSERT_EQ(1u, view.m_listLayers.size());
                break;
            case Loading:
                view.m_listLayers.push_back(std::make_unique<_LAYER_INFO>());
                ASSERT_TRUE(view.m_listLayers[0]->LoadBitmap(path));
                break;
            }
            ASSERT_TRUE(replace.Replaced());
        }
        reads.TakeOpens();

        const QImage drawn = view.RenderCanvas();
        const std::vector<BYTE> sent = view.MakeDownloadImage();
        view.RenderCanvas();
        EXPECT_EQ(1, reads.TakeOpens());
        ExpectAsAfresh(view, dir, drawn, sent);
        EXPECT_TRUE(rec.Ids().empty());
    }
}

// An object names a link to its picture file. The stamp is of the file the link names:
// that file written in place is read again though the link stays as it was, and the link
// pointed at another file is read though that file's size and times equal the first's.
TEST(WatermarkPictures, APictureNamedThroughALinkIsCheckedAsTheFileItNames)
{
    const struct {
        const char* name;
        bool repoint; // else a.bmp is written in place
    } rows[] = {
        {"the file it names written in place", false},
        {"pointed at another file of the same size and times", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString a = dir.filePath(QStringLiteral("a.bmp"));
        const QString b = dir.filePath(QStringLiteral("b.bmp"));
        const QString link = dir.filePath(QStringLiteral("link.bmp"));
        ASSERT_TRUE(Write(a, imgtest::Bmp24(Pattern(100, 40, 1))));
        ASSERT_TRUE(Write(b, imgtest::Bmp24(Pattern(100, 40, 4))));
        if (row.repoint && !SameTimes(a, b))
            GTEST_SKIP() << "no two files here got the same change time";
        ASSERT_EQ(0, ::symlink("a.bmp", QFile::encodeName(link).constData()));
        LayerList stored;
        stored.push_back(PictureObject(link, {0, 0, 100, 40}));
        const QString page = dir.filePath(QStringLiteral("page.kwi"));
        ASSERT_TRUE(WritePage(page, stored));

        // A read through the link opens the file it names.
        FileWriteWatch readsA(dir.path(), QStringLiteral("a.bmp"));
        FileWriteWatch readsB(dir.path(), QStringLiteral("b.bmp"));
        ASSERT_TRUE(readsA.IsValid() && readsB.IsValid());
        MessageRecorder rec;
        CWatermarkView view;
        ASSERT_TRUE(view.OpenFile(page));
        view.m_nPageHeight = 64;
        view.RenderCanvas();
        ASSERT_EQ(1, readsA.TakeOpens());

        if (row.repoint) {
            // A new link renamed over the old one: neither file is touched.
            const QByteArray fresh = QFile::encodeName(dir.filePath(QStringLiteral("link.new")));
            ASSERT_EQ(0, ::symlink("b.bmp", fresh.constData()));
            ASSERT_EQ(0, ::rename(fresh.constData(), QFile::encodeName(link).constData()));
            const PictureStamp sa = StampPictureFile(a);
            const PictureStamp sb = StampPictureFile(b);
            ASSERT_EQ(sa.size, sb.size);
            ASSERT_EQ(sa.modified, sb.modified);
            ASSERT_EQ(sa.changed, sb.changed);
            ASSERT_NE(sa.inode, sb.inode);
        } else {
            ASSERT_TRUE(RewriteInPlace(a, imgtest::Bmp24(Pattern(100, 40, 4))));
            readsA.TakeOpens();
        }
        const QImage drawn = view.RenderCanvas();
        const std::vector<BYTE> sent = view.MakeDownloadImage();
        view.RenderCanvas();
        EXPECT_EQ(row.repoint ? 0 : 1, readsA.TakeOpens());
        EXPECT_EQ(row.repoint ? 1 : 0, readsB.TakeOpens());
        ExpectAsAfresh(view, dir, drawn, sent);
        EXPECT_TRUE(rec.Ids().empty());
    }
}

// Modifying an object lets both the file it named and the one chosen be read again, even
// when both were left after a failed read and the new one is refused.
TEST(WatermarkPictures, ModifyingAnObjectLetsBothItsFilesBeReadAgain)
{
    QTemporaryDir dir;
    const QString a = HalfBlackPng(dir, "a.png", 40, 10, 40);
    const QString b = HalfBlackPng(dir, "b.png", 40, 10, 20);
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    LayerList stored;
    stored.push_back(PictureObject(a, {0, 0, 10, 10}));
    stored.push_back(PictureObject(b, {0, 20, 10, 30}));
    const QString page = dir.filePath(QStringLiteral("page.kwi"));
    ASSERT_TRUE(WritePage(page, stored));
    const QByteArray damagedA = Read(a).left(40);
    const QByteArray damagedB = Read(b).left(40);

    FileWriteWatch readsA(dir.path(), QStringLiteral("a.png"));
    FileWriteWatch readsB(dir.path(), QStringLiteral("b.png"));
    ASSERT_TRUE(readsA.IsValid() && readsB.IsValid());
    MessageRecorder rec;
    TestFileChooser files;
    CWatermarkView view;
    ASSERT_TRUE(view.OpenFile(page));
    view.m_nBrightness = 0;
    // Both files damaged, each read once and then left alone.
    ASSERT_TRUE(Replace(a, damagedA));
    ASSERT_TRUE(Replace(b, damagedB));
    EXPECT_EQ(10 * 10 + 10 * 10, PageInk(view));
    PageInk(view);
    EXPECT_EQ(2, readsA.TakeOpens());
    EXPECT_EQ(2, readsB.TakeOpens());

    // The object on a is modified to b: refused (b is damaged), and b read for it.
    files.Answer(b);
    view.EditBitmap(0);
    EXPECT_EQ(std::vector<unsigned>{475}, rec.Ids());
    EXPECT_EQ(0, readsA.TakeOpens());
    EXPECT_EQ(1, readsB.TakeOpens());
    // Each read once more, then not again.
    PageInk(view);
    PageInk(view);
    EXPECT_EQ(1, readsA.TakeOpens());
    EXPECT_EQ(1, readsB.TakeOpens());
}

// A picture chosen for an object whose rectangle lies far left of or above the page, or
// at the end of the coordinate range, is accepted though the object shows none of it; at
// the end of the range the rectangle stops there. Moved onto the page, the object shows
// it. LoadBitmap does as the tool's chooser does.
TEST(WatermarkPictures, APictureChosenForAnObjectThatShowsNoneOfItIsAccepted)
{
    QTemporaryDir dir;
    const QString path = HalfBlackPng(dir, "logo.png", 30, 20, 30);
    ASSERT_FALSE(path.isEmpty());
    const struct {
        LayerRect at;
        LayerRect taken; // the rectangle given the picture
        bool holdsNone;  // lies before the picture's first dot
    } cases[] = {
        {{-5000, 0, 0, 0}, {-5000, 0, -4970, 20}, true},
        {{0, -5000, 0, 0}, {0, -5000, 30, -4980}, true},
        {{INT32_MAX - 10, 0, 0, 0}, {INT32_MAX - 10, 0, INT32_MAX, 20}, false},
        {{0, INT32_MAX - 5, 0, 0}, {0, INT32_MAX - 5, 30, INT32_MAX}, false},
    };
    for (const bool chooser : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(chooser ? "chosen in the tool at " : "LoadBitmap at ") + std::to_string(c.at.left)
                         + "," + std::to_string(c.at.top));
            MessageRecorder rec;
            TestFileChooser files;
            CWatermarkView view;
            view.m_nBrightness = 0;
            view.m_listLayers.push_back(std::make_unique<_LAYER_INFO>());
            view.m_listLayers[0]->nType = LAYER_RECTANGLE;
            view.m_listLayers[0]->rcPos = c.at;
            if (chooser) {
                files.Answer(path);
                view.EditBitmap(0);
            } else {
                EXPECT_TRUE(view.m_listLayers[0]->LoadBitmap(path));
            }
            EXPECT_TRUE(rec.Ids().empty());
            const _LAYER_INFO& l = *view.m_listLayers[0];
            EXPECT_EQ(LAYER_BITMAP, l.nType);
            EXPECT_EQ(path, l.strBitmapPath);
            EXPECT_EQ(c.taken, l.rcPos);
            ASSERT_TRUE(l.hBitmap);
            EXPECT_EQ(QSize(30, 20), l.hBitmap->size);
            EXPECT_EQ(c.holdsNone, l.hBitmap->rcKept.isEmpty());
            EXPECT_EQ(0, PageInk(view));
            view.m_listLayers[0]->rcPos = {0, 0, 30, 20};
            EXPECT_EQ(30 * 20, PageInk(view));
        }
}

TEST(WatermarkPictures, WhatADamagedFileLeavesOutIsNeverInk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A white 64 x 64 bitmap cut after 1 KB (five rows), and a 64 x 64 bitmap of runs
    // whose only run paints ten dots with entry 0 (white) before "end of bitmap".
    const QString cut = dir.filePath(QStringLiteral("cut.bmp"));
    const std::string white = imgtest::BmpFile(64, 64, 24, {}, std::string(64 * 64 * 3, '\xFF'));
    ASSERT_TRUE(Write(cut, white.substr(0, 1024)));
    const QString runs = dir.filePath(QStringLiteral("runs.bmp"));
    ASSERT_TRUE(Write(runs, imgtest::BmpFile(64, 64, 8, {{255, 255, 255}}, std::string("\x0A\x00\x00\x01", 4), 1)));

    MessageRecorder rec;
    TestFileChooser files;
    CWatermarkView view;
    view.m_nBrightness = 0; // every dot of an object as it is
    ASSERT_EQ(0, RasterInk(view));

    // As new objects: the cut file is refused, the runs give a white picture.
    files.Answer(cut);
    view.EditBitmap(-1);
    files.Answer(runs);
    view.EditBitmap(-1);
    EXPECT_EQ(0, PageInk(view));
    EXPECT_EQ(0, RasterInk(view));
    EXPECT_EQ(std::vector<unsigned>{475}, rec.Ids());
    EXPECT_EQ(1u, view.m_listLayers.size());
    ASSERT_FALSE(view.m_listLayers.empty());
    ASSERT_TRUE(view.m_listLayers.front()->hBitmap);
    EXPECT_EQ(QSize(64, 64), view.m_listLayers.front()->hBitmap->size);

    // As a stored page that names both.
    LayerList stored;
    stored.push_back(PictureObject(cut, {0, 0, 64, 64}));
    stored.push_back(PictureObject(runs, {64, 0, 128, 64}));
    const QString page = dir.filePath(QStringLiteral("page.kwi"));
    ASSERT_TRUE(Write(page, StoreWatermarkFile(QStringLiteral("p"), 100, 0, stored)));
    ASSERT_TRUE(view.OpenFile(page));
    EXPECT_EQ(0, PageInk(view));
    EXPECT_EQ(0, RasterInk(view));
    ASSERT_EQ(2u, view.m_listLayers.size());
    EXPECT_FALSE(view.m_listLayers[0]->hBitmap);
    ASSERT_TRUE(view.m_listLayers[1]->hBitmap);
    EXPECT_EQ(QSize(64, 64), view.m_listLayers[1]->hBitmap->size);
}

// A page opened at the size the tool starts with and then made taller shows the whole of
// a picture as tall as the new page, on screen and in the data sent.
TEST(WatermarkPictures, APageMadeLargerAfterOpeningShowsAllOfItsPicture)
{
    QTemporaryDir dir;
    const QString page = OnePicturePage(dir, "black.png", 576, 800, 576, {0, 0, 576, 800});
    ASSERT_FALSE(page.isEmpty());

    MessageRecorder rec;
    TestFileChooser files;
    ShownTool tool(files, page);
    CWatermarkView* view = tool.view;
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(1u, view->m_listLayers.size());
    EXPECT_EQ(576 * 330, PageInk(*view));

    tsytest::WhenModal<CWatermark_PaperSizeDlg>([](CWatermark_PaperSizeDlg* d) {
        d->m_edHeight->setText(QStringLiteral("800"));
        d->accept();
    });
    tool.dlg.OnPageSize();
    ASSERT_EQ(800, view->m_nPageHeight);
    EXPECT_EQ(576 * 800, PageInk(*view));
    EXPECT_EQ(576 * 800, RasterInk(*view));
    EXPECT_EQ((LayerRect{0, 0, 576, 800}), view->m_listLayers[0]->rcPos);
    EXPECT_TRUE(rec.Ids().empty());
}

// A picture added takes its own size as its rectangle and is copied dot for dot from
// its top left corner: at 576 x 330 the page shows its top 330 rows, at 576 x 800 all
// of it.
TEST(WatermarkPictures, APictureAddedKeepsItsSizeAndIsDrawnUnscaled)
{
    QTemporaryDir dir;
    const QString path = HalfBlackPng(dir, "half.png", 500, 700, 250);
    ASSERT_FALSE(path.isEmpty());

    // Read once as it is chosen; the picture carries the file's stamp, so the paints
    // after it read nothing.
    FileWriteWatch reads(dir.path(), QStringLiteral("half.png"));
    ASSERT_TRUE(reads.IsValid());
    MessageRecorder rec;
    TestFileChooser files;
    CWatermarkView view;
    view.m_nBrightness = 0;
    files.Answer(path);
    view.EditBitmap(-1);
    EXPECT_EQ(1, reads.TakeOpens());
    ASSERT_EQ(1u, view.m_listLayers.size());
    EXPECT_EQ((LayerRect{0, 0, 500, 700}), view.m_listLayers[0]->rcPos);
    const std::string row = std::string(250, '#') + std::string(576 - 250, '.');
    EXPECT_EQ(row, PageRow(view, 0));
    EXPECT_EQ(row, PageRow(view, 329));
    EXPECT_EQ(250 * 330, PageInk(view));

    view.m_nPageHeight = 800;
    EXPECT_EQ(row, PageRow(view, 699));
    EXPECT_EQ(std::string(576, '.'), PageRow(view, 700));
    EXPECT_EQ(250 * 700, PageInk(view));
    EXPECT_EQ(250 * 700, RasterInk(view));
    EXPECT_EQ(0, reads.TakeOpens());

    // Modified, at a new place: the rectangle takes the size of the new picture.
    const QString small = HalfBlackPng(dir, "small.png", 20, 10, 20);
    ASSERT_FALSE(small.isEmpty());
    view.m_listLayers[0]->rcPos = {-5, 3, 0, 0};
    files.Answer(small);
    view.EditBitmap(0);
    EXPECT_EQ((LayerRect{-5, 3, 15, 13}), view.m_listLayers[0]->rcPos);
    EXPECT_EQ(15 * 10, PageInk(view));
    EXPECT_TRUE(rec.Ids().empty());
}

TEST(WatermarkPictures, TenObjectsOnOneLargePictureShareOneDecodeAndKeepWhatAPageCanShow)
{
    // 8192 x 4096, black up to column 4200: a PNG of a few kilobytes.
    QTemporaryDir dir;
    const QString path = HalfBlackPng(dir, "big.png", 8192, 4096, 4200);
    ASSERT_FALSE(path.isEmpty());

    LayerList stored;
    for (int i = 0; i < 10; ++i)
        stored.push_back(PictureObject(path, {i * 10, i * 5, i * 10 + 40, i * 5 + 30}));
    const QString page = dir.filePath(QStringLiteral("page.kwi"));
    ASSERT_TRUE(Write(page, StoreWatermarkFile(QStringLiteral("p"), 100, 0, stored)));

    MessageRecorder rec;
    TestFileChooser files;
    CWatermarkView view;
    ASSERT_TRUE(view.OpenFile(page));
    ASSERT_EQ(10u, view.m_listLayers.size());
    // One picture for all: the whole picture's size, the 40 x 30 dots a rectangle shows;
    // the stored rectangles stay as they were.
    const std::shared_ptr<const LayerPicture> first = view.m_listLayers[0]->hBitmap;
    ASSERT_TRUE(first);
    EXPECT_EQ(QSize(8192, 4096), first->size);
    EXPECT_EQ(QRect(0, 0, 40, 30), first->rcKept);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(first, view.m_listLayers[i]->hBitmap) << i;
        EXPECT_EQ(stored[i]->rcPos, view.m_listLayers[i]->rcPos) << i;
    }
    // Each shows its 40 x 30 black dots (the pattern is off): the first alone in row 0,
    // the tenth alone in row 74.
    view.m_nBrightness = 0;
    EXPECT_EQ(std::string(40, '#') + std::string(576 - 40, '.'), PageRow(view, 0));
    EXPECT_EQ(std::string(90, '.') + std::string(40, '#') + std::string(576 - 130, '.'), PageRow(view, 74));

    // Added, it takes its own size; a page of the largest size shows no more than
    // kMaxPageDots either way, so no more is kept.
    files.Answer(path);
    view.EditBitmap(-1);
    _LAYER_INFO* added = view.m_listLayers.front().get();
    EXPECT_EQ((LayerRect{0, 0, 8192, 4096}), added->rcPos);
    ASSERT_TRUE(added->hBitmap);
    EXPECT_EQ(QRect(0, 0, kMaxPageDots, kMaxPageDots), added->hBitmap->rcKept);

    // Moved 4000 dots left, it shows picture columns 4000 on: 200 black, then white. What
    // the page now needs is read from the file.
    for (auto& l : view.m_listLayers)
        if (l.get() != added)
            l->rcPos = {-100, -100, -50, -50};
    added->rcPos = {-4000, 0, 4192, 4096};
    EXPECT_EQ(std::string(200, '#') + std::string(576 - 200, '.'), PageRow(view, 0));
    EXPECT_EQ(200 * 330, RasterInk(view));
    EXPECT_EQ(QRect(4000, 0, kMaxPageDots, kMaxPageDots), added->hBitmap->rcKept);
    EXPECT_TRUE(rec.Ids().empty());
}

TEST(WatermarkPictures, TransparentDotsKeepTheColoursTheyAreStoredWith)
{
    // A transparent black dot and an opaque white one.
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(0, 0, 0, 0));
    img.setPixel(1, 0, qRgba(255, 255, 255, 255));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("clear.png"));
    ASSERT_TRUE(img.save(path, "PNG"));
    ASSERT_EQ(qRgba(0, 0, 0, 0), QImage(path).pixel(0, 0));

    _LAYER_INFO l;
    ASSERT_TRUE(l.LoadBitmap(path));
    LayerList page;
    page.push_back(std::make_unique<_LAYER_INFO>(l));
    const QImage drawn = RenderPage(page, 4, 1, 0, qRgb(255, 255, 255));
    EXPECT_EQ(qRgb(0, 0, 0), drawn.pixel(0, 0));
    EXPECT_EQ(qRgb(255, 255, 255), drawn.pixel(1, 0));
}

TEST(WatermarkPictures, AStoredPageOpensAndSavesByteForByte)
{
    QTemporaryDir dir;
    const QString big = HalfBlackPng(dir, "big.png", 900, 500, 450);
    ASSERT_FALSE(big.isEmpty());
    const QString small = dir.filePath(QStringLiteral("small.bmp"));
    ASSERT_TRUE(Write(small, imgtest::BmpFile(3, 2, 24, {}, std::string(2 * 12, '\0'))));
    // Rectangles smaller and larger than their pictures, inverted, off the page; a
    // picture that is gone; and a text and a shape between them.
    LayerList stored;
    stored.push_back(PictureObject(big, {10, 20, 100, 60}));
    stored.push_back(PictureObject(big, {-300, -10, 2000, 1000}));
    stored.push_back(PictureObject(small, {50, 50, 40, 40}));
    stored.push_back(PictureObject(dir.filePath(QStringLiteral("gone.gif")), {1, 2, 3, 4}));
    auto text = std::make_unique<_LAYER_INFO>();
    text->SetText(QStringLiteral("TEXT"), LayerFont{}, 0x102030, 1, 10);
    stored.push_back(std::move(text));
    auto frame = std::make_unique<_LAYER_INFO>();
    frame->nType = LAYER_RECTANGLE;
    frame->crLine = 0;
    stored.push_back(std::move(frame));
    stored.push_back(PictureObject(small, {5000, 5000, 5003, 5002}));
    const QByteArray bytes = StoreWatermarkFile(QStringLiteral("stored"), 7, 30, stored);
    const QString page = dir.filePath(QStringLiteral("page.kwi"));
    ASSERT_TRUE(Write(page, bytes));

    MessageRecorder rec;
    CWatermarkView view;
    ASSERT_TRUE(view.OpenFile(page));
    view.RenderCanvas();
    view.m_nPageHeight = 800;
    view.RenderCanvas();
    const QString again = dir.filePath(QStringLiteral("again.kwi"));
    ASSERT_TRUE(view.SaveFile(again));
    EXPECT_EQ(bytes, Read(again));
    EXPECT_TRUE(rec.Ids().empty());
}

TEST(WatermarkPictures, TheContentDecidesTheFormat)
{
    // A GIF of two dots, white and (10, 20, 30), saved under a bitmap's name; and a
    // bitmap under a GIF's name.
    const std::string gif = std::string("GIF89a\x02\x00\x01\x00\x80\x00\x00", 13) + std::string("\xFF\xFF\xFF\x0A\x14\x1E", 6)
                            + std::string("\x2C\x00\x00\x00\x00\x02\x00\x01\x00\x00", 10)
                            + std::string("\x02\x02\x44\x0A\x00\x3B", 6);
    QImage bmp(3, 1, QImage::Format_RGB32);
    bmp.fill(qRgb(1, 2, 3));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString gifPath = dir.filePath(QStringLiteral("logo.bmp"));
    const QString bmpPath = dir.filePath(QStringLiteral("logo.gif"));
    ASSERT_TRUE(Write(gifPath, gif));
    ASSERT_TRUE(bmp.save(bmpPath, "BMP"));

    _LAYER_INFO l;
    ASSERT_TRUE(l.LoadBitmap(gifPath));
    ASSERT_EQ(QSize(2, 1), l.hBitmap->size);
    EXPECT_EQ(qRgb(255, 255, 255), l.hBitmap->dots.pixel(0, 0));
    EXPECT_EQ(qRgb(10, 20, 30), l.hBitmap->dots.pixel(1, 0));
    ASSERT_TRUE(l.LoadBitmap(bmpPath));
    EXPECT_EQ(QSize(3, 1), l.hBitmap->size);
    EXPECT_EQ(qRgb(1, 2, 3), l.hBitmap->dots.pixel(2, 0));
}
