#pragma once
#include <QDialog>

// Placeholder watermark tool until the real one lands.
class CWatermarkDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWatermarkDlg(QWidget* parent = nullptr) : QDialog(parent) {}
};
