/*
 * Sends print commands for stored images, with the numbers, the print mode and an optional header
 * line taken from the dialog's controls. OnPrint decides which numbers to print: 1 to 255, or the
 * list that ParseSelection makes of the typed text. Each number goes to PrintImage, which reads
 * the mode and the header choice again through GetPrintOptions and hands the command to nvprinter.
 * The dialog stays open after printing until it is closed.
 */
#include "NVTool_PrintDlg.h"
#include "NVToolDlg.h"
#include "NVPrinter.h"
#include "res/Messages.h"
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace nvprint {

QByteArray HeaderLine(int n)
{
    const QString text = QStringLiteral("----- ") + LoadStringId(514) + QStringLiteral(" : ") + QString::number(n)
        + QStringLiteral(" -----\n");
    QByteArray line = text.toLocal8Bit();
    // One byte is held back for the closing 00, so the fill below adds at least one. With a word
    // of four bytes and n = 7 the text is 21 bytes long and 9 zeros follow.
    line.truncate(kHeaderLineBytes - 1);
    line.append(QByteArray(kHeaderLineBytes - line.size(), '\0'));
    return line;
}

// Walks the text one number or mark at a time and keeps a pending range in a flag. For "1-3,7", 1
// is stored, "-" sets the flag, 3 is stored, then 3 and 1 are taken off and replaced by 1, 2, 3;
// the comma is skipped and 7 is added. Order and repeats are kept, and a text of commas alone
// gives true with an empty list.
bool ParseSelection(const QString& text, std::vector<int>& numbers)
{
    numbers.clear();
    auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    auto isMark = [](QChar c) { return c == QLatin1Char('-') || c == QLatin1Char(','); };
    const qsizetype len = text.size();
    bool range = false;
    qsizetype i = 0;
    while (i < len) {
        const QChar c = text[i];
        const bool dash = c == QLatin1Char('-');
        if (isDigit(c)) {
            // A number runs up to the next mark, three characters at most; its value is
            // that of its leading digits.
            qsizetype end = i + 1;
            while (end < len && !isMark(text[end])) {
                // "123" passes and "1234" fails here; "12a" passes and counts as 12, since the
                // digit loop below stops at the "a".
                if (end - i == 3)
                    return false;
                ++end;
            }
            int value = 0;
            for (qsizetype k = i; k < end && isDigit(text[k]); ++k)
                value = value * 10 + (text[k].unicode() - '0');
            numbers.push_back(value);
            i = end;
        } else if (isMark(c)) {
            ++i;
        } else {
            return false;
        }
        if (range) {
            // A range needs a number on each side of its "-".
            if (numbers.size() < 2)
                return false;
            const int b = numbers.back();
            numbers.pop_back();
            const int a = numbers.back();
            numbers.pop_back();
            if (b >= a) {
                // The size is tested before the values are added, so "0-999" is refused without
                // storing 1000 numbers. "1-254" just fits, "1-255" does not.
                if (numbers.size() + std::size_t(b - a + 1) > std::size_t(kMaxSelectionNumbers))
                    return false;
                for (int v = a; v <= b; ++v)
                    numbers.push_back(v);
            }
            range = false;
        }
        if (numbers.size() > std::size_t(kMaxSelectionNumbers))
            return false;
        if (dash)
            range = true;
    }
    return true;
}

} // namespace nvprint

CNVTool_PrintDlg::CNVTool_PrintDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Print"));

    auto* quality = new QGroupBox(tr("Quality"), this);
    auto* qualityLayout = new QVBoxLayout(quality);
    auto* qualityGroup = new QButtonGroup(this);
    const QString qualityTexts[4] = {tr("Single &HighWide"), tr("Double Wide"), tr("Double High"), tr("Double HighWide")};
    for (int i = 0; i < 4; ++i) {
        m_radioQuality[i] = new QRadioButton(qualityTexts[i], quality);
        qualityGroup->addButton(m_radioQuality[i], i);
        qualityLayout->addWidget(m_radioQuality[i]);
    }

    auto* header = new QGroupBox(tr("Header"), this);
    auto* headerLayout = new QVBoxLayout(header);
    // Radio buttons with the same parent exclude each other, so the header pair and the range pair
    // need separate group boxes to stay independent.
    m_radioNoHeader = new QRadioButton(tr("None Header"), header);
    m_radioAddHeader = new QRadioButton(tr("Add Header"), header);
    headerLayout->addWidget(m_radioNoHeader);
    headerLayout->addWidget(m_radioAddHeader);

    auto* range = new QGroupBox(tr("Printing Range"), this);
    auto* rangeLayout = new QGridLayout(range);
    m_radioAll = new QRadioButton(tr("All"), range);
    m_radioSelection = new QRadioButton(tr("Selection"), range);
    m_editSelection = new QLineEdit(range);
    rangeLayout->addWidget(m_radioAll, 0, 0);
    rangeLayout->addWidget(m_radioSelection, 1, 0);
    rangeLayout->addWidget(m_editSelection, 1, 1);
    rangeLayout->addWidget(new QLabel(tr("Sample) 1-2   3,4,5...  7"), range), 2, 1);

    m_btnPrint = new QPushButton(tr("&Print"), this);
    m_btnClose = new QPushButton(tr("Close"), this);
    // Enter belongs to Close: a dialog's push buttons are auto-default unless told otherwise, and
    // Print would take Enter over while it has the focus.
    m_btnPrint->setAutoDefault(false);
    m_btnClose->setDefault(true);

    auto* left = new QVBoxLayout;
    left->addWidget(quality);
    left->addWidget(header);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_btnPrint);
    buttons->addWidget(m_btnClose);
    buttons->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(range);
    right->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);
    layout->addLayout(buttons);

    connect(m_radioAll, &QRadioButton::clicked, this, &CNVTool_PrintDlg::OnRange);
    connect(m_radioSelection, &QRadioButton::clicked, this, &CNVTool_PrintDlg::OnRange);
    connect(m_btnPrint, &QPushButton::clicked, this, &CNVTool_PrintDlg::OnPrint);
    connect(m_btnClose, &QPushButton::clicked, this, [this] { done(IDOK); });

    OnInitDialog();
}

void CNVTool_PrintDlg::OnInitDialog()
{
    m_radioQuality[0]->setChecked(true);
    m_radioNoHeader->setChecked(true);
    m_radioAll->setChecked(true);
    // setChecked does not emit clicked, so OnRange does not run here and the field is disabled by
    // hand to match "All".
    m_editSelection->setEnabled(false);
}

int CNVTool_PrintDlg::exec()
{
    return RunNVModal(*this);
}

void CNVTool_PrintDlg::OnRange()
{
    m_editSelection->setEnabled(m_radioSelection->isChecked());
}

void CNVTool_PrintDlg::GetPrintOptions(int& m, BOOL& header, BOOL& all) const
{
    m = 0;
    for (int i = 0; i < 4; ++i) {
        if (m_radioQuality[i]->isChecked())
            m = i;
    }
    header = !m_radioNoHeader->isChecked();
    all = !m_radioSelection->isChecked();
}

void CNVTool_PrintDlg::PrintImage(int n)
{
    int m = 0;
    BOOL header = FALSE;
    BOOL all = FALSE;
    GetPrintOptions(m, header, all);
    nvprinter::PrintBitImage(n, m, header ? nvprint::HeaderLine(n) : QByteArray());
}

void CNVTool_PrintDlg::OnPrint()
{
    int m = 0;
    BOOL header = FALSE;
    BOOL all = FALSE;
    GetPrintOptions(m, header, all);
    // PrintImage returns nothing, so the loop goes on to 255 whatever the writes give.
    if (all) {
        for (int n = 1; n <= 255; ++n)
            PrintImage(n);
        return;
    }
    const QString text = m_editSelection->text();
    if (text.isEmpty()) {
        TsyMessageBox(192, MB_ICONWARNING);
        return;
    }
    std::vector<int> numbers;
    // The whole text is parsed before the first command goes out, so a format error prints
    // nothing.
    if (!nvprint::ParseSelection(text, numbers)) {
        TsyMessageBox(193, MB_ICONWARNING);
        return;
    }
    for (int n : numbers)
        PrintImage(n);
}
