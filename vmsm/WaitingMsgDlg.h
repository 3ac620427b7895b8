#pragma once
// "Please wait" notice shown, topmost and without a caption, while the settings
// manager runs its start-up check.
#include <QDialog>

class CWaitingMsgDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 101 };
    explicit CWaitingMsgDlg(QWidget* parent = nullptr);
};
