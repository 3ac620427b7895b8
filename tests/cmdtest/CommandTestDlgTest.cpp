// The command test editor driven as the operator drives it: append buttons, the line
// spacing and code page dialogs, command files, Enter and Escape.
#include "CmdTestSupport.h"
#include "app/core/PrefsStatic.h"
#include "cmdtest/CMD_CodepageDlg.h"
#include "cmdtest/CMD_LineSpacingDlg.h"
#include "cmdtest/CheckStatusDlg.h"
#include "cmdtest/CommandText.h"
#include "common/FifoWatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using cmdtest::CmdTestFixture;
using tsytest::WhenModal;
using C = CCommandTestDlg;

namespace {

// Drives a real dialog with simulated mouse and key events. File choices and message boxes go to
// the fixture's recorders, so a test sets the file answer before the click that asks for it and
// reads the messages after.
class CommandTestDlgTest : public CmdTestFixture {
protected:
    // The click is delivered synchronously, so a button that opens a modal dialog does not return
    // from here until that dialog has closed. Tests therefore arm WhenModal first.
    void Click(C& dlg, int id) { QTest::mouseClick(dlg.GetDlgItem(id), Qt::LeftButton); }
    // UpdateData(TRUE) copies the controls into the members, so m_strCommand is refreshed from the
    // edit before it is read. Reading the member alone could give an older text.
    static QString Text(C& dlg)
    {
        dlg.UpdateData(TRUE);
        return dlg.m_strCommand;
    }
    // Goes the other way from Text: the member is set first, then UpdateData(FALSE) pushes it to
    // the edit. The whole text is replaced, and line breaks are given as CR LF.
    static void SetText(C& dlg, const QString& text)
    {
        dlg.m_strCommand = text;
        dlg.UpdateData(FALSE);
    }
    // A file that cannot be opened gives a marker instead of an empty array, so a missing file is
    // never taken for a file of 0 bytes.
    static QByteArray ReadFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The ASSERT macros need a function returning void, and a failure leaves only this helper, not
    // the calling test. The file is closed on return, so the dialog finds all the bytes on disk.
    static void WriteFile(const QString& path, const QByteArray& data)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(data), data.size());
    }
};

TEST_F(CommandTestDlgTest, OpensFramelessWithItsBanner)
{
    // Set before the dialog is built, because the banner is expected to show this name. The dialog
    // is never shown here, so everything checked below must already be in place after
    // construction.
    g_strModelName = QStringLiteral("HW-460C");
    C dlg;
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dlg.m_Banner->text(), "Command Test Editor");
    EXPECT_EQ(dlg.m_Banner->m_strRightText, "HW-460C");
    EXPECT_EQ(dlg.m_Banner->m_nFontSize, 14);
    EXPECT_EQ(dlg.m_Banner->m_nFontWeight, 700);
    EXPECT_TRUE(dlg.m_strCommand.isEmpty());
    // No button is the default: Enter presses only the button that has the focus.
    for (auto* b : dlg.findChildren<QPushButton*>()) {
        // In a QDialog, Qt turns autoDefault on for push buttons unless told otherwise, so one
        // button left out would catch Enter from elsewhere in the dialog.
        EXPECT_FALSE(b->isDefault()) << b->text().toStdString();
        EXPECT_FALSE(b->autoDefault()) << b->text().toStdString();
    }
}

// The text includes the trailing space, which keeps the next appended command apart from this one.
struct AppendCase {
    int id;
    const char* text;
};

TEST_F(CommandTestDlgTest, AppendButtonsAddTheirTextAtTheEnd)
{
    const AppendCase cases[] = {
        {C::IDC_FONT_A, "1b 21 00 "},          {C::IDC_FONT_B, "1b 21 01 "},
        {C::IDC_ALIGN_LEFT, "1b 61 00 "},      {C::IDC_ALIGN_CENTER, "1b 61 01 "},
        {C::IDC_ALIGN_RIGHT, "1b 61 02 "},     {C::IDC_PAPER_CUT, "0a 1d 56 42 00 "},
        {C::IDC_FEED, "0a "},                  {C::IDC_DRAWER1, "1b 70 00 19 ff "},
        {C::IDC_DRAWER2, "1b 70 01 19 ff "},
    };
    C dlg;
    dlg.show();
    QString expected;
    // The text is never cleared between cases, so each click is checked against everything before
    // it. After the first two buttons it must read "1b 21 00 1b 21 01 ", which also catches text
    // put in at the wrong place.
    for (const auto& c : cases) {
        Click(dlg, c.id);
        expected += QString::fromLatin1(c.text);
        EXPECT_EQ(Text(dlg), expected) << "button " << c.id;
    }
    // The caret sits at the end of the text.
    EXPECT_EQ(dlg.CommandEdit()->textCursor().position(), dlg.CommandEdit()->toPlainText().size());
    // A selection left behind would be replaced by the next key typed.
    EXPECT_FALSE(dlg.CommandEdit()->textCursor().hasSelection());
}

TEST_F(CommandTestDlgTest, CheckBoxesAppendOnOrOffAsTheyTurn)
{
    C dlg;
    dlg.show();
    // The box turns first and the new state picks the last byte: bold on gives 01, underline on
    // gives 01, then the second clicks give 00 for each. The two boxes keep separate states.
    Click(dlg, C::IDC_BOLD);
    Click(dlg, C::IDC_UNDERLINE);
    Click(dlg, C::IDC_BOLD);
    Click(dlg, C::IDC_UNDERLINE);
    EXPECT_EQ(Text(dlg), "1b 45 01 1b 2d 01 1b 45 00 1b 2d 00 ");
    EXPECT_FALSE(static_cast<QCheckBox*>(dlg.GetDlgItem(C::IDC_BOLD))->isChecked());
}

TEST_F(CommandTestDlgTest, AppendRunsIntoTypedTextAndKeepsLineBreaks)
{
    C dlg;
    dlg.show();
    QPlainTextEdit* edit = dlg.CommandEdit();
    edit->setFocus();
    QTest::keyClicks(edit, "1b");
    Click(dlg, C::IDC_FONT_A);
    // No space is put before the appended text, so the typed pair and the first appended pair
    // touch. The bytes still come out right because digits are taken two at a time: "1b1b" gives
    // 1b, 1b.
    EXPECT_EQ(Text(dlg), "1b1b 21 00 ");
    EXPECT_EQ(CommandTextToBytes(Text(dlg)).left(2), QByteArray("\x1b\x1b"));

    // Enter in the edit is a line break, which the text carries as CR LF.
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "40");
    Click(dlg, C::IDC_FEED);
    // The member holds CR LF where the edit's own plain text holds a single line feed, so the two
    // strings are checked separately.
    EXPECT_EQ(Text(dlg), "1b1b 21 00 \r\n400a ");
    EXPECT_EQ(edit->toPlainText(), "1b1b 21 00 \n400a ");
    // A result of 0 is also what a rejected dialog returns, so the visibility check below is what
    // shows that Enter did not close the dialog.
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(CommandTestDlgTest, LongTextScrollsToItsEnd)
{
    C dlg;
    dlg.show();
    QString lines;
    for (int i = 0; i < 200; ++i)
        lines += QStringLiteral("1b 40\r\n");
    SetText(dlg, lines);
    Click(dlg, C::IDC_FONT_A);
    QPlainTextEdit* edit = dlg.CommandEdit();
    QScrollBar* bar = edit->verticalScrollBar();
    // Without a scroll range the text would fit the view and the checks below would say nothing
    // about scrolling.
    ASSERT_GT(bar->maximum(), 0);
    // Half the range is a loose bound that does not depend on the font or the height of the edit.
    EXPECT_GT(bar->value(), bar->maximum() / 2);
    // The caret, at the very end, is in sight.
    EXPECT_EQ(edit->textCursor().position(), edit->toPlainText().size());
    // cursorRect is given in viewport coordinates, so it can be compared with the viewport's
    // rectangle directly.
    EXPECT_TRUE(edit->viewport()->rect().contains(edit->cursorRect()));
}

TEST_F(CommandTestDlgTest, ClearEmptiesTheText)
{
    C dlg;
    dlg.show();
    Click(dlg, C::IDC_FEED);
    Click(dlg, C::IDC_CLEAR_COMMAND);
    EXPECT_EQ(Text(dlg), "");
    EXPECT_EQ(dlg.CommandEdit()->toPlainText(), "");
}

// --- Line spacing ---------------------------------------------------------------------

struct SpacingCase {
    int steps;  // up-arrow clicks from 0 (negative: down)
    const char* text;
};

TEST_F(CommandTestDlgTest, LineSpacingAppendsEsc3WithTwoDigits)
{
    // 15 and 16 show the padding and the change of digit: 0f, then 10. One step down from 0 wraps
    // to 255, which is written ff.
    const SpacingCase cases[] = {{0, "1b 33 00 "}, {15, "1b 33 0f "}, {16, "1b 33 10 "}, {-1, "1b 33 ff "}};
    for (const auto& c : cases) {
        C dlg;
        dlg.show();
        bool seen = false;
        bool editEnabled = false;
        QString shown;
        // Armed before the click, since the click blocks while the dialog is open. The lambda
        // stores what it sees in locals, which are checked once the dialog has gone.
        WhenModal<CCMD_LineSpacingDlg>(
            [&](CCMD_LineSpacingDlg* d) {
                auto* edit = static_cast<QLineEdit*>(d->GetDlgItem(CCMD_LineSpacingDlg::IDC_LINE_SPACING));
                shown = edit->text();
                editEnabled = edit->isEnabled();
                auto* spin = static_cast<CSpinButtonCtrl*>(d->GetDlgItem(CCMD_LineSpacingDlg::IDC_SPIN));
                spin->Step(c.steps);
                QTest::mouseClick(d->GetDlgItem(CCMD_LineSpacingDlg::IDC_OK), Qt::LeftButton);
            },
            &seen);
        Click(dlg, C::IDC_LINE_SPACING);
        // If the dialog never opened, the locals would still hold their starting values and the
        // checks below would mislead.
        ASSERT_TRUE(seen);
        EXPECT_EQ(shown, "0");
        EXPECT_TRUE(editEnabled);
        EXPECT_EQ(Text(dlg), QString::fromLatin1(c.text)) << c.steps;
    }
}

TEST_F(CommandTestDlgTest, LineSpacingArrowKeysWrapAround)
{
    CCMD_LineSpacingDlg d;
    d.show();
    auto* edit = static_cast<QLineEdit*>(d.GetDlgItem(CCMD_LineSpacingDlg::IDC_LINE_SPACING));
    EXPECT_TRUE(edit->isReadOnly());
    // From 0, Down wraps to 255, the first Up wraps back to 0 and the second gives 1.
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->text(), "255");
    QTest::keyClick(edit, Qt::Key_Up);
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), "1");
    // Typing does not change the read-only edit.
    QTest::keyClicks(edit, "7");
    EXPECT_EQ(edit->text(), "1");
}

TEST_F(CommandTestDlgTest, DefaultLineSpacingDisablesTheValueAndAppendsEsc2)
{
    C dlg;
    dlg.show();
    bool seen = false;
    // Both flags start as true, so a false below can only come from the callback reading the
    // disabled controls.
    bool editEnabled = true;
    bool spinEnabled = true;
    WhenModal<CCMD_LineSpacingDlg>(
        [&](CCMD_LineSpacingDlg* d) {
            QTest::mouseClick(d->GetDlgItem(CCMD_LineSpacingDlg::IDC_DEFAULT), Qt::LeftButton);
            editEnabled = d->GetDlgItem(CCMD_LineSpacingDlg::IDC_LINE_SPACING)->isEnabled();
            spinEnabled = d->GetDlgItem(CCMD_LineSpacingDlg::IDC_SPIN)->isEnabled();
            QTest::mouseClick(d->GetDlgItem(CCMD_LineSpacingDlg::IDC_OK), Qt::LeftButton);
        },
        &seen);
    Click(dlg, C::IDC_LINE_SPACING);
    ASSERT_TRUE(seen);
    EXPECT_FALSE(editEnabled);
    EXPECT_FALSE(spinEnabled);
    // The default spacing command is two bytes long and carries no value, unlike the three bytes
    // of a chosen spacing.
    EXPECT_EQ(Text(dlg), "1b 32 ");
}

TEST_F(CommandTestDlgTest, LineSpacingOutOfRangeKeepsTheDialogOpen)
{
    CCMD_LineSpacingDlg d;
    d.show();
    auto* edit = static_cast<QLineEdit*>(d.GetDlgItem(CCMD_LineSpacingDlg::IDC_LINE_SPACING));
    // Read-only stops the user, not setText, so this gets in a value that the wrapping arrows
    // cannot reach.
    edit->setText("256");
    QTest::mouseClick(d.GetDlgItem(CCMD_LineSpacingDlg::IDC_OK), Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{9503});
    EXPECT_EQ(m_messages.Messages()[0].text, "Please enter an integer between 0 and 255.");
    edit->setText("255");
    // The same dialog accepts 255, the highest value allowed, after the refusal. This shows that
    // the refusal leaves it usable and that the limit is inclusive.
    QTest::mouseClick(d.GetDlgItem(CCMD_LineSpacingDlg::IDC_OK), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.m_nLineSpacing, 255);
}

TEST_F(CommandTestDlgTest, CancelledParameterDialogsLeaveTheTextAsItWas)
{
    C dlg;
    dlg.show();
    QPlainTextEdit* edit = dlg.CommandEdit();
    edit->setFocus();
    // Typed without a trailing space, so even a lone separator added by a cancelled dialog would
    // show.
    QTest::keyClicks(edit, "1b 40");
    bool seen = false;
    WhenModal<CCMD_LineSpacingDlg>([](CCMD_LineSpacingDlg* d) { QTest::keyClick(d, Qt::Key_Escape); }, &seen);
    Click(dlg, C::IDC_LINE_SPACING);
    EXPECT_TRUE(seen);
    WhenModal<CCMD_CodepageDlg>([](CCMD_CodepageDlg* d) { d->reject(); }, &seen);
    Click(dlg, C::IDC_SELECT_CODEPAGE);
    EXPECT_TRUE(seen);
    EXPECT_EQ(Text(dlg), "1b 40");
    EXPECT_EQ(edit->toPlainText(), "1b 40");
}

// --- Code page ------------------------------------------------------------------------

TEST_F(CommandTestDlgTest, CodepageAppendsEscTWithTheCodeOfTheIndex)
{
    // The appended byte is a code looked up for the entry, not its index: index 10 gives hex 15,
    // which is 21, and index 37 gives hex 30, which is 48. The entry names tie each index to its
    // code page.
    const struct {
        int index;
        const char* entry;
        const char* text;
    } cases[] = {
        {-1, "PC437 (USA: Standard Europe)", "1b 74 00 "}, // OK without touching the list
        {10, "PC862 (Hebrew DOS code)", "1b 74 15 "},
        {37, "PC866 (DTK II)", "1b 74 30 "},
    };
    for (const auto& c : cases) {
        C dlg;
        dlg.show();
        bool seen = false;
        int count = 0;
        QString entry;
        WhenModal<CCMD_CodepageDlg>(
            [&](CCMD_CodepageDlg* d) {
                QComboBox* list = d->CodepageList();
                count = list->count();
                if (c.index >= 0)
                    list->setCurrentIndex(c.index);
                entry = list->currentText();
                QTest::mouseClick(d->OkButton(), Qt::LeftButton);
            },
            &seen);
        Click(dlg, C::IDC_SELECT_CODEPAGE);
        ASSERT_TRUE(seen);
        // With 38 entries the indexes run from 0 to 37, so the last case above is the end of the
        // list.
        EXPECT_EQ(count, 38);
        EXPECT_EQ(entry, QString::fromLatin1(c.entry));
        EXPECT_EQ(Text(dlg), QString::fromLatin1(c.text));
    }
}

// --- Command files --------------------------------------------------------------------

TEST_F(CommandTestDlgTest, LoadThenSaveGivesTheSameBytes)
{
    const QString in = TempPath("in.bin");
    WriteFile(in, QByteArray("\x1b\x40\x0a", 3));
    C dlg;
    dlg.show();
    SetText(dlg, "old text");
    m_files.Answer(in);
    Click(dlg, C::IDC_LOAD);
    // Loading replaces the old text instead of appending to it, and writes each byte as two digits
    // and a space.
    EXPECT_EQ(Text(dlg), "1b 40 0a ");
    ASSERT_EQ(m_files.Count(), 1u);
    EXPECT_EQ(m_files.Last().mode, FileChoice::Open);
    EXPECT_EQ(m_files.Last().parent, &dlg);
    EXPECT_EQ(m_files.Last().filter, "Binary files(*.bin);;All files(*.*)");
    EXPECT_EQ(m_files.Last().defaultSuffix, "bin");

    const QString out = TempPath("out.bin");
    m_files.Answer(out);
    Click(dlg, C::IDC_SAVE);
    ASSERT_EQ(m_files.Count(), 2u);
    EXPECT_EQ(m_files.Last().mode, FileChoice::Save);
    EXPECT_EQ(m_files.Last().filter, "Binary files(*.bin);;All files(*.*)");
    EXPECT_EQ(m_files.Last().defaultSuffix, "bin");
    EXPECT_EQ(m_files.Last().startPath, "command.bin");
    // The text made by the load is turned back into bytes, so the trailing space must not add a
    // byte.
    EXPECT_EQ(ReadFile(out), QByteArray("\x1b\x40\x0a", 3));
    EXPECT_TRUE(m_messages.Ids().empty());
    // Saving changes nothing in the editor.
    EXPECT_EQ(Text(dlg), "1b 40 0a ");
}

TEST_F(CommandTestDlgTest, SaveUsesThePairRule)
{
    C dlg;
    dlg.show();
    const QString path = TempPath("pairs.bin");
    // One answer serves both saves, so the second save writes over the five bytes of the first.
    m_files.SetAnswerer([path](const FileChoice&) { return QStringList{path}; });
    // Pairs are taken within a run of digits: 12, 34, then the lone 5 becomes 05 because the line
    // break ends the run. The tab separates 1b from 40 in the same way.
    SetText(dlg, "12345\r\n1b\t40 ");
    Click(dlg, C::IDC_SAVE);
    EXPECT_EQ(ReadFile(path), QByteArray("\x12\x34\x05\x1b\x40", 5));

    // Separators only: a file of 0 bytes, over what was there.
    SetText(dlg, " \r\n  \r\n");
    Click(dlg, C::IDC_SAVE);
    // Text made of separators counts as data and gives an empty file without a message, whereas a
    // text with no characters at all is refused.
    EXPECT_EQ(ReadFile(path), QByteArray());
    EXPECT_TRUE(m_messages.Ids().empty());
}

TEST_F(CommandTestDlgTest, SaveRefusesAnEmptyTextAndACancelledDialog)
{
    C dlg;
    dlg.show();
    Click(dlg, C::IDC_SAVE);
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{552});
    EXPECT_EQ(m_messages.Messages()[0].text, "No data to write");
    EXPECT_EQ(m_messages.Messages()[0].type, unsigned(MB_ICONWARNING));
    // The empty text is refused before the file dialog is asked for, so no choice is recorded.
    EXPECT_EQ(m_files.Count(), 0u);
    // The recorder keeps adding up, so it is emptied to let the next check see only the message of
    // the cancelled save.
    m_messages.Clear();

    SetText(dlg, "1b 40 ");
    m_files.Cancel();
    Click(dlg, C::IDC_SAVE);
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{434});
    EXPECT_EQ(m_messages.Messages()[0].text, "Don't select save file");
    EXPECT_FALSE(QFile::exists(TempPath("never.bin")));
    EXPECT_EQ(Text(dlg), "1b 40 ");
}

TEST_F(CommandTestDlgTest, SaveThatCannotWriteSaysSoAndKeepsTheText)
{
    const QString existing = TempPath("keep.bin");
    WriteFile(existing, QByteArray("\x01\x02", 2));
    C dlg;
    dlg.show();
    SetText(dlg, "1b 40 ");
    // The parent folder does not exist, so the file cannot be created.
    m_files.Answer(TempPath("no/such/folder/x.bin"));
    Click(dlg, C::IDC_SAVE);
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    EXPECT_EQ(m_messages.Messages()[0].type, unsigned(MB_ICONWARNING));
    // The message begins with the bare file name, without its folders. The part after the colon is
    // left unchecked.
    EXPECT_TRUE(m_messages.Messages()[0].text.startsWith("x.bin: "));
    EXPECT_EQ(Text(dlg), "1b 40 ");
    EXPECT_EQ(ReadFile(existing), QByteArray("\x01\x02", 2));
}

TEST_F(CommandTestDlgTest, LoadCancelledLeavesAnEmptyEditor)
{
    C dlg;
    dlg.show();
    SetText(dlg, "1b 40 ");
    m_files.Cancel();
    Click(dlg, C::IDC_LOAD);
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{434});
    // A cancelled load empties the editor, unlike a cancelled save or a load whose chosen file
    // cannot be read, which both keep the text.
    EXPECT_EQ(Text(dlg), "");
}

TEST_F(CommandTestDlgTest, LoadOfAFileThatCannotBeReadKeepsTheText)
{
    // A pipe would be read for ever: it is refused unopened.
    FifoWatch pipe(TempPath("pipe.bin"));
    // Without the pipe, its case would pass as just another missing file.
    ASSERT_TRUE(pipe.Created());
    // A file over a mebibyte would only fill the memory with text.
    {
        QFile big(TempPath("big.bin"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // The size is 1048577 bytes, one more than a mebibyte. Resizing sets the length without
        // writing the data, and the inner block closes the file before it is loaded.
        ASSERT_TRUE(big.resize((1 << 20) + 1));
    }
    for (const char* name : {"missing.bin", "pipe.bin", "big.bin"}) {
        // The recorder belongs to the fixture and outlives each dialog, so it is cleared for the
        // count of one message to hold in every round.
        m_messages.Clear();
        C dlg;
        dlg.show();
        SetText(dlg, "1b 40 ");
        m_files.Answer(TempPath(name));
        Click(dlg, C::IDC_LOAD);
        ASSERT_EQ(m_messages.Messages().size(), 1u) << name;
        EXPECT_EQ(m_messages.Messages()[0].type, unsigned(MB_ICONWARNING));
        EXPECT_TRUE(m_messages.Messages()[0].text.startsWith(QLatin1String(name) + QLatin1String(": "))) << name;
        EXPECT_EQ(Text(dlg), "1b 40 ") << name;
    }
    // The error message alone would not show that the pipe was left unopened; the watch reports
    // whether a reader ever appeared.
    EXPECT_FALSE(pipe.ReaderSeen());
}

TEST_F(CommandTestDlgTest, LoadOfAnEmptyFileLeavesAnEmptyEditor)
{
    const QString empty = TempPath("empty.bin");
    WriteFile(empty, QByteArray());
    C dlg;
    dlg.show();
    SetText(dlg, "1b 40 ");
    m_files.Answer(empty);
    Click(dlg, C::IDC_LOAD);
    // An empty file is a successful load: the old text goes and no message appears, while a
    // missing file keeps the text and warns.
    EXPECT_EQ(Text(dlg), "");
    EXPECT_TRUE(m_messages.Ids().empty());
}

// --- Keys and the status check ----------------------------------------------------------

TEST_F(CommandTestDlgTest, EnterOnACheckBoxEndsWithOkAndEscapeWithCancel)
{
    {
        C dlg;
        dlg.show();
        QTest::keyClicks(dlg.CommandEdit(), "1b");
        QWidget* bold = dlg.GetDlgItem(C::IDC_BOLD);
        bold->setFocus();
        QTest::keyClick(bold, Qt::Key_Return);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        // The member is read directly, not through Text, to show that closing with OK has itself
        // copied the edit into it.
        EXPECT_EQ(dlg.m_strCommand, "1b");
        // Enter did not turn the box.
        EXPECT_FALSE(static_cast<QCheckBox*>(bold)->isChecked());
    }
    {
        C dlg;
        dlg.show();
        QWidget* feed = dlg.GetDlgItem(C::IDC_FEED);
        feed->setFocus();
        // Key_Enter is the keypad key, where the block above uses Key_Return. On a focused push
        // button it presses that button and the dialog stays open, while on a check box Enter ends
        // the dialog with OK.
        QTest::keyClick(feed, Qt::Key_Enter);
        EXPECT_EQ(Text(dlg), "0a ");
        EXPECT_TRUE(dlg.isVisible());
        QTest::keyClick(feed, Qt::Key_Escape);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_FALSE(dlg.isVisible());
    }
    {
        C dlg;
        dlg.show();
        QTest::mouseClick(dlg.GetDlgItem(C::IDC_CLOSE), Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
}

TEST_F(CommandTestDlgTest, StatusCheckOpensModallyAndLeavesTheText)
{
    C dlg;
    dlg.show();
    SetText(dlg, "1b 40 ");
    bool seen = false;
    int pages = -1;
    WhenModal<CCheckStatusDlg>(
        [&](CCheckStatusDlg* d) {
            // The page count is read while the dialog is still open; the starting value of -1
            // cannot be mistaken for a real count.
            pages = d->GetPageCount();
            d->reject();
        },
        &seen);
    Click(dlg, C::IDC_STATUS_CHECK);
    EXPECT_TRUE(seen);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(Text(dlg), "1b 40 ");
}

} // namespace
