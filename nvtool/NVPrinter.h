#pragma once
// The NV graphics exchanges with the printer, without widgets: the key-code list, the
// capacity, deleting and printing under key codes, the two-colour type check, and the
// writes and reply collectors they are made of. Everything goes through g_PortMng, the
// reply reader and the sleeper; the functions return what came (values or a failure
// kind) and the dialogs turn that into their controls and messages.
#include "link/WinTypes.h"
#include <QByteArray>
#include <QStringList>
#include <cstdint>

class CTransfer;

// Writes and reply collectors shared by the NV dialogs.
namespace nvdown {
// Bytes of one item chunk on serial, parallel and USB, and the pause after a full one.
constexpr int kChunkBytes = 4096;
constexpr DWORD kChunkPauseMs = 300;

// True on LAN and WLAN.
bool IsNetworkInterface();
// One write of n bytes: complete on serial, parallel and USB; any byte accepted on
// LAN and WLAN. An empty block is nothing to send and counts as written.
bool WriteBlock(const BYTE* p, int n);
// One block of a download, in one write of transfer t: true while the transfer holds
// (every byte so far taken, on one link). An empty block is nothing to send.
bool WriteBlock(CTransfer& t, const BYTE* p, int n);
// One item of a download: serial, parallel and USB in chunks of 4096 bytes with a 300 ms
// pause after each full chunk that leaves more; LAN and WLAN in one write. True while
// the transfer holds.
bool WriteItemChunked(CTransfer& t, const BYTE* p, int n);

// Reply collectors of the NV graphics queries. Both always end: they never write past
// their buffer and give up after a bounded number of reads and time.
constexpr int kReplyBufferBytes = 255;
// Most reads one collection makes, whatever they bring.
constexpr int kMaxReplyReads = 64;
// Most milliseconds (on the sleeper's clock) one collection spends.
constexpr std::uint64_t kMaxReplyMs = 15000;

// The key-code list reply read in blocks: an empty read waits 300 ms and the
// nEmptyWaits-th ends it (with 0 the first empty read ends it, no wait); reads of one or
// two bytes are ignored; bytes before the first 37h are skipped until something is
// collected; ends on a read whose last byte is 00 or a full buffer.
QByteArray CollectKeyCodeReply(int nEmptyWaits = 11);
// The capacity replies: reads appended until one brings nothing or ends with 00, or the
// buffer is full.
QByteArray CollectCapacityReply();
// The key codes of an accepted list reply (37 72 40|41 and a fourth byte not 00); false
// when the reply is not accepted.
bool ParseKeyCodeReply(const QByteArray& reply, QStringList& codes);
// The free bytes of a capacity reply 37 30 digits; 0 when it does not begin 37 30.
int ParseCapacityReply(const QByteArray& reply);
// The next key code of the automatic sequence: second character 30h..7Dh, then the
// first advances.
void NextKeyCode(BYTE& c1, BYTE& c2);
} // namespace nvdown

namespace nvprint {
// Bytes of the key-code list reply read byte by byte (serial, parallel, LAN, WLAN), and
// the failed one-byte reads after which that reading gives up.
constexpr int kByteReplyBytes = 90;
constexpr int kByteReplyMisses = 21;

// Over USB the key-code list reply is read in blocks as the download dialog reads it
// (nvdown::CollectKeyCodeReply), an empty read ending it.
// Other interfaces: one byte a read; a read that brings no byte, or a first reply byte
// below 20h, is a miss. Ends after the 21st miss, after a 00 byte or with 90 bytes.
QByteArray CollectByteKeyCodeReply();
// Whether the reply is a key-code list (37 72 40|41 and a fourth byte).
bool IsKeyCodeListReply(const QByteArray& reply);
// The key codes of a list reply: pairs from the fourth byte on while a pair starts
// before the last byte, up to a 00 first byte.
QStringList KeyCodesOfReply(const QByteArray& reply);
// The two bytes of a key code text: the low bytes of its first two characters (00 for
// a missing second one).
void KeyCodeBytes(const QString& code, BYTE& c1, BYTE& c2);
} // namespace nvprint

// The exchanges themselves.
namespace nvprinter {

enum class Failure {
    None,
    WriteFailed, // a command did not go out whole
    NoList,      // no reply was a key-code list
    EmptyList,   // the list reply holds no key code
    WrongType,   // no type byte of the printer's record came back
};

struct KeyCodeList {
    Failure failure = Failure::None;
    QStringList codes;
    // Replies collected (also unusable ones): a dialog clears its list once one came.
    int nReplies = 0;
    bool Ok() const { return failure == Failure::None; }
};

// The download dialog's read: ESC @ and the list query, 200 ms (LAN, WLAN) or 1000 ms,
// the reply in blocks; a second attempt when it is no accepted list. WriteFailed or
// NoList (also for a list without codes).
KeyCodeList ReadKeyCodesForDownload();
// The print dialog's read over USB: ESC @, 20 ms, the query, 1000 ms, the reply in
// blocks that an empty read ends; 1000 ms and a second attempt when it is no list.
// WriteFailed, EmptyList or NoList.
KeyCodeList ReadKeyCodesInBlocks();
// The print dialog's read on the other interfaces: ESC @ and the query, 1000 ms, the
// reply byte by byte; one attempt. WriteFailed, NoList or EmptyList.
KeyCodeList ReadKeyCodesByteWise();

struct Capacity {
    Failure failure = Failure::None;
    // From the capacity reply; 0 when it is not usable or never came.
    int nFreeBytes = 0;
};
// ESC @ and GS ( L 48, 100 ms, the reply; GS ( L 51, 100 ms, its reply dropped.
// WriteFailed when either query did not go out (nFreeBytes holds what was read).
Capacity ReadCapacity();

// GS ( L "CLR": every NV graphic deleted. False when the write failed.
bool DeleteAllGraphics();
// GS ( L function 66: the graphic under the key code deleted. False when the write failed.
bool DeleteKeyCode(BYTE c1, BYTE c2);
// GS ( L function 69: the graphic under the key code printed at normal size. False when
// the write failed.
bool PrintKeyCode(BYTE c1, BYTE c2);

// The two-colour function's printer-type check: ESC @, ESC = 1, GS a 0, GS I 3, then
// the type byte (USB one block after 200 ms; otherwise byte by byte, ten further reads
// 100 ms apart when the first does not match), compared with typeBytes (FF entries are
// spare). WriteFailed or WrongType.
Failure CheckTwoColorType(const BYTE* typeBytes, int nTypeBytes);
// FS p n m: NV bit image n printed in mode m, the header line first when given. The
// writes are not checked (no message follows); true when every one went out whole.
bool PrintBitImage(int n, int m, const QByteArray& headerLine);
// ESC g n for the ten stored images of the old bit image function, unchecked like
// PrintBitImage; true when every write went out whole.
bool PrintOldBitImages();
// Two-colour image n printed (the header line first when given). False when a write failed.
bool PrintTwoColorImage(int n, const QByteArray& headerLine);
// Every two-colour image deleted. False when the write failed.
bool DeleteAllTwoColor();

} // namespace nvprinter
