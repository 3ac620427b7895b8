#pragma once
// What the port manager asks of every printer port. A port only opens, configures,
// moves bytes and closes; the manager does the close, pause, reopen and retry, and
// tells the operator about a failed open.
#include "PortSettings.h"
#include <QString>

class CLinkCancel;

// How a port's replies arrive: byte by byte within the line's timeouts (serial,
// parallel), or as one block that the device delivers when it is ready (USB, network).
enum class ReplyArrival { ByteByByte, Block };

// Why the last Open failed, for the failures the operator is told about.
enum class PortOpenFailure {
    None,         // opened, or a failure the port does not report (device absent, refused)
    NoSocket,     // the network socket could not be created
    NotConnected, // the network printer did not take the connection
};

class IPort {
public:
    virtual ~IPort() = default;

    // Takes the settings; FALSE when the port cannot use them (it stays usable for a
    // later SetSettings all the same).
    virtual BOOL SetSettings(const _PORT_SETTINGS& settings) = 0;
    // TRUE when open, also when it already was.
    virtual BOOL Open() = 0;
    virtual void Close() = 0;
    virtual BOOL IsOpen() const = 0;
    // Bytes the device took; 0 when closed, nothing was given or nothing moved.
    virtual DWORD Write(const void* pData, DWORD nLength) = 0;
    // One device read of at most nLength bytes; 0 when closed or nothing came.
    virtual DWORD Read(void* pBuffer, DWORD nLength) = 0;

    virtual ReplyArrival Replies() const = 0;
    // One read of the manager is this many device reads, the pause between them, until
    // one brings a byte.
    virtual int ReadTries() const { return 1; }
    virtual DWORD ReadTryPauseMs() const { return 0; }
    // Why the last Open failed (None after a successful one).
    virtual PortOpenFailure OpenFailure() const { return PortOpenFailure::None; }
    // The USB device node the port opened; empty for other ports and while closed.
    virtual QString UsbDeviceNode() const { return QString(); }

    // The waits of this port end early once c is cancelled (nullptr: nothing stops them
    // but their own bounds).
    void SetCancel(const CLinkCancel* c) { m_pCancel = c; }

protected:
    const CLinkCancel* m_pCancel = nullptr;
};
