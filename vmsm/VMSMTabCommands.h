#pragma once
// Commands and reply parsing of the automatic-cut and Bluetooth tabs. No widgets here:
// the tabs apply the parsed values to their controls.
#include "link/WinTypes.h"
#include <QByteArray>
#include <QStringList>

// --- Automatic logo printing ---------------------------------------------------------

extern const BYTE g_cmdReset[2];           // ESC @
extern const BYTE g_cmdKeyCodeList[9];     // GS ( L fn 40 "KC": key codes of NV graphics
extern const BYTE g_cmdReadLogo[5];        // 08 41 52 44 FF
extern const BYTE g_cmdClearLogo[5];       // 08 41 43 52 FF
extern const BYTE g_cmdTestPrintBanner[23]; // LF, ESC a 1, "KORVANT POS PRINTER"
extern const BYTE g_cmdTestPrintCut[5];    // LF, GS V 66 0

constexpr int AUTOLOGO_KEY_BUFFER = 255;      // key-code reply buffer
constexpr int AUTOLOGO_SETTINGS_BUFFER = 32;  // settings reply buffer

// Flags of the settings byte.
enum : BYTE {
    AUTOLOGO_TOP = 0x01,
    AUTOLOGO_BOTTOM = 0x02,
    AUTOLOGO_AFTER_CUT = 0x04,
    AUTOLOGO_POWER_ON = 0x08,
    AUTOLOGO_COVER_CLOSED = 0x10,
};

// The seven data bytes shared by the settings reply (bytes 1..7) and the write command.
struct _AUTOLOGO_SETTINGS {
    BYTE byTopKey[2] = {0, 0};
    BYTE byTopAlign = 0;
    BYTE byBottomKey[2] = {0, 0};
    BYTE byBottomAlign = 0;
    BYTE byFlags = 0;
};

// Key codes of a key-code list reply of nLength bytes ("7" "r" "@"/"A", pairs, 00), each
// as a two-character text, in the printer's order. False when the reply is unusable
// (short, wrong header, or no image defined); pKeys is then empty.
bool ParseKeyCodeReply(const BYTE* pData, int nLength, QStringList* pKeys);
// Settings reply ("_" and seven data bytes). False when shorter than 8 bytes or not
// starting with "_" (pSettings untouched).
bool ParseLogoSettingsReply(const BYTE* pData, int nLength, _AUTOLOGO_SETTINGS* pSettings);
// The 12-byte write command 08 41 57 07 00 and the seven data bytes.
QByteArray MakeLogoWriteCommand(const _AUTOLOGO_SETTINGS& s);

// --- Bluetooth module ----------------------------------------------------------------

enum BT_QUERY {
    BT_OPERATING_MODE,
    BT_CONNECTION_MODE,
    BT_ENCRYPTION,
    BT_DEVICE_NAME,
    BT_PIN_CODE,
    BT_RECONNECTION,
    BT_MFI_FIRMWARE,
    BT_MFI_HARDWARE,
    BT_MFI_PROTOCOL,
    BT_MFI_SERIAL,
    BT_QUERY_COUNT
};

constexpr int BT_REPLY_BUFFER = 128; // every reply is read into a cleared buffer of this size
constexpr int BT_COMMAND_BUFFER = 128;

// The 4-byte query and the byte count read for its reply.
const BYTE* BtQueryCommand(BT_QUERY q);
int BtReplySize(BT_QUERY q);

// Checks the form of a reply of nLength bytes read into a cleared buffer of
// BT_REPLY_BUFFER bytes: "7", "B", the query's letter, the data and, where the query
// asks it, the sizes and a closing 00. True when usable.
bool CheckBtReply(BT_QUERY q, const BYTE* pBuffer, int nLength);
// The reply's text: from byte 3 up to the first 00 (or the end of what arrived).
QByteArray BtReplyText(const BYTE* pBuffer, int nLength);

// Automatic reconnection reply, after CheckBtReply passed.
struct _BT_RECONNECT {
    enum Form { Bad, None, Data } form = Bad;
    bool bModeSeen = false; // byte 4 was ",": the mode digit is known (also when Bad)
    bool bOn = false;       // mode digit "1"
    QByteArray count;
    QByteArray interval;
};
_BT_RECONNECT ParseBtReconnect(const BYTE* pBuffer, int nLength);

// Configuration: 1F 1F 70, e, m, PIN, 0D, name, 0D. nModeIndex < 0 counts as 0.
QByteArray MakeBtConfigCommand(bool bEncrypt, int nModeIndex, const QByteArray& pin, const QByteArray& name);
// Reconnection on (1F 19 72 "E" count "," interval 0D; empty texts as "0") or off (1F 19 72 "D").
QByteArray MakeBtReconnectCommand(bool bOn, const QByteArray& count, const QByteArray& interval);
// True when a command fits the command buffer with its terminating NUL.
inline bool BtCommandFits(const QByteArray& cmd) { return cmd.size() < BT_COMMAND_BUFFER; }
