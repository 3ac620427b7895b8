/*
 * Asks for a key code of one or two characters and hands it back as two bytes in m_byKeyCode. The
 * caller fills m_listUsedCodes before exec, which reloads the edit field from m_strAddress; OnOK
 * then checks the entry, stores the bytes and ends the dialog with IDOK. After IDCANCEL the bytes
 * are as they were before.
 */
#include "NVTool_Down_AddrdefDlg.h"
#include "NVToolDlg.h"
#include "res/Messages.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CNVTool_Down_AddrdefDlg::CNVTool_Down_AddrdefDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Set NV Image Address"));
    m_editAddress = new QLineEdit(m_strAddress, this);
    m_editAddress->setMaxLength(2);
    m_btnOK = new QPushButton(tr("OK"), this);
    m_btnCancel = new QPushButton(tr("Cancel"), this);
    m_btnOK->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_editAddress);
    layout->addLayout(buttons);

    // A key code needs at least one character.
    connect(m_editAddress, &QLineEdit::textChanged, this,
        [this](const QString& text) { m_btnOK->setEnabled(!text.isEmpty()); });
    connect(m_btnOK, &QPushButton::clicked, this, &CNVTool_Down_AddrdefDlg::OnOK);
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
}

int CNVTool_Down_AddrdefDlg::exec()
{
    m_editAddress->setText(m_strAddress);
    return RunNVModal(*this);
}

void CNVTool_Down_AddrdefDlg::OnOK()
{
    m_strAddress = m_editAddress->text().left(2);
    if (m_strAddress.isEmpty())
        return;
    if (m_listUsedCodes.contains(m_strAddress, Qt::CaseSensitive)) {
        TsyMessageBox(185, MB_ICONWARNING);
        return;
    }
    // Each character gives its low byte, and a missing second one gives 0: "A1" becomes 0x41 0x31,
    // "A" becomes 0x41 0x00.
    m_byKeyCode[0] = BYTE(m_strAddress[0].unicode() & 0xFF);
    m_byKeyCode[1] = m_strAddress.size() > 1 ? BYTE(m_strAddress[1].unicode() & 0xFF) : 0;
    done(IDOK);
}
