/*
 * Shows printer settings as named choices and translates them to and from pins of the status
 * record. The constructor fills the lists from the model's comma-separated texts or, failing
 * those, from string resources. ShowStatus decodes the record into the controls, and the handlers
 * encode a user's choice back at once: speed, density and emulation as three-pin numbers, the font
 * as two pins, the code page through EncodeCodePage. ShowStatus also saves the switch 12 pins that
 * EncodeCodePage may put back. The power-save values stay in their controls and are read and set
 * through accessors, without touching the record.
 */
#include "VMSM_PrinterSetDlg.h"
#include "app/core/PrinterInfo.h"
#include "app/core/SharedFunctions.h"
#include "res/Messages.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// An auto radio can only be unchecked with its exclusivity lifted for the moment.
void Uncheck(QRadioButton* r)
{
    const bool excl = r->autoExclusive();
    r->setAutoExclusive(false);
    r->setChecked(false);
    r->setAutoExclusive(excl);
}

void CheckRadio(QRadioButton* on, QRadioButton* off)
{
    // The other button is cleared first, so the pair ends with exactly one checked.
    Uncheck(off);
    on->setChecked(true);
}

// Leading decimal number of a token, as the model lists are read.
bool LeadingInt(const QString& s, long* pValue)
{
    // Takes one optional sign and then digits, and ignores the rest: "-1x" gives -1. Without a
    // digit the value is 0 and the result false.
    int i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
        neg = s[i] == QLatin1Char('-');
        ++i;
    }
    long v = 0;
    bool any = false;
    // isDigit also accepts digits of other scripts, for which subtracting '0' would give a wrong
    // number; the limit of 128 keeps them out.
    for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i) {
        any = true;
        // Once v reaches 1000000 further digits are skipped, so v stays at 9999999 or less and
        // cannot overflow.
        if (v < 1000000)
            v = v * 10 + (s[i].unicode() - '0');
    }
    *pValue = neg ? -v : v;
    return any;
}

// The order is part of the result: GetDoubleByteFont returns the position plus one, so GB2312 is
// type 2.
const char* const kDoubleByteKeys[5] = {"KS5601", "GB2312", "GB18030", "BIG5", "SHIFT-JIS"};
} // namespace

CVMSM_PrinterSetDlg::CVMSM_PrinterSetDlg(QWidget* parent)
    : CVMSMPage(IDD, parent)
{
    auto* outer = new QGridLayout(this);

    // Identification.
    auto* ident = new QGridLayout;
    ident->addWidget(new QLabel(QStringLiteral("Printer Model :"), this), 0, 0);
    m_lblModel = Item(1097, new QLabel(this));
    ident->addWidget(m_lblModel, 0, 1);
    ident->addWidget(new QLabel(QStringLiteral("Firmware Version :"), this), 1, 0);
    m_lblFirmware = Item(1093, new QLabel(this));
    ident->addWidget(m_lblFirmware, 1, 1);
    m_lblFonts = Item(1095, new QLabel(this));
    // The hidden label serves as storage: SetFontsLabel fills it, and ShowStatus looks for its
    // text among the double-byte entries.
    m_lblFonts->hide();
    ident->setColumnStretch(1, 1);
    outer->addLayout(ident, 0, 0, 1, 2);

    // Print speed and density, with the setting method.
    auto* gSpeed = new QGroupBox(QStringLiteral("Print Speed && Density"), this);
    auto* lSpeed = new QGridLayout(gSpeed);
    m_cbSpeed = Item(1045, new QComboBox(gSpeed));
    m_cbDensity = Item(1044, new QComboBox(gSpeed));
    lSpeed->addWidget(m_cbSpeed, 0, 0);
    lSpeed->addWidget(m_cbDensity, 1, 0);
    // Radio buttons exclude each other within one parent widget, so this pair and the power-save
    // pair need boxes of their own to stay independent.
    auto* gMethod = new QGroupBox(QStringLiteral("Setting method"), gSpeed);
    auto* lMethod = new QVBoxLayout(gMethod);
    m_rdoMemSwitch = Item(1042, new QRadioButton(QStringLiteral("Memory Switch"), gMethod));
    m_rdoDipSwitch = Item(1043, new QRadioButton(QStringLiteral("DIP Switch"), gMethod));
    lMethod->addWidget(m_rdoMemSwitch);
    lMethod->addWidget(m_rdoDipSwitch);
    lSpeed->addWidget(gMethod, 0, 1, 2, 1);
    outer->addWidget(gSpeed, 1, 0);

    auto* gFont = new QGroupBox(QStringLiteral("Single byte font selection"), this);
    auto* lFont = new QVBoxLayout(gFont);
    m_cbFont = Item(1051, new QComboBox(gFont));
    lFont->addWidget(m_cbFont);
    outer->addWidget(gFont, 1, 1);

    auto* gCode = new QGroupBox(QStringLiteral("Codepage"), this);
    auto* lCode = new QGridLayout(gCode);
    m_chkSingle = Item(1072, new QCheckBox(QStringLiteral("Single byte country"), gCode));
    m_cbCodePage = Item(11, new QComboBox(gCode));
    m_chkDouble = Item(1073, new QCheckBox(QStringLiteral("Double byte country"), gCode));
    m_cbDoubleByte = Item(13, new QComboBox(gCode));
    auto* hiddenCode = new QLabel(QStringLiteral("Codepage :"), gCode);
    hiddenCode->hide();
    lCode->addWidget(m_chkSingle, 0, 0);
    lCode->addWidget(m_cbCodePage, 0, 1);
    lCode->addWidget(m_chkDouble, 1, 0);
    lCode->addWidget(m_cbDoubleByte, 1, 1);
    lCode->setColumnStretch(1, 1);
    outer->addWidget(gCode, 2, 0, 1, 2);

    auto* gEmu = new QGroupBox(QStringLiteral("Emulation"), this);
    auto* lEmu = new QVBoxLayout(gEmu);
    m_cbEmulation = Item(1049, new QComboBox(gEmu));
    lEmu->addWidget(m_cbEmulation);
    outer->addWidget(gEmu, 3, 0);

    auto* gPower = new QGroupBox(QStringLiteral("Power Save Mode"), this);
    auto* lPower = new QGridLayout(gPower);
    m_rdoPsDisable = Item(1078, new QRadioButton(QStringLiteral("Disable"), gPower));
    m_rdoPsEnable = Item(1081, new QRadioButton(QStringLiteral("Enable"), gPower));
    m_editEntranceTime = Item(1083, new QLineEdit(gPower));
    lPower->addWidget(m_rdoPsDisable, 0, 0);
    lPower->addWidget(m_rdoPsEnable, 0, 1);
    auto* timeLabel = new QLabel(QStringLiteral("Enterance time(sec) :"), gPower);
    timeLabel->setBuddy(m_editEntranceTime);
    lPower->addWidget(timeLabel, 1, 0);
    lPower->addWidget(m_editEntranceTime, 1, 1);
    outer->addWidget(gPower, 3, 1);
    outer->setRowStretch(4, 1);

    // These controls wait for ShowStatus to enable them. The casts give the braced list a single
    // element type.
    for (QWidget* w : {static_cast<QWidget*>(m_chkSingle), static_cast<QWidget*>(m_chkDouble),
                       static_cast<QWidget*>(m_cbCodePage), static_cast<QWidget*>(m_cbDoubleByte),
                       static_cast<QWidget*>(m_cbEmulation), static_cast<QWidget*>(m_cbFont),
                       static_cast<QWidget*>(m_rdoMemSwitch), static_cast<QWidget*>(m_rdoDipSwitch),
                       static_cast<QWidget*>(m_cbSpeed), static_cast<QWidget*>(m_cbDensity)})
        w->setEnabled(false);

    // The lists.
    const _PRINTER_INFO* info = CurrentPrinterInfo();
    FillComboFromString(156, m_cbDoubleByte, 0);
    // A true result also covers a model list that withdraws the setting. The string resource is
    // then not used and the combo stays empty; it fills the combo just when the model gives no
    // list.
    if (!FillComboFromList(m_cbFont, info ? info->strFontList : QString(), 509, false))
        FillComboFromString(159, m_cbFont, 0);
    if (!FillComboFromList(m_cbEmulation, info ? info->strEmulationList : QString(), 583, true))
        FillComboFromString(157, m_cbEmulation, 0);
    FillComboFromString(158, m_cbCodePage, 0);
    if (!FillComboFromList(m_cbSpeed, info ? info->strSpeedList : QString(), 580, true))
        FillComboFromString(160, m_cbSpeed, 0);
    if (!FillComboFromList(m_cbDensity, info ? info->strDensityList : QString(), 581, true))
        FillComboFromString(115, m_cbDensity, 0);
    m_cbDoubleByte->setCurrentIndex(-1);
    m_cbCodePage->setCurrentIndex(-1);
    EnablePowerSave(FALSE);
    m_editEntranceTime->setText(QStringLiteral("0"));

    // The activated and clicked signals come from user actions, not from setCurrentIndex or
    // setChecked. ShowStatus can therefore set the controls one by one without a handler writing a
    // half-decoded state back into the record.
    connect(m_cbDoubleByte, QOverload<int>::of(&QComboBox::activated), this, &CVMSM_PrinterSetDlg::OnSelchangeDoubleByte);
    connect(m_cbCodePage, QOverload<int>::of(&QComboBox::activated), this, &CVMSM_PrinterSetDlg::OnSelchangeCodePage);
    connect(m_cbSpeed, QOverload<int>::of(&QComboBox::activated), this, &CVMSM_PrinterSetDlg::OnSelchangeSpeed);
    connect(m_cbDensity, QOverload<int>::of(&QComboBox::activated), this, &CVMSM_PrinterSetDlg::OnSelchangeDensity);
    connect(m_cbEmulation, QOverload<int>::of(&QComboBox::activated), this, &CVMSM_PrinterSetDlg::OnSelchangeEmulation);
    connect(m_cbFont, QOverload<int>::of(&QComboBox::activated), this, &CVMSM_PrinterSetDlg::OnSelchangeFont);
    connect(m_chkSingle, &QCheckBox::clicked, this, &CVMSM_PrinterSetDlg::OnSingleByte);
    connect(m_chkDouble, &QCheckBox::clicked, this, &CVMSM_PrinterSetDlg::OnDoubleByte);
    connect(m_rdoMemSwitch, &QRadioButton::clicked, this, &CVMSM_PrinterSetDlg::OnMethod);
    connect(m_rdoDipSwitch, &QRadioButton::clicked, this, &CVMSM_PrinterSetDlg::OnMethod);
}

// The first token is the default and the rest are the choices. With the suffix wanted,
// "200,150,200" gives three items: string 505, the label with 150, and the label with 200 followed
// by string 579 in brackets. Blank tokens are dropped, and a list with no tokens returns false so
// that the caller can use another source.
bool CVMSM_PrinterSetDlg::FillComboFromList(QComboBox* combo, const QString& list, unsigned nLabelID, bool bDefaultSuffix)
{
    QStringList tokens;
    for (const QString& piece : list.split(QLatin1Char(','))) {
        const QString t = piece.trimmed();
        if (!t.isEmpty())
            tokens << t;
    }
    if (tokens.isEmpty())
        return false;
    g_strMessage = LoadStringId(nLabelID);
    const QString label = g_strMessage;
    combo->clear();
    combo->setEditText(QString());
    combo->addItem(LoadStringId(505));
    long def = 0;
    if (LeadingInt(tokens.front(), &def) && def < 0) {
        // A negative default: the setting is not offered for this model.
        combo->clear();
        // The combo is left empty on purpose of the later checks: ShowStatus and OnMethod enable a
        // combo only when it has items.
        combo->setEnabled(false);
        return true;
    }
    const QString& defaultToken = tokens.front();
    for (int i = 1; i < tokens.size(); ++i) {
        QString entry = label + QLatin1Char(' ') + tokens[i];
        // The default is matched as text, so "0200" would not mark the choice "200".
        if (bDefaultSuffix && tokens[i] == defaultToken)
            entry += QStringLiteral(" [") + LoadStringId(579) + QLatin1Char(']');
        combo->addItem(entry);
    }
    return true;
}

// Index 0 is the no-change item, so choices 1 to 5 become the numbers 0 to 4. Any other index,
// including -1 for no selection, gives -1.
int CVMSM_PrinterSetDlg::ThreePinValue(int nIndex) { return (nIndex >= 1 && nIndex <= 5) ? nIndex - 1 : -1; }

int CVMSM_PrinterSetDlg::Pin(int nSwitch, int p) const
{
    return m_pStatus ? int(m_pStatus->nPin[nSwitch - 1][p]) : PIN_NO_CHANGE;
}

void CVMSM_PrinterSetDlg::SetPin(int nSwitch, int p, int v)
{
    if (m_pStatus)
        m_pStatus->nPin[nSwitch - 1][p] = v;
}

// Writes the choice as a binary number with p1 as the lowest bit. Index 4 becomes 3, so p1 and p2
// go on and p3 goes off. With no number all three pins become no change, so they do not keep part
// of an earlier choice.
void CVMSM_PrinterSetDlg::SetThreePins(int nSwitch, int p1, int p2, int p3, int nIndex)
{
    const int v = ThreePinValue(nIndex);
    if (v < 0) {
        SetPin(nSwitch, p1, PIN_NO_CHANGE);
        SetPin(nSwitch, p2, PIN_NO_CHANGE);
        SetPin(nSwitch, p3, PIN_NO_CHANGE);
        return;
    }
    SetPin(nSwitch, p1, (v & 1) ? PIN_ON : PIN_OFF);
    SetPin(nSwitch, p2, (v & 2) ? PIN_ON : PIN_OFF);
    SetPin(nSwitch, p3, (v & 4) ? PIN_ON : PIN_OFF);
}

// An index outside the list selects nothing, so a pin pattern that the model has no entry for
// shows as blank.
void CVMSM_PrinterSetDlg::SelectIfPresent(QComboBox* c, int nIndex)
{
    c->setCurrentIndex(nIndex >= 0 && nIndex < c->count() ? nIndex : -1);
}

// Just one of the two lists may hold a selection, so the other is cleared before encoding. The
// check boxes, not the lists, decide which kind EncodeCodePage writes.
void CVMSM_PrinterSetDlg::OnSelchangeDoubleByte()
{
    if (m_cbDoubleByte->currentIndex() >= 0)
        m_cbCodePage->setCurrentIndex(-1);
    EncodeCodePage();
}

void CVMSM_PrinterSetDlg::OnSelchangeCodePage()
{
    if (m_cbCodePage->currentIndex() >= 0)
        m_cbDoubleByte->setCurrentIndex(-1);
    EncodeCodePage();
}

// Speed and density share switch 1, on pins 1 to 3 and 6 to 8; emulation has pins 1 to 3 of switch
// 3. Pin 4 of switch 1 belongs to the setting method and must not be touched here.
void CVMSM_PrinterSetDlg::OnSelchangeSpeed() { SetThreePins(1, 1, 2, 3, m_cbSpeed->currentIndex()); }
void CVMSM_PrinterSetDlg::OnSelchangeDensity() { SetThreePins(1, 6, 7, 8, m_cbDensity->currentIndex()); }
void CVMSM_PrinterSetDlg::OnSelchangeEmulation() { SetThreePins(3, 1, 2, 3, m_cbEmulation->currentIndex()); }

// Index 0 and no selection both set the two pins to no change. ShowStatus decodes the same three
// patterns.
void CVMSM_PrinterSetDlg::OnSelchangeFont()
{
    switch (m_cbFont->currentIndex()) {
    case 1: SetPin(4, 3, PIN_OFF); SetPin(4, 4, PIN_OFF); break;
    case 2: SetPin(4, 3, PIN_ON); SetPin(4, 4, PIN_OFF); break;
    case 3: SetPin(4, 3, PIN_OFF); SetPin(4, 4, PIN_ON); break;
    default: SetPin(4, 3, PIN_NO_CHANGE); SetPin(4, 4, PIN_NO_CHANGE); break;
    }
}

// Check boxes do not exclude each other by themselves, so the other one is cleared by hand. That
// does not emit clicked, so OnDoubleByte will not run and its combo has to be disabled here too.
// Unticking the box leaves both clear, which EncodeCodePage turns into no change.
void CVMSM_PrinterSetDlg::OnSingleByte()
{
    if (m_chkSingle->isChecked()) {
        m_chkDouble->setChecked(false);
        m_cbDoubleByte->setEnabled(false);
    }
    m_cbCodePage->setEnabled(m_chkSingle->isChecked());
    EncodeCodePage();
}

void CVMSM_PrinterSetDlg::OnDoubleByte()
{
    if (m_chkDouble->isChecked()) {
        m_chkSingle->setChecked(false);
        m_cbCodePage->setEnabled(false);
    }
    m_cbDoubleByte->setEnabled(m_chkDouble->isChecked());
    EncodeCodePage();
}

// Pin 4 of switch 1 tells whether the memory switch or the DIP switch sets speed and density. It
// is written only for models that offer both, which is bySpeedMethod 3.
void CVMSM_PrinterSetDlg::OnMethod()
{
    const _PRINTER_INFO* info = CurrentPrinterInfo();
    if (!info || info->bySpeedMethod != 3)
        return;
    if (m_rdoMemSwitch->isChecked())
        SetPin(1, 4, PIN_ON);
    else if (m_rdoDipSwitch->isChecked())
        SetPin(1, 4, PIN_OFF);
    // Read back from the record, not from the radios: without a record Pin gives PIN_NO_CHANGE and
    // both combos are disabled.
    const bool on = Pin(1, 4) == PIN_ON;
    m_cbSpeed->setEnabled(on && m_cbSpeed->count() > 0);
    m_cbDensity->setEnabled(on && m_cbDensity->count() > 0);
}

// Switch 2 holds the kind on pin 1 and the code page number on pins 3 to 8; its pin 2 is left
// alone. Switch 12 holds the double-byte set. The variable code decides what switch 12 gets: -1
// puts the saved pins back, 0 turns all eight off, and 1 to 3 name a set.
void CVMSM_PrinterSetDlg::EncodeCodePage()
{
    if (!m_pStatus)
        return;
    const bool single = m_chkSingle->isChecked();
    const bool dbl = m_chkDouble->isChecked();
    int code = -1;
    if (!single && !dbl) {
        SetPin(2, 1, PIN_NO_CHANGE);
        for (int p = 3; p <= 8; ++p)
            SetPin(2, p, PIN_NO_CHANGE);
    } else if (dbl) {
        SetPin(2, 1, PIN_ON);
        // Entries 1 and 2 share code 2, so the pins cannot tell them apart; nDoubleByteIndex
        // records which one was chosen. Without a valid entry pin 1 returns to no change and code
        // stays -1.
        switch (m_cbDoubleByte->currentIndex()) {
        case 0: code = 1; break;
        case 1:
        case 2: code = 2; break;
        case 3: code = 3; break;
        default: SetPin(2, 1, PIN_NO_CHANGE); break;
        }
    } else {
        const int k = m_cbCodePage->currentIndex();
        if (k < 0) {
            SetPin(2, 1, PIN_NO_CHANGE);
            for (int p = 3; p <= 8; ++p)
                SetPin(2, p, PIN_NO_CHANGE);
        } else {
            SetPin(2, 1, PIN_OFF);
            for (int p = 3; p <= 8; ++p)
                SetPin(2, p, PIN_OFF);
            // The lower five bits sit on pins 4 to 8, but the sixth sits on pin 3. Example: 37 is
            // 32 + 4 + 1, so pins 3, 4 and 6 go on. ShowStatus decodes with the same weights, and
            // both places must change together.
            if (k & 1) SetPin(2, 4, PIN_ON);
            if (k & 2) SetPin(2, 5, PIN_ON);
            if (k & 4) SetPin(2, 6, PIN_ON);
            if (k & 8) SetPin(2, 7, PIN_ON);
            if (k & 16) SetPin(2, 8, PIN_ON);
            if (k & 32) SetPin(2, 3, PIN_ON);
            code = 0;
        }
    }
    // All pins are cleared first, so code 2 leaves pin 2 as the one pin on.
    for (int p = 1; p <= 8; ++p)
        SetPin(12, p, PIN_OFF);
    if (code >= 0) {
        if (code & 1) SetPin(12, 1, PIN_ON);
        if (code & 2) SetPin(12, 2, PIN_ON);
    } else {
        // No double-byte or single-byte choice is in force, so switch 12 goes back to what
        // ShowStatus last read from the record.
        for (int p = 1; p <= 8; ++p)
            SetPin(12, p, m_nSavedSwitch12[p - 1]);
    }
    m_pStatus->nDoubleByteIndex = m_cbDoubleByte->currentIndex();
}

// Old selections are cleared first, so nothing from an earlier record survives. The general
// enabling comes next, and the sections below then narrow it for the model and the record. With
// FALSE the texts are cleared too and the work ends there; with TRUE but no record the selections
// stay empty.
void CVMSM_PrinterSetDlg::ShowStatus(BOOL bEnable)
{
    const bool on = bEnable != FALSE;
    const _PRINTER_INFO* info = CurrentPrinterInfo();
    const int method = info ? info->bySpeedMethod : 0;

    m_chkSingle->setEnabled(on);
    m_chkDouble->setEnabled(on);
    m_chkSingle->setChecked(false);
    m_chkDouble->setChecked(false);
    Uncheck(m_rdoMemSwitch);
    Uncheck(m_rdoDipSwitch);
    for (QComboBox* c : {m_cbDoubleByte, m_cbCodePage, m_cbEmulation, m_cbFont, m_cbSpeed, m_cbDensity})
        c->setCurrentIndex(-1);
    m_cbDoubleByte->setEnabled(on);
    m_cbCodePage->setEnabled(on);
    m_cbSpeed->setEnabled(on && m_cbSpeed->count() > 0 && method != 0);
    m_cbDensity->setEnabled(on && m_cbDensity->count() > 0 && method != 0);
    m_cbEmulation->setEnabled(on && m_cbEmulation->count() > 0);
    m_cbFont->setEnabled(on && m_cbFont->count() > 0);

    if (!on) {
        Uncheck(m_rdoPsDisable);
        Uncheck(m_rdoPsEnable);
        m_lblModel->clear();
        m_lblFirmware->clear();
        m_lblFonts->clear();
        m_editEntranceTime->clear();
        update();
        return;
    }
    if (!m_pStatus) {
        update();
        return;
    }

    // Setting method.
    m_rdoMemSwitch->setEnabled(method == 1 || method == 3);
    m_rdoDipSwitch->setEnabled(method == 2 || method == 3);
    // Where the model offers both methods the record decides, and a no-change pin leaves both
    // radios clear. With a single method its radio is checked whatever the pin holds.
    if (method == 3) {
        if (Pin(1, 4) == PIN_ON)
            m_rdoMemSwitch->setChecked(true);
        else if (Pin(1, 4) == PIN_OFF)
            m_rdoDipSwitch->setChecked(true);
    } else if (method == 1) {
        m_rdoMemSwitch->setChecked(true);
    } else if (method == 2) {
        m_rdoDipSwitch->setChecked(true);
    }

    // Speed and density.
    if (method == 1 || method == 3) {
        // Reverses SetThreePins: on, on, off counts 1 + 2 and gives index 4. All three off is the
        // number 0 and gives index 1. If no pin is on but some are no change, the number is
        // unknown and the result is -1.
        auto readThree = [this](int a, int b, int c) -> int {
            const int pa = Pin(1, a), pb = Pin(1, b), pc = Pin(1, c);
            if (pa == PIN_OFF && pb == PIN_OFF && pc == PIN_OFF)
                return 1;
            const int v = (pa == PIN_ON ? 1 : 0) + (pb == PIN_ON ? 2 : 0) + (pc == PIN_ON ? 4 : 0);
            return v != 0 ? v + 1 : -1;
        };
        SelectIfPresent(m_cbSpeed, readThree(1, 2, 3));
        SelectIfPresent(m_cbDensity, readThree(6, 7, 8));
        // With both methods on offer, speed and density can be edited just while pin 4 selects the
        // memory switch, the same rule that OnMethod applies after a click.
        const bool allowed = method == 1 || (method == 3 && Pin(1, 4) == PIN_ON);
        m_cbSpeed->setEnabled(m_cbSpeed->count() > 0 && allowed);
        m_cbDensity->setEnabled(m_cbDensity->count() > 0 && allowed);
    }

    // Font.
    {
        const int p3 = Pin(4, 3), p4 = Pin(4, 4);
        // Index 0 remains for all other patterns, such as both pins on or either one set to no
        // change.
        int idx = 0;
        if (p3 == PIN_OFF && p4 == PIN_OFF)
            idx = 1;
        else if (p3 == PIN_ON && p4 == PIN_OFF)
            idx = 2;
        else if (p3 == PIN_OFF && p4 == PIN_ON)
            idx = 3;
        SelectIfPresent(m_cbFont, idx);
        m_cbFont->setEnabled(m_cbFont->count() > 0);
    }

    // Code page or double-byte set.
    int v = 0;
    // Switch 12 is copied while it is being read, before a handler can change it, because
    // EncodeCodePage restores from this copy. Each further call with a record replaces the copy.
    for (int p = 1; p <= 8; ++p) {
        m_nSavedSwitch12[p - 1] = Pin(12, p);
        if (Pin(12, p) == PIN_ON)
            v |= 1 << (p - 1);
    }
    // Code 2 stands for two list entries, so the number alone cannot select one. The entry
    // containing the text of the hidden fonts label is taken instead, so SetFontsLabel has to run
    // before this. Any other pin of switch 12 being on makes v larger than 3 and leads to the code
    // page branch.
    if (v >= 1 && v <= 3) {
        const QString fonts = m_lblFonts->text();
        for (int i = 0; i < m_cbDoubleByte->count(); ++i) {
            if (m_cbDoubleByte->itemText(i).contains(fonts)) {
                m_cbDoubleByte->setCurrentIndex(i);
                break;
            }
        }
        m_cbCodePage->setCurrentIndex(-1);
    } else {
        const int k = (Pin(2, 4) == PIN_ON ? 1 : 0) + (Pin(2, 5) == PIN_ON ? 2 : 0) + (Pin(2, 6) == PIN_ON ? 4 : 0)
            + (Pin(2, 7) == PIN_ON ? 8 : 0) + (Pin(2, 8) == PIN_ON ? 16 : 0) + (Pin(2, 3) == PIN_ON ? 32 : 0);
        SelectIfPresent(m_cbCodePage, k);
    }
    // Both boxes were cleared above, so both lists are locked again and merely show the record.
    // Ticking a box unlocks its list.
    m_cbDoubleByte->setEnabled(false);
    m_cbCodePage->setEnabled(false);

    // Emulation.
    {
        // Gives the same indexes as SetThreePins writes, but tolerates odd patterns: pins 1 and 2
        // on give 4, pin 1 without pin 2 gives 2, and pin 3 is ignored whenever pin 1 or 2 is on.
        // No pin on, even with some at no change, gives 1.
        const int p1 = Pin(3, 1), p2 = Pin(3, 2), p3 = Pin(3, 3);
        int idx;
        if (p1 == PIN_OFF && p2 == PIN_OFF && p3 == PIN_OFF)
            idx = 1;
        else if (p1 == PIN_ON)
            idx = p2 == PIN_ON ? 4 : 2;
        else if (p2 == PIN_ON)
            idx = 3;
        else if (p3 == PIN_ON)
            idx = 5;
        else
            idx = 1;
        SelectIfPresent(m_cbEmulation, idx);
        m_cbEmulation->setEnabled(m_cbEmulation->count() > 0);
    }

    if (info && info->bPowerSave)
        EnablePowerSave(TRUE);
    update();
}

void CVMSM_PrinterSetDlg::EnablePowerSave(BOOL bEnable)
{
    m_rdoPsEnable->setEnabled(bEnable != FALSE);
    m_rdoPsDisable->setEnabled(bEnable != FALSE);
    m_editEntranceTime->setEnabled(bEnable != FALSE);
}

// The type is 1 to 5, found by searching the chosen entry's text for a key, with case respected.
// On FALSE the target of pnType is left unchanged; pnType may be null when just the answer is
// wanted.
BOOL CVMSM_PrinterSetDlg::GetDoubleByteFont(int* pnType) const
{
    if (!m_chkDouble->isChecked() || m_cbDoubleByte->currentIndex() < 0)
        return FALSE;
    const QString text = m_cbDoubleByte->currentText();
    for (int i = 0; i < 5; ++i) {
        if (text.contains(QLatin1String(kDoubleByteKeys[i]))) {
            if (pnType)
                *pnType = i + 1;
            return TRUE;
        }
    }
    return FALSE;
}

void CVMSM_PrinterSetDlg::SetModelLabel(const QString& text) { m_lblModel->setText(text); }

// Converts from the local 8-bit encoding. A null or empty text, or one longer than 127 characters
// after conversion, leaves the label blank instead of cut short.
void CVMSM_PrinterSetDlg::SetModelLabelA(const char* text)
{
    const QString wide = text ? QString::fromLocal8Bit(text) : QString();
    m_lblModel->setText(wide.size() >= 1 && wide.size() <= 127 ? wide : QString());
}

void CVMSM_PrinterSetDlg::SetFirmwareLabel(const QString& text) { m_lblFirmware->setText(text); }
void CVMSM_PrinterSetDlg::SetFontsLabel(const QString& text) { m_lblFonts->setText(text); }
QString CVMSM_PrinterSetDlg::GetModelLabel() const { return m_lblModel->text(); }
QString CVMSM_PrinterSetDlg::GetFirmwareLabel() const { return m_lblFirmware->text(); }
QString CVMSM_PrinterSetDlg::GetFontsLabel() const { return m_lblFonts->text(); }

// Blanks around the number are accepted. Empty or non-numeric text gives 0, so a caller cannot
// tell it from an entered 0; a negative number is returned as it is.
int CVMSM_PrinterSetDlg::GetEntranceTime() const
{
    bool ok = false;
    const int v = m_editEntranceTime->text().trimmed().toInt(&ok);
    return ok ? v : 0;
}

void CVMSM_PrinterSetDlg::SetEntranceTime(int nSeconds) { m_editEntranceTime->setText(QString::number(nSeconds)); }

bool CVMSM_PrinterSetDlg::IsPowerSaveEnabledChecked() const { return m_rdoPsEnable->isChecked(); }

// Shows a state without storing it anywhere else. The time field can be edited only while power
// saving is on, but it still shows the seconds given when it is off.
void CVMSM_PrinterSetDlg::ShowPowerSave(bool bEnabled, int nSeconds)
{
    if (bEnabled)
        CheckRadio(m_rdoPsEnable, m_rdoPsDisable);
    else
        CheckRadio(m_rdoPsDisable, m_rdoPsEnable);
    m_editEntranceTime->setEnabled(bEnabled);
    SetEntranceTime(nSeconds);
}

// The tab belongs to every model, and also appears when there is no model record.
bool CVMSM_PrinterSetDlg::PresentFor(const _PRINTER_INFO* pInfo) const
{
    (void)pInfo;
    return true;
}
