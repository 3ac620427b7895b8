/*
 * Translates between two groups of radio buttons and three pins of switch 5, which is row 4 of the
 * record. ShowStatus reads the pins into the radios; OnLevel and OnCorrection write a click back
 * at once. The two groups meet in one place: switching saving on can also switch the correction
 * on, depending on what ShowStatus last found.
 */
#include "VMSM_PaperSaveDlg.h"
#include "app/core/PrinterInfo.h"
#include "VMSMWidgets.h"
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

CVMSM_PaperSaveDlg::CVMSM_PaperSaveDlg(QWidget* parent)
    : CVMSMPage(IDD, parent)
{
    auto* outer = new QVBoxLayout(this);
    auto* gLevel = new QGroupBox(QStringLiteral("Paper Save Level"), this);
    auto* lLevel = new QVBoxLayout(gLevel);
    const char* levels[4] = {"Disable", "Level 1", "Level 2", "Level 3 ( * English codepage only )"};
    for (int i = 0; i < 4; ++i) {
        // The ids run without a gap from 1084 to 1089, which lets Radio find a button by
        // subtraction.
        m_rdo[i] = Item(1084 + i, new QRadioButton(QString::fromLatin1(levels[i]), gLevel));
        lLevel->addWidget(m_rdo[i]);
        connect(m_rdo[i], &QRadioButton::clicked, this, &CVMSM_PaperSaveDlg::OnLevel);
    }
    outer->addWidget(gLevel);
    auto* gCut = new QGroupBox(QStringLiteral("Cutting Position Correction"), this);
    auto* lCut = new QVBoxLayout(gCut);
    m_rdo[4] = Item(1088, new QRadioButton(QStringLiteral("Enable"), gCut));
    m_rdo[5] = Item(1089, new QRadioButton(QStringLiteral("Disable"), gCut));
    for (int i = 4; i < 6; ++i) {
        lCut->addWidget(m_rdo[i]);
        connect(m_rdo[i], &QRadioButton::clicked, this, &CVMSM_PaperSaveDlg::OnCorrection);
    }
    outer->addWidget(gCut);
    outer->addStretch(1);
    for (QRadioButton* r : m_rdo)
        r->setEnabled(false);
}

QRadioButton* CVMSM_PaperSaveDlg::Radio(int nID) const
{
    return (nID >= 1084 && nID <= 1089) ? m_rdo[nID - 1084] : nullptr;
}

int CVMSM_PaperSaveDlg::Pin(int p) const { return m_pStatus ? int(m_pStatus->nPin[4][p]) : PIN_NO_CHANGE; }

void CVMSM_PaperSaveDlg::SetPin(int p, int v)
{
    if (m_pStatus)
        m_pStatus->nPin[4][p] = v;
}

void CVMSM_PaperSaveDlg::ShowStatus(BOOL bEnable)
{
    for (QRadioButton* r : m_rdo) {
        r->setEnabled(bEnable != FALSE);
        UncheckButton(r);
    }
    if (bEnable) {
        // Pin 3 counts 1 and pin 4 counts 2, so pin 3 off and pin 4 on gives level 2. A pin set to
        // no change counts as not on.
        const int n = (Pin(3) == PIN_ON ? 1 : 0) + (Pin(4) == PIN_ON ? 2 : 0);
        m_rdo[n]->setChecked(true);
        m_bSavingWasOn = n != 0;
        m_rdo[Pin(5) == PIN_ON ? 4 : 5]->setChecked(true);
    }
    update();
}

void CVMSM_PaperSaveDlg::OnLevel()
{
    // The old pins must be read before SetPin overwrites them. Example: if ShowStatus found saving
    // off, Disable to level 1 turns the correction on, while level 1 to level 2 leaves it alone.
    // If ShowStatus found saving on, no click here touches the correction.
    const bool wasOn = Pin(3) == PIN_ON || Pin(4) == PIN_ON;
    const bool level1or3 = m_rdo[1]->isChecked() || m_rdo[3]->isChecked();
    const bool level2or3 = m_rdo[2]->isChecked() || m_rdo[3]->isChecked();
    SetPin(3, level1or3 ? PIN_ON : PIN_OFF);
    SetPin(4, level2or3 ? PIN_ON : PIN_OFF);
    // Turning paper saving on from Disable turns the cutting position correction on too.
    if (!m_bSavingWasOn && (level1or3 || level2or3) && !wasOn) {
        SetPin(5, PIN_ON);
        m_rdo[4]->setChecked(true);
        UncheckButton(m_rdo[5]);
    }
}

void CVMSM_PaperSaveDlg::OnCorrection() { SetPin(5, m_rdo[4]->isChecked() ? PIN_ON : PIN_OFF); }

bool CVMSM_PaperSaveDlg::PresentFor(const _PRINTER_INFO* pInfo) const
{
    return pInfo && pInfo->bPaperSaveTab;
}
