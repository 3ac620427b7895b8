#pragma once
// The settings of one connection, as the main dialog hands them to the port manager and
// the manager to its port.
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
