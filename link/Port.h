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
    None,         // opened, or a failure the port does not report (device absent, refused,
                  // a connect the operator cancelled)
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
    // Bytes the device took; 0 when closed, nothing was given or nothing moved. A
    // network port counts what its socket accepted: see Confirm.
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

    // A network write returns once the socket has taken the bytes; these tell whether the
    // printer's network stack acknowledged them. Serial, parallel and USB writes already
    // wait for the device, so nothing is ever left to confirm there.
    //
    // True for a port whose writes return before the printer has the bytes: what it wrote
    // has arrived only once Confirm says so (a reset drops what the printer's network
    // stack acknowledged but the printer had not read yet).
    virtual bool ConfirmsLater() const { return false; }
    // Waits, bounded and cancellable, until the printer's network stack has acknowledged
    // every byte accepted so far. False when that will not happen: the connection was
    // reset (also after the last acknowledgement: the printer then drops what it had not
    // read yet), nothing was acknowledged for the send window, the wait was cancelled, or
    // the connection had been dropped already; the connection is then reset.
    virtual bool Confirm() { return true; }
    // Without waiting: false once the connection is known to have failed.
    virtual bool Intact() { return true; }
    // Bytes accepted that the printer's network stack has not acknowledged yet. After a
    // failure: those it had not acknowledged when it came (the bytes of a write that came
    // back short excepted).
    virtual DWORD Unconfirmed() const { return 0; }

    // The waits of this port end early once c is cancelled (nullptr: nothing stops them
    // but their own bounds).
    void SetCancel(const CLinkCancel* c) { m_pCancel = c; }

protected:
    const CLinkCancel* m_pCancel = nullptr;
};
