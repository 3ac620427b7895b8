#pragma once
// Asks the operator for the key code of one NV graphics picture; a code already used
// in the printer is refused.
#include "link/WinTypes.h"
#include <QDialog>
#include <QStringList>

class QLineEdit;
class QPushButton;

class CNVTool_Down_AddrdefDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNVTool_Down_AddrdefDlg(QWidget* parent = nullptr);

    // The key codes already used (two characters each).
    QStringList m_listUsedCodes;
    // The chosen key code: the low bytes of the entry's first two characters.
    BYTE m_byKeyCode[2] = {0, 0};
    QString m_strAddress = QStringLiteral("00");

    QLineEdit* m_editAddress = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;

    int exec() override;

public slots:
    // A used code (compared exactly): message 185 and the dialog stays open.
    void OnOK();
};
