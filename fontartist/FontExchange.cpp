/*
 * Sends a font table to the printer as one command stream, reads glyphs back with one request
 * each, and prints a self-test. All of it goes through the one global port, whose interface type
 * sets the pauses and the way replies are read. Each call returns only when its exchange has ended
 * or failed, and tells which by its result. Progress is reported on the way through two callbacks.
 */
#include "FontExchange.h"
#include "link/PortMng.h"
#include "link/ReplyReader.h"
#include "link/Sleeper.h"
#include "link/Transfer.h"
#include <algorithm>
#include <cstring>

namespace {
void SetPos(const FontProgress& progress, int nPos)
{
    // Either callback may be left unset and is then skipped.
    if (progress.setPos)
        progress.setPos(nPos);
}

void Step(const FontProgress& progress, int nStep)
{
    if (progress.step)
        progress.step(nStep);
}
} // namespace

FontExchangeResult WriteFontToPrinter(int nMode, int nFontType, const FontTable& table, const FontProgress& progress)
{
    SetPos(progress, 0);
    const QByteArray stream = BuildFontWriteStream(nMode, nFontType, table);
    SetPos(progress, 1);
    SetPos(progress, 2);
    TsySleep(1000);
    SetPos(progress, 3);
    const bool bUsb = g_PortMng.m_nInterface == INTERFACE_USB;
    // The chunks make one command: a chunk that went over a new link would reach the
    // printer without the command's start.
    CTransfer transfer;
    for (int offset = 0; offset < stream.size(); offset += FONT_WRITE_CHUNK) {
        const int len = std::min<int>(FONT_WRITE_CHUNK, static_cast<int>(stream.size()) - offset);
        // A failure here can leave the printer with only the first part of the command.
        if (!transfer.Write(stream.mid(offset, len)))
            return FontExchangeResult::WriteFailed;
        // USB pauses 10 after each chunk and the other interfaces 200.
        TsySleep(bUsb ? 10 : 200);
        Step(progress, bUsb ? 1 : 32);
    }
    TsySleep(100);
    // After the pause: every chunk acknowledged before success is shown.
    if (!transfer.Ok())
        return FontExchangeResult::WriteFailed;
    // The steps depend on the number of chunks, so the bar is set to its end whatever they added
    // up to.
    SetPos(progress, 100);
    return FontExchangeResult::Ok;
}

FontReadBack ReadFontFromPrinter(int nMode, int nFontType, const FontProgress& progress)
{
    FontReadBack out;
    SetPos(progress, 1);
    const int S = FontReadReplySize(nFontType);
    const int first = FirstCode(nMode);
    const int count = GlyphCount(nMode);
    // There is room for a full table, so GlyphCount() must not exceed FONT_BOXES. Reply k starts
    // at k * S.
    std::vector<BYTE> replies(static_cast<size_t>(FONT_BOXES) * S, 0);
    SetPos(progress, 2);

    // Every reply is gathered before the table is decoded: a printer that fails part
    // way gives no table at all.
    for (int k = 0; k < count; ++k) {
        const int code = first + k;
        const QByteArray request = BuildFontReadRequest(code, nFontType);
        BYTE* pReply = replies.data() + static_cast<size_t>(k) * S;
        if (g_PortMng.Write(request.constData(), static_cast<DWORD>(request.size())) < 5) {
            out.result = FontExchangeResult::RequestFailed;
            return out;
        }
        bool bWhole = false;
        const DWORD size = static_cast<DWORD>(S);
        if (g_PortMng.m_nInterface == INTERFACE_PARALLEL) {
            bWhole = ReplyReader::ReadGathered(pReply, size, 100, 31, 1) == size;
        } else if (g_PortMng.m_nInterface == INTERFACE_USB) {
            BYTE scratch[64] = {};
            // The length is compared before the copy: only a block of exactly S bytes is taken,
            // and S has to fit into the scratch buffer.
            bWhole = ReplyReader::ReadBlock(scratch, sizeof scratch, ReplyReader::After(30)) == size;
            if (bWhole) {
                std::memcpy(pReply, scratch, static_cast<size_t>(S));
                TsySleep(10);
            }
        } else {
            bWhole = ReplyReader::ReadBlock(pReply, size, ReplyReader::After(31)) == size;
        }
        if (!bWhole) {
            out.result = FontExchangeResult::ShortReply;
            return out;
        }
        // Only odd codes advance the bar, so codes 32 and 33 together make one step.
        if (code & 1)
            Step(progress, 1);
    }

    // Decoding fills only the boxes of this mode, from FirstBox() on; the others have to be blank.
    for (FontGlyph& g : out.table)
        ClearGlyph(g);
    for (int k = 0; k < count; ++k)
        DecodeFontReadReply(replies.data() + static_cast<size_t>(k) * S, nFontType, out.table[FirstBox(nMode) + k]);
    return out;
}

bool PrintFontSelfTest(int nMode)
{
    const char lf = '\n';
    bool whole = g_PortMng.Write(&lf, 1) == 1;
    const QByteArray line = BuildSelfTestBuffer(nMode);
    // The write stands to the left of &&, so each part is still sent after an earlier one fell
    // short, while the result stays false.
    whole = g_PortMng.Write(line.constData(), static_cast<DWORD>(line.size())) == DWORD(line.size()) && whole;
    for (int i = 0; i < SelfTestFeedCount(nMode); ++i)
        whole = g_PortMng.Write(&lf, 1) == 1 && whole;
    return whole;
}
