/*
 * Lets the user pick a line spacing from 0 to 255 or tick the default, with a small arrow control
 * that steps the number. The arrow control holds no position of its own: it reads and rewrites the
 * text of its buddy edit. Values pass between the controls and the dialog's public members through
 * UpdateData, which works in both directions. The caller therefore sets the members before the
 * first show and reads them after OK.
 */
#include "CMD_LineSpacingDlg.h"
#include "app/core/WaitCursor.h"
#include "cmdtest/CmdMessages.h"
#include "res/Messages.h"
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_btnUp = new QToolButton(this);
    m_btnUp->setArrowType(Qt::UpArrow);
    m_btnUp->setAutoRepeat(true);
    m_btnDown = new QToolButton(this);
    m_btnDown->setArrowType(Qt::DownArrow);
    m_btnDown->setAutoRepeat(true);
    for (QToolButton* b : {m_btnUp, m_btnDown}) {
        // Without focus of their own, the arrows leave the keyboard in the edit, so its Up and
        // Down keys go on working after a click.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(16, 11);
        column->addWidget(b);
    }
    connect(m_btnUp, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_btnDown, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CSpinButtonCtrl::SetBuddy(QLineEdit* pBuddy)
{
    // The event filter is what brings the buddy's Up and Down keys here. A null pointer detaches
    // the control: GetPos then gives the lower limit and SetPos does nothing.
    if (m_pBuddy)
        m_pBuddy->removeEventFilter(this);
    m_pBuddy = pBuddy;
    if (m_pBuddy)
        m_pBuddy->installEventFilter(this);
}

void CSpinButtonCtrl::SetRange32(int nLower, int nUpper)
{
    m_nLower = nLower;
    m_nUpper = nUpper;
}

int CSpinButtonCtrl::GetPos() const
{
    if (!m_pBuddy)
        return m_nLower;
    bool ok = false;
    const int value = m_pBuddy->text().trimmed().toInt(&ok);
    return ok && value >= m_nLower && value <= m_nUpper ? value : m_nLower;
}

void CSpinButtonCtrl::SetPos(int nPos)
{
    if (m_pBuddy)
        m_pBuddy->setText(QString::number(nPos));
}

void CSpinButtonCtrl::Step(int nDelta)
{
    // The enabled check is needed for the keys, which arrive through the buddy and not through the
    // arrow buttons. A reversed range is refused because its span could be 0, and the remainder
    // below would divide by it.
    if (!isEnabled() || m_nUpper < m_nLower)
        return;
    // The 64-bit type keeps a wide range from overflowing int. Positions count from the lower
    // limit: for 0 to 255 the span is 256, so 255 + 1 gives 256 % 256 = 0, while 0 - 1 gives -1,
    // whose remainder stays -1 in C++ and becomes 255 once the span is added.
    const long long span = (long long)m_nUpper - m_nLower + 1;
    long long pos = (long long)GetPos() - m_nLower + nDelta;
    pos %= span;
    if (pos < 0)
        pos += span;
    SetPos(int(pos + m_nLower));
}

bool CSpinButtonCtrl::eventFilter(QObject* o, QEvent* e)
{
    if (o == m_pBuddy && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            // The key is consumed, so the edit does not handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

// ---------------------------------------------------------------------------------------

CCMD_LineSpacingDlg::CCMD_LineSpacingDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select Range(0~255)"));
    auto* outer = new QVBoxLayout(this);
    m_chkDefault = new QCheckBox(QStringLiteral("Default Line Spacing"), this);
    m_items.insert(IDC_DEFAULT, m_chkDefault);
    outer->addWidget(m_chkDefault);

    auto* row = new QHBoxLayout;
    m_edtLineSpacing = new QLineEdit(this);
    // The user can change the number only by stepping it, which keeps it inside the range of the
    // arrows.
    m_edtLineSpacing->setReadOnly(true);
    m_edtLineSpacing->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    m_items.insert(IDC_LINE_SPACING, m_edtLineSpacing);
    m_spin = new CSpinButtonCtrl(this);
    m_spin->SetBuddy(m_edtLineSpacing);
    m_items.insert(IDC_SPIN, m_spin);
    row->addWidget(m_edtLineSpacing, 1);
    row->addWidget(m_spin);
    outer->addLayout(row);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    m_items.insert(IDC_OK, ok);
    outer->addWidget(ok, 0, Qt::AlignRight);

    connect(m_chkDefault, &QCheckBox::clicked, this, &CCMD_LineSpacingDlg::OnDefaultCheck);
    connect(ok, &QPushButton::clicked, this, &CCMD_LineSpacingDlg::OnOK);
}

void CCMD_LineSpacingDlg::showEvent(QShowEvent* e)
{
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
    QDialog::showEvent(e);
}

void CCMD_LineSpacingDlg::OnInitDialog()
{
    // The range comes before any step can happen, as the arrows would otherwise wrap at their
    // initial limit of 100.
    m_spin->SetRange32(0, 255);
    UpdateData(FALSE);
}

BOOL CCMD_LineSpacingDlg::UpdateData(BOOL bSaveAndValidate)
{
    if (!bSaveAndValidate) {
        m_chkDefault->setChecked(m_bDefault != 0);
        m_edtLineSpacing->setText(QString::number(m_nLineSpacing));
        return TRUE;
    }
    // The tick is stored before the number is parsed, so it is kept even when the text is refused.
    m_bDefault = m_chkDefault->isChecked() ? 1 : 0;
    bool ok = false;
    const int value = m_edtLineSpacing->text().trimmed().toInt(&ok);
    if (!ok) {
        TsyMessageBox(IDS_CMD_PARSE_INT, MB_ICONWARNING);
        m_edtLineSpacing->setFocus();
        return FALSE;
    }
    m_nLineSpacing = value;
    if (value < 0 || value > 255) {
        TsyMessageBox(IDS_CMD_PARSE_LINE_SPACING, MB_ICONWARNING);
        m_edtLineSpacing->setFocus();
        return FALSE;
    }
    return TRUE;
}

void CCMD_LineSpacingDlg::OnDefaultCheck()
{
    // Reading first carries the new tick into m_bDefault; without it the closing UpdateData(FALSE)
    // would put the old tick back. That call does not lead here again, since setChecked does not
    // emit clicked.
    UpdateData(TRUE);
    const bool enable = !m_chkDefault->isChecked();
    m_edtLineSpacing->setEnabled(enable);
    m_spin->setEnabled(enable);
    UpdateData(FALSE);
}

void CCMD_LineSpacingDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    accept();
}
