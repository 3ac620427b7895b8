#pragma once
#include <QDialog>

// Placeholder Font Artist until the real one lands.
class CFontArtistDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFontArtistDlg(QWidget* parent = nullptr) : QDialog(parent) {}
};
