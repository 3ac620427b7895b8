/*
 * Holds the byte sequences for automatic logo printing and the Bluetooth module, builds the
 * commands that carry settings, and turns raw replies into plain values. Nothing here talks to the
 * printer: callers send the bytes, read the reply and pass it in with its length. For Bluetooth,
 * one table ties each query to its reply size and to the letter the reply must echo. CheckBtReply
 * has to accept a reply before BtReplyText or ParseBtReconnect reads it, as these two check no
 * header.
 */
#include "VMSMTabCommands.h"
#include <algorithm>

const BYTE g_cmdReset[2] = {0x1B, 0x40};
const BYTE g_cmdKeyCodeList[9] = {0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x40, 0x4B, 0x43};
const BYTE g_cmdReadLogo[5] = {0x08, 0x41, 0x52, 0x44, 0xFF};
const BYTE g_cmdClearLogo[5] = {0x08, 0x41, 0x43, 0x52, 0xFF};
// Ends without a line feed, so the line is printed by the LF that opens g_cmdTestPrintCut; send
// the two in this order.
const BYTE g_cmdTestPrintBanner[23] = {0x0A, 0x1B, 0x61, 0x01, 'K', 'O', 'R', 'V', 'A', 'N', 'T', ' ',
                                       'P',  'O',  'S',  ' ',  'P', 'R', 'I', 'N', 'T', 'E', 'R'};
const BYTE g_cmdTestPrintCut[5] = {0x0A, 0x1D, 0x56, 0x42, 0x00};

bool ParseKeyCodeReply(const BYTE* pData, int nLength, QStringList* pKeys)
{
    pKeys->clear();
    if (!pData || nLength < 4 || pData[0] != '7' || pData[1] != 'r' || (pData[2] != '@' && pData[2] != 'A')
        || pData[3] == 0)
        return false;
    // Stops before a last unpaired byte, normally the closing 00: the 8 bytes 7 r @ A 1 B 2 00
    // give i = 3 and 5, hence "A1" and "B2".
    for (int i = 3; i < nLength - 1; i += 2)
        pKeys->append(QString(QChar(pData[i])) + QChar(pData[i + 1]));
    return true;
}

bool ParseLogoSettingsReply(const BYTE* pData, int nLength, _AUTOLOGO_SETTINGS* pSettings)
{
    if (!pData || nLength < 8 || pData[0] != '_')
        return false;
    pSettings->byTopKey[0] = pData[1];
    pSettings->byTopKey[1] = pData[2];
    pSettings->byTopAlign = pData[3];
    pSettings->byBottomKey[0] = pData[4];
    pSettings->byBottomKey[1] = pData[5];
    pSettings->byBottomAlign = pData[6];
    pSettings->byFlags = pData[7];
    return true;
}

QByteArray MakeLogoWriteCommand(const _AUTOLOGO_SETTINGS& s)
{
    const char cmd[12] = {0x08, 0x41, 0x57, 0x07, 0x00, char(s.byTopKey[0]), char(s.byTopKey[1]), char(s.byTopAlign),
                          char(s.byBottomKey[0]), char(s.byBottomKey[1]), char(s.byBottomAlign), char(s.byFlags)};
    return QByteArray(cmd, sizeof cmd);
}

namespace {
struct BtQueryInfo {
    BYTE cmd[4];
    int nAsk;
};
// Indexed by BT_QUERY, so the rows must keep the enum's order; BT_QUERY_COUNT itself has no row.
const BtQueryInfo kBtQueries[BT_QUERY_COUNT] = {
    {{0x1F, 0x1F, 0x69, 'O'}, 5},  {{0x1F, 0x1F, 0x69, 'c'}, 5},  {{0x1F, 0x1F, 0x69, 's'}, 5},
    {{0x1F, 0x1F, 0x69, 'd'}, 34}, {{0x1F, 0x1F, 0x69, 'k'}, 20}, {{0x1F, 0x19, 0x69, 'R'}, 72},
    {{0x1F, 0x1F, 0x69, 'F'}, 24}, {{0x1F, 0x19, 0x69, 'H'}, 24}, {{0x1F, 0x19, 0x69, 'P'}, 32},
    {{0x1F, 0x19, 0x69, 'S'}, 32},
};

// The scan of the reconnection data covers at most this many characters from byte 5.
constexpr int kReconnectScan = 61;
} // namespace

const BYTE* BtQueryCommand(BT_QUERY q) { return kBtQueries[q].cmd; }
int BtReplySize(BT_QUERY q) { return kBtQueries[q].nAsk; }

bool CheckBtReply(BT_QUERY q, const BYTE* p, int n)
{
    if (!p || n < 4 || n > BT_REPLY_BUFFER || p[0] != '7' || p[1] != 'B' || p[2] != kBtQueries[q].cmd[3])
        return false;
    switch (q) {
    case BT_OPERATING_MODE:
        return true;
    case BT_CONNECTION_MODE:
        // With n = 4, p[4] lies past what arrived and reads as 00 only because the buffer was
        // cleared.
        return p[3] >= '1' && p[4] == 0;
    case BT_ENCRYPTION:
        return p[4] == 0;
    case BT_DEVICE_NAME:
        return n >= 5 && n <= 34 && p[n - 1] == 0;
    case BT_PIN_CODE:
        return n <= 20 && p[n - 1] == 0;
    default:
        return p[n - 1] == 0;
    }
}

QByteArray BtReplyText(const BYTE* p, int n)
{
    QByteArray text;
    for (int i = 3; i < n && p[i] != 0; ++i)
        text.append(char(p[i]));
    return text;
}

_BT_RECONNECT ParseBtReconnect(const BYTE* p, int n)
{
    _BT_RECONNECT r;
    if (n >= 7 && p[3] == 'N' && p[4] == 'O' && p[5] == 'N' && p[6] == 'E') {
        r.form = _BT_RECONNECT::None;
        return r;
    }
    if (n < 5 || p[4] != ',')
        return r;
    r.bModeSeen = true;
    r.bOn = p[3] == '1';
    // Only what arrived is scanned: the rest of the buffer is zeros and ends it the same way.
    const int end = std::min(5 + kReconnectScan, n);
    // Example: 7BR1,3,10 and a 00 (n = 10) give on, count "3" from byte 5 and interval "10" from
    // byte 7. An empty interval still counts as Data, an empty count does not.
    int i = 5;
    while (i < end && p[i] != ',' && p[i] != 0)
        r.count.append(char(p[i++]));
    // Leaving here keeps form at Bad but bModeSeen and bOn set, so the mode survives an unusable
    // count.
    if (i >= end || p[i] != ',' || r.count.isEmpty())
        return r;
    ++i;
    while (i < end && p[i] != 0)
        r.interval.append(char(p[i++]));
    r.form = _BT_RECONNECT::Data;
    return r;
}

QByteArray MakeBtConfigCommand(bool bEncrypt, int nModeIndex, const QByteArray& pin, const QByteArray& name)
{
    QByteArray cmd("\x1F\x1F\x70", 3);
    cmd.append(bEncrypt ? '1' : '0');
    // The digit sent is one above the index: index 2 goes out as "3".
    cmd.append(char('1' + (nModeIndex < 0 ? 0 : nModeIndex)));
    cmd.append(pin);
    cmd.append('\x0D');
    cmd.append(name);
    cmd.append('\x0D');
    return cmd;
}

QByteArray MakeBtReconnectCommand(bool bOn, const QByteArray& count, const QByteArray& interval)
{
    if (!bOn)
        return QByteArray("\x1F\x19\x72\x44", 4);
    QByteArray cmd("\x1F\x19\x72\x45", 4);
    cmd.append(count.isEmpty() ? QByteArray("0") : count);
    cmd.append(',');
    cmd.append(interval.isEmpty() ? QByteArray("0") : interval);
    cmd.append('\x0D');
    return cmd;
}
