#pragma once
// A network printer over TCP (LAN and WLAN alike).
#include "Port.h"
#include <cstdint>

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
    // Connects (no delay for small sends); FALSE with OpenFailure() telling why. TRUE at
    // once when already connected.
    BOOL Open() override;
    // A connection that still holds bytes the printer's network stack has not
    // acknowledged is reset, so that they never reach it after the program has given up
    // on them.
    void Close() override;
    BOOL IsOpen() const override { return m_nSocket >= 0; }
    // Bytes the socket accepted, once it has taken them all; whether the printer's
    // network stack acknowledged them is for Confirm. Fewer than nLength when the
    // connection failed part way (reset, closed by the printer), when nothing moved for
    // the send window or when the transfer was cancelled: then only what the printer's
    // network stack acknowledged of this write, and the connection is dropped. 0 when the
    // connection had failed already. Pauses 1 ms after a send of up to 1024 bytes, 100 ms
    // after a larger one; a send hands over the whole buffer.
    DWORD Write(const void* pData, DWORD nLength) override;
    // One receive of at most nLength bytes; 0 when nothing came within the bound, the
    // printer closed the connection or the socket failed.
    DWORD Read(void* pBuffer, DWORD nLength) override;
    bool ConfirmsLater() const override { return true; }
    // Waits until the printer's network stack has acknowledged every byte accepted; false
    // also once the connection was reset (after the last acknowledgement too) or had been
    // dropped already.
    bool Confirm() override;
    // False once the connection was reset or closed by the printer.
    bool Intact() override;
    DWORD Unconfirmed() const override;
    ReplyArrival Replies() const override { return ReplyArrival::Block; }
    PortOpenFailure OpenFailure() const override { return m_openFailure; }

    // The connected socket (-1 when closed).
    int SocketHandle() const { return m_nSocket; }
    // Tests change the receive bound, the send window and the connect bound; each returns
    // the previous value (0 or less restores the default).
    static int SetReceiveTimeoutMs(int ms);
    static int SetSendWindowMs(int ms);
    static int SetConnectTimeoutMs(int ms);

    QString m_strIPAddress;
    int m_nPort = 0;

private:
    // Hands nLength bytes to the socket; returns how many it took. failed: not all, and
    // the connection has failed (or nothing moved for the send window, or a cancel).
    DWORD Send(const char* p, DWORD nLength, bool& failed);
    // Bytes the printer's network stack has acknowledged of all the socket accepted.
    std::uint64_t Acknowledged() const;
    // Resets the connection: what it still holds is dropped. lost: the bytes counted as
    // not acknowledged from then on.
    void Abort(DWORD lost);
    int m_nSocket = -1;
    PortOpenFailure m_openFailure = PortOpenFailure::None;
    // Bytes the socket accepted since the connection was made.
    std::uint64_t m_nAccepted = 0;
    // Once closed: the bytes that were left unacknowledged.
    DWORD m_nLost = 0;
};
