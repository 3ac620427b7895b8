#pragma once
// Asks the density of the old NV bit image's band data.
#include <QDialog>

class QRadioButton;

class CNVTool_ResolutionDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNVTool_ResolutionDlg(QWidget* parent = nullptr);

    // 0 single, 1 double, 2 quad density.
    int m_nResolution = 0;
    QRadioButton* m_radio[3] = {};

    int exec() override;

public slots:
    void OnOK();
};
