#pragma once
// The port manager: the one owner of the current printer port. Every printer write
// and read of the program goes through g_PortMng.
#include "WinTypes.h"
#include <QString>

enum PORT_INTERFACE {
    INTERFACE_SERIAL = 0,
    INTERFACE_PARALLEL = 1,
    INTERFACE_USB = 2,
    INTERFACE_LAN = 3,
    INTERFACE_WLAN = 4,
};

// Serial stop-bit and parity codes as the settings carry them.
enum { ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2 };
enum { NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4 };
// Flow choice: list position in the main dialog.
enum { FLOW_HARDWARE = 0, FLOW_XONXOFF = 1, FLOW_NONE = 2 };

struct _PORT_SETTINGS {
    QString strPortName;
    DWORD dwBaudRate = 0;
    int nDataBits = 0;
    int nStopBits = 0;
    int nParity = 0;
    int nFlowControl = 0;
    COMMTIMEOUTS Timeouts{10, 10, 10, 0, 0};
    DWORD dwInBufferSize = 8149;
    DWORD dwOutBufferSize = 8149;
    int nNetPort = 0;
};

class CPortCom;
class CPortLpt;
class CPortUsb;
class CPortEthernet;

class CPortMng {
public:
    CPortMng();
    virtual ~CPortMng();
    CPortMng(const CPortMng&) = delete;
    CPortMng& operator=(const CPortMng&) = delete;

    // Closes the current port, creates the object the port name calls for, keeps the
    // settings. FALSE when the new object refused them (it stays current all the same).
    BOOL SetSettings(_PORT_SETTINGS settings, int nInterface);
    // TRUE when the port is open (also when it already was).
    BOOL Open();
    // Closes and deletes the port object; kind and settings stay.
    void Close();
    // Bytes accepted / read (never more than nLength); 0 means failure after the one
    // close, 150 ms pause, reopen and retry. No data or a length of 0 returns 0 at once,
    // and so does a call without a port object (after Close).
    DWORD Write(const void* pData, DWORD nLength);
    DWORD Read(void* pBuffer, DWORD nLength);

    // True when a port object exists and is open.
    bool IsOpen() const;
    // The object that m_nInterface names (nullptr when there is none).
    void* m_pPort = nullptr;
    int m_nInterface = INTERFACE_SERIAL;
    _PORT_SETTINGS m_PortSettings;
    // Device path of the last USB device opened.
    QString m_strUsbDevicePath;

private:
    BOOL CreatePort();
    DWORD WriteOnce(const void* pData, DWORD nLength);
    DWORD ReadOnce(void* pBuffer, DWORD nLength);
    void DeletePort();
};

extern CPortMng g_PortMng;
