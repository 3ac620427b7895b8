#include "ReplyReader.h"
#include "Sleeper.h"
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ReplyReader {

namespace {
// The bound on one loop of reads. It runs on the sleeper's clock (the monotonic clock
// in the program), so a test that records the pauses reaches it without waiting 15 s.
class CReplyClock {
public:
    CReplyClock() : m_start(TsyTickCount()) {}
    bool Expired() const { return TsyTickCount() - m_start >= std::uint64_t(kMaxReplyMs); }

private:
    std::uint64_t m_start;
};
} // namespace

ReplyArrival ArrivalOf(int nInterface)
{
    return (nInterface == INTERFACE_SERIAL || nInterface == INTERFACE_PARALLEL) ? ReplyArrival::ByteByByte
                                                                               : ReplyArrival::Block;
}

ReplyArrival Arrival()
{
    return g_PortMng.Replies();
}

DWORD ReadOnce(void* pBuffer, DWORD nSize)
{
    return std::min(g_PortMng.Read(pBuffer, nSize), nSize);
}

DWORD ReadBlock(void* pBuffer, DWORD nSize, const Block& how)
{
    if (how.pauseMs)
        TsySleep(how.pauseMs);
    DWORD got = ReadOnce(pBuffer, nSize);
    if (got == 0 && how.againWhenEmpty) {
        if (how.pauseBeforeAgainMs)
            TsySleep(how.pauseBeforeAgainMs);
        got = ReadOnce(pBuffer, nSize);
    }
    return got;
}

DWORD ReadGathered(void* pBuffer, DWORD nSize, DWORD pauseMs, int maxReads, DWORD pauseAfterEachMs)
{
    auto* p = static_cast<BYTE*>(pBuffer);
    if (pauseMs)
        TsySleep(pauseMs);
    CReplyClock clock;
    DWORD got = 0;
    for (int i = 0; i < maxReads && got < nSize && !clock.Expired(); ++i) {
        got += ReadOnce(p + got, nSize - got);
        if (pauseAfterEachMs)
            TsySleep(pauseAfterEachMs);
    }
    return got;
}

DWORD ReadBytes(void* pBuffer, DWORD nSize, int nEmptyAllowed, bool bStopAtNul)
{
    auto* p = static_cast<BYTE*>(pBuffer);
    CReplyClock clock;
    DWORD got = 0;
    int empty = 0;
    while (got < nSize && empty <= nEmptyAllowed && !clock.Expired()) {
        BYTE b = 0;
        if (ReadOnce(&b, 1) == 0) {
            ++empty;
            continue;
        }
        p[got++] = b;
        if (bStopAtNul && b == 0)
            break;
    }
    return got;
}

DWORD ReadBlocksToNul(void* pBuffer, DWORD nSize, DWORD nBlockSize)
{
    auto* p = static_cast<BYTE*>(pBuffer);
    std::vector<BYTE> block(std::max<DWORD>(nBlockSize, 1));
    CReplyClock clock;
    DWORD got = 0;
    while (got < nSize && !clock.Expired()) {
        std::fill(block.begin(), block.end(), BYTE(0));
        const DWORD n = ReadOnce(block.data(), DWORD(block.size()));
        if (n == 0)
            break;
        // A reply longer than the buffer is cut at its size.
        const DWORD take = std::min(n, nSize - got);
        std::memcpy(p + got, block.data(), take);
        got += take;
        if (block[n - 1] == 0)
            break;
    }
    return got;
}

QByteArray ReadText(ReplyArrival arrival, const Text& how)
{
    if (how.pauseMs)
        TsySleep(how.pauseMs);
    QByteArray text;
    if (arrival == ReplyArrival::Block) {
        QByteArray buf(int(how.nBlockSize) + 1, '\0');
        const DWORD got = ReadBlock(buf.data(), how.nBlockSize, Block{0, how.againWhenEmpty, 0});
        if (got <= 1)
            return text;
        text = buf.mid(1, int(got) - 1);
        const int nul = text.indexOf('\0');
        return nul >= 0 ? text.left(nul) : text;
    }
    CReplyClock clock;
    for (int i = 0; i < how.nMaxBytes && !clock.Expired(); ++i) {
        BYTE b = 0;
        if (ReadOnce(&b, 1) == 0 || b == 0)
            break;
        if (b == '_')
            continue;
        text.append(char(b));
        if (how.onByte)
            how.onByte(text);
    }
    return text;
}

void SkipToNul(int maxReads, DWORD pauseBeforeMs, DWORD pauseAfterEachMs)
{
    if (pauseBeforeMs)
        TsySleep(pauseBeforeMs);
    CReplyClock clock;
    for (int i = 0; i < maxReads && !clock.Expired(); ++i) {
        BYTE b = 0;
        if (ReadOnce(&b, 1) == 0 || b == 0)
            break;
        if (pauseAfterEachMs)
            TsySleep(pauseAfterEachMs);
    }
}

bool SkipToByte(BYTE wanted, int maxReads)
{
    CReplyClock clock;
    for (int i = 0; i < maxReads && !clock.Expired(); ++i) {
        BYTE b = 0;
        if (ReadOnce(&b, 1) == 0)
            return false;
        if (b == wanted)
            return true;
    }
    return false;
}

void Discard(int count, DWORD pauseMs)
{
    for (int i = 0; i < count; ++i) {
        if (pauseMs)
            TsySleep(pauseMs);
        BYTE b = 0;
        ReadOnce(&b, 1);
    }
}

bool ReadFirstTypeByte(ReplyArrival arrival, const std::function<bool(BYTE)>& accepts, const TypeByte& how)
{
    std::vector<BYTE> buf(std::max<DWORD>(how.nBlockSize, 1), 0);
    DWORD got;
    if (arrival == ReplyArrival::Block)
        got = ReadBlock(buf.data(), DWORD(buf.size()), Block{how.pauseMs, how.againWhenEmpty, 0});
    else
        got = ReadBlock(buf.data(), 1, After(how.pauseMs));
    return got > 0 && accepts(buf[0]);
}

bool ReadFurtherTypeBytes(const std::function<bool(BYTE)>& accepts, const TypeByte& how)
{
    if (how.furtherReads > 0 && how.pauseBeforeFurtherMs)
        TsySleep(how.pauseBeforeFurtherMs);
    bool match = false;
    for (int i = 0; i < how.furtherReads; ++i) {
        BYTE b = 0;
        if (ReadBlock(&b, 1, After(how.pauseBeforeEachMs)) > 0 && accepts(b))
            match = true;
        if (how.pauseAfterEachMs)
            TsySleep(how.pauseAfterEachMs);
    }
    return match;
}

bool ReadTypeByte(ReplyArrival arrival, const std::function<bool(BYTE)>& accepts, const TypeByte& how)
{
    if (ReadFirstTypeByte(arrival, accepts, how))
        return true;
    return arrival == ReplyArrival::ByteByByte && ReadFurtherTypeBytes(accepts, how);
}

} // namespace ReplyReader
