/*
 * Composes printer commands as hexadecimal text and sends, saves or loads them. The text exists
 * twice, in the edit and in m_strCommand: UpdateData(TRUE) copies the edit into the member and
 * UpdateData(FALSE) goes the other way, so a handler takes the text before reading it and puts it
 * back after changing it. The command buttons add to the text through AppendCommand, and what they
 * add reaches the printer when OnWriteCommand turns the text into bytes. The test print and the
 * self-test bypass the text and write fixed bytes directly.
 */
#include "CommandTestDlg.h"
#include "CMD_CodepageDlg.h"
#include "CMD_LineSpacingDlg.h"
#include "CheckStatusDlg.h"
#include "app/core/WaitCursor.h"
#include "cmdtest/CmdMessages.h"
#include "CommandText.h"
#include "app/core/PrefsStatic.h"
#include "app/core/PrinterInfo.h"
#include "link/PortMng.h"
#include "link/Sleeper.h"
#include "res/FileChooser.h"
#include "res/Messages.h"
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {
constexpr DWORD kSelfTestWaitMs = 4300;

// Each byte becomes three characters of text; past this a file is no command test but
// would only fill the memory.
constexpr qint64 kMaxCommandFileBytes = 1 << 20;

void ShowFileError(const QString& path, const QString& error)
{
    TsyMessageBoxText(QFileInfo(path).fileName() + QStringLiteral(": ") + error, MB_ICONWARNING);
}
} // namespace

CCommandTestDlg::CCommandTestDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(LoadStringId(194));
    auto* outer = new QVBoxLayout(this);
    m_Banner = new CPrefsStatic(this);
    m_Banner->setMinimumHeight(32);
    m_items.insert(IDC_BANNER, m_Banner);
    outer->addWidget(m_Banner);

    // Fills m_items as well: the connect calls further down look the buttons up by id, so a button
    // has to be made before it is connected.
    auto makeButton = [this](int id, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QStringLiteral("id%1").arg(id));
        // No default button: Enter presses the focused button and nothing else.
        b->setAutoDefault(false);
        m_items.insert(id, b);
        return b;
    };
    auto makeCheck = [this](int id, const char* text) {
        auto* c = new QCheckBox(QString::fromLatin1(text), this);
        c->setObjectName(QStringLiteral("id%1").arg(id));
        m_items.insert(id, c);
        return c;
    };

    auto* body = new QHBoxLayout;
    auto* group = new QGroupBox(QStringLiteral("Command  (Hex Value, Ex: 1d 61 ff 0a)    "), this);
    auto* groupLayout = new QVBoxLayout(group);
    m_edtCommand = new QPlainTextEdit(group);
    m_edtCommand->setObjectName(QStringLiteral("id%1").arg(IDC_COMMAND));
    // Tab moves on to the next control instead of putting a tab character into the command text.
    m_edtCommand->setTabChangesFocus(true);
    m_edtCommand->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edtCommand->setMinimumSize(320, 260);
    m_items.insert(IDC_COMMAND, m_edtCommand);
    groupLayout->addWidget(m_edtCommand);
    body->addWidget(group, 1);

    auto* actions = new QVBoxLayout;
    actions->addWidget(makeButton(IDC_WRITE_COMMAND, "Write Command"));
    actions->addWidget(makeButton(IDC_CLEAR_COMMAND, "Clear command"));
    actions->addWidget(makeButton(IDC_PRINT_TEST, "Print Test String"));
    actions->addWidget(makeButton(IDC_SELF_TEST, "Self Test"));
    actions->addWidget(makeButton(IDC_STATUS_CHECK, "Status check"));
    actions->addStretch(1);
    actions->addWidget(makeButton(IDC_SAVE, "Save"));
    actions->addWidget(makeButton(IDC_LOAD, "Load"));
    body->addLayout(actions);
    outer->addLayout(body, 1);

    auto* grid = new QGridLayout;
    grid->addWidget(makeButton(IDC_FONT_A, "Font A"), 0, 0);
    grid->addWidget(makeButton(IDC_FONT_B, "Font B"), 0, 1);
    grid->addWidget(makeButton(IDC_LINE_SPACING, "Line Spacing"), 0, 2);
    grid->addWidget(makeButton(IDC_SELECT_CODEPAGE, "Select Codepage"), 0, 3);
    grid->addWidget(makeCheck(IDC_BOLD, "Bold"), 1, 0);
    grid->addWidget(makeCheck(IDC_UNDERLINE, "Underline"), 1, 1);
    grid->addWidget(makeButton(IDC_ALIGN_LEFT, "Left Alignment"), 2, 0);
    grid->addWidget(makeButton(IDC_ALIGN_CENTER, "Center Alignment"), 2, 1);
    grid->addWidget(makeButton(IDC_ALIGN_RIGHT, "Right Alignment"), 2, 2);
    grid->addWidget(makeButton(IDC_PAPER_CUT, "Paper Cut"), 3, 0);
    grid->addWidget(makeButton(IDC_FEED, "Feed"), 3, 1);
    grid->addWidget(makeButton(IDC_DRAWER1, "Open Drawer1 50ms(2pin)"), 3, 2);
    grid->addWidget(makeButton(IDC_DRAWER2, "Open Drawer2 50ms(5pin)"), 3, 3);
    outer->addLayout(grid);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(makeButton(IDC_CLOSE, "Close"));
    outer->addLayout(bottom);

    auto on = [this](int id, void (CCommandTestDlg::*fn)()) {
        connect(static_cast<QPushButton*>(m_items.value(id)), &QPushButton::clicked, this, fn);
    };
    auto append = [this](int id, const char* text) {
        // The lambda keeps the pointer, not a copy, so text has to outlive the dialog; the
        // CMD_TEXT constants do.
        connect(static_cast<QPushButton*>(m_items.value(id)), &QPushButton::clicked, this,
                [this, text] { AppendCommand(QString::fromLatin1(text)); });
    };
    on(IDC_WRITE_COMMAND, &CCommandTestDlg::OnWriteCommand);
    on(IDC_CLEAR_COMMAND, &CCommandTestDlg::OnClearCommand);
    on(IDC_PRINT_TEST, &CCommandTestDlg::OnPrintTestString);
    on(IDC_SELF_TEST, &CCommandTestDlg::OnSelfTest);
    on(IDC_LINE_SPACING, &CCommandTestDlg::OnLineSpacing);
    on(IDC_SELECT_CODEPAGE, &CCommandTestDlg::OnSelectCodepage);
    on(IDC_SAVE, &CCommandTestDlg::OnSave);
    on(IDC_LOAD, &CCommandTestDlg::OnLoad);
    on(IDC_STATUS_CHECK, &CCommandTestDlg::OnStatusCheck);
    // Close ends the dialog as rejected and does not copy the edit into m_strCommand, whereas OnOK
    // copies it and accepts.
    connect(static_cast<QPushButton*>(m_items.value(IDC_CLOSE)), &QPushButton::clicked, this, &QDialog::reject);
    append(IDC_FONT_A, CMD_TEXT_FONT_A);
    append(IDC_FONT_B, CMD_TEXT_FONT_B);
    append(IDC_ALIGN_LEFT, CMD_TEXT_ALIGN_LEFT);
    append(IDC_ALIGN_CENTER, CMD_TEXT_ALIGN_CENTER);
    append(IDC_ALIGN_RIGHT, CMD_TEXT_ALIGN_RIGHT);
    append(IDC_PAPER_CUT, CMD_TEXT_PAPER_CUT);
    append(IDC_FEED, CMD_TEXT_FEED);
    append(IDC_DRAWER1, CMD_TEXT_DRAWER1);
    append(IDC_DRAWER2, CMD_TEXT_DRAWER2);
    // clicked() comes from the user's action and not from setChecked(), so setting a box in code
    // would add no command.
    connect(static_cast<QCheckBox*>(m_items.value(IDC_BOLD)), &QCheckBox::clicked, this, &CCommandTestDlg::OnBold);
    connect(static_cast<QCheckBox*>(m_items.value(IDC_UNDERLINE)), &QCheckBox::clicked, this,
            &CCommandTestDlg::OnUnderline);

    OnInitDialog();
}

CCommandTestDlg::~CCommandTestDlg() = default;

void CCommandTestDlg::OnInitDialog()
{
    m_Banner->UseToolLook();
    m_Banner->setText(LoadStringId(194));
    m_Banner->update();
}

BOOL CCommandTestDlg::UpdateData(BOOL bSaveAndValidate)
{
    // The edit keeps "\n"; the text is handled with the CR LF line breaks it is made of.
    if (bSaveAndValidate) {
        m_strCommand = m_edtCommand->toPlainText();
        // CommandTextToBytes turns the CR LF pair into a blank, so the edit's "1b\n40" becomes
        // "1b\r\n40" here and later two separate tokens.
        m_strCommand.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    } else {
        QString shown = m_strCommand;
        shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        // setPlainText() drops the undo history and puts the caret back to the start, which is why
        // AppendCommand scrolls to the end afterwards.
        m_edtCommand->setPlainText(shown);
    }
    return TRUE;
}

void CCommandTestDlg::ScrollToEnd()
{
    UpdateData(TRUE);
    QTextCursor cursor = m_edtCommand->textCursor();
    cursor.select(QTextCursor::Document);
    m_edtCommand->setTextCursor(cursor);
    m_edtCommand->ensureCursorVisible();
    // Moving without keeping the anchor drops the selection made above, so the next key typed does
    // not replace the whole text.
    cursor.movePosition(QTextCursor::End);
    m_edtCommand->setTextCursor(cursor);
    m_edtCommand->ensureCursorVisible();
}

void CCommandTestDlg::AppendCommand(const QString& text)
{
    // The edit is taken first, as otherwise anything typed since the last copy would be lost when
    // the member is put back. The new text goes to the end of the command, not to the caret.
    UpdateData(TRUE);
    m_strCommand += text;
    UpdateData(FALSE);
    ScrollToEnd();
}

void CCommandTestDlg::OnBold(bool bChecked)
{
    // The box just picks which command is added; clearing or editing the text later does not
    // change the box.
    AppendCommand(QString::fromLatin1(bChecked ? CMD_TEXT_BOLD_ON : CMD_TEXT_BOLD_OFF));
}

void CCommandTestDlg::OnUnderline(bool bChecked)
{
    AppendCommand(QString::fromLatin1(bChecked ? CMD_TEXT_UNDERLINE_ON : CMD_TEXT_UNDERLINE_OFF));
}

void CCommandTestDlg::OnClearCommand()
{
    m_strCommand.clear();
    UpdateData(FALSE);
}

void CCommandTestDlg::OnWriteCommand()
{
    UpdateData(TRUE);
    if (m_strCommand.isEmpty())
        return;
    // The write's result is not acted on: the port manager's reopen and retry is all.
    const QByteArray bytes = CommandTextToBytes(m_strCommand);
    g_PortMng.Write(bytes.constData(), DWORD(bytes.size()));
}

void CCommandTestDlg::OnPrintTestString()
{
    const QByteArray text = TestStringBytes();
    g_PortMng.Write(text.constData(), DWORD(text.size()));
    g_PortMng.Write(CMD_BYTES_CUT, sizeof CMD_BYTES_CUT);
}

void CCommandTestDlg::OnSelfTest()
{
    DWORD written = 0;
    {
        // The inner block ends the wait cursor before the warning below can open.
        CWaitCursor wait;
        written = g_PortMng.Write(CMD_BYTES_SELF_TEST, sizeof CMD_BYTES_SELF_TEST);
        // The printer prints its self-test page meanwhile.
        if (written == sizeof CMD_BYTES_SELF_TEST)
            TsySleep(kSelfTestWaitMs);
    }
    // A short write counts as failed: the wait is skipped and the user is told at once.
    if (written != sizeof CMD_BYTES_SELF_TEST)
        TsyMessageBox(195, MB_ICONWARNING);
}

void CCommandTestDlg::OnLineSpacing()
{
    CCMD_LineSpacingDlg dlg(this);
    // These are starting values for the dialog; they are read back once it is accepted, and
    // cancelling leaves the text alone.
    dlg.m_bDefault = 0;
    dlg.m_nLineSpacing = 0;
    if (dlg.exec() != QDialog::Accepted)
        return;
    AppendCommand(LineSpacingText(dlg.m_bDefault, dlg.m_nLineSpacing));
}

void CCommandTestDlg::OnSelectCodepage()
{
    CCMD_CodepageDlg dlg(this);
    dlg.m_nCodepage = 0;
    if (dlg.exec() != QDialog::Accepted)
        return;
    // m_nCodepage is a list position, not the printer's number: 6 gives "1b 74 10 ". A position
    // outside the table gives an empty text, and nothing is added.
    const QString text = CodepageText(dlg.m_nCodepage);
    if (!text.isEmpty())
        AppendCommand(text);
}

QString CCommandTestDlg::CommandFileFilter()
{
    return LoadStringId(403) + QStringLiteral("(*.bin);;") + LoadStringId(402) + QStringLiteral("(*.*)");
}

void CCommandTestDlg::OnSave()
{
    UpdateData(TRUE);
    if (m_strCommand.isEmpty()) {
        TsyMessageBox(552, MB_ICONWARNING);
        return;
    }
    const QString path = ChooseFile({FileChoice::Save, this, QString(), CommandFileFilter(), QStringLiteral("bin"),
                                     QStringLiteral("command.bin")});
    if (path.isEmpty()) {
        TsyMessageBox(434, MB_ICONWARNING);
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failure on
    // the way leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ShowFileError(path, file.errorString());
        return;
    }
    UpdateData(TRUE);
    const QByteArray bytes = CommandTextToFileBytes(m_strCommand);
    // A short write skips commit(), and the unfinished file is discarded when the object goes out
    // of scope. What is stored is the bytes themselves, not the hexadecimal text.
    if (file.write(bytes) != bytes.size() || !file.commit())
        ShowFileError(path, file.errorString());
}

void CCommandTestDlg::OnLoad()
{
    // A file that cannot be read leaves the text as it was before.
    UpdateData(TRUE);
    const QString before = m_strCommand;
    m_strCommand.clear();
    UpdateData(FALSE);
    UpdateData(TRUE);
    const QString path = ChooseFile({FileChoice::Open, this, QString(), CommandFileFilter(), QStringLiteral("bin")});
    if (path.isEmpty()) {
        TsyMessageBox(434, MB_ICONWARNING);
        return;
    }
    QFile file(path);
    QByteArray data;
    // A pipe or a device would be read for ever; a missing file fails in the open.
    const QFileInfo info(path);
    // A missing file passes this test, so that open() can fail and supply the error text.
    const bool regular = !info.exists() || info.isFile();
    bool ok = regular && file.open(QIODevice::ReadOnly);
    bool tooLarge = false;
    if (ok) {
        // Asking for one byte more than the limit tells the two cases apart: 1048576 bytes are
        // accepted, 1048577 are too large. The rest of a big file is not read.
        data = file.read(kMaxCommandFileBytes + 1);
        // read() returns an empty array both for an empty file and for a failure, so the error
        // state has to be asked.
        ok = file.error() == QFileDevice::NoError;
        tooLarge = ok && data.size() > kMaxCommandFileBytes;
        ok = ok && !tooLarge;
    }
    if (!ok) {
        const QString error = !regular ? QStringLiteral("Not a regular file")
                              : tooLarge ? QStringLiteral("Larger than %1 bytes").arg(kMaxCommandFileBytes)
                                         : file.errorString();
        m_strCommand = before;
        UpdateData(FALSE);
        ShowFileError(path, error);
        return;
    }
    // The text was emptied above, so the result holds the file alone; bytes 1b 40 show as "1b 40
    // ".
    m_strCommand += BytesToCommandText(data);
    UpdateData(FALSE);
}

void CCommandTestDlg::OnStatusCheck()
{
    CCheckStatusDlg dlg(this);
    dlg.AddStatusPages();
    dlg.exec();
}

void CCommandTestDlg::OnOK()
{
    // The text is taken before the dialog ends, so that the caller finds what was typed last in
    // m_strCommand.
    UpdateData(TRUE);
    accept();
}

void CCommandTestDlg::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // The edit takes Enter itself (a line break). A push button is pressed; anywhere
        // else Enter is the dialog's OK, as there is no default button.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            // A disabled or hidden button swallows the key: nothing is clicked and the dialog
            // stays open.
            if (button->isEnabled() && button->isVisible())
                button->click();
        } else {
            OnOK();
        }
        e->accept();
        return;
    }
    // Enter does not get this far; other keys do, so Escape still closes the dialog as rejected.
    QDialog::keyPressEvent(e);
}
