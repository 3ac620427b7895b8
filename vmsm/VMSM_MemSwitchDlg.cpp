/*
 * Edits the status record one switch at a time through eight combos, where a combo's index is
 * itself the pin value. ShowSwitch drives the display: it selects the switch, rebuilds eight
 * generic rows from the record, enables them, and lets one of three text variants rename rows and
 * lock pins for the model. A user's choice goes straight back through StorePinChoice. Reading and
 * storing both take the switch number from the switch list, so the list must stand on the right
 * switch before either happens.
 */
#include "VMSM_MemSwitchDlg.h"
#include "app/core/PrinterInfo.h"
#include "app/core/SharedFunctions.h"
#include "res/Messages.h"
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const int kPinComboIds[8] = {1043, 1059, 1062, 1066, 1069, 1071, 1074, 1076};
const int kPinLabelIds[8] = {1100, 1102, 1104, 1106, 1108, 1110, 1112, 1114};

QString Str(unsigned id) { return LoadStringId(id); }
QString Times(const char* count) { return QString::fromLatin1(count) + Str(519); }
} // namespace

CVMSM_MemSwitchDlg::CVMSM_MemSwitchDlg(QWidget* parent)
    : CVMSMPage(IDD, parent)
{
    auto* group = new QGroupBox(QStringLiteral("Virtual Memory Switch Status Display"), this);
    auto* grid = new QGridLayout(group);

    auto* top = new QHBoxLayout;
    auto* switchLabel = new QLabel(QStringLiteral("Memory switch :"), group);
    top->addWidget(switchLabel);
    m_cboSwitch = Item(1041, new QComboBox(group));
    switchLabel->setBuddy(m_cboSwitch);
    top->addWidget(m_cboSwitch);
    m_lblSwitchNo = Item(801, new QLabel(group));
    m_lblSwitchNo->hide();
    top->addStretch(1);
    m_btnBack = Item(888, new QPushButton(QStringLiteral("< &Back"), group));
    m_btnNext = Item(909, new QPushButton(QStringLiteral("&Next >"), group));
    m_btnBack->setAutoDefault(false);
    m_btnNext->setAutoDefault(false);
    top->addWidget(m_btnBack);
    top->addWidget(m_btnNext);
    grid->addLayout(top, 0, 0, 1, 2);

    for (int i = 0; i < 8; ++i) {
        m_lblPin[i] = Item(kPinLabelIds[i], new QLabel(GenericLabel(i + 1), group));
        m_cboPin[i] = Item(kPinComboIds[i], new QComboBox(group));
        m_lblPin[i]->setBuddy(m_cboPin[i]);
        m_cboPin[i]->setMinimumWidth(180);
        m_cboPin[i]->setEnabled(false);
        grid->addWidget(m_lblPin[i], i + 1, 0);
        grid->addWidget(m_cboPin[i], i + 1, 1);
        const int pin = i + 1;
        // The activated signal comes from a choice by the user and not from setCurrentIndex, so
        // filling and selecting rows in code writes nothing to the record.
        connect(m_cboPin[i], QOverload<int>::of(&QComboBox::activated), this,
                [this, pin](int) { StorePinChoice(pin, m_cboPin[pin - 1]); });
    }
    grid->setColumnStretch(0, 1);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(group);

    m_cboSwitch->setEnabled(false);
    m_btnBack->setEnabled(false);
    m_btnNext->setEnabled(false);

    connect(m_btnBack, &QPushButton::clicked, this, &CVMSM_MemSwitchDlg::OnBack);
    connect(m_btnNext, &QPushButton::clicked, this, &CVMSM_MemSwitchDlg::OnNext);
    connect(m_cboSwitch, QOverload<int>::of(&QComboBox::activated), this, &CVMSM_MemSwitchDlg::OnSelchangeSwitch);

    // The switch list: the model's switches, or all thirteen without a record.
    const _PRINTER_INFO* info = CurrentPrinterInfo();
    // bMemSwitch is indexed by the switch number itself, and the list can have gaps: with flags
    // set for 1, 2 and 4, the item at index 2 is switch 4. That is why the number is later taken
    // from the item's text and not from its index.
    for (int n = 1; n <= VMSM_SWITCHES; ++n) {
        if (!info || info->bMemSwitch[n] == 1)
            m_cboSwitch->addItem(QString::number(n));
    }
    if (m_cboSwitch->count() > 0)
        m_cboSwitch->setCurrentIndex(0);
}

QString CVMSM_MemSwitchDlg::PrefixedLabel(int p, const QString& text)
{
    // The arg call works on the short literal alone, so a percent sign in a loaded text is not
    // taken for a place marker.
    return QStringLiteral("[") + Str(503) + QStringLiteral(" %1] ").arg(p) + text;
}

QString CVMSM_MemSwitchDlg::GenericLabel(int p) { return PrefixedLabel(p, Str(504)); }

int CVMSM_MemSwitchDlg::GetCurrentSwitch() const
{
    if (m_cboSwitch->currentIndex() < 0)
        return 0;
    return m_cboSwitch->currentText().toInt();
}

// When n is not in the list the previous selection stays, so callers that need the switch really
// selected must ask GetCurrentSwitch afterwards.
void CVMSM_MemSwitchDlg::SelectSwitch(int n)
{
    const QString text = QString::number(n);
    m_lblSwitchNo->setText(text);
    for (int i = 0; i < m_cboSwitch->count(); ++i) {
        if (m_cboSwitch->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            m_cboSwitch->setCurrentIndex(i);
            break;
        }
    }
    update();
}

// Rows of nPin count from 0, but its columns carry the pin number directly: pin 3 of switch 5 is
// nPin[4][3]. The result is -1 without a record, without a valid switch, or for a value out of
// range. p must be 1 to 8; it is not checked here.
int CVMSM_MemSwitchDlg::RecordValue(int p) const
{
    const int n = GetCurrentSwitch();
    if (!m_pStatus || n < 1 || n > VMSM_SWITCHES)
        return -1;
    const std::int32_t v = m_pStatus->nPin[n - 1][p];
    // A loaded file may hold anything: only the three pin values select a choice.
    return (v >= PIN_NO_CHANGE && v <= PIN_OFF) ? int(v) : -1;
}

void CVMSM_MemSwitchDlg::SelectRecordValue(int p)
{
    QComboBox* c = m_cboPin[p - 1];
    const int v = RecordValue(p);
    // Both -1 and a value past the end of a short list leave the row with nothing selected.
    c->setCurrentIndex(v < c->count() ? v : -1);
}

// Clears what a text variant left behind for the switch shown before. The record value is selected
// last because adding the first item to an empty combo makes that item current, which would show
// value 0 whatever the record holds.
void CVMSM_MemSwitchDlg::ResetPinRows()
{
    for (int p = 1; p <= 8; ++p) {
        m_lblPin[p - 1]->setText(GenericLabel(p));
        QComboBox* c = m_cboPin[p - 1];
        c->setCurrentIndex(-1);
        c->clear();
        c->addItem(Str(505));
        c->addItem(Str(506));
        c->addItem(Str(507));
        SelectRecordValue(p);
    }
}

// The order of steps matters. The switch is selected first because the rows look up the record
// through it. All rows are enabled before the text variant runs, because the variant disables the
// pins it locks and a later enabling would unlock them.
void CVMSM_MemSwitchDlg::ShowSwitch(BOOL bEnable, int n)
{
    SelectSwitch(n);
    ResetPinRows();
    const bool on = bEnable != FALSE;
    m_btnBack->setEnabled(on);
    m_btnNext->setEnabled(on);
    m_cboSwitch->setEnabled(on);
    for (QComboBox* c : m_cboPin)
        c->setEnabled(on);
    if (on) {
        const _PRINTER_INFO* info = CurrentPrinterInfo();
        if (!info || info->nMemSwitchLayout != 1)
            ShowPinTextsOld();
        else if (info->nModelFamily == MODEL_FAMILY_RZ200)
            ShowPinTextsRZ200();
        else
            ShowPinTexts();
    }
    // The ends of the list are handled after the general enabling, which would otherwise turn the
    // buttons on again.
    const int sel = m_cboSwitch->currentIndex();
    if (sel == 0)
        m_btnBack->setEnabled(false);
    else if (sel >= 0 && sel == m_cboSwitch->count() - 1)
        m_btnNext->setEnabled(false);
    update();
}

// The index is stored unchanged as the pin value, so a list put into a pin combo must keep the
// order no change, on, off, whatever its texts say.
void CVMSM_MemSwitchDlg::StorePinChoice(int p, QComboBox* combo)
{
    const int n = GetCurrentSwitch();
    if (!m_pStatus || !combo || p < 1 || p > 8 || n < 1 || n > VMSM_SWITCHES)
        return;
    const int sel = combo->currentIndex();
    if (sel < 0)
        return; // nothing chosen: nothing to store
    m_pStatus->nPin[n - 1][p] = sel;
}

void CVMSM_MemSwitchDlg::OnSelchangeSwitch()
{
    if (m_cboSwitch->count() == 0 || m_cboSwitch->currentIndex() < 0)
        return;
    m_lblSwitchNo->setText(m_cboSwitch->currentText());
    ShowSwitch(TRUE, GetCurrentSwitch());
}

// Steps by list position, not by number: with items 1, 2 and 4, going back from 4 selects 2.
void CVMSM_MemSwitchDlg::OnBack()
{
    const int n = GetCurrentSwitch();
    const int sel = m_cboSwitch->currentIndex();
    if (n > 0 && sel > 0) {
        SelectSwitch(m_cboSwitch->itemText(sel - 1).toInt());
        ShowSwitch(TRUE, GetCurrentSwitch());
    }
}

void CVMSM_MemSwitchDlg::OnNext()
{
    const int n = GetCurrentSwitch();
    const int sel = m_cboSwitch->currentIndex();
    if (n > 0 && sel >= 0 && sel < m_cboSwitch->count() - 1) {
        SelectSwitch(m_cboSwitch->itemText(sel + 1).toInt());
        ShowSwitch(TRUE, GetCurrentSwitch());
    }
}

// Takes the same path as a user's choice: all combos are set to index 2, then each switch is
// selected and its rows stored. The rows are not refilled in between, so one setting serves all
// switches. A combo with fewer than three items has no selection, and StorePinChoice then leaves
// that pin as it was.
void CVMSM_MemSwitchDlg::InitializeSwitches()
{
    for (QComboBox* c : m_cboPin)
        c->setCurrentIndex(c->count() > 2 ? 2 : -1);
    const _PRINTER_INFO* info = CurrentPrinterInfo();
    const int top = info ? 19 : 12;
    for (int n = top; n >= 1; --n) {
        if (info && info->bMemSwitch[n] != 1)
            continue;
        SelectSwitch(n);
        for (int p = 1; p <= 8; ++p)
            StorePinChoice(p, m_cboPin[p - 1]);
    }
}

// --- text variants -------------------------------------------------------------

void CVMSM_MemSwitchDlg::SetLabel(int p, const QString& text) const { m_lblPin[p - 1]->setText(text); }

void CVMSM_MemSwitchDlg::EnablePin(int p, bool bEnable) const { m_cboPin[p - 1]->setEnabled(bEnable); }

// Text a stands for pin on and text b for pin off. Clearing the list loses the selection that
// ResetPinRows made, so the record value is selected again at the end.
void CVMSM_MemSwitchDlg::SetChoices(int p, const QString& a, const QString& b)
{
    QComboBox* c = m_cboPin[p - 1];
    c->clear();
    c->addItem(Str(505));
    c->addItem(a);
    c->addItem(b);
    SelectRecordValue(p);
}

void CVMSM_MemSwitchDlg::SetChoicesFromString(int p, unsigned nID)
{
    FillComboFromString(nID, m_cboPin[p - 1], 0);
    SelectRecordValue(p);
}

// Changes the display alone; the record keeps its own value for the pin, even where the row shows
// something else.
void CVMSM_MemSwitchDlg::ShowIndex2(int p)
{
    QComboBox* c = m_cboPin[p - 1];
    c->setCurrentIndex(c->count() > 2 ? 2 : -1);
}

// Names pins and locks many that the printer-setting and paper-save tabs write. It relies on the
// generic rows being in place already, since a switch without a case here keeps them as they are.
void CVMSM_MemSwitchDlg::ShowPinTexts()
{
    const _PRINTER_INFO* info = CurrentPrinterInfo();
    if (!info)
        return;
    const int family = info->nModelFamily;
    const bool yt303 = family == MODEL_FAMILY_YT303;
    const bool vqd71x = family == MODEL_FAMILY_VQD71X;
    const QString disable = Str(507), enable = Str(506);
    switch (GetCurrentSwitch()) {
    case 1:
        // Pins 1 to 3 hold the print speed and 6 to 8 the density, both chosen on the
        // printer-setting tab.
        for (int p : {1, 2, 3, 6, 7, 8})
            EnablePin(p, false);
        // With bySpeedMethod 3 the method radios of the printer-setting tab write this pin, so it
        // is locked here.
        EnablePin(4, info->bySpeedMethod != 3);
        break;
    case 2:
        SetLabel(1, PrefixedLabel(1, Str(140)));
        SetChoices(1, Str(141), Str(142));
        EnablePin(1, false);
        // Together with pin 1 these pins hold the code page choice that EncodeCodePage writes.
        for (int p = 3; p <= 8; ++p)
            EnablePin(p, false);
        break;
    case 3:
        for (int p : {1, 2, 3})
            EnablePin(p, false);
        break;
    case 4:
        SetLabel(1, PrefixedLabel(1, Str(146)));
        for (int p : {3, 4})
            EnablePin(p, false);
        if (yt303) {
            SetLabel(5, PrefixedLabel(5, Str(168)));
            SetChoicesFromString(5, 206);
            SetLabel(6, PrefixedLabel(6, Str(196)));
            SetChoicesFromString(6, 257);
            SetLabel(7, PrefixedLabel(7, Str(203)));
            SetChoicesFromString(7, 258);
        }
        break;
    case 5:
        if (!yt303) {
            SetLabel(1, PrefixedLabel(1, Str(128)));
            SetChoicesFromString(1, 118);
        }
        if (vqd71x) {
            SetLabel(2, PrefixedLabel(2, Str(205)));
            // The texts are swapped against the generic rows: pin on reads as string 507 and pin
            // off as string 506. The stored index is still the pin value.
            SetChoices(2, disable, enable);
        }
        // These are the level and correction pins of the paper-save tab, so they can be edited
        // here just when the model lacks that tab.
        for (int p : {3, 4, 5})
            EnablePin(p, info->bPaperSaveTab == 0);
        break;
    case 6:
        if (vqd71x) {
            SetLabel(1, PrefixedLabel(1, Str(129)));
            SetChoices(1, disable, enable);
        }
        if (!yt303) {
            SetLabel(2, PrefixedLabel(2, Str(130)));
            SetLabel(3, PrefixedLabel(3, Str(144)));
            SetChoices(3, Times("1 "), Times("3 "));
            SetLabel(4, PrefixedLabel(4, Str(150)));
        } else {
            SetLabel(6, PrefixedLabel(6, Str(205)));
            SetChoices(6, disable, enable);
        }
        break;
    default:
        break;
    }
}

void CVMSM_MemSwitchDlg::ShowPinTextsRZ200()
{
    switch (GetCurrentSwitch()) {
    case 1:
        for (int p = 1; p <= 8; ++p)
            EnablePin(p, false);
        break;
    case 2:
        SetLabel(1, PrefixedLabel(1, Str(140)));
        SetChoices(1, Str(141), Str(142));
        EnablePin(1, false);
        for (int p = 3; p <= 8; ++p)
            EnablePin(p, false);
        break;
    case 3:
    case 5:
    case 6:
    case 12:
        // These switches are fixed on this family: the rows show their third choice.
        for (int p = 1; p <= 8; ++p) {
            // The third choice replaces the selection made from the record, but nothing is stored.
            EnablePin(p, false);
            ShowIndex2(p);
        }
        break;
    case 4:
        SetLabel(1, PrefixedLabel(1, Str(146)));
        for (int p : {3, 4})
            EnablePin(p, false);
        for (int p = 5; p <= 8; ++p) {
            EnablePin(p, false);
            ShowIndex2(p);
        }
        break;
    default:
        break;
    }
}

// Also serves when there is no model record, so nothing here may read one.
void CVMSM_MemSwitchDlg::ShowPinTextsOld()
{
    switch (GetCurrentSwitch()) {
    case 1:
        for (int p : {1, 2}) {
            SetLabel(p, Str(139));
            EnablePin(p, false);
        }
        break;
    case 2:
        SetLabel(1, PrefixedLabel(1, Str(140)));
        SetChoices(1, Str(141), Str(142));
        EnablePin(1, false);
        for (int p = 3; p <= 8; ++p) {
            SetLabel(p, Str(143));
            EnablePin(p, false);
        }
        break;
    case 3:
        for (int p : {1, 2, 3}) {
            SetLabel(p, Str(145));
            EnablePin(p, false);
        }
        break;
    case 4:
        SetLabel(1, Str(146));
        SetChoices(1, Str(509) + QStringLiteral(" B(9x24)"), Str(509) + QStringLiteral(" B(9x17)"));
        for (int p : {3, 4}) {
            SetLabel(p, Str(147));
            EnablePin(p, false);
        }
        break;
    case 5:
        SetLabel(3, PrefixedLabel(3, Str(149)));
        break;
    case 6:
        SetLabel(1, PrefixedLabel(1, Str(151)));
        SetLabel(2, PrefixedLabel(2, Str(152)));
        SetChoices(2, Times("1 "), Times("3 "));
        SetLabel(4, PrefixedLabel(4, Str(153)));
        break;
    case 11:
        SetChoices(8, Str(507), Str(506));
        break;
    default:
        break;
    }
}

bool CVMSM_MemSwitchDlg::PresentFor(const _PRINTER_INFO* pInfo) const
{
    (void)pInfo;
    return true;
}

// Other tabs write into the same record, so the rows are read afresh to pick up their changes.
void CVMSM_MemSwitchDlg::Selected()
{
    ShowSwitch(TRUE, GetCurrentSwitch());
}
