#pragma once
// The command test editor: command bytes composed as hexadecimal text and sent to the
// connected printer, ready-made command texts, test print and self-test, command files
// (.bin) and the printer status check. Frameless; dragged by its banner.
#include "link/WinTypes.h"
#include <QDialog>
#include <QHash>
#include <QString>

class CPrefsStatic;
class QPlainTextEdit;

class CCommandTestDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 147 };
    enum {
        IDC_BANNER = 1030,
        IDC_COMMAND = 894,
        IDC_WRITE_COMMAND = 12,
        IDC_CLEAR_COMMAND = 19,
        IDC_PRINT_TEST = 21,
        IDC_SELF_TEST = 886,
        IDC_FONT_A = 1121,
        IDC_FONT_B = 1122,
        IDC_LINE_SPACING = 17,
        IDC_SELECT_CODEPAGE = 20,
        IDC_BOLD = 1037,
        IDC_UNDERLINE = 1039,
        IDC_ALIGN_LEFT = 1118,
        IDC_ALIGN_CENTER = 1119,
        IDC_ALIGN_RIGHT = 1120,
        IDC_PAPER_CUT = 1124,
        IDC_FEED = 1125,
        IDC_DRAWER1 = 18,
        IDC_DRAWER2 = 16,
        IDC_SAVE = 15,
        IDC_LOAD = 14,
        IDC_STATUS_CHECK = 1073,
        IDC_CLOSE = 2,
    };

    explicit CCommandTestDlg(QWidget* parent = nullptr);
    ~CCommandTestDlg() override;

    CPrefsStatic* m_Banner = nullptr;
    // The command text, line breaks as CR LF.
    QString m_strCommand;

    QWidget* GetDlgItem(int nID) const { return m_items.value(nID, nullptr); }
    QPlainTextEdit* CommandEdit() const { return m_edtCommand; }

    // TRUE: the edit text into m_strCommand; FALSE: m_strCommand into the edit.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    // Takes the edit text and makes its end visible, with the caret there.
    void ScrollToEnd();

    void OnWriteCommand();
    void OnClearCommand();
    void OnPrintTestString();
    void OnSelfTest();
    void OnLineSpacing();
    void OnSelectCodepage();
    void OnBold(bool bChecked);
    void OnUnderline(bool bChecked);
    void OnSave();
    void OnLoad();
    void OnStatusCheck();
    // Enter on a control that is no push button: the text is taken, the dialog ends with OK.
    void OnOK();

    // The filter of the command file dialogs, built from strings 403 and 402.
    static QString CommandFileFilter();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void OnInitDialog();
    // Takes the edit text, appends text, puts it back and scrolls to the end.
    void AppendCommand(const QString& text);

    QHash<int, QWidget*> m_items;
    QPlainTextEdit* m_edtCommand = nullptr;
};
