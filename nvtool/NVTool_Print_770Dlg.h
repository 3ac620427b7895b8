#pragma once
// Printing and deleting the NV graphics stored in the printer under key codes
// (GS ( L): the printer's key-code list, print one or all, delete one or all, and
// print a key code the operator types.
#include "link/WinTypes.h"
#include <QByteArray>
#include <QDialog>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace nvprint {
// Bytes of the key-code list reply read byte by byte (serial, parallel, LAN, WLAN), and
// the failed one-byte reads after which that reading gives up.
constexpr int kByteReplyBytes = 90;
constexpr int kByteReplyMisses = 21;

// Over USB the key-code list reply is read in blocks as the download dialog reads it
// (nvdown::CollectKeyCodeReply), an empty read ending it.
// Other interfaces: one byte a read; a read that brings no byte, or a first reply byte
// below 20h, is a miss. Ends after the 21st miss, after a 00 byte or with 90 bytes.
QByteArray CollectByteKeyCodeReply();
// Whether the reply is a key-code list (37 72 40|41 and a fourth byte).
bool IsKeyCodeListReply(const QByteArray& reply);
// The key codes of a list reply: pairs from the fourth byte on while a pair starts
// before the last byte, up to a 00 first byte.
QStringList KeyCodesOfReply(const QByteArray& reply);
// The two bytes of a key code text: the low bytes of its first two characters (00 for
// a missing second one).
void KeyCodeBytes(const QString& code, BYTE& c1, BYTE& c2);
} // namespace nvprint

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
    // GS ( L function 69 for the key code; FALSE (message 524) when the write fails.
    BOOL PrintKeyCode(BYTE c1, BYTE c2);

    bool m_bInitDone = false;
};
