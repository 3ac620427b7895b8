#pragma once
#include <QDialog>

// Placeholder NV image tool until the real one lands.
class CNVToolDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNVToolDlg(QWidget* parent = nullptr) : QDialog(parent) {}
};
