#pragma once
// Printing the images stored in the printer's NV memory by the NV bit image function
// (FS p): all of them or the numbers the operator types, each optionally preceded by a
// header line.
#include "link/WinTypes.h"
#include <QByteArray>
#include <QDialog>
#include <QString>
#include <vector>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace nvprint {
// Bytes of the header line write.
constexpr int kHeaderLineBytes = 30;
// Most image numbers one selection may give.
constexpr int kMaxSelectionNumbers = 254;

// The header line printed before image n: "----- Logo : n -----" and a line feed in
// the system code page, filled with 00 bytes to 30 bytes (cut so that a 00 ends it).
QByteArray HeaderLine(int n);

// Parses a selection such as "1-3,7" into image numbers in order (1, 2, 3, 7).
// False on a format error: a character other than a digit, "-" or ",", a number of
// more than three characters, a range without a number on each side, or more numbers
// than kMaxSelectionNumbers. A descending range gives nothing.
bool ParseSelection(const QString& text, std::vector<int>& numbers);
} // namespace nvprint

class CNVTool_PrintDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNVTool_PrintDlg(QWidget* parent = nullptr);

    // "Quality": print mode m = 0 (single), 1 (double wide), 2 (double high), 3 (both).
    QRadioButton* m_radioQuality[4] = {nullptr, nullptr, nullptr, nullptr};
    QRadioButton* m_radioNoHeader = nullptr;
    QRadioButton* m_radioAddHeader = nullptr;
    QRadioButton* m_radioAll = nullptr;
    QRadioButton* m_radioSelection = nullptr;
    QLineEdit* m_editSelection = nullptr;
    QPushButton* m_btnPrint = nullptr;
    QPushButton* m_btnClose = nullptr;

    // m from the checked quality (0 when none is); header when "None Header" is not
    // checked; all when "Selection" is not checked.
    void GetPrintOptions(int& m, BOOL& header, BOOL& all) const;
    // The header line when asked for, then FS p n m. Write results are not reported.
    void PrintImage(int n);

    int exec() override;

public slots:
    void OnPrint();

private:
    void OnInitDialog();
    void OnRange();
};
