#pragma once
#include <QDialog>

// Placeholder settings manager until the real one lands.
class CVMSManagerDlg : public QDialog {
    Q_OBJECT
public:
    explicit CVMSManagerDlg(QWidget* parent = nullptr) : QDialog(parent) {}
};
