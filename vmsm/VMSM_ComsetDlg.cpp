/*
 * Translates the serial settings between five combos and the switch pins held in the status record
 * m_pStatus. ShowStatus turns pins into selections, and the selection handlers turn a user's
 * choice back into pins; nothing is sent to the printer here. Row 0 of each combo is "No Change",
 * which leaves the pins as they stand. The handlers go by row number and not by text, so the order
 * of the entries is part of the pin coding.
 */
#include "VMSM_ComsetDlg.h"
#include "VMSMWidgets.h"
#include "app/core/PrinterInfo.h"
#include "res/Messages.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Baud-rate pins 6, 7, 8 of switch 3 for combo indexes 1..6.
const int kBaudPins[7][3] = {
    {0, 0, 0},
    {PIN_ON, PIN_OFF, PIN_ON},
    {PIN_OFF, PIN_OFF, PIN_OFF},
    {PIN_ON, PIN_OFF, PIN_OFF},
    {PIN_OFF, PIN_ON, PIN_OFF},
    {PIN_ON, PIN_ON, PIN_OFF},
    {PIN_OFF, PIN_OFF, PIN_ON},
};

// A model list: "No Change", then every token after the default, each behind prefix.
// False when the list holds nothing (the caller uses its built-in entries).
bool FillFromList(QComboBox* combo, const QString& list, const QString& prefix, const QString& noChange)
{
    // An empty list leaves the combo untouched. A list with only a default, or only commas, counts
    // as filled and leaves just "No Change". For example, "9600,4800,9600" with a blank as prefix
    // gives "No Change", " 4800" and " 9600".
    if (list.isEmpty())
        return false;
    combo->clear();
    combo->setEditText(QString());
    combo->addItem(noChange);
    bool first = true;
    for (const QString& piece : list.split(QLatin1Char(','))) {
        const QString t = piece.trimmed();
        // Empty pieces are passed over before the default is looked for, so a leading comma does
        // not count as the default.
        if (t.isEmpty())
            continue;
        if (first) {
            first = false; // the default is not shown
            continue;
        }
        combo->addItem(prefix + t);
    }
    return true;
}

void FillBuiltIn(QComboBox* combo, const QString& noChange, std::initializer_list<const char*> items)
{
    // Same layout as FillFromList, with "No Change" in row 0, so the handlers need not know which
    // source filled the combo.
    combo->clear();
    combo->addItem(noChange);
    for (const char* s : items)
        combo->addItem(QString::fromLatin1(s));
}
} // namespace

CVMSM_ComsetDlg::CVMSM_ComsetDlg(QWidget* parent)
    : CVMSMPage(IDD, parent)
{
    auto* outer = new QVBoxLayout(this);
    auto* gComm = new QGroupBox(QStringLiteral("Communication Setting"), this);
    auto* lComm = new QGridLayout(gComm);
    const char* labels[4] = {"Baud Rate", "Data Btis", "Parity", "Flow Control"};
    QComboBox** combos[4] = {&m_cbBaudRate, &m_cbDataBits, &m_cbParity, &m_cbFlowControl};
    // Gives the ids 1073 to 1076 in the order of the arrays; labels and combos are matched by
    // position.
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(QString::fromLatin1(labels[i]), gComm);
        lComm->addWidget(label, i, 0);
        *combos[i] = Item(1073 + i, new QComboBox(gComm));
        label->setBuddy(*combos[i]);
        lComm->addWidget(*combos[i], i, 1);
    }
    lComm->setColumnStretch(1, 1);
    outer->addWidget(gComm);
    auto* gSpecial = new QGroupBox(QStringLiteral("Special Setting"), this);
    auto* lSpecial = new QHBoxLayout(gSpecial);
    m_btnSpecial = Item(1077, new QCheckBox(QStringLiteral("Special Setting"), gSpecial));
    m_cbSpecial = Item(1078, new QComboBox(gSpecial));
    lSpecial->addWidget(m_btnSpecial);
    lSpecial->addWidget(m_cbSpecial, 1);
    outer->addWidget(gSpecial);
    outer->addStretch(1);

    // The lists from the model record, or the built-in ones.
    const _PRINTER_INFO* info = CurrentPrinterInfo();
    g_strMessage = LoadStringId(505);
    const QString noChange = g_strMessage;
    const QString blank = QStringLiteral(" ");
    // Rows are read by position, so a model's list must name its rates, after the default, in the
    // order of kBaudPins: row 1 is the slowest built-in rate and row 6 the fastest. The lists
    // below depend on their order in the same way.
    if (!FillFromList(m_cbBaudRate, info ? info->strBaudList : QString(), blank, noChange))
        FillBuiltIn(m_cbBaudRate, noChange, {"4800", "9600", "19200", "38400", "57600", "115200"});
    if (!FillFromList(m_cbDataBits, info ? info->strDataBitsList : QString(), blank, noChange))
        FillBuiltIn(m_cbDataBits, noChange, {"7", "8"});
    if (!FillFromList(m_cbParity, info ? info->strParityList : QString(), blank, noChange))
        FillBuiltIn(m_cbParity, noChange, {"Even", "Odd", "None"});
    if (!FillFromList(m_cbFlowControl, info ? info->strFlowList : QString(), blank, noChange))
        FillBuiltIn(m_cbFlowControl, noChange, {"DTR/DSR", "Xon/Xoff"});
    // The row is the number of the special setting itself, so entry n must stand in row n.
    if (!FillFromList(m_cbSpecial, info ? info->strSpecialList : QString(), LoadStringId(229) + blank, noChange))
        FillBuiltIn(m_cbSpecial, noChange, {"Special 1"});
    // Nothing is selected or usable until ShowStatus is called with TRUE.
    for (QComboBox* c : {m_cbBaudRate, m_cbDataBits, m_cbParity, m_cbFlowControl, m_cbSpecial}) {
        c->setCurrentIndex(-1);
        c->setEnabled(false);
    }
    m_btnSpecial->setEnabled(false);

    // The activated signal comes only from a choice by the user and not from setCurrentIndex, so
    // ShowStatus can fill the combos without writing pins back to the record.
    connect(m_cbBaudRate, QOverload<int>::of(&QComboBox::activated), this, &CVMSM_ComsetDlg::OnSelchangeBaudRate);
    connect(m_cbDataBits, QOverload<int>::of(&QComboBox::activated), this, &CVMSM_ComsetDlg::OnSelchangeDataBits);
    connect(m_cbParity, QOverload<int>::of(&QComboBox::activated), this, &CVMSM_ComsetDlg::OnSelchangeParity);
    connect(m_cbFlowControl, QOverload<int>::of(&QComboBox::activated), this,
            &CVMSM_ComsetDlg::OnSelchangeFlowControl);
    connect(m_btnSpecial, &QCheckBox::clicked, this, &CVMSM_ComsetDlg::OnSpecial);
    connect(m_cbSpecial, QOverload<int>::of(&QComboBox::activated), this, &CVMSM_ComsetDlg::OnSelchangeSpecial);
}

int CVMSM_ComsetDlg::Pin(int nSwitch, int p) const
{
    // Switches count from 1 while the rows of the record count from 0; the pin number is the
    // column as it stands. Pin(3, 6) reads nPin[2][6]. Neither number is checked against the size
    // of the record.
    return m_pStatus ? int(m_pStatus->nPin[nSwitch - 1][p]) : PIN_NO_CHANGE;
}

void CVMSM_ComsetDlg::SetPin(int nSwitch, int p, int v)
{
    // Without a record the change is dropped silently.
    if (m_pStatus)
        m_pStatus->nPin[nSwitch - 1][p] = v;
}

int CVMSM_ComsetDlg::BaudIndexFromPins(int p6, int p7, int p8)
{
    // The reverse of kBaudPins, where the order of the tests matters. With pin 8 on, pin 6 alone
    // separates row 1 from row 6 and pin 7 is ignored. Otherwise pins 6 and 7 select rows 3 to 5,
    // and what remains, such as all three off, gives row 2.
    if (p6 == PIN_ON && p8 == PIN_ON)
        return 1;
    if (p8 == PIN_ON)
        return 6;
    if (p6 == PIN_ON && p7 == PIN_OFF)
        return 3;
    if (p6 == PIN_OFF && p7 == PIN_ON)
        return 4;
    if (p6 == PIN_ON && p7 == PIN_ON)
        return 5;
    return 2;
}

int CVMSM_ComsetDlg::SpecialFromPins(const std::int32_t row[VMSM_COLUMNS])
{
    // Pins 5 to 8 form a binary number with pin 5 as the lowest bit: pins 5 and 7 on give 1 + 4 =
    // 5. A pin that is neither on nor off makes the whole result 0, the same as all four off: no
    // special setting.
    int v = 0;
    for (int p = 5; p <= 8; ++p) {
        if (row[p] == PIN_ON)
            v |= 1 << (p - 5);
        else if (row[p] != PIN_OFF)
            return 0;
    }
    return v;
}

void CVMSM_ComsetDlg::ShowStatus(BOOL bEnable)
{
    const bool on = bEnable != FALSE;
    // The special combo is left out of this list because its state depends on the special number
    // found in the pins below.
    for (QWidget* w : {static_cast<QWidget*>(m_cbBaudRate), static_cast<QWidget*>(m_cbDataBits),
                       static_cast<QWidget*>(m_cbParity), static_cast<QWidget*>(m_cbFlowControl),
                       static_cast<QWidget*>(m_btnSpecial)})
        w->setEnabled(on);
    if (!on) {
        for (QComboBox* c : {m_cbBaudRate, m_cbDataBits, m_cbParity, m_cbFlowControl, m_cbSpecial})
            c->setCurrentIndex(-1);
        update();
        return;
    }
    SelectIndexOrNone(m_cbBaudRate, BaudIndexFromPins(Pin(3, 6), Pin(3, 7), Pin(3, 8)));
    // Only PIN_ON is tested here and in the next two lines, so any other value counts as off: row
    // 2 for the data bits, row 3 for parity (none) and row 1 for flow control.
    SelectIndexOrNone(m_cbDataBits, Pin(4, 5) == PIN_ON ? 1 : 2);
    // Pin 6 switches parity on, and only then does pin 7 choose between row 1 (even) and row 2
    // (odd).
    SelectIndexOrNone(m_cbParity, Pin(4, 6) != PIN_ON ? 3 : (Pin(4, 7) == PIN_ON ? 1 : 2));
    SelectIndexOrNone(m_cbFlowControl, Pin(4, 8) == PIN_ON ? 2 : 1);
    // Row 11 of the record is switch 12, the one OnSpecial and OnSelchangeSpecial write through
    // SetPin.
    const int special = m_pStatus ? SpecialFromPins(m_pStatus->nPin[11]) : 0;
    if (special >= 1) {
        m_btnSpecial->setChecked(true);
        m_cbSpecial->setEnabled(true);
        SelectIndexOrNone(m_cbSpecial, special);
    } else {
        m_btnSpecial->setChecked(false);
        m_cbSpecial->setCurrentIndex(-1);
        m_cbSpecial->setEnabled(false);
    }
    update();
}

void CVMSM_ComsetDlg::OnSelchangeBaudRate()
{
    const int k = m_cbBaudRate->currentIndex();
    // Row 0 and an empty selection change nothing, and a longer model list must not read past the
    // table.
    if (k < 1 || k > 6)
        return;
    // Row 6 writes off, off, on, which BaudIndexFromPins turns back into 6.
    SetPin(3, 6, kBaudPins[k][0]);
    SetPin(3, 7, kBaudPins[k][1]);
    SetPin(3, 8, kBaudPins[k][2]);
}

void CVMSM_ComsetDlg::OnSelchangeDataBits()
{
    // Must stay the reverse of the test in ShowStatus: pin 5 on is row 1, off is row 2.
    switch (m_cbDataBits->currentIndex()) {
    case 1: SetPin(4, 5, PIN_ON); break;
    case 2: SetPin(4, 5, PIN_OFF); break;
    default: break;
    }
}

void CVMSM_ComsetDlg::OnSelchangeParity()
{
    switch (m_cbParity->currentIndex()) {
    case 1: SetPin(4, 6, PIN_ON); SetPin(4, 7, PIN_ON); break;
    case 2: SetPin(4, 6, PIN_ON); SetPin(4, 7, PIN_OFF); break;
    case 3: SetPin(4, 6, PIN_OFF); break; // pin 7 means nothing without parity
    default: break;
    }
}

void CVMSM_ComsetDlg::OnSelchangeFlowControl()
{
    switch (m_cbFlowControl->currentIndex()) {
    case 1: SetPin(4, 8, PIN_OFF); break;
    case 2: SetPin(4, 8, PIN_ON); break;
    default: break;
    }
}

void CVMSM_ComsetDlg::OnSpecial()
{
    // Checking the box writes no pins; it only selects the number already in the record. The pins
    // change when the user picks a row.
    if (m_btnSpecial->isChecked()) {
        m_cbSpecial->setEnabled(true);
        const int special = m_pStatus ? SpecialFromPins(m_pStatus->nPin[11]) : 0;
        // The pins can hold numbers up to 15, while the list may be shorter.
        if (special >= 1 && special < m_cbSpecial->count())
            m_cbSpecial->setCurrentIndex(special);
        return;
    }
    m_cbSpecial->setEnabled(false);
    m_cbSpecial->setCurrentIndex(-1);
    // Unchecking switches all four pins off, so checking the box again finds 0 and leaves the
    // combo empty.
    for (int p = 5; p <= 8; ++p)
        SetPin(12, p, PIN_OFF);
}

void CVMSM_ComsetDlg::OnSelchangeSpecial()
{
    const int k = m_cbSpecial->currentIndex();
    // Four pins hold at most 15. Row 0 and an empty selection leave them as they are.
    if (k < 1 || k > 15)
        return;
    // Writes the row number in binary: row 5 is 1 + 4, so pins 5 and 7 go on and pins 6 and 8 off,
    // which SpecialFromPins reads back as 5.
    for (int p = 5; p <= 8; ++p)
        SetPin(12, p, (k & (1 << (p - 5))) ? PIN_ON : PIN_OFF);
}

bool CVMSM_ComsetDlg::PresentFor(const _PRINTER_INFO* pInfo) const
{
    return pInfo && pInfo->bSerialTab;
}
