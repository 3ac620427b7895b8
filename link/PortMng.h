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
#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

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
    // Closes and deletes the port object; kind and settings stay. What the printer's
    // network stack has not acknowledged yet is waited for first (bounded), so that
    // closing does not drop it.
    void Close();
    // Bytes accepted / read (never more than nLength); 0 means failure after the one
    // close, 150 ms pause, reopen and retry. No data or a length of 0 returns 0 at once,
    // and so does a call without a port object (after Close). A cancelled transfer
    // returns what moved before the cancel and is not retried.
    //
    // Over the network a write returns once the socket has taken the bytes; whether the
    // printer has them is checked when the next operation on the connection starts. A
    // Read (a reply comes only after the printer took the command), a Close, a
    // transfer's first write and Confirm wait for the printer's network stack to
    // acknowledge everything written since the last such wait, and ask whether the
    // connection was reset meanwhile; other writes only look whether it has failed.
    //
    // When a link fails, what was written on it since the last confirmation is settled
    // in one place (Settle): a command on its own of which the printer's network stack
    // acknowledged nothing goes once more on the new link; anything else - a transfer's
    // bytes, a command partly or wholly acknowledged (a reset drops what the printer had
    // not read yet), a command on its second try - is lost for good and never sent
    // again. One operation closes, pauses 150 ms and reopens at most once: when its check
    // has reopened already, it goes on on that link, or fails at once when the reopen
    // failed.
    //
    // piece: what the write is. A command on its own keeps the retry. A later write of a
    // transfer, once its first byte is out, is not sent on a new link: a write that
    // moved nothing still closes, pauses and reopens, so that the link is usable
    // afterwards, but the new connection must not get a piece of the transfer without
    // what went before it.
    enum class Piece { Command, FirstOfTransfer, LaterOfTransfer };
    DWORD Write(const void* pData, DWORD nLength, Piece piece = Piece::Command);
    DWORD Read(void* pBuffer, DWORD nLength);
    // Waits, bounded, until the printer's network stack has acknowledged every byte
    // written since the last confirmation (at once for ports whose writes wait for the
    // device). True when everything written since then has arrived: acknowledged with
    // the connection not reset, or lost only as whole commands of which nothing had been
    // acknowledged, sent once more on a new link and acknowledged there. False when
    // anything was lost for good (then the link was closed, paused and reopened, so that
    // it is usable afterwards) or the wait was cancelled.
    bool Confirm();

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
    // Bytes written on the current link since the last confirmation that the printer's
    // network stack may not have acknowledged yet. A command on its own keeps its bytes,
    // to be sent once more if none of them arrived.
    struct Outstanding {
        std::uint64_t begin = 0; // where they begin and just past them, counted over
        std::uint64_t end = 0;   // what the link accepted
        QByteArray command;      // empty for a transfer's bytes
        bool bResent = false;    // already the command's second try
    };
    // What the check at the start of an operation found.
    struct Checked {
        bool held = true;      // everything written before holds (or was only checked for
                               // a failed link, and it had not failed)
        bool reopened = false; // the link failed and the check made the operation's one
                               // close, pause and reopen (IsOpen tells whether it worked)
    };

    BOOL CreatePort();
    DWORD ReadOnce(void* pBuffer, DWORD nLength);
    // One transfer by once(), never more than nLength; when nothing moved and bMayReopen,
    // the link is closed, reopened after the pause and, with bAgain, tried once more.
    template <class Once>
    DWORD WithOneReopen(DWORD nLength, Once once, bool bAgain, bool bMayReopen);
    // Forgets what the printer's network stack has acknowledged.
    void Forget();
    // The link failed: decides the fate of what was written on it since the last
    // confirmation (see Write), notes what is lost for good and returns the commands to
    // send once more. Nothing is outstanding afterwards.
    std::vector<QByteArray> Settle();
    // Checks what was written since the last confirmation: waits for it, or only looks
    // for a failed link. When the link failed: Reopen(bOnlyToResend).
    Checked Check(bool bWait, bool bOnlyToResend = false);
    // Check(true), then the commands it sent again on a new link waited for as well.
    // True when everything written since the last confirmation has arrived; what was
    // lost for good is reported once, here. pbReopened: the check reopened the link.
    bool ConfirmAll(bool* pbReopened = nullptr, bool bOnlyToResend = false);
    // Ends the current link (a reset when bytes are left on it).
    void CloseLink();
    // Settle, close, the pause, reopen, and the commands lost whole go once more. With
    // bOnlyToResend, no new link is made when there is nothing to send on it.
    void Reopen(bool bOnlyToResend = false);
    // Writes commands lost with the previous link on the current one, once. False when
    // one of them did not go whole.
    bool SendAgain(const std::vector<QByteArray>& commands);
    void Note(const void* pData, DWORD n, Piece piece, bool bResent);
    // A new link: nothing written on it yet.
    void StartLink();

    std::unique_ptr<IPort> m_pPort;
    PortFactory m_factory;
    CLinkCancel m_cancel;
    std::atomic<std::uint64_t> m_nReopenCount{0};
    std::deque<Outstanding> m_outstanding;
    // Bytes the current link accepted, and how many of them are confirmed (arrived for
    // sure: the printer's network stack acknowledged them and the connection held).
    std::uint64_t m_nLinkBytes = 0;
    std::uint64_t m_nConfirmed = 0;
    // Something written since the last wait for confirmation was lost for good.
    bool m_bLost = false;
    // The thread inside the manager and how deep (debug builds).
    [[maybe_unused]] mutable std::atomic<std::thread::id> m_user{};
    [[maybe_unused]] mutable int m_nUseDepth = 0;
};

extern CPortMng g_PortMng;
