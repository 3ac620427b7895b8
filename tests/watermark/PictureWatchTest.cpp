// Picture files that are missing or damaged when their page opens, and picture files that
// other programs change while the page is open: the page drawn, the window and the data
// sent follow the files as they are, each change read once.
#include "common/FileWriteWatch.h"
#include "common/MessageRecorder.h"
#include "common/TestFileChooser.h"
#include "PictureTestFiles.h"
#include "sim/RecordingSleeper.h"
#include "watermark/WatermarkDlg.h"
#include "watermark/WatermarkRender.h"
#include "watermark/WatermarkView.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace wmtest;

// Long enough for a loaded machine; a wait that runs out fails the test.
constexpr int kEventWaitMs = 15000;
// How long a test looks for a change that must not be told (and for later notices of one
// that was): a change told wrongly is told well within it on an idle machine, and nothing
// right depends on it.
constexpr int kQuietMs = 300;
// A settle time no test waits out.
constexpr int kNeverMs = 10 * 60 * 1000;

// A w x h picture, one colour on white in a pattern of its own (seed), as a BMP file.
std::string PatternBmp(UINT w, UINT h, UINT seed, imgtest::Rgb ink)
{
    return imgtest::Bmp24(Pattern(w, h, seed, ink));
}

// A picture, logo.bmp, alone in a folder and followed by a watch of its own.
struct LogoWatch {
    LogoWatch()
    {
        if (!dir.isValid() || !Write(logo, PatternBmp(16, 8, 1, {0, 0, 0})))
            return;
        LayerList layers;
        layers.push_back(PictureObject(logo, {0, 0, 16, 8}));
        watch.Follow(layers);
    }
    QTemporaryDir dir;
    const QString logo = dir.filePath(QStringLiteral("logo.bmp"));
    CPictureWatch watch;
};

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
    LogoWatch w;
    ASSERT_EQ(2, w.watch.Watches());
    QSignalSpy changed(&w.watch, &CPictureWatch::Changed);
    // At least 10 s of writes 20 ms apart, each closed at once; the writer stops when told.
    for (int i = 0; i < 500 && changed.isEmpty(); ++i) {
        ASSERT_TRUE(Write(w.logo, PatternBmp(16, 8, UINT(2 + i % 5), {0, 0, 0})));
        QTest::qWait(20);
    }
    EXPECT_FALSE(changed.isEmpty());
}

namespace {

// Counts the paints of a widget.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* w) : m_w(w) { w->installEventFilter(this); }
    ~PaintCount() override { m_w->removeEventFilter(this); }
    int n = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == m_w && e->type() == QEvent::Paint)
            ++n;
        return false;
    }

private:
    QWidget* m_w;
};

// Folders of pictures under a temporary folder, named by paths relative to it. Every
// picture written is 40 x 20 dots in a pattern of its own.
class Tree {
public:
    bool IsValid() const { return m_dir.isValid(); }
    const QTemporaryDir& Dir() const { return m_dir; }
    QString At(const QString& rel) const { return m_dir.filePath(rel); }
    // Writes the file itself (created when missing).
    bool WriteIn(const char* rel) { return Write(At(rel), PatternBmp(40, 20, ++m_seed, {0, 0, 0})); }
    // Saves a new file over the name, as an editor does.
    bool SaveWhole(const char* rel) { return Replace(At(rel), PatternBmp(40, 20, ++m_seed, {0, 0, 0})); }
    bool MakeFolder(const char* rel) const { return QDir(m_dir.path()).mkpath(QLatin1String(rel)); }
    bool Rename(const char* from, const char* to) const { return ::rename(Name(from), Name(to)) == 0; }
    bool Remove(const char* rel) const { return ::unlink(Name(rel)) == 0; }
    bool RemoveFolder(const char* rel) const { return ::rmdir(Name(rel)) == 0; }
    // Points the link at rel to target (relative to the link's folder) as ln -sfn does:
    // a new link renamed over it.
    bool Link(const char* rel, const char* target) const
    {
        const QByteArray fresh = Name(rel) + ".new";
        return ::symlink(target, fresh.constData()) == 0 && ::rename(fresh.constData(), Name(rel)) == 0;
    }

private:
    QByteArray Name(const char* rel) const { return QFile::encodeName(At(QLatin1String(rel))); }
    QTemporaryDir m_dir;
    UINT m_seed = 0;
};

// What a step of a case has at hand.
struct Live {
    Tree& tree;
    CWatermarkView& view;
    TestFileChooser& files;
};
using Act = std::function<bool(Live&)>;

Act WrittenInPlace(const char* rel)
{
    return [rel](Live& l) { return l.tree.WriteIn(rel); };
}
Act SavedWhole(const char* rel)
{
    return [rel](Live& l) { return l.tree.SaveWhole(rel); };
}
Act Renamed(const char* from, const char* to)
{
    return [from, to](Live& l) { return l.tree.Rename(from, to); };
}
Act ObjectRemoved(int index)
{
    return [index](Live& l) {
        const std::size_t before = l.view.m_listLayers.size();
        l.view.RemoveLayer(index);
        return l.view.m_listLayers.size() + 1 == before;
    };
}

// One step of a case: what happens to the files or the page, and what of it is told.
struct Step {
    const char* what;
    Act act;
    bool told;
    const char* read = nullptr; // the one picture file the step has read
    bool asAfresh = true;       // told: the window then shows the page opened afresh
};
// The files before a page opens, the paths its objects name, and the steps that follow.
struct FollowCase {
    const char* name;
    std::function<bool(Tree&)> lay;  // the files before the page opens
    std::vector<const char*> named;  // the paths the page's objects name, head first
    std::vector<const char*> counted; // the picture files whose reads are counted
    int watches;                     // held once the page is open
    std::vector<Step> steps;
    int watchesAfter;
    int limit = -1; // the most watches the tool may hold (-1: the system's limit)
};

// Opens the case's page in the shown tool and takes its steps: each is told (one
// Changed, drawn, the file read once, the window then showing the page opened afresh) or
// not told at all (no Changed, no paint, no read); the watches held follow the paths.
void TakeSteps(const FollowCase& c)
{
    Tree tree;
    ASSERT_TRUE(tree.IsValid());
    ASSERT_TRUE(c.lay(tree));
    LayerList stored;
    for (std::size_t i = 0; i < c.named.size(); ++i) {
        const std::int32_t x = std::int32_t(i) * 50;
        stored.push_back(PictureObject(tree.At(QLatin1String(c.named[i])), {x, 0, x + 40, 20}));
    }
    const QString page = tree.At(QStringLiteral("page.kwi"));
    ASSERT_TRUE(WritePage(page, stored));

    MessageRecorder rec;
    TestFileChooser files;
    ShownTool tool(files, page, c.limit);
    CWatermarkView* view = tool.view;
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(c.named.size(), view->m_listLayers.size());
    EXPECT_EQ(c.watches, view->m_watch.Watches());
    const QImage opened = OpenedAfresh(*view, tree.Dir()).drawn;
    ASSERT_FALSE(opened.isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->m_hBackBitmap == opened; }, kEventWaitMs));
    QTest::qWait(kQuietMs); // the opening's own paints

    QSignalSpy changed(&view->m_watch, &CPictureWatch::Changed);
    PaintCount paints(view);
    Live live{tree, *view, files};
    for (const Step& step : c.steps) {
        SCOPED_TRACE(step.what);
        const int told = int(changed.count());
        paints.n = 0;
        ASSERT_TRUE(step.act(live));
        // Reads from here on, of the files the paths name now.
        std::vector<std::unique_ptr<FileWriteWatch>> reads;
        for (const char* f : c.counted) {
            const QFileInfo info(tree.At(QLatin1String(f)));
            reads.push_back(info.dir().exists()
                                ? std::make_unique<FileWriteWatch>(info.absolutePath(), info.fileName())
                                : nullptr);
        }
        QImage afresh;
        if (step.told && step.asAfresh) {
            afresh = OpenedAfresh(*view, tree.Dir()).drawn;
            ASSERT_FALSE(afresh.isNull());
        }
        for (auto& r : reads)
            if (r)
                r->TakeOpens(); // the page opened afresh
        if (step.told) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return changed.count() > told && paints.n > 0 && (afresh.isNull() || view->m_hBackBitmap == afresh);
                },
                kEventWaitMs));
            QTest::qWait(kQuietMs); // later notices of the same change
            EXPECT_EQ(told + 1, changed.count());
        } else {
            QTest::qWait(kQuietMs);
            EXPECT_EQ(told, changed.count());
            EXPECT_EQ(0, paints.n);
        }
        for (std::size_t i = 0; i < reads.size(); ++i) {
            if (reads[i]) {
                EXPECT_EQ(step.read && std::string(step.read) == c.counted[i] ? 1 : 0, reads[i]->TakeOpens())
                    << "reads of " << c.counted[i];
            }
        }
    }
    EXPECT_EQ(c.watchesAfter, view->m_watch.Watches());
    EXPECT_TRUE(rec.Ids().empty());
}

} // namespace

// The watch follows what each path names now: a link pointed at another picture, or the
// picture's folder swapped for another, has the picture the path names now followed,
// written in place or saved whole, and the old one no longer, within the watch limit; a
// folder renamed away and back (naming nothing meanwhile) is still followed.
TEST(WatermarkPictures, TheWatchFollowsWhatEachPathNamesNow)
{
    const FollowCase cases[] = {
        {"a followed folder renamed away and back",
         [](Tree& t) { return t.MakeFolder("d") && t.WriteIn("d/pic.bmp"); },
         {"d/pic.bmp"},
         {"d/pic.bmp"},
         2,
         {{"renamed away", Renamed("d", "away"), true, nullptr, false},
          {"renamed back", Renamed("away", "d"), true},
          {"its picture written in place", WrittenInPlace("d/pic.bmp"), true, "d/pic.bmp"}},
         2},
        {"the picture's folder swapped for another",
         [](Tree& t) {
             return t.MakeFolder("d") && t.MakeFolder("d.new") && t.WriteIn("d/pic.bmp") && t.WriteIn("d.new/pic.bmp");
         },
         {"d/pic.bmp"},
         {"d/pic.bmp", "d.old/pic.bmp"},
         2,
         {{"renamed away, and another folder renamed to its name",
           [](Live& l) { return l.tree.Rename("d", "d.old") && l.tree.Rename("d.new", "d"); }, true, "d/pic.bmp"},
          {"the picture it holds written in place", WrittenInPlace("d/pic.bmp"), true, "d/pic.bmp"},
          {"that picture saved whole", SavedWhole("d/pic.bmp"), true, "d/pic.bmp"},
          {"the picture of the folder swapped out written in place", WrittenInPlace("d.old/pic.bmp"), false}},
         2},
        {"a link pointed at another picture",
         [](Tree& t) {
             return t.MakeFolder("d") && t.MakeFolder("e") && t.MakeFolder("l") && t.WriteIn("d/a.bmp")
                 && t.WriteIn("e/b.bmp") && t.Link("l/link.bmp", "../d/a.bmp");
         },
         {"l/link.bmp"},
         {"d/a.bmp", "e/b.bmp"},
         2,
         {{"a new link to e/b.bmp renamed over it", [](Live& l) { return l.tree.Link("l/link.bmp", "../e/b.bmp"); },
           true, "e/b.bmp"},
          {"e/b.bmp written in place", WrittenInPlace("e/b.bmp"), true, "e/b.bmp"},
          {"e/b.bmp saved whole", SavedWhole("e/b.bmp"), true, "e/b.bmp"},
          {"d/a.bmp written in place", WrittenInPlace("d/a.bmp"), false}},
         2},
        // The old file is still named by another path: the file the link names now would
        // be a watch past the limit, and is left to the paints.
        {"a link pointed at another picture, at the watch limit",
         [](Tree& t) {
             return t.MakeFolder("d") && t.MakeFolder("e") && t.MakeFolder("l") && t.WriteIn("d/a.bmp")
                 && t.WriteIn("e/b.bmp") && t.Link("l/link.bmp", "../d/a.bmp");
         },
         {"d/a.bmp", "l/link.bmp"},
         {"d/a.bmp", "e/b.bmp"},
         3,
         {{"a new link to e/b.bmp renamed over it", [](Live& l) { return l.tree.Link("l/link.bmp", "../e/b.bmp"); },
           true, "e/b.bmp"}},
         3,
         3},
    };
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.name);
        TakeSteps(c);
    }
}

// Each rule of the watch alone, with nothing else changing around it: a file renamed
// onto a missing picture's name, other files of a followed folder, an object modified to
// another file, one file reached by two paths, a folder that still holds a followed file,
// a folder removed and made again.
TEST(WatermarkPictures, EachRuleOfTheWatchHoldsAlone)
{
    const FollowCase cases[] = {
        {"a picture missing at the open, saved by renaming a finished file onto its name",
         [](Tree& t) { return t.MakeFolder("d"); },
         {"d/pic.bmp"},
         {"d/pic.bmp"},
         1,
         {{"a finished file renamed onto the name",
           [](Live& l) { return l.tree.WriteIn("staged.bmp") && l.tree.Rename("staged.bmp", "d/pic.bmp"); }, true,
           "d/pic.bmp"}},
         2},
        {"other files of a followed folder",
         [](Tree& t) { return t.MakeFolder("d") && t.WriteIn("d/pic.bmp") && t.WriteIn("d/other.bmp"); },
         {"d/pic.bmp"},
         {"d/pic.bmp"},
         2,
         {{"another file created", WrittenInPlace("d/new.bmp"), false},
          {"another file written in place", WrittenInPlace("d/other.bmp"), false},
          {"another file saved whole", SavedWhole("d/other.bmp"), false},
          {"another file renamed away", Renamed("d/other.bmp", "d/gone.bmp"), false},
          {"the picture itself written in place", WrittenInPlace("d/pic.bmp"), true, "d/pic.bmp"}},
         2},
        {"an object modified to show a file in another folder",
         [](Tree& t) { return t.MakeFolder("d") && t.MakeFolder("e") && t.WriteIn("d/a.bmp") && t.WriteIn("e/b.bmp"); },
         {"d/a.bmp"},
         {"d/a.bmp", "e/b.bmp"},
         2,
         {{"the object given e/b.bmp in the tool",
           [](Live& l) {
               l.files.Answer(l.tree.At(QStringLiteral("e/b.bmp")));
               l.view.EditBitmap(0);
               return l.view.m_listLayers[0]->strBitmapPath == l.tree.At(QStringLiteral("e/b.bmp"));
           },
           false},
          {"e/b.bmp written in place", WrittenInPlace("e/b.bmp"), true, "e/b.bmp"},
          {"d/a.bmp written in place", WrittenInPlace("d/a.bmp"), false}},
         2},
        {"a file reached through a link and by its own path",
         [](Tree& t) {
             return t.MakeFolder("d") && t.MakeFolder("l") && t.WriteIn("d/a.bmp") && t.Link("l/link.bmp", "../d/a.bmp");
         },
         {"d/a.bmp", "l/link.bmp"},
         {"d/a.bmp"},
         3,
         {{"the object on d/a.bmp removed", ObjectRemoved(0), false},
          {"d/a.bmp written in place", WrittenInPlace("d/a.bmp"), true, "d/a.bmp"}},
         2},
        {"a folder that still holds a followed file",
         [](Tree& t) { return t.MakeFolder("d") && t.WriteIn("d/a.bmp"); },
         {"d/a.bmp", "d/b.bmp"},
         {"d/a.bmp", "d/b.bmp"},
         2,
         {{"the object on d/a.bmp removed", ObjectRemoved(0), false},
          {"d/b.bmp created", WrittenInPlace("d/b.bmp"), true, "d/b.bmp"}},
         2},
        {"a followed folder removed and made again",
         [](Tree& t) { return t.MakeFolder("d") && t.WriteIn("d/pic.bmp"); },
         {"d/pic.bmp"},
         {"d/pic.bmp"},
         2,
         // The window keeps the picture last read while its file is missing.
         {{"the folder removed with its picture and made again",
           [](Live& l) { return l.tree.Remove("d/pic.bmp") && l.tree.RemoveFolder("d") && l.tree.MakeFolder("d"); },
           true, nullptr, false},
          {"a picture written into it", WrittenInPlace("d/pic.bmp"), true, "d/pic.bmp"}},
         2},
    };
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.name);
        TakeSteps(c);
    }
}

// Notices the kernel had no room to queue are told: the queue is filled with writes to
// another file of the folder, none of which is told by itself.
TEST(WatermarkPictures, NoticesLostToAFullQueueAreTold)
{
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    ASSERT_TRUE(limit.open(QIODevice::ReadOnly));
    const int queued = limit.readAll().trimmed().toInt();
    if (queued <= 0 || queued > (1 << 20))
        GTEST_SKIP() << "the kernel queues " << queued << " notices";
    LogoWatch w;
    ASSERT_EQ(2, w.watch.Watches());
    QSignalSpy changed(&w.watch, &CPictureWatch::Changed);
    // Each write is two notices that the kernel cannot merge with the one before (a write
    // after a close, a close after a write); nothing reads them meanwhile.
    const QByteArray other = QFile::encodeName(w.dir.filePath(QStringLiteral("other.bin")));
    for (int i = 0; i < queued; ++i) {
        const int fd = ::open(other.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(1, ::write(fd, "x", 1));
        ::close(fd);
    }
    EXPECT_TRUE(changed.wait(kEventWaitMs));
}

// How long notices rest before a change is told, the times set so that no case depends
// on the machine's speed: a writer that pauses with the picture open is told once it
// closes it, not during the pause, also long after an earlier change was told (on the
// program's clock); a finished save while a writer pauses is told without waiting out
// the pause a writer is allowed.
TEST(WatermarkPictures, AChangeIsToldOnceItsWritesSettle)
{
    enum Then { Closes, ClosesLongAfterAnEarlierChange, SavedWholeMeanwhile };
    const struct {
        const char* name;
        Then then;
    } rows[] = {
        {"the writer closes the picture", Closes},
        {"the writer closes it, long after an earlier change was told", ClosesLongAfterAnEarlierChange},
        {"another program saves the picture whole meanwhile", SavedWholeMeanwhile},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        tsysim::RecordingSleeper clock; // the program's clock moves only when the test says
        LogoWatch w;
        ASSERT_EQ(2, w.watch.Watches());
        const QString& logo = w.logo;
        // Told soon after a finished write; a writer that pauses is given longer than any
        // test waits, and so is the bound from the first notice, except that the clock is
        // moved past it where a case says so.
        constexpr int kMostPendingMs = 60 * 1000;
        w.watch.SetSettleTimes(10, kNeverMs, row.then == ClosesLongAfterAnEarlierChange ? kMostPendingMs : kNeverMs);
        QSignalSpy changed(&w.watch, &CPictureWatch::Changed);
        if (row.then == ClosesLongAfterAnEarlierChange) {
            ASSERT_TRUE(Replace(logo, PatternBmp(16, 8, 2, {0, 0, 0})));
            ASSERT_TRUE(changed.wait(kEventWaitMs));
            clock.Sleep(2 * kMostPendingMs);
            changed.clear();
        }

        // A writer writes the start of the picture and pauses with it open.
        const QByteArray bytes = QByteArray::fromStdString(PatternBmp(16, 8, 3, {0, 0, 0}));
        QFile writer(logo);
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered));
        ASSERT_EQ(40, writer.write(bytes.left(40)));
        QTest::qWait(kQuietMs);
        EXPECT_TRUE(changed.isEmpty()) << "told while the writer pauses";
        if (row.then == SavedWholeMeanwhile) {
            ASSERT_TRUE(Replace(logo, PatternBmp(16, 8, 4, {0, 0, 0})));
        } else {
            ASSERT_EQ(bytes.size() - 40, writer.write(bytes.mid(40)));
            writer.close();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, kEventWaitMs));
    }
}
