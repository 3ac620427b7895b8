#pragma once
// Font Artist: the table of the printer's user-defined characters as 128 glyph boxes,
// the font type and code page mode, glyph editing, copy/cut/paste/delete, user-font
// files, and the font download, read-back and self-test print.
#include "fontartist/FontControls.h"
#include "fontartist/FontExchange.h"
#include <QDialog>
#include <QImage>
#include <QMap>
#include <array>
#include <functional>

class CFontArtist_EditorDlg;
class CPrefsStatic;
class QButtonGroup;
class QLabel;
class QProgressBar;
class QRadioButton;

// --- Seams of the dialog's modal parts (tests replace them) -------------------------
// Runs the glyph editor modally; the default is its own modal loop.
using FontArtistEditorRunner = std::function<int(CFontArtist_EditorDlg& dlg)>;
FontArtistEditorRunner SetFontArtistEditorRunner(FontArtistEditorRunner runner);

// A chosen path that holds ".uft" nowhere gets it appended.
QString ApplyUftExtension(const QString& path);

class CFontArtistDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFontArtistDlg(QWidget* parent = nullptr);
    ~CFontArtistDlg() override;

    enum {
        IDC_BANNER = 880,
        IDC_FONTBOX_FIRST = 1501,
        IDC_ROWLABEL_FIRST = 1745,
        IDC_FONT_A = 1840,
        IDC_FONT_B = 1841,
        IDC_FONT_C = 1842,
        IDC_CUSTOM_ASCII = 1863,
        IDC_CUSTOM_CODEPAGE = 1864,
        IDC_FILENAME = 1055,
        IDC_SELECTED = 1870,
        IDC_PROGRESS = 1153,
        IDC_NEW = 1056,
        IDC_OPEN = 1037,
        IDC_SAVE = 1036,
        IDC_SAVEAS = 1058,
        IDC_WRITE = 1039,
        IDC_READ = 1053,
        IDC_PRINT = 1057,
        IDC_CLOSE = 1059,
        IDC_COPY = 1149,
        IDC_CUT = 1150,
        IDC_PASTE = 1151,
        IDC_DELETE = 1152,
    };

    // --- The glyph table ---
    std::array<CFontBox*, FONT_BOXES> m_FontBox{};
    int m_nFontType = 0;
    int m_nCodePageMode = 1;
    QString m_strFilePath;
    int m_bSaved = 0;
    QProgressBar* m_Progress = nullptr;

    // --- The dialog ---
    QImage m_hSkin;
    CFontBox m_ClipBox; // never shown: its cells are the copy buffer
    int m_nSelected = -1;
    int m_bClipValid = 0;
    CPrefsStatic* m_Banner = nullptr;
    std::array<QLabel*, 8> m_rowLabel{};
    QLabel* m_staticFileName = nullptr; // 1055
    QLabel* m_staticSelected = nullptr; // 1870
    std::array<QRadioButton*, 3> m_radioFontType{};
    std::array<QRadioButton*, 2> m_radioCodePage{};
    CImageTextButton* m_btnNew = nullptr;
    CImageTextButton* m_btnOpen = nullptr;
    CImageTextButton* m_btnSave = nullptr;
    CImageTextButton* m_btnSaveAs = nullptr;
    CImageTextButton* m_btnWrite = nullptr;
    CImageTextButton* m_btnRead = nullptr;
    CImageTextButton* m_btnPrint = nullptr;
    CImageTextButton* m_btnClose = nullptr;
    CImageTextButton* m_btnCopy = nullptr;
    CImageTextButton* m_btnCut = nullptr;
    CImageTextButton* m_btnPaste = nullptr;
    CImageTextButton* m_btnDelete = nullptr;

    // The control of a template id (nullptr when there is none).
    QWidget* GetDlgItem(int nID) const;

    // Radio groups into the ints (TRUE) or the ints into the radio groups (FALSE).
    void UpdateData(BOOL bSaveAndValidate = TRUE);

    // --- File and printer operations ---
    void OnOpen();
    void OnSave();
    void OnSaveAs();
    void OnWriteToPrinter();
    void OnReadFromPrinter();
    void OnPrintSelfTest();
    void SetCodePageMode(int nMode);

    // --- Dialog commands ---
    void OnNew();
    void OnCopy();
    void OnCut();
    void OnPaste();
    void OnDelete();
    void OnEnterKey();
    void OnFontType();
    void OnCustomAscii();
    void OnCustomCodePage();
    void OnFontLClick(int x, int y);
    void OnFontDblClick(int x, int y);

    // The table as the boxes hold it.
    FontTable TableFromBoxes() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void CreateControls();
    void OnInitDialog();
    void OnCommand(int nCommand);
    void ClearAllBoxes();
    // Writes the table to m_strFilePath; false (with its message shown) on failure.
    bool WriteFile();
    void StepProgress();
    // The exchanges' progress onto m_Progress.
    FontProgress ProgressOfBar();
    int m_nProgressStep = 10;
    QMap<int, QWidget*> m_controls;
    QButtonGroup* m_groupFontType = nullptr;
    QButtonGroup* m_groupCodePage = nullptr;
};
