#pragma once
// A transfer of several writes that belong together (an NV download, a Set of the
// memory switches, a font download, a watermark). It is done only when the printer took
// every byte over the one link it started on: a write that comes back short, or a link
// that was closed or reopened since the first byte went out (by the manager's retry or
// by anything else), fails it, and a failed transfer writes nothing more. Once its first
// byte is out, a write that the link loses is not sent again on the new link the port
// manager opens.
//
// Over the network the writes do not wait for each other's acknowledgements; Ok() waits
// until the printer's network stack has acknowledged them all. Call it at the end,
// after the pause that follows the last write, so that the wait overlaps the pause:
//
//   CTransfer t;                      // notes the link in use
//   for (...) if (!t.Write(p, n)) { failure message; return; }
//   pause;
//   if (!t.Ok()) { failure message; return; }   // before success is shown
#include "PortMng.h"
#include <QByteArray>
#include <cstdint>

class CTransfer {
public:
    explicit CTransfer(CPortMng& mng = g_PortMng);
    CTransfer(const CTransfer&) = delete;
    CTransfer& operator=(const CTransfer&) = delete;

    // One write of the manager. True while the transfer holds: this write was taken
    // whole and the link is still the one the transfer began on. Once false, nothing more
    // is written. An empty write sends nothing and only reports the state.
    bool Write(const void* pData, DWORD nLength);
    bool Write(const QByteArray& bytes);
    // Waits until the printer's network stack has acknowledged every byte written so far
    // (bounded); true when it has, every write was whole and the link is the one the
    // transfer began on.
    bool Ok();
    // The same without waiting for acknowledgements: false once the transfer is known to
    // have failed.
    bool Intact() const;
    // Bytes the transfer's writes handed over.
    std::uint64_t Delivered() const { return m_nDelivered; }

private:
    // Before the first byte is out the transfer may still move to a new link: a first
    // write that the manager's retry sends whole on a new link is whole on one link.
    void FollowLinkWhileNothingSent();
    // Counts nWritten of nLength; returns what Write returns.
    bool Took(DWORD nWritten, DWORD nLength);

    CPortMng& m_mng;
    std::uint64_t m_nLink;
    std::uint64_t m_nDelivered = 0;
    bool m_bFailed = false;
};
