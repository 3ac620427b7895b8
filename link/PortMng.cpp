#include "PortMng.h"
#include "LinkNotifier.h"
#include "PortCom.h"
#include "PortEthernet.h"
#include "PortLpt.h"
#include "PortNames.h"
#include "PortUsb.h"
#include "Sleeper.h"
#include <algorithm>
#include <cassert>
#include <cstring>

CPortMng g_PortMng;

namespace {
constexpr DWORD kReopenPauseMs = 150;

// The class of each connection kind, in PORT_INTERFACE order.
using MakePort = std::unique_ptr<IPort> (*)();
template <class T>
std::unique_ptr<IPort> Make()
{
    return std::make_unique<T>();
}
const MakePort kPortClass[] = {
    &Make<CPortCom>,      // INTERFACE_SERIAL
    &Make<CPortLpt>,      // INTERFACE_PARALLEL
    &Make<CPortUsb>,      // INTERFACE_USB
    &Make<CPortEthernet>, // INTERFACE_LAN
    &Make<CPortEthernet>, // INTERFACE_WLAN
};

ReplyArrival ArrivalOfKind(int nInterface)
{
    return (nInterface == INTERFACE_SERIAL || nInterface == INTERFACE_PARALLEL) ? ReplyArrival::ByteByByte
                                                                               : ReplyArrival::Block;
}
} // namespace

// Marks the calling thread as the manager's user for the length of a call; a second
// thread inside at the same time is a fault of the caller.
class CPortMng::CUse {
public:
    explicit CUse(const CPortMng& m) : m_m(m)
    {
#ifndef NDEBUG
        const std::thread::id me = std::this_thread::get_id();
        std::thread::id none;
        if (!m_m.m_user.compare_exchange_strong(none, me))
            assert(none == me && "one thread at a time uses the port manager");
        ++m_m.m_nUseDepth;
#endif
    }
    ~CUse()
    {
#ifndef NDEBUG
        if (--m_m.m_nUseDepth == 0)
            m_m.m_user = std::thread::id();
#endif
    }
    CUse(const CUse&) = delete;
    CUse& operator=(const CUse&) = delete;

private:
    // Release builds check nothing.
    [[maybe_unused]] const CPortMng& m_m;
};

CPortMng::CPortMng() = default;

CPortMng::~CPortMng()
{
    // At the very end nothing is waited for any more: the main window has closed the
    // port already when the program ends in order.
    CUse use(*this);
    CloseLink();
}

CPortMng::PortFactory CPortMng::SetPortFactory(PortFactory f)
{
    PortFactory old = std::move(m_factory);
    m_factory = std::move(f);
    return old;
}

BOOL CPortMng::SetSettings(_PORT_SETTINGS settings, int nInterface)
{
    CUse use(*this);
    Close();
    const QString& name = settings.strPortName;
    if (name.startsWith(QLatin1String("COM")) || name.left(7) == QLatin1String("\\\\.\\COM"))
        m_nInterface = INTERFACE_SERIAL;
    else if (name.startsWith(QLatin1String("LPT")))
        m_nInterface = INTERFACE_PARALLEL;
    else if (settings.nNetPort != 0)
        m_nInterface = nInterface == INTERFACE_WLAN ? INTERFACE_WLAN : INTERFACE_LAN;
    // A serial line chosen by its device path (a USB serial adapter): only a terminal,
    // so that a printer node of the USB class, or a file, never gets a line setup.
    else if (nInterface == INTERFACE_SERIAL && IsTerminalDevice(name))
        m_nInterface = INTERFACE_SERIAL;
    else
        m_nInterface = INTERFACE_USB;
    m_PortSettings = settings;
    return CreatePort();
}

BOOL CPortMng::CreatePort()
{
    m_pPort = m_factory ? m_factory(m_nInterface) : kPortClass[m_nInterface]();
    m_pPort->SetCancel(&m_cancel);
    StartLink();
    return m_pPort->SetSettings(m_PortSettings);
}

void CPortMng::StartLink()
{
    m_outstanding.clear();
    m_nLinkBytes = 0;
    m_nConfirmed = 0;
}

BOOL CPortMng::Open()
{
    CUse use(*this);
    if (!m_pPort)
        CreatePort();
    const bool wasOpen = m_pPort->IsOpen();
    if (!m_pPort->Open()) {
        const PortOpenFailure why = m_pPort->OpenFailure();
        if (why == PortOpenFailure::NoSocket)
            NotifyLink(LinkNotice::NoSocket);
        else if (why == PortOpenFailure::NotConnected)
            NotifyLink(LinkNotice::NotConnected);
        return FALSE;
    }
    if (!wasOpen)
        StartLink();
    const QString node = m_pPort->UsbDeviceNode();
    if (!node.isEmpty())
        m_strUsbDevicePath = node;
    return TRUE;
}

void CPortMng::Close()
{
    CUse use(*this);
    if (!m_pPort)
        return;
    // A connection closed with bytes the printer has not acknowledged is reset and they
    // are lost: let it take them first. Commands lost all the same go once more on a new
    // link, which is then closed as well; for nothing else is a link made again (a
    // printer that restarted would cost a connect and its message for nothing).
    ConfirmAll(nullptr, true);
    CloseLink();
}

void CPortMng::CloseLink()
{
    if (!m_pPort)
        return;
    m_pPort->Close();
    m_pPort.reset();
    StartLink();
    ++m_nReopenCount;
}

bool CPortMng::IsOpen() const
{
    return m_pPort && m_pPort->IsOpen();
}

ReplyArrival CPortMng::Replies() const
{
    return m_pPort ? m_pPort->Replies() : ArrivalOfKind(m_nInterface);
}

void CPortMng::Forget()
{
    if (m_outstanding.empty())
        return;
    const DWORD left = m_pPort ? m_pPort->Unconfirmed() : 0;
    const std::uint64_t acked = m_nLinkBytes > left ? m_nLinkBytes - left : 0;
    while (!m_outstanding.empty() && m_outstanding.front().end <= acked)
        m_outstanding.pop_front();
}

std::vector<QByteArray> CPortMng::Settle()
{
    const DWORD left = m_pPort ? m_pPort->Unconfirmed() : 0;
    const std::uint64_t acked = m_nLinkBytes > left ? m_nLinkBytes - left : 0;
    // Acknowledged is not arrived: the printer may not have read them when the
    // connection was reset, and a second copy could reach it twice.
    if (acked > m_nConfirmed)
        m_bLost = true;
    std::vector<QByteArray> again;
    for (const Outstanding& o : m_outstanding) {
        if (o.begin >= acked && !o.command.isEmpty() && !o.bResent)
            again.push_back(o.command);
        else
            m_bLost = true;
    }
    m_outstanding.clear();
    m_nConfirmed = m_nLinkBytes;
    return again;
}

void CPortMng::Note(const void* pData, DWORD n, Piece piece, bool bResent)
{
    const std::uint64_t begin = m_nLinkBytes;
    m_nLinkBytes += n;
    // A port whose writes wait for the device has delivered them already.
    if (!m_pPort || !m_pPort->ConfirmsLater()) {
        m_outstanding.clear();
        m_nConfirmed = m_nLinkBytes;
        return;
    }
    // Acknowledged already: nothing of it could be sent again.
    if (m_pPort->Unconfirmed() == 0) {
        m_outstanding.clear();
        return;
    }
    Outstanding o;
    o.begin = begin;
    o.end = m_nLinkBytes;
    if (piece == Piece::Command) {
        o.command = QByteArray(int(n), Qt::Uninitialized);
        std::memcpy(o.command.data(), pData, n);
    }
    o.bResent = bResent;
    m_outstanding.push_back(std::move(o));
}

bool CPortMng::SendAgain(const std::vector<QByteArray>& commands)
{
    for (const QByteArray& c : commands) {
        const DWORD n = m_pPort->Write(c.constData(), DWORD(c.size()));
        if (n == 0)
            return false; // the new link failed as well: no third try
        Note(c.constData(), n, Piece::Command, true);
        if (n != DWORD(c.size()))
            return false;
    }
    return true;
}

void CPortMng::Reopen(bool bOnlyToResend)
{
    const std::vector<QByteArray> again = Settle();
    CloseLink();
    if (bOnlyToResend && again.empty())
        return;
    TsySleep(kReopenPauseMs);
    if (!Open() || !SendAgain(again)) {
        if (!again.empty())
            m_bLost = true;
    }
}

CPortMng::Checked CPortMng::Check(bool bWait, bool bOnlyToResend)
{
    Checked c;
    if (!m_pPort || m_nLinkBytes == m_nConfirmed)
        return c;
    Forget();
    if (bWait ? m_pPort->Confirm() : m_pPort->Intact()) {
        if (bWait) {
            m_outstanding.clear();
            m_nConfirmed = m_nLinkBytes;
        }
        return c;
    }
    c.held = false;
    // A cancelled wait reset the connection; nothing is retried for it.
    if (m_cancel.IsCancelled()) {
        if (!Settle().empty())
            m_bLost = true;
        return c;
    }
    c.reopened = true;
    Reopen(bOnlyToResend);
    return c;
}

bool CPortMng::ConfirmAll(bool* pbReopened, bool bOnlyToResend)
{
    const Checked c = Check(true, bOnlyToResend);
    if (pbReopened)
        *pbReopened = c.reopened;
    // Commands sent again on the new link are waited for too; when they arrive and
    // nothing else was lost, all that was written has arrived, as the retry of a write
    // would have it. Their loss is final: no second reopen.
    if (!c.held && m_pPort && m_pPort->IsOpen() && !m_cancel.IsCancelled() && m_nLinkBytes > m_nConfirmed) {
        Forget();
        if (m_pPort->Confirm()) {
            m_outstanding.clear();
            m_nConfirmed = m_nLinkBytes;
        } else {
            Settle();
        }
    }
    const bool arrived = !m_bLost && (c.held || !m_cancel.IsCancelled());
    m_bLost = false;
    return arrived;
}

template <class Once>
DWORD CPortMng::WithOneReopen(DWORD nLength, Once once, bool bAgain, bool bMayReopen)
{
    for (int attempt = 0;; ++attempt) {
        const DWORD n = once();
        if (n > 0)
            return n > nLength ? nLength : n;
        if (attempt == 1 || !bMayReopen || m_cancel.IsCancelled())
            return 0;
        Reopen();
        if (!IsOpen() || !bAgain)
            return 0;
    }
}

DWORD CPortMng::ReadOnce(void* pBuffer, DWORD nLength)
{
    // Some devices deliver a reply only when it is ready: a few short reads, each one a
    // device call of its own.
    const int tries = m_pPort->ReadTries() > 0 ? m_pPort->ReadTries() : 1;
    for (int i = 0; i < tries && !m_cancel.IsCancelled(); ++i) {
        if (i > 0)
            TsySleep(m_pPort->ReadTryPauseMs());
        const DWORD n = m_pPort->Read(pBuffer, nLength);
        if (n > 0)
            return n;
    }
    return 0;
}

DWORD CPortMng::Write(const void* pData, DWORD nLength, Piece piece)
{
    CUse use(*this);
    // Nothing to send is no failure of the port: no reopen for it.
    if (!m_pPort || !pData || nLength == 0)
        return 0;
    // A transfer begins on a link that carried everything before it; other writes do not
    // wait for earlier acknowledgements. A later write of a transfer whose link was just
    // lost goes nowhere.
    const Checked c = Check(piece == Piece::FirstOfTransfer);
    // What was lost before a transfer is not the transfer's to report.
    if (piece == Piece::FirstOfTransfer)
        m_bLost = false;
    if (!c.held && piece == Piece::LaterOfTransfer)
        return 0;
    if (c.reopened && !IsOpen())
        return 0;
    const DWORD n = WithOneReopen(
        nLength, [&] { return m_pPort->Write(pData, nLength); }, piece != Piece::LaterOfTransfer, !c.reopened);
    if (n > 0)
        Note(pData, n, piece, false);
    return n;
}

DWORD CPortMng::Read(void* pBuffer, DWORD nLength)
{
    CUse use(*this);
    if (!m_pPort || !pBuffer || nLength == 0)
        return 0;
    // A reply comes only after the printer has taken the command anyway.
    bool reopened = false;
    ConfirmAll(&reopened);
    if (reopened && !IsOpen())
        return 0;
    return WithOneReopen(nLength, [&] { return ReadOnce(pBuffer, nLength); }, true, !reopened);
}

bool CPortMng::Confirm()
{
    CUse use(*this);
    return ConfirmAll();
}
