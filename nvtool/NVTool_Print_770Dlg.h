#pragma once
// Printing and deleting the NV graphics stored in the printer under key codes
// (GS ( L): the printer's key-code list, print one or all, delete one or all, and
// print a key code the operator types.
#include "link/WinTypes.h"
#include "nvtool/NVPrinter.h"
#include <QByteArray>
#include <QDialog>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QPushButton;

class CNVTool_Print_770Dlg : public QDialog {
    Q_OBJECT
public:
    explicit CNVTool_Print_770Dlg(QWidget* parent = nullptr);

    // "NV Image Address": the key codes as last read from the printer.
    QListWidget* m_lstCodes = nullptr;
    QPushButton* m_btnGetList = nullptr;
    QPushButton* m_btnRemove = nullptr;
    QPushButton* m_btnRemoveAll = nullptr;
    QPushButton* m_btnPrint = nullptr;
    QPushButton* m_btnPrintAll = nullptr;
    QLineEdit* m_editCustom = nullptr;
    QPushButton* m_btnCustomPrint = nullptr;
    QPushButton* m_btnClose = nullptr;

    // Opening: "00" as the custom key code, the model name as title, the list read.
    void OnInitDialog();
    // Runs OnInitDialog, then the modal loop.
    int exec() override;
    // Remove, Remove All, Print and Print All together.
    void EnableListButtons(BOOL bEnable);

public slots:
    void OnGetAddressList();
    void OnRemove();
    void OnRemoveAll();
    void OnPrint();
    void OnPrintAll();
    void OnCustomPrint();

private:
    void GetAddressListUsb();
    void GetAddressListBytes();
    // The list box, buttons and message for a list read.
    void ShowAddressList(const nvprinter::KeyCodeList& list, bool bUsb);
    // GS ( L function 69 for the key code; FALSE (message 524) when the write fails.
    BOOL PrintKeyCode(BYTE c1, BYTE c2);

    bool m_bInitDone = false;
};
