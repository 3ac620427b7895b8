#pragma once
// The main dialog: connection panel, Connect and printer identification, the tool
// buttons and the language list. Frameless; dragged by its banner.
#include "app/core/PrefsStatic.h"
#include "app/core/PrinterInfo.h"
#include "link/PortMng.h"
#include "link/WinTypes.h"
#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QMap>
#include <QStringList>
#include <memory>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class CQueueRedirector;
struct _PRINTER_INFO;

// A dotted IPv4 address in four fields of 0..255; a blank field counts as 0.
class CIPAddressCtrl : public QFrame {
    Q_OBJECT
public:
    explicit CIPAddressCtrl(QWidget* parent = nullptr);
    // The number of fields that are not blank; the four bytes in order.
    int GetAddress(BYTE& b1, BYTE& b2, BYTE& b3, BYTE& b4) const;
    void SetAddress(BYTE b1, BYTE b2, BYTE b3, BYTE b4);
    QLineEdit* Field(int i) const { return m_fields[i]; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QLineEdit* m_fields[4] = {};
};

// The constant lists of the connection panel.
extern const QStringList g_strComPorts;
extern const QStringList g_strLptPorts;
extern const QStringList g_strBaudRates;
extern const QStringList g_strDataBits;
extern const QStringList g_strStopBits;

class CTessalyDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids of the dialog template.
    enum {
        IDC_BANNER = 880,
        IDC_RADIO_SERIAL = 1044,
        IDC_RADIO_PARALLEL = 1046,
        IDC_RADIO_USB = 1048,
        IDC_RADIO_LAN = 1050,
        IDC_RADIO_WLAN = 1051,
        IDC_PORT = 1053,
        IDC_BAUDRATE = 1056,
        IDC_DATABITS = 1057,
        IDC_PARITY = 1058,
        IDC_STOPBITS = 1061,
        IDC_FLOWCONTROL = 1073,
        IDC_IPADDRESS = 1065,
        IDC_NETPORT = 1068,
        IDC_CONNECT = 829,
        IDC_DISCONNECT = 838,
        IDC_VMSM = 1126,
        IDC_NVTOOL = 809,
        IDC_COMMANDTEST = 874,
        IDC_WATERMARK = 816,
        IDC_FONTARTIST = 822,
        IDC_LANGUAGE_LABEL = 1083,
        IDC_LANGUAGE = 1082,
        IDC_EXIT = 2,
        IDC_MODELNAME = 1035,
        IDC_COPYRIGHT = 1036,
    };

    explicit CTessalyDlg(QWidget* parent = nullptr);
    ~CTessalyDlg() override;

    // The control of a template id (nullptr for an unknown id).
    QWidget* GetDlgItem(int nID) const;
    // Replaces the queue redirector (tests put a recording one in).
    void SetQueueRedirector(std::unique_ptr<CQueueRedirector> redirector);

    // Connect and printer identification.
    void OnConnect();
    // Serial, parallel and USB settings from the panel.
    void FillPortSettings(_PORT_SETTINGS& settings);

    // Queue redirection while connected.
    void RestorePrinterQueues();
    void RedirectPrinterQueues(const QString& strPortName);
    // Port list from a "^"-joined USB entry list; an empty list puts the radios back to
    // the interface selected before.
    void FillUsbPortList(const QString& strList, int nPrevInterface);

    void LoadSettings();
    void SaveSettings();
    void EnableInterfaceControls(int nInterface, BOOL bFill);
    void ShowConnectState(BOOL bConnected);

    // The rectangle the model name is drawn in (client coordinates).
    QRect ModelNameRect() const { return m_rcModelName; }

    int m_nInterface = INTERFACE_SERIAL;

    CPrefsStatic* m_stcBanner = nullptr;
    QComboBox* m_cbPort = nullptr;
    QComboBox* m_cbBaudRate = nullptr;
    QComboBox* m_cbDataBits = nullptr;
    QComboBox* m_cbFlowControl = nullptr;
    QComboBox* m_cbParity = nullptr;
    QComboBox* m_cbStopBits = nullptr;
    CIPAddressCtrl* m_ipAddress = nullptr;
    QLineEdit* m_edtNetPort = nullptr;
    QComboBox* m_cbLanguage = nullptr;

public slots:
    void OnDisconnect();
    void OnVMSManager();
    void OnNVTool();
    void OnCommandTest();
    void OnWatermarkTool();
    void OnFontArtist();

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private slots:
    void OnInterfaceRadio();
    void OnSelchangeLanguage(int nIndex);

private:
    void CreateControls();
    void InitTitle();
    void InitControls();
    void SetInterfaceRadio(int nInterface);
    int InterfaceFromRadios() const;
    void ReloadNetSettings();
    void DrawModelName(QPainter& p, const QString& text, int height, int weight, QColor colour, const QRect& rc);

    QMap<int, QWidget*> m_controls;
    QButtonGroup* m_radios = nullptr;
    std::unique_ptr<CQueueRedirector> m_queues;
    QImage m_hSkin;
    // Edges of the skin's destination as the template gives them (right/bottom exclusive).
    int m_rcSkinLeft = 0, m_rcSkinTop = 0, m_rcSkinRight = 0, m_rcSkinBottom = 0;
    QRect m_rcModelName;
};
