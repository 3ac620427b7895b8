#pragma once
#include <QDialog>

// Placeholder command test editor until the real one lands.
class CCommandTestDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCommandTestDlg(QWidget* parent = nullptr) : QDialog(parent) {}
};
