#pragma once
// A network printer over TCP (LAN and WLAN alike).
#include "Port.h"

class CPortEthernet : public IPort {
public:
    // How long a connect may wait, how long a send may see no progress at all (the send
    // window), and how long a receive waits for data.
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kSendTimeoutMs = 10000;
    static constexpr int kReceiveTimeoutMs = 1000;

    CPortEthernet() = default;
    ~CPortEthernet() override;
    CPortEthernet(const CPortEthernet&) = delete;
    CPortEthernet& operator=(const CPortEthernet&) = delete;

    // Takes the address and the TCP port; always TRUE.
    BOOL SetSettings(const _PORT_SETTINGS& settings) override;
    // Connects; FALSE with OpenFailure() telling why. TRUE at once when already connected.
    BOOL Open() override;
    void Close() override;
    BOOL IsOpen() const override { return m_nSocket >= 0; }
    // Bytes sent; 0 when nothing could be sent. Pauses 1 ms after a send of up to 1024
    // bytes, 100 ms after a larger one; a send hands over the whole buffer.
    DWORD Write(const void* pData, DWORD nLength) override;
    // One receive of at most nLength bytes; 0 when nothing came within the bound, the
    // printer closed the connection or the socket failed.
    DWORD Read(void* pBuffer, DWORD nLength) override;
    ReplyArrival Replies() const override { return ReplyArrival::Block; }
    PortOpenFailure OpenFailure() const override { return m_openFailure; }

    // The connected socket (-1 when closed).
    int SocketHandle() const { return m_nSocket; }
    // Tests shorten the receive bound; returns the previous one.
    static int SetReceiveTimeoutMs(int ms);

    QString m_strIPAddress;
    int m_nPort = 0;

private:
    // Sends all nLength bytes, waiting for a closed window (bounded); the bytes sent.
    // failed: the socket failed or stayed closed before all were sent.
    DWORD SendBlocking(const char* p, DWORD nLength, bool& failed);
    int m_nSocket = -1;
    PortOpenFailure m_openFailure = PortOpenFailure::None;
};
