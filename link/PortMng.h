#pragma once
// The port manager: the one owner of the current printer port. Every printer write
// and read of the program goes through g_PortMng.
//
// Threads: one thread at a time uses the manager: the GUI thread, or the watermark
// tool's sending thread while the GUI thread waits in the progress dialog. Debug builds
// assert it. CancelTransfers is the one call another thread may make meanwhile.
#include "LinkCancel.h"
#include "Port.h"
#include "PortSettings.h"
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class CPortMng {
public:
    CPortMng();
    virtual ~CPortMng();
    CPortMng(const CPortMng&) = delete;
    CPortMng& operator=(const CPortMng&) = delete;

    // Closes the current port, creates the object the port name calls for, keeps the
    // settings. A COM name is serial, an LPT name parallel, a TCP port network (WLAN
    // when nInterface says so), an absolute path to a terminal device serial when
    // nInterface is INTERFACE_SERIAL; anything else is a USB device. FALSE when the new
    // object refused the settings (it stays current all the same).
    BOOL SetSettings(_PORT_SETTINGS settings, int nInterface);
    // TRUE when the port is open (also when it already was). A network port that cannot
    // connect is reported through the link notifier (messages 245 and 246).
    BOOL Open();
    // Closes and deletes the port object; kind and settings stay.
    void Close();
    // Bytes accepted / read (never more than nLength); 0 means failure after the one
    // close, 150 ms pause, reopen and retry. No data or a length of 0 returns 0 at once,
    // and so does a call without a port object (after Close). A cancelled transfer
    // returns what moved before the cancel and is not retried.
    // Resend::No (a later write of a transfer, once its first byte is out): a write
    // that moved nothing still closes, pauses and reopens, so that the link is usable
    // afterwards, but is not sent again: the new connection must not get a piece of
    // the transfer without what went before it.
    enum class Resend { Yes, No };
    DWORD Write(const void* pData, DWORD nLength, Resend resend = Resend::Yes);
    DWORD Read(void* pBuffer, DWORD nLength);

    // True when a port object exists and is open.
    bool IsOpen() const;
    // The current port object; nullptr when there is none.
    IPort* Port() const { return m_pPort.get(); }
    // How the current connection's replies arrive (by its kind when no object exists).
    ReplyArrival Replies() const;
    // Links ended so far: every close of a port object counts, the retry's reopen
    // included. A transfer that sees it change was not carried by one link.
    std::uint64_t ReopenCount() const { return m_nReopenCount.load(); }

    // Any thread: ends the waits of the transfer under way and of every later one, and
    // keeps the manager from retrying them, until ResetCancel.
    void CancelTransfers() { m_cancel.Cancel(); }
    void ResetCancel() { m_cancel.Reset(); }
    bool TransfersCancelled() const { return m_cancel.IsCancelled(); }

    // Makes the port objects in place of the real classes (tests); an empty function
    // restores the real ones. Returns the previous factory.
    using PortFactory = std::function<std::unique_ptr<IPort>(int nInterface)>;
    PortFactory SetPortFactory(PortFactory f);

    int m_nInterface = INTERFACE_SERIAL;
    _PORT_SETTINGS m_PortSettings;
    // Device path of the last USB device opened.
    QString m_strUsbDevicePath;

private:
    class CUse;
    BOOL CreatePort();
    DWORD ReadOnce(void* pBuffer, DWORD nLength);
    template <class Once>
    DWORD WithOneReopen(DWORD nLength, Once once, bool bAgain = true);

    std::unique_ptr<IPort> m_pPort;
    PortFactory m_factory;
    CLinkCancel m_cancel;
    std::atomic<std::uint64_t> m_nReopenCount{0};
    // The thread inside the manager and how deep (debug builds).
    [[maybe_unused]] mutable std::atomic<std::thread::id> m_user{};
    [[maybe_unused]] mutable int m_nUseDepth = 0;
};

extern CPortMng g_PortMng;
