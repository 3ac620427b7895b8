/*
 * Offers a list of codepages filled on first show, preselects the index the caller stored in
 * m_nCodepage beforehand, and writes the chosen index back there only on OK.
 */
#include "CMD_CodepageDlg.h"
#include "app/core/SharedFunctions.h"
#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

CCMD_CodepageDlg::CCMD_CodepageDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select Codepage"));
    auto* outer = new QVBoxLayout(this);
    m_cbCodepage = new QComboBox(this);
    m_cbCodepage->setObjectName(QStringLiteral("id%1").arg(IDC_CODEPAGE));
    outer->addWidget(m_cbCodepage);
    m_btnOk = new QPushButton(QStringLiteral("OK"), this);
    m_btnOk->setDefault(true);
    outer->addWidget(m_btnOk, 0, Qt::AlignRight);
    connect(m_btnOk, &QPushButton::clicked, this, &CCMD_CodepageDlg::OnOK);
}

void CCMD_CodepageDlg::showEvent(QShowEvent* e)
{
    // Runs once per object: a later show keeps the list and its selection, and a new m_nCodepage
    // is then not read.
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
        // The dialog takes the size of the filled list before it shows.
        adjustSize();
    }
    QDialog::showEvent(e);
}

void CCMD_CodepageDlg::OnInitDialog()
{
    FillComboFromString(107, m_cbCodepage, 0);
    // An index outside the filled list selects entry 0: with 5 entries, both 7 and -1 become 0.
    m_cbCodepage->setCurrentIndex(m_nCodepage >= 0 && m_nCodepage < m_cbCodepage->count() ? m_nCodepage : 0);
}

void CCMD_CodepageDlg::OnOK()
{
    m_nCodepage = m_cbCodepage->currentIndex();
    accept();
}
