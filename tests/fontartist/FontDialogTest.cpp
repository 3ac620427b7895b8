// The Font Artist dialog: selection, glyph commands, keys, New, font type and mode.
#include "FontTestSupport.h"
#include "fontartist/FontArtist_EditorDlg.h"
#include <QLabel>
#include <QRadioButton>

using namespace fonttest;

namespace {

using Dlg = CFontArtistDlg;

// In this mode box n stands for code 0x80 + n, and a row holds 16 boxes: row 7 starts at box 112,
// which is 0x80 + 0x70 = F0h.
TEST_F(FontDialogTest, StartsInTheCodePageModeWithFontA)
{
    EXPECT_EQ(m_dlg->windowTitle(), "Font Artist");
    EXPECT_TRUE(m_dlg->m_radioFontType[0]->isChecked());
    EXPECT_TRUE(m_dlg->m_radioCodePage[1]->isChecked());
    EXPECT_EQ(Box(0)->m_nCode, 0x80);
    EXPECT_EQ(Box(127)->m_nCode, 0xFF);
    EXPECT_EQ(m_dlg->m_rowLabel[0]->text(), "80h");
    EXPECT_EQ(m_dlg->m_rowLabel[7]->text(), "F0h");
    EXPECT_EQ(m_dlg->m_btnNew->m_strText, "New                  Ctrl+N");
    EXPECT_EQ(m_dlg->m_btnDelete->m_strText, "Delete     Del");
    // Buttons take the size of their pictures, wider only where the caption needs it.
    EXPECT_EQ(m_dlg->m_btnWrite->size(), QSize(145, 25));
    EXPECT_EQ(m_dlg->m_btnDelete->size(), QSize(80, 18));
    // The width of this caption depends on the font in use, so only a lower limit can be checked,
    // while the height stays that of the picture.
    EXPECT_GE(m_dlg->m_btnNew->width(), 145);
    EXPECT_EQ(m_dlg->m_btnNew->height(), 25);
    EXPECT_GE(m_dlg->m_btnCopy->width(), 80);
    EXPECT_EQ(m_dlg->m_btnCopy->height(), 18);
}

TEST_F(FontDialogTest, ClickSelectsOneBoxAndShowsItsCode)
{
    ClickBox(5);
    EXPECT_EQ(m_dlg->m_nSelected, 5);
    EXPECT_EQ(m_dlg->m_staticSelected->text(), "85h");
    EXPECT_EQ(Box(5)->BackgroundColour(), QColor(224, 255, 255));
    ClickBox(6);
    EXPECT_EQ(m_dlg->m_nSelected, 6);
    EXPECT_EQ(m_dlg->m_staticSelected->text(), "86h");
    EXPECT_EQ(Box(5)->m_bSelected, 0);
    EXPECT_EQ(Box(5)->BackgroundColour(), QColor(Qt::white));
    // A second click on the selected box must not toggle the selection off.
    ClickBox(6);
    EXPECT_EQ(m_dlg->m_nSelected, 6);
    EXPECT_EQ(Box(6)->m_bSelected, 1);
}

TEST_F(FontDialogTest, GlyphCommandsNeedASelectionAndPasteNeedsACopy)
{
    // Writing the cells directly bypasses the dialog's commands, so neither the modified nor the
    // saved flag is touched. The commands that follow run with no box selected and must leave both
    // this glyph and the copy buffer alone.
    Box(1)->m_nCells = Glyph({{1, 1}});
    for (int id : {Dlg::IDC_COPY, Dlg::IDC_CUT, Dlg::IDC_PASTE, Dlg::IDC_DELETE})
        Click(id);
    Key(Qt::Key_Return);
    EXPECT_EQ(Box(1)->m_nCells, Glyph({{1, 1}}));
    EXPECT_EQ(m_dlg->m_bClipValid, 0);

    ClickBox(2);
    Click(Dlg::IDC_PASTE);
    // Even with a box selected, a paste from an empty copy buffer must not mark the box as
    // modified.
    EXPECT_EQ(Box(2)->m_bModified, 0) << "nothing to paste yet";

    ClickBox(1);
    const FontGlyph full = Glyph({{0, 0}, {27, 13}, {20, 12}, {1, 1}});
    Box(1)->m_nCells = full;
    Key(Qt::Key_C, Qt::ControlModifier);
    ClickBox(2);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Box(2)->m_nCells, full);
    EXPECT_EQ(Box(2)->m_bModified, 1);
    EXPECT_EQ(Box(2)->BackgroundColour(), QColor(224, 255, 255)) << "selected wins over modified";
    EXPECT_EQ(m_dlg->m_bSaved, 0);

    ClickBox(1);
    Click(Dlg::IDC_CUT);
    // Cut empties the box but fills the copy buffer, which the paste into box 3 then proves.
    EXPECT_EQ(Box(1)->m_nCells, FontGlyph{});
    ClickBox(3);
    Click(Dlg::IDC_PASTE);
    EXPECT_EQ(Box(3)->m_nCells, full);
    EXPECT_EQ(Box(1)->BackgroundColour(), QColor(216, 191, 216)) << "modified, not selected";

    Key(Qt::Key_Return); // clears the selected glyph
    EXPECT_EQ(Box(3)->m_nCells, FontGlyph{});
    // The glyph is put back so that the Delete key has something to clear, as Return just emptied
    // the box.
    Box(3)->m_nCells = full;
    Key(Qt::Key_Delete);
    EXPECT_EQ(Box(3)->m_nCells, FontGlyph{});
}

TEST_F(FontDialogTest, EscapeDoesNothingAndCloseEndsTheDialog)
{
    Key(Qt::Key_Escape);
    EXPECT_TRUE(m_dlg->isVisible());
    // With nothing selected, Return must not trigger a default button and close the dialog either.
    Key(Qt::Key_Return);
    EXPECT_TRUE(m_dlg->isVisible());
    Click(Dlg::IDC_CLOSE);
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_EQ(m_dlg->result(), QDialog::Rejected);
}

// Mode 0 numbers the boxes from 0 and mode 1 from 0x80, so box 40 is code 40 in one and 0x80 + 40
// = 0xA8 in the other. Glyphs belong to the box, not to the code, and therefore survive the switch
// without a question about saving.
TEST_F(FontDialogTest, ModeChangeKeepsTheGlyphsAndTurnsTheFirstRowsOff)
{
    Box(0)->m_nCells = Glyph({{2, 2}});
    Box(40)->m_nCells = Glyph({{3, 3}});
    QTest::mouseClick(m_dlg->m_radioCodePage[0], Qt::LeftButton);
    EXPECT_EQ(m_dlg->m_nCodePageMode, 0);
    EXPECT_EQ(m_dlg->m_rowLabel[0]->text(), "00h");
    EXPECT_EQ(m_dlg->m_rowLabel[7]->text(), "70h");
    // Boxes 31 and 32 sit on either side of the limit: the first two rows, codes 0 to 31, are off.
    EXPECT_FALSE(Box(31)->isEnabled());
    EXPECT_TRUE(Box(32)->isEnabled());
    EXPECT_EQ(Box(40)->m_nCode, 40);
    EXPECT_EQ(Box(0)->m_nCells, Glyph({{2, 2}}));
    EXPECT_TRUE(m_messages.Ids().empty());
    ClickBox(0); // a box that stands for no code takes no click
    // -1 means that no box is selected.
    EXPECT_EQ(m_dlg->m_nSelected, -1);

    QTest::mouseClick(m_dlg->m_radioCodePage[1], Qt::LeftButton);
    EXPECT_TRUE(Box(0)->isEnabled());
    EXPECT_EQ(Box(0)->m_bDisabled, 0);
    EXPECT_EQ(Box(40)->m_nCode, 0xA8);
    EXPECT_EQ(m_dlg->m_rowLabel[2]->text(), "A0h");
}

TEST_F(FontDialogTest, FontTypeAsksToSaveAndCancelKeepsTheGlyphs)
{
    ClickBox(4);
    Box(4)->m_nCells = Glyph({{1, 1}});
    // Deleting through the dialog is what marks the table as unsaved. It also empties the box, so
    // the glyph is written back on the next line.
    Click(Dlg::IDC_DELETE); // modified, not saved
    Box(4)->m_nCells = Glyph({{1, 1}});
    // The answer must be queued before the click, because the question is asked while the click is
    // being handled.
    m_messages.Answer(IDCANCEL);
    QTest::mouseClick(m_dlg->m_radioFontType[1], Qt::LeftButton);
    ASSERT_EQ(m_messages.Ids(), std::vector<unsigned>{432});
    EXPECT_EQ(m_messages.Messages().at(0).text, "Save Changes to file?");
    EXPECT_EQ(m_messages.Messages().at(0).type, unsigned(MB_YESNOCANCEL));
    EXPECT_EQ(Box(4)->m_nCells, Glyph({{1, 1}}));
    // Cancel protects the glyphs only; the new font type still takes effect, and the boxes take
    // its size of 9 by 17. The loop samples the first, the edited and the last box.
    EXPECT_EQ(m_dlg->m_nFontType, 1);
    for (int i : {0, 4, 127}) {
        EXPECT_EQ(Box(i)->m_nWidth, 9);
        EXPECT_EQ(Box(i)->m_nHeight, 17);
    }
}

TEST_F(FontDialogTest, NewAsksAgainAfterAnEditAndClearsEvenWhenTheSaveIsCancelled)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/t.uft";
    m_onSave = [path](const FileChoice&) { return path; };
    ClickBox(4);
    Box(4)->m_nCells = Glyph({{1, 1}});
    // Copying a glyph and pasting it over itself leaves the cells as they are but counts as an
    // edit, and fills the copy buffer that New has to invalidate later.
    Key(Qt::Key_C, Qt::ControlModifier);
    Key(Qt::Key_V, Qt::ControlModifier);
    m_dlg->OnSave();
    EXPECT_EQ(m_dlg->m_bSaved, 1);
    Key(Qt::Key_Delete);
    EXPECT_EQ(m_dlg->m_bSaved, 0);

    // Yes with a path saves into it, then clears.
    Key(Qt::Key_N, Qt::ControlModifier);
    // No answer was queued, so the recorder replies IDYES to this Yes/No/Cancel question.
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{432});
    EXPECT_TRUE(m_dlg->m_strFilePath.isEmpty());
    EXPECT_EQ(m_dlg->m_nSelected, -1);
    EXPECT_EQ(m_dlg->m_bClipValid, 0);
    EXPECT_EQ(m_dlg->m_staticSelected->text(), "--h");
    EXPECT_EQ(m_dlg->m_staticFileName->text(), "-------------");

    // Yes without a path asks for one; cancelling that still clears the table.
    int asked = 0;
    m_onSave = [&asked](const FileChoice& choice) {
        ++asked;
        EXPECT_EQ(choice.filter, "User Font Type(*.uft)");
        EXPECT_EQ(choice.parent, nullptr);
        return QString();
    };
    // New has just cleared the file path, so this second round has to ask for one.
    m_dlg->m_bSaved = 0;
    ClickBox(7);
    Box(7)->m_nCells = Glyph({{5, 5}});
    Click(Dlg::IDC_PASTE - 1); // Cut: keeps the glyph in the copy buffer
    Key(Qt::Key_V, Qt::ControlModifier);
    // Drops the first question from the record, so that the check below counts only the one New
    // asks now.
    m_messages.Clear();
    Click(Dlg::IDC_NEW);
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{432});
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Box(7)->m_nCells, FontGlyph{});
    EXPECT_EQ(Box(7)->m_bModified, 0);
}

TEST_F(FontDialogTest, DoubleClickEditsTheGlyphInTheEditor)
{
    Box(32)->m_nCells = Glyph({{0, 0}});
    int runs = 0;
    // The runner gets the editor in place of the user: it checks what was loaded, shifts the glyph
    // and returns the dialog result, Accepted on the first run and Rejected on the second. The
    // title shows box 32 as 0x80 + 32 = a0h.
    SetFontArtistEditorRunner([&runs](CFontArtist_EditorDlg& dlg) {
        ++runs;
        EXPECT_EQ(dlg.windowTitle(), "Font Editor : a0h");
        EXPECT_EQ(dlg.m_nFontType, 0);
        EXPECT_EQ(dlg.m_Drawing->m_nCells, Glyph({{0, 0}}));
        EXPECT_EQ(dlg.m_Preview->m_nCells, Glyph({{0, 0}}));
        dlg.OnShiftRight();
        return runs == 1 ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    // A double click comes after the press of its first click.
    ClickBox(32);
    QTest::mouseDClick(Box(32), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(runs, 1);
    EXPECT_EQ(m_dlg->m_nSelected, 32);
    // Glyph pairs are row, then column: the shift to the right moved {0, 0} to {0, 1}, and
    // accepting the editor copied it back into the box.
    EXPECT_EQ(Box(32)->m_nCells, Glyph({{0, 1}}));
    EXPECT_EQ(Box(32)->m_bModified, 1);
    EXPECT_EQ(m_dlg->m_bSaved, 0);

    // Restores the starting state by hand, because the runner expects {0, 0} again and the
    // modified flag must be 0 to show that Cancel leaves it so.
    Box(32)->m_nCells = Glyph({{0, 0}});
    Box(32)->m_bModified = 0;
    QTest::mouseDClick(Box(32), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(runs, 2);
    EXPECT_EQ(Box(32)->m_nCells, Glyph({{0, 0}})) << "Cancel keeps the glyph";
    EXPECT_EQ(Box(32)->m_bModified, 0);
}

} // namespace
