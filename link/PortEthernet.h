#pragma once
// A network printer over TCP (LAN and WLAN alike).
#include "PortMng.h"

class CPortEthernet {
public:
    // How long a connect, a blocked send and a receive may wait.
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kSendTimeoutMs = 10000;
    static constexpr int kReceiveTimeoutMs = 1000;

    CPortEthernet() = default;
    virtual ~CPortEthernet();
    CPortEthernet(const CPortEthernet&) = delete;
    CPortEthernet& operator=(const CPortEthernet&) = delete;

    // Takes the address and the TCP port; always TRUE.
    BOOL SetSettings(const _PORT_SETTINGS& settings);
    // Connects; on failure shows message 245 or 246 and returns FALSE. TRUE at once when
    // already connected.
    BOOL Open();
    void Close();
    BOOL IsOpen() const { return m_nSocket >= 0; }
    // Bytes sent; 0 when nothing could be sent. Pauses 1 ms after a send of up to 1024
    // bytes, 100 ms after a larger one; a send hands over the whole buffer.
    DWORD Write(const void* pData, DWORD nLength);
    // One receive of at most nLength bytes; 0 when nothing came within the bound, the
    // printer closed the connection or the socket failed.
    DWORD Read(void* pBuffer, DWORD nLength);

    // Tests shorten the receive bound; returns the previous one.
    static int SetReceiveTimeoutMs(int ms);

    QString m_strIPAddress;
    int m_nPort = 0;

private:
    static void ShowMessage(unsigned id);
    // Sends all nLength bytes, waiting for a closed window (bounded); the bytes sent.
    // failed: the socket failed or stayed closed before all were sent.
    DWORD SendBlocking(const char* p, DWORD nLength, bool& failed);
    int m_nSocket = -1;
};
