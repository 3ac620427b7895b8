#pragma once
// The memory-switch status record, the GS ( E commands that read and write it, the
// power-save query and setting, and the .sts status files. No widgets here: the
// settings manager and its tabs build on these.
#include "link/WinTypes.h"
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

class CTransfer;
struct _PRINTER_INFO;

// Pin values; also the index of the choice in every pin combo.
enum { PIN_NO_CHANGE = 0, PIN_ON = 1, PIN_OFF = 2 };

constexpr int VMSM_SWITCHES = 13;    // switches 1..13 have a row
constexpr int VMSM_COLUMNS = 9;      // column 0 carries no pin, then pins 1..8
constexpr int VMSM_FILE_ROWS = 12;   // rows a status file carries (switch 13 is written as zeros)
constexpr int VMSM_STS_FILE_SIZE = 472;

struct _VMSM_STATUS {
    std::int32_t nPin[VMSM_SWITCHES][VMSM_COLUMNS] = {};
    std::int32_t nDoubleByteIndex = 0;
};

// Fixed commands.
extern const BYTE g_cmdEnterUserMode[8];   // GS ( E fn 1 "IN"
extern const BYTE g_cmdExitUserMode[9];    // GS ( E fn 2 "OUT"
extern const BYTE g_cmdPowerSaveQuery[4];  // 08 5E 50 31
extern const BYTE g_cmdSelectPrinter[3];   // ESC = 1
extern const BYTE g_cmdPrintStatus[4];     // 08 39 01 00
extern const BYTE g_cmdPrintCodepage[4];   // 08 39 02 00

// GS ( E fn 4 for switch n (7 bytes).
QByteArray MakeReadSwitchCommand(int n);
// GS ( E fn 3 for switch n from a row (15 bytes): pin 8 first, "1" on, "0" off, "2" else.
QByteArray MakeWriteSwitchCommand(int n, const std::int32_t row[VMSM_COLUMNS]);
// Power-save setting (6 bytes); the time is sent as its low byte.
QByteArray MakePowerSaveCommand(bool bEnable, int nSeconds);

// Pin value of a reply character: "1" on, "0" off, anything else no change.
int PinFromReplyChar(BYTE c);
// Reply character of a pin value: "1", "0", or "2" for anything else.
char ReplyCharFromPin(std::int32_t v);

// Fn 4 reply read as one block (37h, a second header byte, pins 8..1). Fills row and
// returns true only for a complete reply; otherwise the row is all zeros.
bool ParseSwitchReplyBlock(const BYTE* pData, int nLength, std::int32_t row[VMSM_COLUMNS]);
// Fn 4 reply read after its 37h (a second header byte, pins 8..1); same contract.
bool ParseSwitchReplyTail(const BYTE* pData, int nLength, std::int32_t row[VMSM_COLUMNS]);

// Power-save reply: enabled and the entrance time; false when too short to use.
bool ParsePowerSaveReply(const BYTE* pData, int nLength, bool* pbEnabled, int* pnSeconds);

// Status files: rows 1..12 and nDoubleByteIndex, little-endian int32, 472 bytes.
QByteArray StatusToFileImage(const _VMSM_STATUS& st);
// Replaces rows 1..12 and nDoubleByteIndex from a file image (short images read as
// zero-padded); row 13 keeps its values. Values are taken as they are.
void StatusFromFileImage(const QByteArray& image, _VMSM_STATUS& st);
// True when the last three characters of the path are "sts" in any case.
bool IsStatusFileName(const QString& path);
// Writes a status file; false (with the reason in *pError) when it cannot be written.
bool SaveStatusFile(const QString& path, const _VMSM_STATUS& st, QString* pError);
// Reads a status file into st; false (st untouched) when it cannot be opened or read.
bool LoadStatusFile(const QString& path, _VMSM_STATUS& st, QString* pError);

// Printer exchanges through g_PortMng, reading replies as its interface calls for.
// Reads switch n into row; true when a complete reply arrived (else the row is zeros).
bool ReadMemSwitch(int n, std::int32_t row[VMSM_COLUMNS]);
// Writes switch n from row as part of transfer t; true while the transfer holds (all 15
// bytes taken, on the link it began on).
bool WriteMemSwitch(CTransfer& t, int n, const std::int32_t row[VMSM_COLUMNS]);
// Enters the user setting mode as the first write of transfer t and discards its reply;
// true while the transfer holds.
bool EnterUserSettingMode(CTransfer& t);
// Leaves the user setting mode and pauses; true when the command was accepted.
bool ExitUserSettingMode();
// Reads every switch pInfo lists into st (others keep their rows); step runs after each
// of the 13 switches. True when every listed switch sent a complete reply.
bool ReadListedSwitches(const _PRINTER_INFO* pInfo, _VMSM_STATUS& st, const std::function<void()>& step);

// The power-save setting Set sends after the switches.
struct VmsmPowerSaveChoice {
    bool bEnable = false;
    int nSeconds = 0;
};
// Set's frame as one transfer: enter the user setting mode, every switch pInfo lists
// from st, leave the mode, the power-save setting (when pPowerSave is given) and ESC = 1.
// After the first failure nothing more is written, but the mode is still left. step
// runs after entering and after each switch but the twelfth. True when all went out
// whole on one link and the printer's network stack acknowledged them. pause, when
// given, runs after the last write of a frame that went out whole, before that
// acknowledgement is waited for, so that the wait overlaps it.
bool WriteSwitchFrame(const _PRINTER_INFO* pInfo, const _VMSM_STATUS& st, const VmsmPowerSaveChoice* pPowerSave,
                      const std::function<void()>& step, const std::function<void()>& pause = {});
// Queries power save; false when no usable reply came (outputs untouched).
bool QueryPowerSave(bool* pbEnabled, int* pnSeconds);
// Byte interfaces: the five single reads that follow the power-save query.
void DrainAfterPowerSave();
// True when the current interface delivers replies as blocks (USB, LAN, WLAN).
bool IsBlockInterface();
// Writes all bytes of data; true when every byte was accepted.
bool WriteAll(const BYTE* pData, DWORD nLength);
inline bool WriteAll(const QByteArray& a)
{
    return WriteAll(reinterpret_cast<const BYTE*>(a.constData()), DWORD(a.size()));
}
