// User-font files: the byte layout, round trips through the dialog, and files refused.
#include "FontTestSupport.h"
#include "common/FifoWatch.h"
#include "fontartist/FontGlyph.h"
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QTemporaryDir>
#include <algorithm>

using namespace fonttest;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class FontFileTest : public FontDialogTest {
protected:
    QString Path(const QString& name) const { return m_dir.path() + "/" + name; }
    void ChooseOpen(const QString& path)
    {
        m_onOpen = [path](const FileChoice&) { return path; };
    }
    void ChooseSave(const QString& path)
    {
        m_onSave = [path](const FileChoice&) { return path; };
    }
    QTemporaryDir m_dir;
};

TEST_F(FontFileTest, CodePageTableSavedAndOpenedAgainIsTheSame)
{
    // Font C, a few glyphs, one dot in column 13 that no font type sends.
    QTest::mouseClick(m_dlg->m_radioFontType[2], Qt::LeftButton);
    Box(0)->m_nCells = Glyph({{0, 0}, {27, 13}});
    Box(77)->m_nCells = Glyph({{5, 8}, {20, 13}, {12, 7}});
    Box(127)->m_nCells = Glyph({{23, 11}});
    Box(77)->m_bModified = 1;

    ChooseSave(Path("table")); // no extension: it is added
    Click(CFontArtistDlg::IDC_SAVEAS);
    EXPECT_EQ(m_dlg->m_strFilePath, Path("table.uft"));
    EXPECT_EQ(m_dlg->m_bSaved, 1);
    EXPECT_EQ(m_dlg->m_staticFileName->text(), "table");
    const QByteArray file = ReadAll(Path("table.uft"));
    ASSERT_EQ(file.size(), 7170);
    EXPECT_EQ(file[0], 1);
    EXPECT_EQ(file[1], 2);
    // Box 77, row 5: column 8 in bit 7 of byte B; row 20: column 13 in bit 2.
    EXPECT_EQ(static_cast<BYTE>(file[2 + 77 * 56 + 5 * 2 + 1]), 0x80);
    EXPECT_EQ(static_cast<BYTE>(file[2 + 77 * 56 + 20 * 2 + 1]), 0x04);
    EXPECT_EQ(static_cast<BYTE>(file[2 + 77 * 56 + 12 * 2]), 0x01);

    // Save again writes the same file under the same name.
    Box(3)->m_nCells = Glyph({{1, 1}});
    m_dlg->m_bSaved = 0;
    Click(CFontArtistDlg::IDC_SAVE);
    EXPECT_EQ(m_dlg->m_bSaved, 1);
    EXPECT_EQ(static_cast<BYTE>(ReadAll(Path("table.uft"))[2 + 3 * 56 + 2]), 0x40);

    CFontArtistDlg other;
    ChooseOpen(Path("table.uft"));
    other.OnOpen();
    EXPECT_TRUE(m_messages.Ids().empty());
    EXPECT_EQ(other.m_nCodePageMode, 1);
    EXPECT_EQ(other.m_nFontType, 2);
    EXPECT_TRUE(other.m_radioFontType[2]->isChecked());
    for (int i = 0; i < FONT_BOXES; ++i)
        EXPECT_EQ(other.m_FontBox[i]->m_nCells, Box(i)->m_nCells) << "box " << i;
    EXPECT_EQ(other.m_FontBox[77]->m_bModified, 0);
    EXPECT_EQ(other.m_Progress->value(), 100);
    EXPECT_EQ(other.m_staticFileName->text(), "table.uft");
}

TEST_F(FontFileTest, AsciiTableFileHoldsNinetySixGlyphsAndLeavesTheFirstBoxesOff)
{
    QTest::mouseClick(m_dlg->m_radioCodePage[0], Qt::LeftButton);
    Box(32)->m_nCells = Glyph({{0, 13}});
    Box(127)->m_nCells = Glyph({{27, 0}});
    ChooseSave(Path("ascii.uft"));
    m_dlg->OnSaveAs();
    const QByteArray file = ReadAll(Path("ascii.uft"));
    ASSERT_EQ(file.size(), 5378);
    EXPECT_EQ(static_cast<BYTE>(file[3]), 0x04) << "code 20h comes first";

    CFontArtistDlg other;
    other.m_FontBox[5]->m_nCells = Glyph({{3, 3}}); // replaced by the open
    ChooseOpen(Path("ascii.uft"));
    other.OnOpen();
    EXPECT_EQ(other.m_nCodePageMode, 0);
    EXPECT_TRUE(other.m_radioCodePage[0]->isChecked());
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(other.m_FontBox[i]->m_nCells, FontGlyph{}) << i;
        EXPECT_FALSE(other.m_FontBox[i]->isEnabled()) << i;
        EXPECT_EQ(other.m_FontBox[i]->m_bDisabled, 1);
    }
    EXPECT_EQ(other.m_FontBox[32]->m_nCells, Box(32)->m_nCells);
    EXPECT_EQ(other.m_FontBox[127]->m_nCells, Box(127)->m_nCells);
    EXPECT_EQ(other.m_FontBox[32]->m_nCode, 0x20);
}

TEST_F(FontFileTest, HandMadeFileSetsTheDotsItsBitsName)
{
    QByteArray file(7170, '\0');
    file[0] = 1;
    file[1] = 1;
    // Code 81h, row 2: columns 0 and 7 in byte A; column 8 and 13 in byte B, and the two
    // low bits of byte B, which carry nothing.
    file[2 + 56 + 4] = static_cast<char>(0x81);
    file[2 + 56 + 5] = static_cast<char>(0x87);
    WriteAll(Path("hand.uft"), file);
    ChooseOpen(Path("hand.uft"));
    m_dlg->OnOpen();
    EXPECT_EQ(Box(1)->m_nCells, Glyph({{2, 0}, {2, 7}, {2, 8}, {2, 13}}));
    EXPECT_EQ(m_dlg->m_nFontType, 1);
    EXPECT_TRUE(m_dlg->m_radioFontType[1]->isChecked());
    // Opening does not change the drawing size; only a font type click does.
    EXPECT_EQ(Box(1)->m_nWidth, 12);
}

struct InvalidCase {
    const char* name;
    QByteArray data;
};

class FontInvalidFileTest : public FontFileTest, public ::testing::WithParamInterface<InvalidCase> {};

TEST_P(FontInvalidFileTest, IsRefusedAndTheTableStays)
{
    Box(9)->m_nCells = Glyph({{4, 4}});
    Box(9)->m_bModified = 1;
    m_dlg->m_strFilePath = Path("mine.uft");
    m_dlg->m_staticFileName->setText("mine.uft");
    WriteAll(Path("bad.uft"), GetParam().data);
    ChooseOpen(Path("bad.uft"));
    m_dlg->OnOpen();
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{481});
    EXPECT_EQ(m_messages.Messages().at(0).text, "Invalid file !!");
    EXPECT_EQ(m_messages.Messages().at(0).type, unsigned(MB_ICONWARNING));
    EXPECT_EQ(Box(9)->m_nCells, Glyph({{4, 4}}));
    EXPECT_EQ(Box(9)->m_bModified, 1);
    EXPECT_EQ(m_dlg->m_nCodePageMode, 1);
    EXPECT_EQ(m_dlg->m_nFontType, 0);
    EXPECT_EQ(m_dlg->m_strFilePath, Path("mine.uft"));
    EXPECT_EQ(m_dlg->m_staticFileName->text(), "mine.uft");
}

QByteArray Sized(int size, char mode, char type)
{
    QByteArray b(size, '\0');
    if (size > 0)
        b[0] = mode;
    if (size > 1)
        b[1] = type;
    return b;
}

INSTANTIATE_TEST_SUITE_P(Files, FontInvalidFileTest,
                         ::testing::Values(InvalidCase{"ModeTwo", Sized(7170, 2, 0)},
                                           InvalidCase{"ModeFF", Sized(7170, char(0xFF), 0)},
                                           InvalidCase{"Empty", QByteArray()},
                                           InvalidCase{"HeaderOnly", Sized(2, 1, 0)},
                                           InvalidCase{"ShortCodePage", Sized(7169, 1, 0)},
                                           InvalidCase{"ShortAscii", Sized(5377, 0, 0)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever the font type byte says is taken, and bytes behind the last glyph are left
// unread: such files open.
struct OddCase {
    const char* name;
    int size;
    char mode;
    char type;
    bool bTypeShown; // one of the font type radios shows the file's font type
};

class FontOddFileTest : public FontFileTest, public ::testing::WithParamInterface<OddCase> {};

TEST_P(FontOddFileTest, Opens)
{
    QByteArray file = Sized(GetParam().size, GetParam().mode, GetParam().type);
    const int first = GetParam().mode == 0 ? 32 : 0;
    file[2 + 56 * (127 - first) + 27 * 2 + 1] = 0x04; // last glyph, row 27, column 13
    for (int i = 2 + 56 * (128 - first); i < file.size(); ++i)
        file[i] = char(0xFF); // behind the layout: not looked at
    WriteAll(Path("odd.uft"), file);
    ChooseOpen(Path("odd.uft"));
    m_dlg->OnOpen();
    EXPECT_TRUE(m_messages.Ids().empty());
    EXPECT_EQ(m_dlg->m_nCodePageMode, GetParam().mode);
    EXPECT_EQ(Box(127)->m_nCells, Glyph({{27, 13}}));
    EXPECT_EQ(Box(126)->m_nCells, FontGlyph{});
    const bool bShown = std::any_of(m_dlg->m_radioFontType.begin(), m_dlg->m_radioFontType.end(),
                                    [](const QRadioButton* b) { return b->isChecked(); });
    EXPECT_EQ(bShown, GetParam().bTypeShown);
    EXPECT_EQ(m_dlg->m_strFilePath, Path("odd.uft"));
}

INSTANTIATE_TEST_SUITE_P(Files, FontOddFileTest,
                         ::testing::Values(OddCase{"FontTypeThree", 7170, 1, 3, false},
                                           OddCase{"FontTypeFF", 5378, 0, char(0xFF), false},
                                           OddCase{"LongCodePage", 7171, 1, 2, true},
                                           OddCase{"AsciiSizedAsCodePage", 7170, 0, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FontFileTest, FileThatCannotBeReadOrWrittenIsReportedAndChangesNothing)
{
    Box(2)->m_nCells = Glyph({{1, 1}});
    Box(2)->m_bModified = 1;
    // A pipe would be read for ever: it is refused unopened, like a missing file.
    FifoWatch pipe(Path("pipe.uft"));
    ASSERT_TRUE(pipe.Created());
    for (const char* name : {"missing.uft", "pipe.uft"}) {
        m_messages.Clear();
        ChooseOpen(Path(name));
        m_dlg->OnOpen();
        ASSERT_EQ(m_messages.Ids().size(), 1u) << name;
        EXPECT_EQ(m_messages.Messages().at(0).type, unsigned(MB_ICONWARNING));
        EXPECT_EQ(Box(2)->m_nCells, Glyph({{1, 1}}));
        EXPECT_TRUE(m_dlg->m_strFilePath.isEmpty());
    }
    EXPECT_FALSE(pipe.ReaderSeen());

    // A table that did not reach its file does not count as saved.
    m_messages.Clear();
    ChooseSave(Path("no/such/folder/x.uft"));
    m_dlg->OnSaveAs();
    ASSERT_EQ(m_messages.Ids().size(), 1u);
    EXPECT_EQ(m_messages.Messages().at(0).type, unsigned(MB_ICONWARNING));
    EXPECT_EQ(m_dlg->m_bSaved, 0);
}

TEST_F(FontFileTest, FailedSaveAsKeepsTheFileOpenBeforeForTheNextSave)
{
    ChooseSave(Path("kept.uft"));
    m_dlg->OnSaveAs();
    ASSERT_EQ(m_dlg->m_bSaved, 1);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.uft"));

    // A folder that does not exist, and a name that is a folder.
    for (const QString& failing : {Path("no/such/folder/x.uft"), Path("folder")}) {
        Box(9)->m_nCells = Glyph({{4, 4}});
        m_dlg->m_bSaved = 0;
        m_messages.Clear();
        ChooseSave(failing);
        m_dlg->OnSaveAs();
        ASSERT_EQ(m_messages.Ids().size(), 1u) << failing.toStdString();
        EXPECT_EQ(m_messages.Messages().at(0).type, unsigned(MB_ICONWARNING));
        EXPECT_EQ(m_dlg->m_strFilePath, Path("kept.uft")) << failing.toStdString();
        EXPECT_EQ(m_dlg->m_staticFileName->text(), "kept.uft") << failing.toStdString();
        EXPECT_EQ(m_dlg->m_bSaved, 0);

        // Save writes to the file open before.
        m_messages.Clear();
        Click(CFontArtistDlg::IDC_SAVE);
        EXPECT_TRUE(m_messages.Ids().empty()) << failing.toStdString();
        EXPECT_EQ(m_dlg->m_bSaved, 1);
        EXPECT_EQ(static_cast<BYTE>(ReadAll(Path("kept.uft"))[2 + 9 * 56 + 4 * 2]), 0x08);
        // Cleared in the file again, so that the next round's check proves its own Save.
        Box(9)->m_nCells = FontGlyph{};
        Click(CFontArtistDlg::IDC_SAVE);
    }
}

TEST_F(FontFileTest, CancelledFileDialogsDoNothing)
{
    ChooseOpen(QString());
    ChooseSave(QString());
    Box(2)->m_nCells = Glyph({{1, 1}});
    m_dlg->OnOpen();
    m_dlg->OnSaveAs();
    m_dlg->OnSave(); // no path yet: asks for one
    EXPECT_TRUE(m_messages.Ids().empty());
    EXPECT_EQ(Box(2)->m_nCells, Glyph({{1, 1}}));
    EXPECT_TRUE(m_dlg->m_strFilePath.isEmpty());
    EXPECT_EQ(m_dlg->m_bSaved, 0);
}

TEST(UftExtension, IsAddedOnlyWhenMissing)
{
    EXPECT_EQ(ApplyUftExtension("/tmp/a"), "/tmp/a.uft");
    EXPECT_EQ(ApplyUftExtension("/tmp/a.uft"), "/tmp/a.uft");
    EXPECT_EQ(ApplyUftExtension("/tmp/x.uft.d/a"), "/tmp/x.uft.d/a");
    EXPECT_EQ(ApplyUftExtension("/tmp/a.UFT"), "/tmp/a.UFT.uft");
}

} // namespace
