#include "Transfer.h"

CTransfer::CTransfer(CPortMng& mng) : m_mng(mng), m_nLink(mng.ReopenCount())
{
}

void CTransfer::FollowLinkWhileNothingSent()
{
    if (m_nDelivered == 0 && !m_bShort)
        m_nLink = m_mng.ReopenCount();
}

bool CTransfer::Ok() const
{
    return !m_bShort && m_mng.ReopenCount() == m_nLink;
}

bool CTransfer::Write(const void* pData, DWORD nLength)
{
    FollowLinkWhileNothingSent();
    if (!Ok())
        return false;
    if (!pData || nLength == 0)
        return true;
    // Once the printer has some of the transfer, a write lost with the link is not sent
    // again on a new one: that piece alone would be taken for something else (raster
    // data without its header prints as garbage).
    const auto resend = m_nDelivered > 0 ? CPortMng::Resend::No : CPortMng::Resend::Yes;
    return Took(m_mng.Write(pData, nLength, resend), nLength);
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
        m_bShort = true;
    return Ok();
}
