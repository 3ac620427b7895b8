/*
 * Sends NV memory commands to the printer and turns its raw replies into key codes, a capacity
 * figure or a type check. A query runs in fixed steps: write the command, sleep while the printer
 * prepares its answer, collect bytes until a closing 00 or a limit, then parse. Writing,
 * collecting and parsing are separate helpers, which the nvprinter functions combine with
 * different waits and retries. Traffic goes through the shared port g_PortMng or a CTransfer from
 * the caller, so a reply has to be collected before the next query, or the two answers mix.
 */
#include "NVPrinter.h"
#include "link/PortMng.h"
#include "link/ReplyReader.h"
#include "link/Sleeper.h"
#include "link/Transfer.h"
#include <algorithm>

namespace {
// ESC @ initializes the printer; the key-code and capacity readers send it ahead of their first
// query.
const BYTE kEscInit[2] = {0x1B, 0x40};
// GS ( L function 64 "KC": send the key-code list.
const BYTE kKeyCodeQuery[9] = {0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x40, 0x4B, 0x43};
// GS ( L function 48: NV graphics capacity; function 51: remaining capacity.
const BYTE kCapacityQuery[7] = {0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x30};
const BYTE kRemainingQuery[7] = {0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x33};
// GS ( L function 65 "CLR": delete all NV graphics.
const BYTE kDeleteAll[10] = {0x1D, 0x28, 0x4C, 0x05, 0x00, 0x30, 0x41, 0x43, 0x4C, 0x52};
// Two-colour NV image deletion: 08 5E 4C, then 05 00 and function 41h. The printer takes
// these six bytes, although the length bytes announce more.
const BYTE kTwoColorDeleteAll[6] = {0x08, 0x5E, 0x4C, 0x05, 0x00, 0x41};

// Whether a collection may go on: bounded by reads and by the sleeper's clock.
bool MayReadMore(int reads, std::uint64_t start)
{
    // Both limits are tested between reads, so a printer that keeps sending without a closing 00
    // cannot hold the loop forever, though a read already under way may overrun the time.
    return reads < nvdown::kMaxReplyReads && TsyTickCount() - start <= nvdown::kMaxReplyMs;
}

bool WriteFixed(const BYTE* p, int n)
{
    return nvdown::WriteBlock(p, n);
}
} // namespace

namespace nvdown {

bool IsNetworkInterface()
{
    return g_PortMng.m_nInterface == INTERFACE_LAN || g_PortMng.m_nInterface == INTERFACE_WLAN;
}

// An empty block counts as written. On LAN and WLAN a nonzero count is success, even one below n;
// other interfaces must report exactly n bytes.
bool WriteBlock(const BYTE* p, int n)
{
    if (n <= 0 || !p)
        return true;
    const DWORD written = g_PortMng.Write(p, DWORD(n));
    return IsNetworkInterface() ? written != 0 : written == DWORD(n);
}

// A null or empty block is still passed on, with length 0, so the result is the transfer's own
// answer rather than a fixed true.
bool WriteBlock(CTransfer& t, const BYTE* p, int n)
{
    return t.Write(p, n > 0 && p ? DWORD(n) : 0);
}

// With nothing to send, the result is the transfer's present state, so an earlier failure still
// shows.
bool WriteItemChunked(CTransfer& t, const BYTE* p, int n)
{
    if (n <= 0 || !p)
        return t.Intact();
    if (IsNetworkInterface())
        return t.Write(p, DWORD(n));
    int sent = 0;
    while (sent < n) {
        const int rest = n - sent;
        // The comparison is strict so that no pause follows the last piece: with n twice
        // kChunkBytes, one chunk goes out and a pause follows, then the equal-sized rest takes the
        // other branch and ends the loop.
        if (rest > kChunkBytes) {
            if (!t.Write(p + sent, kChunkBytes))
                return false;
            sent += kChunkBytes;
            TsySleep(kChunkPauseMs);
        } else {
            if (!t.Write(p + sent, DWORD(rest)))
                return false;
            sent += rest;
        }
    }
    return true;
}

// Gathers the reply from block reads. nEmptyWaits is the number of empty reads, counted over the
// whole collection and not in a row, after which it gives up; each costs 300 ms. With 0 the first
// empty read ends it.
QByteArray CollectKeyCodeReply(int nEmptyWaits)
{
    QByteArray collected;
    int emptyReads = 0;
    int reads = 0;
    const std::uint64_t start = TsyTickCount();
    while (collected.size() < kReplyBufferBytes && MayReadMore(reads, start)) {
        BYTE buf[kReplyBufferBytes];
        const DWORD got = ReplyReader::ReadOnce(buf, sizeof buf);
        ++reads;
        if (got == 0) {
            if (nEmptyWaits <= 0)
                break;
            TsySleep(300);
            if (++emptyReads >= nEmptyWaits)
                break;
            continue;
        }
        // Reads of one or two bytes are not collected, yet they count towards the read limit.
        if (got < 3)
            continue;
        // Bytes ahead of the 37 that opens a reply are skipped until something has been kept. A
        // block without 37 adds nothing, so the next one is searched again.
        DWORD from = 0;
        if (collected.isEmpty()) {
            while (from < got && buf[from] != 0x37)
                ++from;
        }
        const qsizetype room = kReplyBufferBytes - collected.size();
        collected.append(reinterpret_cast<const char*>(buf + from), std::min<qsizetype>(room, qsizetype(got - from)));
        // The end test looks at the last byte received, not at the last byte kept.
        if (buf[got - 1] == 0x00)
            break;
    }
    return collected;
}

QByteArray CollectCapacityReply()
{
    QByteArray collected;
    int reads = 0;
    const std::uint64_t start = TsyTickCount();
    while (collected.size() < kReplyBufferBytes && MayReadMore(reads, start)) {
        BYTE buf[kReplyBufferBytes];
        // Asking for no more than the remaining room keeps the append within kReplyBufferBytes.
        const qsizetype room = kReplyBufferBytes - collected.size();
        const DWORD got = ReplyReader::ReadOnce(buf, DWORD(room));
        ++reads;
        if (got == 0)
            break;
        collected.append(reinterpret_cast<const char*>(buf), got);
        if (buf[got - 1] == 0x00)
            break;
    }
    return collected;
}

// Expects 37 72, then 40 or 41, then two-byte codes up to a 00. For example 37 72 40 30 31 30 32
// 00 gives "01" and "02". A list without codes is refused, and codes is cleared even then. A lone
// last byte makes no code.
bool ParseKeyCodeReply(const QByteArray& reply, QStringList& codes)
{
    codes.clear();
    const auto* b = reinterpret_cast<const BYTE*>(reply.constData());
    const qsizetype n = reply.size();
    if (n < 4 || b[0] != 0x37 || b[1] != 0x72 || (b[2] != 0x40 && b[2] != 0x41) || b[3] == 0x00)
        return false;
    for (qsizetype i = 3; i + 1 < n && b[i] != 0x00; i += 2)
        codes << QString(QChar(QLatin1Char(char(b[i])))) + QChar(QLatin1Char(char(b[i + 1])));
    return true;
}

// Reads the decimal digits after 37 30, so 37 30 31 32 38 00 gives 128. A reply with another
// header gives 0, the same as a reported zero.
int ParseCapacityReply(const QByteArray& reply)
{
    if (reply.size() < 2 || BYTE(reply[0]) != 0x37 || BYTE(reply[1]) != 0x30)
        return 0;
    int value = 0;
    // Eight digits at most keep the value at 99,999,999 or less, which fits an int.
    for (qsizetype i = 2; i < reply.size() && i < 2 + 8; ++i) {
        const char c = reply[i];
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Steps to the next code in place. The second byte runs from 30 to 7D and then carries into the
// first: 30 7D becomes 31 30.
void NextKeyCode(BYTE& c1, BYTE& c2)
{
    ++c2;
    if (c2 == 0x7E) {
        c2 = 0x30;
        ++c1;
    }
}

} // namespace nvdown

namespace nvprint {

QByteArray CollectByteKeyCodeReply()
{
    QByteArray collected;
    int misses = 0;
    while (collected.size() < kByteReplyBytes) {
        BYTE b = 0;
        // Control bytes ahead of the reply (status bytes, leftovers) are misses; once
        // the reply has begun every byte belongs to it, its closing 00 included.
        if (ReplyReader::ReadOnce(&b, 1) != 1 || (collected.isEmpty() && b < 0x20)) {
            // Misses add up over the whole collection and are not reset by a good byte, so gaps
            // inside the reply use up the same allowance as noise ahead of it.
            if (++misses >= kByteReplyMisses)
                break;
            continue;
        }
        collected.append(char(b));
        if (b == 0x00)
            break;
    }
    return collected;
}

// Unlike ParseKeyCodeReply this accepts a list without codes, so callers can tell an empty list
// from no list. The size test also lets them read reply[3].
bool IsKeyCodeListReply(const QByteArray& reply)
{
    const auto* b = reinterpret_cast<const BYTE*>(reply.constData());
    return reply.size() >= 4 && b[0] == 0x37 && b[1] == 0x72 && (b[2] == 0x40 || b[2] == 0x41);
}

// Does not check the header; callers run IsKeyCodeListReply first.
QStringList KeyCodesOfReply(const QByteArray& reply)
{
    QStringList codes;
    const auto* b = reinterpret_cast<const BYTE*>(reply.constData());
    // A 00 ends the list: it would make an entry that is no key code.
    for (qsizetype i = 3; i + 1 < reply.size() && b[i] != 0x00; i += 2)
        codes << QString(QChar(QLatin1Char(char(b[i])))) + QChar(QLatin1Char(char(b[i + 1])));
    return codes;
}

// Takes the low byte of the first two characters; a missing character gives 0.
void KeyCodeBytes(const QString& code, BYTE& c1, BYTE& c2)
{
    c1 = code.size() > 0 ? BYTE(code[0].unicode() & 0xFF) : 0;
    c2 = code.size() > 1 ? BYTE(code[1].unicode() & 0xFF) : 0;
}

} // namespace nvprint

namespace nvprinter {

// Asks up to twice. A failed write ends it at once, while an unusable reply leads to the second
// attempt. An empty list is refused by the parser, so it ends as NoList here.
KeyCodeList ReadKeyCodesForDownload()
{
    KeyCodeList result;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!WriteFixed(kEscInit, sizeof kEscInit) || !WriteFixed(kKeyCodeQuery, sizeof kKeyCodeQuery)) {
            result.failure = Failure::WriteFailed;
            return result;
        }
        TsySleep(nvdown::IsNetworkInterface() ? 200 : 1000);
        const QByteArray reply = nvdown::CollectKeyCodeReply();
        ++result.nReplies;
        if (nvdown::ParseKeyCodeReply(reply, result.codes)) {
            result.failure = Failure::None;
            return result;
        }
    }
    result.failure = Failure::NoList;
    return result;
}

KeyCodeList ReadKeyCodesInBlocks()
{
    KeyCodeList result;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!WriteFixed(kEscInit, sizeof kEscInit)) {
            result.failure = Failure::WriteFailed;
            return result;
        }
        TsySleep(20);
        if (!WriteFixed(kKeyCodeQuery, sizeof kKeyCodeQuery)) {
            result.failure = Failure::WriteFailed;
            return result;
        }
        TsySleep(1000);
        // In blocks, as the download dialog reads it, but an empty read ends it.
        const QByteArray reply = nvdown::CollectKeyCodeReply(0);
        ++result.nReplies;
        if (nvprint::IsKeyCodeListReply(reply)) {
            // An empty list is a valid answer, so it is reported at once and not asked for again.
            if (reply[3] == '\0') {
                result.failure = Failure::EmptyList;
                return result;
            }
            result.codes = nvprint::KeyCodesOfReply(reply);
            return result;
        }
        // The extra second separates the two attempts; after the last one it would only delay the
        // result.
        if (attempt == 0)
            TsySleep(1000);
    }
    result.failure = Failure::NoList;
    return result;
}

// Makes a single attempt and reads one byte at a time, but judges the reply as
// ReadKeyCodesInBlocks does.
KeyCodeList ReadKeyCodesByteWise()
{
    KeyCodeList result;
    if (!WriteFixed(kEscInit, sizeof kEscInit) || !WriteFixed(kKeyCodeQuery, sizeof kKeyCodeQuery)) {
        result.failure = Failure::WriteFailed;
        return result;
    }
    TsySleep(1000);
    const QByteArray reply = nvprint::CollectByteKeyCodeReply();
    ++result.nReplies;
    if (!nvprint::IsKeyCodeListReply(reply))
        result.failure = Failure::NoList;
    else if (reply[3] == '\0')
        result.failure = Failure::EmptyList;
    else
        result.codes = nvprint::KeyCodesOfReply(reply);
    return result;
}

Capacity ReadCapacity()
{
    Capacity result;
    if (!WriteFixed(kEscInit, sizeof kEscInit) || !WriteFixed(kCapacityQuery, sizeof kCapacityQuery)) {
        result.failure = Failure::WriteFailed;
        return result;
    }
    TsySleep(100);
    // The figure comes from the first query. A reply that cannot be parsed leaves 0 here without
    // setting a failure.
    result.nFreeBytes = nvdown::ParseCapacityReply(nvdown::CollectCapacityReply());
    if (!WriteFixed(kRemainingQuery, sizeof kRemainingQuery)) {
        result.failure = Failure::WriteFailed;
        return result;
    }
    TsySleep(100);
    // Collecting the answer keeps its bytes from being taken for the reply to a later query.
    nvdown::CollectCapacityReply(); // the remaining figure is not shown
    return result;
}

bool DeleteAllGraphics()
{
    return WriteFixed(kDeleteAll, sizeof kDeleteAll);
}

bool DeleteKeyCode(BYTE c1, BYTE c2)
{
    // The length bytes 04 00 count what follows them: 30 42 and the two key-code bytes.
    const BYTE cmd[9] = {0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x42, c1, c2};
    return WriteFixed(cmd, sizeof cmd);
}

bool PrintKeyCode(BYTE c1, BYTE c2)
{
    // Here 06 00 counts six bytes: 30 45, the key code and the two closing 01 bytes.
    const BYTE cmd[11] = {0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, c1, c2, 0x01, 0x01};
    return WriteFixed(cmd, sizeof cmd);
}

Failure CheckTwoColorType(const BYTE* typeBytes, int nTypeBytes)
{
    // ESC @, ESC = 1, GS a 0 and GS I 3: automatic status is switched off before the ID is
    // requested, so that status bytes do not mix with the answer.
    static const BYTE kCheck[11] = {0x1B, 0x40, 0x1B, 0x3D, 0x01, 0x1D, 0x61, 0x00, 0x1D, 0x49, 0x03};
    if (g_PortMng.Write(kCheck, sizeof kCheck) != sizeof kCheck)
        return Failure::WriteFailed;
    // Type bytes compare as the unsigned bytes they are; an FF entry is a spare slot,
    // and a read that brought nothing matches nothing.
    auto matches = [typeBytes, nTypeBytes](BYTE b) {
        // With a null or empty table nothing matches and the result is WrongType.
        for (int i = 0; typeBytes && i < nTypeBytes; ++i) {
            if (typeBytes[i] != 0xFF && b == typeBytes[i])
                return true;
        }
        return false;
    };
    const bool usb = g_PortMng.m_nInterface == INTERFACE_USB;
    ReplyReader::TypeByte how;
    how.nBlockSize = 255;
    how.againWhenEmpty = false;
    how.pauseMs = usb ? 200 : 100;
    how.furtherReads = 10;
    how.pauseBeforeEachMs = 100;
    return ReplyReader::ReadTypeByte(usb ? ReplyArrival::Block : ReplyArrival::ByteByByte, matches, how)
        ? Failure::None
        : Failure::WrongType;
}

// A header line that fails to go out does not hold back the picture; FS p is still sent and the
// result is false. The full byte count is required on network ports too.
bool PrintBitImage(int n, int m, const QByteArray& headerLine)
{
    bool whole = true;
    if (!headerLine.isEmpty())
        whole = g_PortMng.Write(headerLine.constData(), DWORD(headerLine.size())) == DWORD(headerLine.size());
    const BYTE cmd[4] = {0x1C, 0x70, BYTE(n), BYTE(m)};
    return g_PortMng.Write(cmd, sizeof cmd) == sizeof cmd && whole;
}

bool PrintOldBitImages()
{
    bool whole = true;
    for (BYTE n = 1; n <= 10; ++n) {
        const BYTE cmd[3] = {0x1B, 0x67, n};
        // The write stands left of &&, so all ten commands are sent even after one fails, and the
        // result stays false from then on.
        whole = g_PortMng.Write(cmd, sizeof cmd) == sizeof cmd && whole;
    }
    return whole;
}

// Unlike PrintBitImage, a failed header line stops here and the image is not printed.
bool PrintTwoColorImage(int n, const QByteArray& headerLine)
{
    if (!headerLine.isEmpty()
        && !WriteFixed(reinterpret_cast<const BYTE*>(headerLine.constData()), int(headerLine.size())))
        return false;
    const BYTE cmd[9] = {0x08, 0x5E, 0x4C, 0x04, 0x00, 0x45, BYTE(n), 0x01, 0x01};
    return WriteFixed(cmd, sizeof cmd);
}

bool DeleteAllTwoColor()
{
    return WriteFixed(kTwoColorDeleteAll, sizeof kTwoColorDeleteAll);
}

} // namespace nvprinter
