// The program's one file chooser: how the default one sets up its dialog and confirms a
// new file, and how a replaced one is asked. No test runs the dialog's modal loop.
#include "common/MessageRecorder.h"
#include "common/TestFileChooser.h"
#include "res/FileChooser.h"
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The chooser is checked at three levels. SetUpFileDialog fills a QFileDialog that is never
// executed, ConfirmChosenPath asks its question through a MessageRecorder, and ChooseFiles and
// ChooseFile go to a TestFileChooser that hands out prepared answers. At each level the request is
// a FileChoice, whose last argument turns on the question before a new file is created.
struct DialogCase {
    const char* name;
    FileChoice::Mode mode;
    QFileDialog::AcceptMode accept;
    QFileDialog::FileMode files;
};

TEST(FileChooserDialog, TakesModeFilterTitleSuffixAndStartingName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const DialogCase cases[] = {
        {"open", FileChoice::Open, QFileDialog::AcceptOpen, QFileDialog::ExistingFile},
        {"open many", FileChoice::OpenMany, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles},
        {"save", FileChoice::Save, QFileDialog::AcceptSave, QFileDialog::AnyFile},
    };
    for (const DialogCase& c : cases) {
        QFileDialog dlg;
        // The filter is one string with ";;" between entries, which the dialog must hold as two.
        // The starting path carries both a directory and a name.
        SetUpFileDialog(dlg, FileChoice(c.mode, nullptr, QStringLiteral("Save current status"),
                                        QStringLiteral("Status Files (*.sts);;All files(*.*)"), QStringLiteral("sts"),
                                        dir.filePath(QStringLiteral("Noname.sts"))));
        EXPECT_EQ(dlg.acceptMode(), c.accept) << c.name;
        EXPECT_EQ(dlg.fileMode(), c.files) << c.name;
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Save current status")) << c.name;
        EXPECT_EQ(dlg.nameFilters(), QStringList({QStringLiteral("Status Files (*.sts)"), QStringLiteral("All files(*.*)")}))
            << c.name;
        EXPECT_EQ(dlg.defaultSuffix(), QStringLiteral("sts")) << c.name;
        // Canonical paths are compared because the temporary directory may be reached through a
        // symbolic link.
        EXPECT_EQ(QDir(dlg.directory()).canonicalPath(), QDir(dir.path()).canonicalPath()) << c.name;
    }
}

TEST(FileChooserDialog, SaveAddsTheDefaultSuffixToABareName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A bare name gains ".sts", while a name with a suffix keeps it, even one outside the filter
    // such as "old.bak".
    struct {
        const char* typed;
        const char* chosen;
    } cases[] = {{"Noname", "Noname.sts"}, {"Noname.sts", "Noname.sts"}, {"old.bak", "old.bak"}};
    for (const auto& c : cases) {
        QFileDialog dlg;
        // Qt's own dialog reports the selected file without being shown, which a native one need
        // not do.
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        SetUpFileDialog(dlg, FileChoice(FileChoice::Save, nullptr, QString(), QStringLiteral("Status Files (*.sts)"),
                                        QStringLiteral("sts"), dir.filePath(QString::fromLatin1(c.typed)), true));
        ASSERT_EQ(dlg.selectedFiles().size(), 1) << c.typed;
        EXPECT_EQ(QFileInfo(dlg.selectedFiles().front()).fileName(), QString::fromLatin1(c.chosen)) << c.typed;
    }
}

TEST(FileChooserConfirm, AsksOnlyBeforeCreatingAFileWhenToldTo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath(QStringLiteral("there.sts"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString missing = dir.filePath(QStringLiteral("new.sts"));
    // The title is given because it becomes the caption of the question.
    const FileChoice save(FileChoice::Save, nullptr, QStringLiteral("Save current status"), QString(), QString(),
                          QString(), true);

    MessageRecorder rec;
    // Nothing to ask: the file is there, or the chooser was not told to ask, or it opens.
    EXPECT_TRUE(ConfirmChosenPath(save, existing));
    // The last argument is left out here, and its default is not to ask.
    EXPECT_TRUE(ConfirmChosenPath(FileChoice(FileChoice::Save, nullptr, QString(), QString()), missing));
    // The copy differs in its mode alone, so the flag to ask is still set and is ignored for
    // opening.
    FileChoice open = save;
    open.mode = FileChoice::Open;
    EXPECT_TRUE(ConfirmChosenPath(open, missing));
    EXPECT_TRUE(rec.Messages().empty());

    // A new name: Yes creates it, No sends the operator back.
    rec.Answer(IDYES);
    EXPECT_TRUE(ConfirmChosenPath(save, missing));
    rec.Answer(IDNO);
    EXPECT_FALSE(ConfirmChosenPath(save, missing));
    ASSERT_EQ(rec.Messages().size(), 2u);
    // The last message is the one answered No; the path is shown with the platform's own
    // separators.
    const RecordedMessage m = rec.Messages().back();
    EXPECT_EQ(m.text, QDir::toNativeSeparators(missing) + QStringLiteral("\nThis file does not exist.\nDo you want to create it?"));
    EXPECT_EQ(m.type, unsigned(MB_YESNO | MB_ICONWARNING));
    EXPECT_EQ(m.caption, QStringLiteral("Save current status"));
    EXPECT_FALSE(QFile::exists(missing)) << "asking creates nothing";
}

TEST(FileChooserHandler, ReplacedChooserGetsTheRequestAndOnlyOpenManyGivesSeveralPaths)
{
    TestFileChooser chooser;
    const QStringList two = {QStringLiteral("/a/one.bmp"), QStringLiteral("/a/two.bmp")};
    // Answers are used in order, one for each of the three calls below.
    chooser.Answer(two);
    chooser.Answer(two);
    chooser.Cancel();
    EXPECT_EQ(ChooseFiles(FileChoice(FileChoice::OpenMany, nullptr, QString(), QStringLiteral("Image Files(*.bmp)"))),
              two);
    // The chooser is given two paths again, but a request for a single file keeps the first.
    EXPECT_EQ(ChooseFiles(FileChoice(FileChoice::Open, nullptr, QString(), QStringLiteral("Image Files(*.bmp)"))),
              QStringList{two.front()});
    // A cancelled choice comes back as an empty path.
    EXPECT_TRUE(ChooseFile(FileChoice(FileChoice::Save, nullptr, QString(), QString())).isEmpty());
    ASSERT_EQ(chooser.Count(), 3u);
    EXPECT_EQ(chooser.Requests()[0].mode, FileChoice::OpenMany);
    EXPECT_EQ(chooser.Requests()[1].filter, QStringLiteral("Image Files(*.bmp)"));
    EXPECT_EQ(chooser.Last().mode, FileChoice::Save);
}

} // namespace
