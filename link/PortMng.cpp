#include "PortMng.h"
#include "PortCom.h"
#include "PortEthernet.h"
#include "PortLpt.h"
#include "PortUsb.h"
#include "Sleeper.h"

CPortMng g_PortMng;

namespace {
constexpr DWORD kReopenPauseMs = 150;
constexpr int kUsbReadTries = 11;
constexpr DWORD kUsbReadPauseMs = 15;

// One transfer by once(), never more than nLength; when nothing moved the port is
// closed, reopened after a pause and tried once more.
template <class Once>
DWORD WithOneReopen(CPortMng& mng, DWORD nLength, Once once)
{
    for (int attempt = 0;; ++attempt) {
        DWORD n = once();
        if (n > 0)
            return n > nLength ? nLength : n;
        if (attempt == 1)
            return 0;
        mng.Close();
        TsySleep(kReopenPauseMs);
        if (!mng.Open())
            return 0;
    }
}
} // namespace

CPortMng::CPortMng() = default;

CPortMng::~CPortMng()
{
    Close();
}

BOOL CPortMng::SetSettings(_PORT_SETTINGS settings, int nInterface)
{
    Close();
    const QString& name = settings.strPortName;
    if (name.startsWith(QLatin1String("COM")) || name.left(7) == QLatin1String("\\\\.\\COM"))
        m_nInterface = INTERFACE_SERIAL;
    else if (name.startsWith(QLatin1String("LPT")))
        m_nInterface = INTERFACE_PARALLEL;
    else if (settings.nNetPort != 0)
        m_nInterface = nInterface == INTERFACE_WLAN ? INTERFACE_WLAN : INTERFACE_LAN;
    else
        m_nInterface = INTERFACE_USB;
    m_PortSettings = settings;
    return CreatePort();
}

BOOL CPortMng::CreatePort()
{
    const _PORT_SETTINGS copy = m_PortSettings;
    switch (m_nInterface) {
    case INTERFACE_SERIAL: {
        auto* p = new CPortCom;
        m_pPort = p;
        return p->SetSettings(copy);
    }
    case INTERFACE_PARALLEL: {
        auto* p = new CPortLpt;
        m_pPort = p;
        return p->SetSettings(copy);
    }
    case INTERFACE_USB: {
        auto* p = new CPortUsb;
        m_pPort = p;
        return p->SetSettings(copy);
    }
    default: {
        auto* p = new CPortEthernet;
        m_pPort = p;
        return p->SetSettings(copy);
    }
    }
}

BOOL CPortMng::Open()
{
    if (!m_pPort)
        CreatePort();
    switch (m_nInterface) {
    case INTERFACE_SERIAL: return static_cast<CPortCom*>(m_pPort)->Open();
    case INTERFACE_PARALLEL: return static_cast<CPortLpt*>(m_pPort)->Open();
    case INTERFACE_USB: {
        auto* p = static_cast<CPortUsb*>(m_pPort);
        if (!p->Open())
            return FALSE;
        m_strUsbDevicePath = p->DeviceNode();
        return TRUE;
    }
    default: return static_cast<CPortEthernet*>(m_pPort)->Open();
    }
}

void CPortMng::DeletePort()
{
    switch (m_nInterface) {
    case INTERFACE_SERIAL: delete static_cast<CPortCom*>(m_pPort); break;
    case INTERFACE_PARALLEL: delete static_cast<CPortLpt*>(m_pPort); break;
    case INTERFACE_USB: delete static_cast<CPortUsb*>(m_pPort); break;
    default: delete static_cast<CPortEthernet*>(m_pPort); break;
    }
    m_pPort = nullptr;
}

void CPortMng::Close()
{
    if (!m_pPort)
        return;
    switch (m_nInterface) {
    case INTERFACE_SERIAL: static_cast<CPortCom*>(m_pPort)->Close(); break;
    case INTERFACE_PARALLEL: static_cast<CPortLpt*>(m_pPort)->Close(); break;
    case INTERFACE_USB: static_cast<CPortUsb*>(m_pPort)->Close(); break;
    default: static_cast<CPortEthernet*>(m_pPort)->Close(); break;
    }
    DeletePort();
}

bool CPortMng::IsOpen() const
{
    if (!m_pPort)
        return false;
    switch (m_nInterface) {
    case INTERFACE_SERIAL: return static_cast<const CPortCom*>(m_pPort)->IsOpen();
    case INTERFACE_PARALLEL: return static_cast<const CPortLpt*>(m_pPort)->IsOpen();
    case INTERFACE_USB: return static_cast<const CPortUsb*>(m_pPort)->IsOpen();
    default: return static_cast<const CPortEthernet*>(m_pPort)->IsOpen();
    }
}

DWORD CPortMng::WriteOnce(const void* pData, DWORD nLength)
{
    switch (m_nInterface) {
    case INTERFACE_SERIAL: return static_cast<CPortCom*>(m_pPort)->Write(pData, nLength);
    case INTERFACE_PARALLEL: {
        auto* p = static_cast<CPortLpt*>(m_pPort);
        return p->IsOpen() ? p->Write(pData, nLength) : 0;
    }
    case INTERFACE_USB: return static_cast<CPortUsb*>(m_pPort)->Write(pData, nLength);
    default: return static_cast<CPortEthernet*>(m_pPort)->Write(pData, nLength);
    }
}

DWORD CPortMng::ReadOnce(void* pBuffer, DWORD nLength)
{
    switch (m_nInterface) {
    case INTERFACE_SERIAL: {
        auto* p = static_cast<CPortCom*>(m_pPort);
        return p->IsOpen() ? p->Read(pBuffer, nLength) : 0;
    }
    case INTERFACE_PARALLEL: {
        auto* p = static_cast<CPortLpt*>(m_pPort);
        return p->IsOpen() ? p->Read(pBuffer, nLength) : 0;
    }
    case INTERFACE_USB: {
        // A USB printer delivers its reply when it is ready: a few short reads, each
        // one a device call of its own.
        auto* p = static_cast<CPortUsb*>(m_pPort);
        for (int i = 0; i < kUsbReadTries; ++i) {
            if (i > 0)
                TsySleep(kUsbReadPauseMs);
            if (!p->IsOpen())
                continue;
            DWORD n = p->Read(pBuffer, nLength);
            if (n > 0)
                return n;
        }
        return 0;
    }
    default: return static_cast<CPortEthernet*>(m_pPort)->Read(pBuffer, nLength);
    }
}

DWORD CPortMng::Write(const void* pData, DWORD nLength)
{
    // Nothing to send is no failure of the port: no reopen for it.
    if (!m_pPort || !pData || nLength == 0)
        return 0;
    return WithOneReopen(*this, nLength, [&] { return WriteOnce(pData, nLength); });
}

DWORD CPortMng::Read(void* pBuffer, DWORD nLength)
{
    if (!m_pPort || !pBuffer || nLength == 0)
        return 0;
    return WithOneReopen(*this, nLength, [&] { return ReadOnce(pBuffer, nLength); });
}
