/*
 * Offers three densities as radio buttons and hands the choice back in m_nResolution as 0, 1 or 2.
 * exec checks the button for the value the caller left there, and OnOK writes the new value before
 * ending with IDOK. Cancel ends with IDCANCEL and leaves the value alone.
 */
#include "NVTool_ResolutionDlg.h"
#include "NVToolDlg.h"
#include "res/Messages.h"
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CNVTool_ResolutionDlg::CNVTool_ResolutionDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Set resolution"));
    m_radio[0] = new QRadioButton(tr("Single Density (VQ-900 : 104 x 96, VQ-470 : 80 x 72)"), this);
    m_radio[1] = new QRadioButton(tr("Double Density (VQ-900 : 208 x 96, VQ-470 : 160 x 72)"), this);
    m_radio[2] = new QRadioButton(tr("Quad Density (VQ-900 : 208 x 192, VQ-470 : 160 x 144)"), this);
    auto* group = new QButtonGroup(this);
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < 3; ++i) {
        group->addButton(m_radio[i], i);
        layout->addWidget(m_radio[i]);
    }
    auto* ok = new QPushButton(tr("OK"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CNVTool_ResolutionDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
}

int CNVTool_ResolutionDlg::exec()
{
    // A value outside 0 to 2 leaves the buttons as they are; on a first opening none is then
    // checked, and OK gives 0.
    if (m_nResolution >= 0 && m_nResolution < 3)
        m_radio[m_nResolution]->setChecked(true);
    return RunNVModal(*this);
}

void CNVTool_ResolutionDlg::OnOK()
{
    m_nResolution = 0;
    for (int i = 0; i < 3; ++i) {
        if (m_radio[i]->isChecked())
            m_nResolution = i;
    }
    done(IDOK);
}
