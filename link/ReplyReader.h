#pragma once
// Reading printer replies. Every tool reads through these functions and g_PortMng:
// each read is bounded by the port's own waits, each function by a number of bytes and
// reads and by kMaxReplyMs, and the pauses go through the sleeper.
//
// How a reply is read follows how the connection's replies arrive (ReplyArrival):
// serial and parallel byte by byte within the line's timeouts, USB and network as one
// block the device delivers after a pause, read once more where a tool asks for it.
#include "PortMng.h"
#include <QByteArray>
#include <functional>

namespace ReplyReader {

// A loop of reads ends after this long whatever is left of its count (on the sleeper's
// clock, the monotonic clock in the program).
constexpr int kMaxReplyMs = 15000;

// How replies arrive on a connection kind, and on the current connection.
ReplyArrival ArrivalOf(int nInterface);
ReplyArrival Arrival();

// One read of at most nSize bytes; the count (0..nSize, 0 when nothing came).
DWORD ReadOnce(void* pBuffer, DWORD nSize);

// A block read: after pauseMs, one read of at most nSize bytes; when it brought nothing
// and againWhenEmpty, pauseBeforeAgainMs and one more read.
struct Block {
    DWORD pauseMs = 0;
    bool againWhenEmpty = false;
    DWORD pauseBeforeAgainMs = 0;
};
inline Block After(DWORD pauseMs) { return Block{pauseMs, false, 0}; }
inline Block AfterAgainWhenEmpty(DWORD pauseMs, DWORD pauseBeforeAgainMs = 0)
{
    return Block{pauseMs, true, pauseBeforeAgainMs};
}
// The count the block read brought (0..nSize).
DWORD ReadBlock(void* pBuffer, DWORD nSize, const Block& how);

// A reply of exactly nSize bytes that may come in pieces: after pauseMs, reads appended
// to each other until nSize bytes came, at most maxReads of them, pauseAfterEachMs after
// each. The count gathered.
DWORD ReadGathered(void* pBuffer, DWORD nSize, DWORD pauseMs, int maxReads, DWORD pauseAfterEachMs);

// Single bytes into pBuffer until nSize came, a NUL came (stored, when bStopAtNul), or
// more than nEmptyAllowed reads brought nothing. The count stored.
DWORD ReadBytes(void* pBuffer, DWORD nSize, int nEmptyAllowed, bool bStopAtNul);

// Blocks appended into pBuffer until one ends with a NUL, a read brings nothing or
// nSize bytes came; each read asks for up to nBlockSize bytes and what does not fit is
// dropped. The count stored.
DWORD ReadBlocksToNul(void* pBuffer, DWORD nSize, DWORD nBlockSize);

// The text of a "_" text NUL reply (GS I): after pauseMs,
//  ByteByByte: at most nMaxBytes reads of one byte; "_" bytes are skipped; a NUL or a
//    read that brings nothing ends the text; onByte sees the text after every byte;
//  Block: one read of nBlockSize bytes (once more when empty, if againWhenEmpty); the
//    text runs from the second byte (the "_", not looked at) to the first NUL.
struct Text {
    DWORD pauseMs = 0;
    int nMaxBytes = 0;
    DWORD nBlockSize = 0;
    bool againWhenEmpty = true;
    std::function<void(const QByteArray& soFar)> onByte;
};
QByteArray ReadText(ReplyArrival arrival, const Text& how);

// Single bytes until a NUL or a read that brings nothing, at most maxReads reads:
// pauseBeforeMs first, pauseAfterEachMs after each read that did not end it.
void SkipToNul(int maxReads, DWORD pauseBeforeMs, DWORD pauseAfterEachMs);
// Single bytes until byte b; false when a read brought nothing or maxReads passed.
bool SkipToByte(BYTE b, int maxReads);
// count times: pauseMs, then one read of one byte; what comes is dropped.
void Discard(int count, DWORD pauseMs);

// The printer-type byte (GS I 3), compared with accepts:
//  ByteByByte: after pauseMs one read of one byte; when it does not match, further
//    reads of one byte, all of them made even after a match: pauseBeforeFurtherMs once,
//    then for each pauseBeforeEachMs, the read, pauseAfterEachMs;
//  Block: after pauseMs one read of nBlockSize bytes (once more when empty, if
//    againWhenEmpty); only its first byte is compared.
// A read that brought nothing matches nothing.
struct TypeByte {
    DWORD pauseMs = 0;
    DWORD nBlockSize = 16;
    bool againWhenEmpty = true;
    int furtherReads = 0;
    DWORD pauseBeforeFurtherMs = 0;
    DWORD pauseBeforeEachMs = 0;
    DWORD pauseAfterEachMs = 0;
};
bool ReadTypeByte(ReplyArrival arrival, const std::function<bool(BYTE)>& accepts, const TypeByte& how);
// The two halves of ReadTypeByte, for a check that does something between them or
// listens without having asked.
bool ReadFirstTypeByte(ReplyArrival arrival, const std::function<bool(BYTE)>& accepts, const TypeByte& how);
bool ReadFurtherTypeBytes(const std::function<bool(BYTE)>& accepts, const TypeByte& how);

} // namespace ReplyReader
