// Connect: the panel becomes port settings, the port is opened and the printer is
// identified by its model name and its type byte.
#include "app/core/WaitCursor.h"
#include "app/ui/TessalyDlg.h"

#include "app/core/PrinterInfo.h"
#include "app/ui/QueueRedirect.h"
#include "link/ReplyReader.h"
#include "res/Messages.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QAbstractButton>

namespace {
const BYTE kReset[] = {0x1B, 0x40};               // ESC @
const BYTE kPeripheral[] = {0x1B, 0x3D, 0x01};    // ESC = 1
const BYTE kNoStatusBack[] = {0x1D, 0x61, 0x00};  // GS a 0
const BYTE kAskModelName[] = {0x1D, 0x49, 0x43};  // GS I C
const BYTE kAskPrinterType[] = {0x1D, 0x49, 0x03}; // GS I 3

const int kMaxNameBytes = 128;
const DWORD kBlockReadSize = 16;
const int kFurtherTypeReads = 10;

// Equal when they differ at most in the case of A-Z.
bool EqualsIgnoringAsciiCase(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    auto fold = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') ? char16_t(u + (u'a' - u'A')) : u;
    };
    for (qsizetype i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

// The TCP port the edit holds, read as a number from its leading digits; 0 when there is
// none or it lies outside 1..65535 (such a port is never handed on).
int NetPortFromText(const QString& text)
{
    const QString t = text.trimmed();
    qint64 value = 0;
    qsizetype i = 0;
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
        value = value * 10 + (t[i].unicode() - u'0');
        if (value > 65535)
            return 0;
    }
    return i == 0 ? 0 : static_cast<int>(value);
}

} // namespace

void CTessalyDlg::RestorePrinterQueues() { m_queues->RestorePrinterQueues(); }

void CTessalyDlg::RedirectPrinterQueues(const QString& strPortName) { m_queues->RedirectPrinterQueues(strPortName); }

void CTessalyDlg::FillPortSettings(_PORT_SETTINGS& settings)
{
    QString port = m_cbPort->currentText();
    if (port.left(3) == QLatin1String("COM") && m_cbPort->currentIndex() >= 9) {
        port = QStringLiteral("\\\\.\\%1").arg(port);
    } else if (m_radios->button(INTERFACE_USB)->isChecked()) {
        // A USB entry is "<model name>:<device path>".
        for (const _PRINTER_INFO* rec : g_mapPrinterInfo.InOrder()) {
            if (rec->strModelName.isEmpty())
                continue;
            const qsizetype pos = port.indexOf(rec->strModelName);
            if (pos >= 0) {
                port = port.mid(pos + rec->strModelName.size() + 1);
                break;
            }
        }
    }
    settings.strPortName = port;
    settings.dwBaudRate = m_cbBaudRate->currentText().toUInt();
    settings.nDataBits = m_cbDataBits->currentText().toInt();
    switch (m_cbParity->currentIndex()) {
    case 0: settings.nParity = EVENPARITY; break;
    case 1: settings.nParity = ODDPARITY; break;
    // Mark and space are kept: dropping them would open the line other than chosen.
    case 3: settings.nParity = MARKPARITY; break;
    case 4: settings.nParity = SPACEPARITY; break;
    default: settings.nParity = NOPARITY; break;
    }
    settings.nFlowControl = m_cbFlowControl->currentIndex();
    settings.nStopBits = m_cbStopBits->currentIndex();
    settings.dwInBufferSize = 8149;
    settings.dwOutBufferSize = 8149;
}

_PRINTER_INFO* CTessalyDlg::ResolveModel(const QString& strTarget, const QString& strReported)
{
    _PRINTER_INFO* rec = g_mapPrinterInfo.Find(strReported);
    if (rec && EqualsIgnoringAsciiCase(strReported, strTarget))
        return rec;
    // The first alias that names the reported printer decides.
    for (_PRINTER_INFO* p : g_mapPrinterInfo.InOrder()) {
        const QStringList aliases = p->strAliasNames.split(QLatin1Char(','));
        for (const QString& a : aliases) {
            const QString alias = a.trimmed();
            if (alias.isEmpty())
                continue;
            if (EqualsIgnoringAsciiCase(alias, strReported))
                return EqualsIgnoringAsciiCase(p->strModelName, strTarget) ? p : nullptr;
        }
    }
    return nullptr;
}

bool CTessalyDlg::TypeByteAccepted(const _PRINTER_INFO* pInfo, BYTE b)
{
    // Reply and record bytes compare as the unsigned bytes they are; FF marks a spare
    // entry of the record and matches nothing, so an FF reply is never taken.
    for (BYTE id : pInfo->byModelIDs)
        if (id != 0xFF && b == id)
            return true;
    return false;
}

QString CTessalyDlg::ReadModelName()
{
    // Serial and parallel: "_", the name, NUL, byte by byte; a silent line ends the name
    // early. Otherwise one block (read again when empty) whose first byte, the "_", is
    // not looked at: at most 15 characters.
    ReplyReader::Text how;
    how.pauseMs = 200;
    how.nMaxBytes = kMaxNameBytes;
    how.nBlockSize = kBlockReadSize;
    how.againWhenEmpty = true;
    return QString::fromLatin1(ReplyReader::ReadText(ReplyReader::ArrivalOf(m_nInterface), how));
}

bool CTessalyDlg::ReadTypeByteMatches(const _PRINTER_INFO* pInfo)
{
    auto accepted = [pInfo](BYTE b) { return TypeByteAccepted(pInfo, b); };
    const ReplyArrival arrival = ReplyReader::ArrivalOf(m_nInterface);
    ReplyReader::TypeByte how;
    how.nBlockSize = kBlockReadSize;
    how.againWhenEmpty = true;
    if (arrival == ReplyArrival::Block) {
        how.pauseMs = 200;
    } else {
        // Every further read is made, also after a match.
        how.pauseMs = 100;
        how.furtherReads = kFurtherTypeReads;
        how.pauseBeforeEachMs = 100;
    }
    return ReplyReader::ReadTypeByte(arrival, accepted, how);
}

void CTessalyDlg::OnConnect()
{
    CWaitCursor busy(this);
    auto fail = [this](unsigned id) {
        TsyMessageBox(id, MB_ICONWARNING);
        g_PortMng.Close();
        RestorePrinterQueues();
        ShowConnectState(FALSE);
    };

    _PORT_SETTINGS settings;
    if (m_nInterface == INTERFACE_LAN || m_nInterface == INTERFACE_WLAN) {
        BYTE b[4] = {};
        m_ipAddress->GetAddress(b[0], b[1], b[2], b[3]);
        settings.strPortName = QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
        settings.nNetPort = NetPortFromText(m_edtNetPort->text());
        // Without a usable TCP port the address would be taken for a device path.
        if (settings.nNetPort == 0) {
            fail(480);
            return;
        }
    } else {
        FillPortSettings(settings);
    }

    RestorePrinterQueues();
    RedirectPrinterQueues(settings.strPortName);

    if (!g_PortMng.SetSettings(settings, m_nInterface)) {
        fail(108);
        return;
    }
    if (!g_PortMng.Open()) {
        fail(480);
        return;
    }
    if (g_PortMng.Write(kReset, sizeof kReset) != sizeof kReset) {
        fail(111);
        return;
    }
    g_PortMng.Write(kPeripheral, sizeof kPeripheral);
    g_PortMng.Write(kNoStatusBack, sizeof kNoStatusBack);

    g_PortMng.Write(kAskModelName, sizeof kAskModelName);
    const QString reported = ReadModelName();
    _PRINTER_INFO* rec = ResolveModel(QString::fromLatin1(TARGET_MODEL_NAME), reported);
    if (!rec) {
        fail(113);
        return;
    }

    g_PortMng.Write(kAskPrinterType, sizeof kAskPrinterType);
    if (!ReadTypeByteMatches(rec)) {
        if (g_mapPrinterInfo.GetCount() != 1) {
            g_strModelName.clear();
            update(m_rcModelName);
        }
        fail(112);
        return;
    }

    g_strModelName = rec->strModelName;
    ParseMemSwitchList(rec);
    update(m_rcModelName);
    TsyMessageBox(114, MB_ICONINFORMATION);
    SaveSettings();
    ShowConnectState(TRUE);
}
