#pragma once
// A printer on a serial line, on a termios device.
#include "Port.h"
#include <mutex>

struct termios;

// Lock held around every single device write or read of a port.
using CMutexEx = std::mutex;

// Bytes still in the output queue of a serial descriptor, or -1 when it cannot be asked.
using ComOutQueueQuery = int (*)(int fd);
// Installs query for serial writes (nullptr restores TIOCOUTQ); returns the previous
// double or nullptr. Tests use it: a pseudo-terminal's queue always reads empty.
ComOutQueueQuery SetComOutQueueQuery(ComOutQueueQuery query);

class CPortCom : public IPort {
public:
    CPortCom() = default;
    ~CPortCom() override;
    CPortCom(const CPortCom&) = delete;
    CPortCom& operator=(const CPortCom&) = delete;

    // Takes the line settings; the name only when it is not empty (FALSE then).
    BOOL SetSettings(const _PORT_SETTINGS& settings) override;
    // Opens and sets up the line; FALSE when the device does not open, refuses the
    // settings, or the printer does not show DSR. Already holding a device: returns
    // whether it is open, without touching it.
    BOOL Open() override;
    void Close() override;
    BOOL IsOpen() const override { return m_bOpened; }
    // Bytes that left the output queue within the write time limit (or before a
    // cancel); 0 when closed or nothing was given.
    DWORD Write(const void* pData, DWORD nLength) override;
    // Bytes read within the read time limits (total, then 10 ms between bytes); 0 when
    // closed.
    DWORD Read(void* pBuffer, DWORD nLength) override;
    ReplyArrival Replies() const override { return ReplyArrival::ByteByByte; }

    // The line settings for s on top of t (raw mode); false when the line cannot take
    // the speed, data bits, parity or stop bits.
    static bool MakeLineSettings(const _PORT_SETTINGS& s, termios& t);

    int m_hComm = -1;
    _PORT_SETTINGS m_Settings;
    BOOL m_bOpened = FALSE;

private:
    bool Configure();
    CMutexEx m_mtxIO;
};
