#pragma once
#include <QDialog>

// Placeholder main dialog until the real one lands.
class CTessalyDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTessalyDlg(QWidget* parent = nullptr) : QDialog(parent) {}
};
