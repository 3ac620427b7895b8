/*
 * Builds the whole notice in its constructor from one centred label; it has no button to close it,
 * though QDialog's default Escape handling still applies.
 */
#include "WaitingMsgDlg.h"
#include <QLabel>
#include <QVBoxLayout>

CWaitingMsgDlg::CWaitingMsgDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Constructing the layout with the dialog as parent installs it, and the dialog then deletes
    // both layout and label.
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("Please wait...... During Initializing"), this);
    text->setObjectName(QStringLiteral("id808"));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->setContentsMargins(24, 16, 24, 16);
    setFocusPolicy(Qt::StrongFocus);
}
