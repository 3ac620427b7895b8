// Connect: the panel becomes port settings, the printer is identified (app/core/Identify)
// and the outcome is shown.
#include "app/core/WaitCursor.h"
#include "app/ui/TessalyDlg.h"

#include "app/core/Identify.h"
#include "app/core/PrinterInfo.h"
#include "app/ui/QueueRedirect.h"
#include "res/Messages.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QAbstractButton>

namespace {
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
    const Identify::Result id = Identify::Run(m_nInterface, QString::fromLatin1(TARGET_MODEL_NAME));
    switch (id.outcome) {
    case Identify::Outcome::OpenFailed:
        fail(480);
        return;
    case Identify::Outcome::ResetRefused:
        fail(111);
        return;
    case Identify::Outcome::UnknownName:
        fail(113);
        return;
    case Identify::Outcome::WrongTypeByte:
        if (id.bClearModelName) {
            g_strModelName.clear();
            update(m_rcModelName);
        }
        fail(112);
        return;
    case Identify::Outcome::Connected:
        break;
    }

    _PRINTER_INFO* rec = id.pInfo;
    g_strModelName = rec->strModelName;
    ParseMemSwitchList(rec);
    update(m_rcModelName);
    TsyMessageBox(114, MB_ICONINFORMATION);
    SaveSettings();
    ShowConnectState(TRUE);
}
