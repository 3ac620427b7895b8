#pragma once
// Printing and deleting the images of the two-colour NV function, after a check that
// the printer's firmware knows that function.
#include "link/WinTypes.h"
#include <QDialog>

class QListWidget;
class QPushButton;
class QRadioButton;

class CNVTool_Print_NFColorDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNVTool_Print_NFColorDlg(QWidget* parent = nullptr);

    // Number of the last image Print All prints (they count from 0).
    static constexpr int kLastImage = 77;

    // "NV Image List": an entry's index is the stored image's number.
    QListWidget* m_lstImages = nullptr;
    QPushButton* m_btnRemoveAll = nullptr;
    QPushButton* m_btnPrint = nullptr;
    QPushButton* m_btnPrintAll = nullptr;
    QRadioButton* m_radioNoHeader = nullptr;
    QRadioButton* m_radioAddHeader = nullptr;
    QPushButton* m_btnClose = nullptr;

    // Opening: "None Header", then the firmware check. FALSE when the check failed (the
    // dialog then ends at once with OK).
    BOOL OnInitDialog();
    int exec() override;
    // nvdown::CheckTwoColorFirmware.
    BOOL CheckFirmware();

public slots:
    void OnPrint();
    void OnPrintAll();
    void OnRemoveAll();

private:
    // The header line when "Add Header" is checked, then the print command of image n.
    // FALSE (message 524) at the first write that fails.
    BOOL PrintImage(int n);

    bool m_bInitDone = false;
    bool m_bInitResult = false;
};
