// Picture files that are missing or damaged when their page opens, and picture files that
// other programs change while the page is open: the page drawn, the window and the data
// sent follow the files as they are, each change read once.
#include "common/FileWriteWatch.h"
#include "common/MessageRecorder.h"
#include "common/TestFileChooser.h"
#include "PictureTestFiles.h"
#include "watermark/WatermarkDlg.h"
#include "watermark/WatermarkRender.h"
#include "watermark/WatermarkView.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace wmtest;

// Long enough for a loaded machine; a wait that runs out fails the test.
constexpr int kEventWaitMs = 15000;

// A w x h picture, one colour on white in a pattern of its own (seed), as a BMP file.
std::string PatternBmp(UINT w, UINT h, UINT seed, imgtest::Rgb ink)
{
    return imgtest::Bmp24(Pattern(w, h, seed, ink));
}

} // namespace

// A picture file missing, or not a picture, when its page opens: it is read again once it
// changes (saved whole, or written in place), every object on it then showing it, and not
// at any paint while it stays as it is. An object given the file again makes one read for
// the page. Page and download are always those of the page opened afresh.
TEST(WatermarkPictures, AFileThatFailedAtTheOpenIsReadOnceItChanges)
{
    enum Then { Left, SavedWhole, WrittenInPlace, GivenAgain };
    const struct {
        const char* name;
        Then then;
    } thens[] = {
        {"left as it is", Left},
        {"saved whole", SavedWhole},
        {"written in place", WrittenInPlace},
        {"saved whole, an object on it given the file again", GivenAgain},
    };
    for (const bool missing : {true, false})
        for (const auto& then : thens) {
            SCOPED_TRACE(std::string(missing ? "missing at the open, " : "not a picture at the open, ") + then.name);
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString pic = dir.filePath(QStringLiteral("pic.bmp"));
            const QString other = dir.filePath(QStringLiteral("other.bmp"));
            ASSERT_TRUE(Write(other, PatternBmp(50, 30, 2, {200, 0, 0})));
            if (!missing) {
                ASSERT_TRUE(Write(pic, std::string("not a picture at all")));
            }
            // Two objects on the file, one past the page's left edge, and one on another.
            LayerList stored;
            stored.push_back(PictureObject(pic, {0, 0, 100, 40}));
            stored.push_back(PictureObject(other, {120, 0, 170, 30}));
            stored.push_back(PictureObject(pic, {-40, 60, 60, 100}));
            const QString page = dir.filePath(QStringLiteral("page.kwi"));
            ASSERT_TRUE(WritePage(page, stored));

            FileWriteWatch reads(dir.path(), QStringLiteral("pic.bmp"));
            FileWriteWatch otherReads(dir.path(), QStringLiteral("other.bmp"));
            ASSERT_TRUE(reads.IsValid() && otherReads.IsValid());
            MessageRecorder rec;
            TestFileChooser files;
            CWatermarkView view;
            ASSERT_TRUE(view.OpenFile(page));
            view.RenderCanvas();
            view.MakeDownloadImage();
            EXPECT_EQ(missing ? 0 : 1, reads.TakeOpens()) << "the open only";

            const std::string after = PatternBmp(100, 40, 4, {0, 0, 0});
            if (then.then == WrittenInPlace) {
                ASSERT_TRUE(Write(pic, after));
            } else if (then.then != Left) {
                ASSERT_TRUE(Replace(pic, after));
            }
            reads.TakeOpens();
            otherReads.TakeOpens();
            if (then.then == GivenAgain) {
                files.Answer(pic);
                view.EditBitmap(2);
                EXPECT_EQ((LayerRect{-40, 60, 60, 100}), view.m_listLayers[2]->rcPos);
            }

            const QImage drawn = view.RenderCanvas();
            const std::vector<BYTE> sent = view.MakeDownloadImage();
            view.RenderCanvas();
            EXPECT_EQ(then.then == Left ? 0 : 1, reads.TakeOpens());
            EXPECT_EQ(0, otherReads.TakeOpens());
            if (then.then != Left) {
                for (const auto& l : view.m_listLayers) {
                    ASSERT_TRUE(l->hBitmap);
                    EXPECT_EQ(l->strBitmapPath == pic ? QSize(100, 40) : QSize(50, 30), l->hBitmap->size);
                }
            }
            ExpectAsAfresh(view, dir, drawn, sent);
            EXPECT_TRUE(rec.Ids().empty());
        }
}

// The open page's window follows its picture files with nothing clicked: a picture saved
// anew and a missing one written by another program are drawn, each read once.
TEST(WatermarkPictures, TheWindowShowsPictureFilesSavedUnderTheOpenPage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString logo = dir.filePath(QStringLiteral("logo.bmp"));
    const QString late = dir.filePath(QStringLiteral("late.bmp"));
    ASSERT_TRUE(Write(logo, PatternBmp(160, 80, 1, {255, 0, 0})));
    LayerList stored;
    stored.push_back(PictureObject(logo, {0, 0, 160, 80}));
    stored.push_back(PictureObject(late, {200, 0, 260, 60}));
    const QString page = dir.filePath(QStringLiteral("page.kwi"));
    ASSERT_TRUE(WritePage(page, stored));

    FileWriteWatch logoReads(dir.path(), QStringLiteral("logo.bmp"));
    FileWriteWatch lateReads(dir.path(), QStringLiteral("late.bmp"));
    ASSERT_TRUE(logoReads.IsValid() && lateReads.IsValid());
    MessageRecorder rec;
    TestFileChooser files;
    ShownTool tool(files, page);
    CWatermarkView* view = tool.view;
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(2u, view->m_listLayers.size());
    // One watch for each file and one for their folder; the missing file has none yet.
    EXPECT_EQ(2, view->m_watch.Watches());
    const QImage before = OpenedAfresh(*view, dir).drawn;
    ASSERT_FALSE(before.isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->m_hBackBitmap == before; }, kEventWaitMs));

    // Another program saves the logo anew in blue and writes the missing picture.
    ASSERT_TRUE(Replace(logo, PatternBmp(160, 80, 3, {0, 0, 255})));
    ASSERT_TRUE(Write(late, PatternBmp(60, 60, 5, {0, 0, 0})));
    const QImage after = OpenedAfresh(*view, dir).drawn;
    ASSERT_FALSE(after.isNull());
    ASSERT_FALSE(after == before);
    logoReads.TakeOpens();
    lateReads.TakeOpens();

    EXPECT_TRUE(QTest::qWaitFor([&] { return view->m_hBackBitmap == after; }, kEventWaitMs));
    QTest::qWait(100); // any later notice of the same saves is drawn without a read
    EXPECT_TRUE(view->m_hBackBitmap == after);
    EXPECT_EQ(1, logoReads.TakeOpens());
    EXPECT_EQ(1, lateReads.TakeOpens());
    // The saved logo is a new file, watched anew; the late picture is watched now.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->m_watch.Watches() == 3; }, kEventWaitMs));
    EXPECT_TRUE(rec.Ids().empty());
}

// A page whose files cannot be watched (past the system's limit) works all the same, and
// a download that read a changed file has the window drawn again: it shows what was sent.
TEST(WatermarkPictures, AfterADownloadThatReadAChangedFileTheWindowShowsWhatWasSent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString logo = dir.filePath(QStringLiteral("logo.bmp"));
    ASSERT_TRUE(Write(logo, PatternBmp(160, 80, 1, {0, 0, 0})));
    LayerList stored;
    stored.push_back(PictureObject(logo, {0, 0, 160, 80}));
    const QString page = dir.filePath(QStringLiteral("page.kwi"));
    ASSERT_TRUE(WritePage(page, stored));

    MessageRecorder rec;
    TestFileChooser files;
    ShownTool tool(files, page, 0);
    CWatermarkView* view = tool.view;
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(0, view->m_watch.Watches());
    auto shown = [&] {
        return view->m_hBackBitmap.isNull()
                   ? std::vector<BYTE>()
                   : MakeRasterBlock(view->m_hBackBitmap, UINT(view->m_nPageWidth), UINT(view->m_nPageHeight));
    };
    const std::vector<BYTE> before = view->MakeDownloadImage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == before; }, kEventWaitMs));

    ASSERT_TRUE(Replace(logo, PatternBmp(160, 80, 6, {0, 0, 0})));
    const std::vector<BYTE> sent = view->MakeDownloadImage();
    ASSERT_NE(before, sent);
    EXPECT_EQ(OpenedAfresh(*view, dir).sent, sent);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == sent; }, kEventWaitMs));
    EXPECT_TRUE(rec.Ids().empty());
}

// One watch per distinct file and one per folder, never one per object, following the
// page's objects: opened, removed, new page, added, modified, and a file saved anew.
TEST(WatermarkPictures, WatchesFollowThePagesDistinctFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    const QString a = dir.filePath(QStringLiteral("a.bmp"));
    const QString b = dir.filePath(QStringLiteral("b.bmp"));
    const QString c = dir.filePath(QStringLiteral("sub/c.bmp"));
    for (const QString& path : {a, b, c})
        ASSERT_TRUE(Write(path, PatternBmp(20, 10, 1, {0, 0, 0})));
    LayerList stored;
    for (int i = 0; i < 4; ++i)
        stored.push_back(PictureObject(i % 2 ? a : b, {i, i, i + 20, i + 10}));
    stored.push_back(PictureObject(c, {0, 50, 20, 60}));
    auto text = std::make_unique<_LAYER_INFO>();
    text->SetText(QStringLiteral("TEXT"), LayerFont{}, 0, 0, 10);
    stored.push_back(std::move(text));
    const QString page = dir.filePath(QStringLiteral("page.kwi"));
    ASSERT_TRUE(WritePage(page, stored));

    MessageRecorder rec;
    TestFileChooser files;
    CWatermarkView view;
    ASSERT_TRUE(view.OpenFile(page));
    EXPECT_EQ(3 + 2, view.m_watch.Watches());
    view.RemoveLayer(4); // the only object on c
    EXPECT_EQ(2 + 1, view.m_watch.Watches());
    view.RemoveLayer(0); // b is still named
    EXPECT_EQ(2 + 1, view.m_watch.Watches());

    // A file saved anew ends its watch; it is watched again once the save settles.
    QSignalSpy changed(&view.m_watch, &CPictureWatch::Changed);
    ASSERT_TRUE(Replace(a, PatternBmp(20, 10, 2, {0, 0, 0})));
    ASSERT_TRUE(changed.wait(kEventWaitMs));
    EXPECT_EQ(2 + 1, view.m_watch.Watches());

    view.ClearLayers();
    EXPECT_EQ(0, view.m_watch.Watches());
    files.Answer(c);
    view.EditBitmap(-1);
    EXPECT_EQ(2, view.m_watch.Watches());
    files.Answer(a);
    view.EditBitmap(0);
    EXPECT_EQ(2, view.m_watch.Watches());
    ASSERT_TRUE(view.OpenFile(page));
    EXPECT_EQ(3 + 2, view.m_watch.Watches());
    EXPECT_TRUE(rec.Ids().empty());
}

// A picture written in place again and again, faster than a save settles, is still told
// while the writer goes on: the window does not wait for the writes to stop.
TEST(WatermarkPictures, APictureWrittenWithoutPauseIsStillFollowed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString logo = dir.filePath(QStringLiteral("logo.bmp"));
    ASSERT_TRUE(Write(logo, PatternBmp(16, 8, 1, {0, 0, 0})));
    LayerList layers;
    layers.push_back(PictureObject(logo, {0, 0, 16, 8}));
    CPictureWatch watch;
    watch.Follow(layers);
    ASSERT_EQ(2, watch.Watches());
    QSignalSpy changed(&watch, &CPictureWatch::Changed);
    // At least 10 s of writes 20 ms apart, each closed at once; the writer stops when told.
    for (int i = 0; i < 500 && changed.isEmpty(); ++i) {
        ASSERT_TRUE(Write(logo, PatternBmp(16, 8, UINT(2 + i % 5), {0, 0, 0})));
        QTest::qWait(20);
    }
    EXPECT_FALSE(changed.isEmpty());
}
