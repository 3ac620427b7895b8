#pragma once
// A transfer of several writes that belong together (an NV download, a Set of the
// memory switches, a font download, a watermark). It is done only when the printer took
// every byte over the one link it started on: a write that comes back short, or a link
// that was closed or reopened since the first byte went out (by the manager's retry or
// by anything else), fails it, and a failed transfer writes nothing more. Once its first
// byte is out, a write that the link loses is not sent again on the new link the port
// manager opens.
//
//   CTransfer t;                      // notes the link in use
//   for (...) if (!t.Write(p, n)) { failure message; return; }
//   if (!t.Ok()) { failure message; return; }   // also after reads in between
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
    // For a write made elsewhere (a test seam): counts nWritten of nLength and returns
    // what Write would.
    bool Took(DWORD nWritten, DWORD nLength);
    // True while every write was whole and the link is the one the transfer began on.
    bool Ok() const;
    // Bytes the transfer's writes delivered.
    std::uint64_t Delivered() const { return m_nDelivered; }

private:
    // Before the first byte is out the transfer may still move to a new link: a first
    // write that the manager's retry sends whole on a new link is whole on one link.
    void FollowLinkWhileNothingSent();

    CPortMng& m_mng;
    std::uint64_t m_nLink;
    std::uint64_t m_nDelivered = 0;
    bool m_bShort = false;
};
