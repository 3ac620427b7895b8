#pragma once
// Asks the character code table for ESC t n from the list of string 107.
#include <QDialog>

class QComboBox;
class QPushButton;

class CCMD_CodepageDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 149 };
    enum { IDC_OK = 1, IDC_CODEPAGE = 11 };

    explicit CCMD_CodepageDlg(QWidget* parent = nullptr);

    // List index of the chosen entry.
    int m_nCodepage = 0;

    void OnOK();
    QComboBox* CodepageList() const { return m_cbCodepage; }
    QPushButton* OkButton() const { return m_btnOk; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void OnInitDialog();

    QComboBox* m_cbCodepage = nullptr;
    QPushButton* m_btnOk = nullptr;
    bool m_bInitDone = false;
};
