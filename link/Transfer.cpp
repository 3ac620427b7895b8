#include "Transfer.h"

CTransfer::CTransfer(CPortMng& mng) : m_mng(mng), m_nLink(mng.ReopenCount())
{
}

void CTransfer::FollowLinkWhileNothingSent()
{
    if (m_nDelivered == 0 && !m_bFailed)
        m_nLink = m_mng.ReopenCount();
}

bool CTransfer::Intact() const
{
    return !m_bFailed && m_mng.ReopenCount() == m_nLink;
}

bool CTransfer::Ok()
{
    if (!Intact())
        return false;
    if (m_nDelivered > 0 && !m_mng.Confirm())
        m_bFailed = true;
    return Intact();
}

bool CTransfer::Write(const void* pData, DWORD nLength)
{
    FollowLinkWhileNothingSent();
    if (!Intact())
        return false;
    if (!pData || nLength == 0)
        return true;
    // Once the printer has some of the transfer, a write lost with the link is not sent
    // again on a new one: that piece alone would be taken for something else (raster
    // data without its header prints as garbage).
    const auto piece = m_nDelivered > 0 ? CPortMng::Piece::LaterOfTransfer : CPortMng::Piece::FirstOfTransfer;
    return Took(m_mng.Write(pData, nLength, piece), nLength);
}

bool CTransfer::Write(const QByteArray& bytes)
{
    return Write(bytes.constData(), DWORD(bytes.size()));
}

bool CTransfer::Took(DWORD nWritten, DWORD nLength)
{
    if (nWritten == nLength)
        FollowLinkWhileNothingSent();
    m_nDelivered += nWritten;
    if (nWritten != nLength)
        m_bFailed = true;
    return Intact();
}
