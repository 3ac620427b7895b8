#pragma once
// The parallel printer port on the Linux lp driver (/dev/lpN).
#include "Port.h"
#include "PortUsb.h"
#include <cstdint>

// TRUE when an lp status byte (LPGETSTATUS) shows a printer selected and ready: not
// busy, selected, no error, paper present; the acknowledge line does not matter.
BOOL IsParallelStatusReady(int nStatus);

class CPortLpt : public IPort {
public:
    CPortLpt();
    ~CPortLpt() override;
    CPortLpt(const CPortLpt&) = delete;
    CPortLpt& operator=(const CPortLpt&) = delete;

    // Keeps the read timeouts and the write multiplier, sets the write constant to
    // kWriteConstantMs; TRUE and the name kept when it begins with "LPT".
    BOOL SetSettings(const _PORT_SETTINGS& settings) override;
    // TRUE when open (an object that holds a device answers its open state). Opens the
    // device alone and refuses a printer that is not selected and ready. Never resets it.
    BOOL Open() override;
    void Close() override;
    BOOL IsOpen() const override;
    // Bytes the printer took, waiting for a printer that does not take data up to
    // WriteTotalTimeoutMultiplier * n + WriteTotalTimeoutConstant ms (or until a cancel);
    // 0 when nothing moved.
    DWORD Write(const void* pData, DWORD nLength) override;
    // Bytes that came within the read timeouts: the total limit (constant + multiplier * n)
    // and, once a byte came, the interval limit between bytes. 0 when none came.
    DWORD Read(void* pBuffer, DWORD nLength) override;
    ReplyArrival Replies() const override { return ReplyArrival::ByteByByte; }

    static constexpr DWORD kWriteConstantMs = 300000;
    static constexpr DWORD kPollMs = 5;           // pause between asks of a silent or busy device
    static constexpr DWORD kReadCapMs = 60000;    // a read with no time limits still ends

    int m_hPort = -1;
    _PORT_SETTINGS m_Settings;
    BOOL m_bOpened = FALSE;
};
