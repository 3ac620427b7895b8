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
    return Took(m_mng.Write(pData, nLength), nLength);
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
