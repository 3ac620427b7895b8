#pragma once
// The Bluetooth tab: reads and writes the configuration of the printer's Bluetooth
// module with its own Get Status and Set Status buttons, apart from the status record
// and the manager's own Get and Set. A successful Set ends the manager with OK (the
// printer must be restarted), which the tab asks for through requestOk().
//
// The PIN code is shown masked, kept only in the edit and m_strPIN, and goes nowhere
// but to the printer; no message carries it.
#include "VMSMPage.h"
#include "VMSMTabCommands.h"
#include "link/WinTypes.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CVMSM_BluetoothDlg : public CVMSMPage {
    Q_OBJECT
public:
    enum { IDD = 1138 };
    enum { MAX_PIN = 16, MAX_NAME = 30 };
    explicit CVMSM_BluetoothDlg(QWidget* parent = nullptr);
    bool PresentFor(const _PRINTER_INFO* pInfo) const override;
    unsigned CaptionID() const override { return 210; }
    // Reads and writes the printer with its own buttons.
    bool UsesStatusButtons() const override { return false; }
    void Selected() override {}
    ~CVMSM_BluetoothDlg() override;

    QString m_strPIN;  // edit 896
    QString m_strName; // edit 901
    QComboBox* m_cbMode = nullptr; // 1054

    // Reads the module's configuration into the controls. FALSE (after the query's
    // message) on the first bad or missing reply, or without a model record.
    BOOL ReadStatus();
    // Writes the configuration and the automatic reconnection. FALSE (after message
    // 250 or 251) when a command was not taken whole.
    BOOL WriteStatus();

    // Get Status and Set Status buttons.
    void OnGetStatus();
    void OnSetStatus();

signals:
    void requestOk();

private:
    void ClearControls();
    // Enables or disables 1045, 1044, 1054, 896, 901, 1055 and 1056, taking their values.
    void EnableEditable(bool bEnable);
    void UpdateData(bool bSaveAndValidate);
    void OnReconnectRadio();
    // Reads the reply of a query into buffer (cleared, BT_REPLY_BUFFER bytes).
    int ReadReply(BT_QUERY q, BYTE* pBuffer);
    // Sends query q and reads its reply; false (after message nFailID) when unusable.
    bool Query(BT_QUERY q, unsigned nFailID, BYTE* pBuffer, int* pnLength);
    BOOL FailRead(unsigned nMessageID);

    QRadioButton* m_rdoCryptDisable = nullptr; // 1045
    QRadioButton* m_rdoCryptEnable = nullptr;  // 1044
    QLineEdit* m_editPIN = nullptr;            // 896
    QLineEdit* m_editName = nullptr;           // 901
    QPushButton* m_btnGet = nullptr;           // 1055
    QPushButton* m_btnSet = nullptr;           // 1056
    QLabel* m_lblOpMode = nullptr;             // 1062
    QLabel* m_lblFirmware = nullptr;           // 1059
    QLabel* m_lblHardware = nullptr;           // 1058
    QLabel* m_lblProtocol = nullptr;           // 1060
    QLabel* m_lblSerial = nullptr;             // 1061
    QRadioButton* m_rdoReconDisable = nullptr; // 1042
    QRadioButton* m_rdoReconEnable = nullptr;  // 1068
    QLineEdit* m_editCount = nullptr;          // 2011
    QLineEdit* m_editInterval = nullptr;       // 2012
};
