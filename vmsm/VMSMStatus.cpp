/*
 * Translates memory switches between printer commands, replies, the status record and a fixed-size
 * file image, and runs the exchanges that read and write them. A row keeps pins 1 to 8 at indexes
 * 1 to 8, and switch n lives in row n - 1 of the record. Reading sends one query per listed switch
 * and parses its answer according to the interface kind. Writing is one frame: enter user mode,
 * send the listed switches, leave the mode, then send the follow-up commands if all went well.
 */
#include "VMSMStatus.h"
#include "app/core/PrinterInfo.h"
#include "link/PortMng.h"
#include "link/ReplyReader.h"
#include "link/Sleeper.h"
#include "link/Transfer.h"
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>

// Bytes 3 and 4 give the length of what follows, low byte first: 3 here for 0x01, 'I', 'N', and 4
// in the exit command for 0x02, 'O', 'U', 'T'.
const BYTE g_cmdEnterUserMode[8] = {0x1D, 0x28, 0x45, 0x03, 0x00, 0x01, 0x49, 0x4E};
const BYTE g_cmdExitUserMode[9] = {0x1D, 0x28, 0x45, 0x04, 0x00, 0x02, 0x4F, 0x55, 0x54};
const BYTE g_cmdPowerSaveQuery[4] = {0x08, 0x5E, 0x50, 0x31};
const BYTE g_cmdSelectPrinter[3] = {0x1B, 0x3D, 0x01};
const BYTE g_cmdPrintStatus[4] = {0x08, 0x39, 0x01, 0x00};
const BYTE g_cmdPrintCodepage[4] = {0x08, 0x39, 0x02, 0x00};

namespace {
// Function-3 templates, one a switch: the header, n and eight "2" (leave unchanged),
// kept in 16-byte slots with a NUL pad; 15 bytes are sent.
struct SwitchTemplates {
    BYTE slot[VMSM_SWITCHES][16];
    SwitchTemplates()
    {
        for (int i = 0; i < VMSM_SWITCHES; ++i) {
            // The length 0x0A counts the function byte, the switch number and eight pin
            // characters: 1 + 1 + 8 = 10. With the five bytes before them that makes the 15 sent.
            const BYTE head[7] = {0x1D, 0x28, 0x45, 0x0A, 0x00, 0x03, BYTE(i + 1)};
            std::memcpy(slot[i], head, sizeof head);
            std::memset(slot[i] + 7, '2', 8);
            slot[i][15] = 0;
        }
    }
};
const SwitchTemplates kTemplates;

constexpr BYTE kReplyHeader = 0x37;
constexpr int kSwitchCommandLength = 15;
// Bounds of the byte-wise search for a reply header: a babbling line never holds us.
constexpr int kMaxHeaderSkip = 256;

void ZeroRow(std::int32_t row[VMSM_COLUMNS])
{
    for (int i = 0; i < VMSM_COLUMNS; ++i)
        row[i] = 0;
}

// Pins 8..1 at pData[0..7].
void RowFromPinChars(const BYTE* pPins, std::int32_t row[VMSM_COLUMNS])
{
    // Index 0 holds no pin. As the text starts with pin 8, "10000002" sets row[8] to PIN_ON,
    // row[1] to PIN_NO_CHANGE and the rest to PIN_OFF.
    row[0] = 0;
    for (int p = 1; p <= 8; ++p)
        row[p] = PinFromReplyChar(pPins[8 - p]);
}

// Writing byte by byte keeps the file the same on any host byte order. For example, -2 is stored
// as FE FF FF FF.
void PutLE32(char* p, std::int32_t v)
{
    const std::uint32_t u = std::uint32_t(v);
    p[0] = char(u & 0xFF);
    p[1] = char((u >> 8) & 0xFF);
    p[2] = char((u >> 16) & 0xFF);
    p[3] = char((u >> 24) & 0xFF);
}

std::int32_t GetLE32(const char* p)
{
    // The BYTE casts matter where char is signed: 0x80 would otherwise widen to 0xFFFFFF80 and
    // overwrite the higher bytes.
    const std::uint32_t u = std::uint32_t(BYTE(p[0])) | (std::uint32_t(BYTE(p[1])) << 8)
        | (std::uint32_t(BYTE(p[2])) << 16) | (std::uint32_t(BYTE(p[3])) << 24);
    return std::int32_t(u);
}

bool ValidSwitch(int n) { return n >= 1 && n <= VMSM_SWITCHES; }
} // namespace

QByteArray MakeReadSwitchCommand(int n)
{
    const char cmd[7] = {0x1D, 0x28, 0x45, 0x02, 0x00, 0x04, char(BYTE(n))};
    return QByteArray(cmd, sizeof cmd);
}

QByteArray MakeWriteSwitchCommand(int n, const std::int32_t row[VMSM_COLUMNS])
{
    // An empty array marks a number outside the templates, and WriteMemSwitch turns it into a
    // failure without writing.
    if (!ValidSwitch(n))
        return QByteArray();
    QByteArray cmd(reinterpret_cast<const char*>(kTemplates.slot[n - 1]), kSwitchCommandLength);
    // Pin 8 lands at cmd[7] and pin 1 at cmd[14], the same order as in replies. row[0] is not
    // sent.
    for (int p = 1; p <= 8; ++p)
        cmd[15 - p] = ReplyCharFromPin(row[p]);
    return cmd;
}

QByteArray MakePowerSaveCommand(bool bEnable, int nSeconds)
{
    // The time travels in a single byte, so only 0 to 255 survive: 300 would go out as 44.
    const char cmd[6] = {0x08, 0x5E, 0x50, 0x30, char(bEnable ? 1 : 0), char(BYTE(nSeconds & 0xFF))};
    return QByteArray(cmd, sizeof cmd);
}

int PinFromReplyChar(BYTE c)
{
    if (c == '1')
        return PIN_ON;
    if (c == '0')
        return PIN_OFF;
    return PIN_NO_CHANGE;
}

char ReplyCharFromPin(std::int32_t v)
{
    if (v == PIN_ON)
        return '1';
    if (v == PIN_OFF)
        return '0';
    // A value that is neither on nor off, such as an odd number from a file, leaves the printer's
    // pin as it is.
    return '2';
}

bool ParseSwitchReplyBlock(const BYTE* pData, int nLength, std::int32_t row[VMSM_COLUMNS])
{
    ZeroRow(row);
    // The header is at 0 and the pins at 2 to 9, hence at least 10 bytes. On failure the row stays
    // zeroed rather than keeping old pins.
    if (!pData || nLength < 10 || pData[0] != kReplyHeader)
        return false;
    RowFromPinChars(pData + 2, row);
    return true;
}

bool ParseSwitchReplyTail(const BYTE* pData, int nLength, std::int32_t row[VMSM_COLUMNS])
{
    ZeroRow(row);
    // The caller has already consumed the header, so everything sits one byte earlier than in the
    // block form: pins at 1 to 8, at least 9 bytes.
    if (!pData || nLength < 9)
        return false;
    RowFromPinChars(pData + 1, row);
    return true;
}

bool ParsePowerSaveReply(const BYTE* pData, int nLength, bool* pbEnabled, int* pnSeconds)
{
    // Too short a reply leaves both outputs untouched. Either pointer may be null when that value
    // is not wanted.
    if (!pData || nLength < 3)
        return false;
    if (pbEnabled)
        *pbEnabled = pData[1] != 0;
    if (pnSeconds)
        *pnSeconds = pData[2];
    return true;
}

QByteArray StatusToFileImage(const _VMSM_STATUS& st)
{
    // Zero filling defines the bytes that no value is written to. A row takes 9 * 4 = 36 bytes, so
    // the index after 13 rows lies at 13 * 36 = 468.
    QByteArray image(VMSM_STS_FILE_SIZE, '\0');
    char* p = image.data();
    for (int r = 0; r < VMSM_FILE_ROWS; ++r)
        for (int c = 0; c < VMSM_COLUMNS; ++c)
            PutLE32(p + (r * VMSM_COLUMNS + c) * 4, st.nPin[r][c]);
    // Row 13 (offset 432) stays zero.
    PutLE32(p + 468, st.nDoubleByteIndex);
    return image;
}

void StatusFromFileImage(const QByteArray& image, _VMSM_STATUS& st)
{
    // A short image is padded, so its missing values load as 0, and anything beyond the fixed size
    // is ignored.
    QByteArray buf(VMSM_STS_FILE_SIZE, '\0');
    std::memcpy(buf.data(), image.constData(), size_t(std::min<qsizetype>(image.size(), VMSM_STS_FILE_SIZE)));
    const char* p = buf.constData();
    for (int r = 0; r < VMSM_FILE_ROWS; ++r)
        for (int c = 0; c < VMSM_COLUMNS; ++c)
            st.nPin[r][c] = GetLE32(p + (r * VMSM_COLUMNS + c) * 4);
    st.nDoubleByteIndex = GetLE32(p + 468);
}

bool IsStatusFileName(const QString& path)
{
    return path.right(3).compare(QLatin1String("sts"), Qt::CaseInsensitive) == 0 && path.size() >= 3;
}

bool SaveStatusFile(const QString& path, const _VMSM_STATUS& st, QString* pError)
{
    QSaveFile file(path);
    const QByteArray image = StatusToFileImage(st);
    // QSaveFile replaces the target only in commit(), so a failed open or write leaves an existing
    // file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size() || !file.commit()) {
        if (pError)
            *pError = file.errorString();
        return false;
    }
    return true;
}

bool LoadStatusFile(const QString& path, _VMSM_STATUS& st, QString* pError)
{
    // Opening a pipe or a device could wait for ever; a missing file fails below.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        if (pError)
            *pError = QStringLiteral("Not a regular file");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (pError)
            *pError = file.errorString();
        return false;
    }
    const QByteArray image = file.read(VMSM_STS_FILE_SIZE);
    // A failed read returns an empty array just as an empty file does, and only error() tells them
    // apart. st is not touched until this has passed.
    if (file.error() != QFileDevice::NoError) {
        if (pError)
            *pError = file.errorString();
        return false;
    }
    StatusFromFileImage(image, st);
    return true;
}

bool IsBlockInterface()
{
    return ReplyReader::Arrival() == ReplyArrival::Block;
}

bool WriteAll(const BYTE* pData, DWORD nLength)
{
    // A partial write counts as failure, and a zero length fails without reaching the port.
    return nLength > 0 && g_PortMng.Write(pData, nLength) == nLength;
}

bool ReadMemSwitch(int n, std::int32_t row[VMSM_COLUMNS])
{
    ZeroRow(row);
    WriteAll(MakeReadSwitchCommand(n));
    if (IsBlockInterface()) {
        BYTE reply[16] = {};
        const DWORD got = ReplyReader::ReadBlock(reply, sizeof reply, ReplyReader::AfterAgainWhenEmpty(200));
        return ParseSwitchReplyBlock(reply, int(got), row);
    }
    TsySleep(100);
    // Bytes ahead of the header are skipped, which leaves the pins at fixed places in the tail.
    if (!ReplyReader::SkipToByte(kReplyHeader, kMaxHeaderSkip))
        return false;
    BYTE tail[10] = {};
    const DWORD got = ReplyReader::ReadOnce(tail, sizeof tail);
    return ParseSwitchReplyTail(tail, int(got), row);
}

bool WriteMemSwitch(CTransfer& t, int n, const std::int32_t row[VMSM_COLUMNS])
{
    const QByteArray cmd = MakeWriteSwitchCommand(n, row);
    return !cmd.isEmpty() && t.Write(cmd);
}

bool EnterUserSettingMode(CTransfer& t)
{
    const bool ok = t.Write(g_cmdEnterUserMode, sizeof g_cmdEnterUserMode);
    BYTE reply[16] = {};
    // The reply's content is not examined. Reading it takes it off the line before the first
    // switch command goes out.
    if (IsBlockInterface())
        ReplyReader::ReadBlock(reply, 16, ReplyReader::AfterAgainWhenEmpty(200));
    else
        ReplyReader::ReadBlock(reply, 3, ReplyReader::After(100));
    // A reply that never came costs a reopen: the switches would go over a new link.
    return ok && t.Ok();
}

bool ExitUserSettingMode()
{
    // This writes straight to the port instead of through a CTransfer, so WriteSwitchFrame can
    // send it even after its transfer has failed.
    const bool ok = WriteAll(g_cmdExitUserMode, sizeof g_cmdExitUserMode);
    TsySleep(100);
    return ok;
}

bool ReadListedSwitches(const _PRINTER_INFO* pInfo, _VMSM_STATUS& st, const std::function<void()>& step)
{
    bool allAnswered = true;
    for (int n = 1; n <= VMSM_SWITCHES; ++n) {
        // bMemSwitch is indexed from 1 but nPin from 0. An unanswered switch does not end the
        // loop; its row is zeroed, while rows of unlisted switches keep their values. Without a
        // record nothing is read and the result is true.
        if (pInfo && pInfo->bMemSwitch[n] == 1) {
            if (!ReadMemSwitch(n, st.nPin[n - 1]))
                allAnswered = false;
        }
        if (step)
            step();
    }
    return allAnswered;
}

bool WriteSwitchFrame(const _PRINTER_INFO* pInfo, const _VMSM_STATUS& st, const VmsmPowerSaveChoice* pPowerSave,
                      const std::function<void()>& step, const std::function<void()>& pause)
{
    auto stepIt = [&step] {
        if (step)
            step();
    };
    CTransfer transfer;
    bool ok = EnterUserSettingMode(transfer);
    stepIt();
    for (int n = 1; n <= VMSM_SWITCHES; ++n) {
        // After the first failure no further switch is written, but the loop runs on so that the
        // caller still gets its steps.
        if (ok && pInfo && pInfo->bMemSwitch[n] == 1)
            ok = WriteMemSwitch(transfer, n, st.nPin[n - 1]);
        // Switch 12 brings no step, and the others bring one whether or not they are written. A
        // progress range must be sized to match.
        if (n != 12)
            stepIt();
    }
    // Sent whatever happened before, so that a failed write does not leave the printer in user
    // setting mode.
    const bool left = ExitUserSettingMode();
    ok = ok && left && transfer.Intact();
    if (ok && pPowerSave)
        ok = transfer.Write(MakePowerSaveCommand(pPowerSave->bEnable, pPowerSave->nSeconds));
    if (ok)
        ok = transfer.Write(g_cmdSelectPrinter, sizeof g_cmdSelectPrinter);
    if (ok && pause)
        pause();
    // Ok() is asked after the pause, so the result reflects the transfer's state once the wait is
    // over.
    return ok && transfer.Ok();
}

bool QueryPowerSave(bool* pbEnabled, int* pnSeconds)
{
    WriteAll(g_cmdPowerSaveQuery, sizeof g_cmdPowerSaveQuery);
    TsySleep(100);
    BYTE reply[4] = {};
    const DWORD got = IsBlockInterface() ? ReplyReader::ReadBlock(reply, 4, ReplyReader::AfterAgainWhenEmpty(200))
                                         : ReplyReader::ReadBlock(reply, 4, ReplyReader::After(100));
    // Three of the four bytes are enough: 0, 1 and 60 would give enabled and 60 seconds.
    return ParsePowerSaveReply(reply, int(got), pbEnabled, pnSeconds);
}

void DrainAfterPowerSave()
{
    // Power save replies are parsed by position alone, so a byte left waiting on a byte interface
    // would shift the values of the next one.
    if (!IsBlockInterface())
        ReplyReader::Discard(5, 100);
}
