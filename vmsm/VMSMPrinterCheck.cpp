/*
 * Asks the printer for its labels and its type byte, each time by writing a command through
 * g_PortMng and then taking the answer with ReplyReader. The interface kind decides the reading: a
 * block arrives in one read, while a byte interface is read byte by byte and has leftovers skipped
 * so they do not run into the next answer. CheckPrinterType wraps the type query in a reset and
 * calls back to its caller between the two.
 */
#include "VMSMPrinterCheck.h"
#include "VMSMStatus.h"
#include "app/core/Identify.h"
#include "link/PortMng.h"
#include "link/ReplyReader.h"

namespace {
// Bounds of the byte-wise label reads: a line that never sends NUL cannot hold us.
constexpr int kMaxLabelBytes = 256;

const BYTE kCmdInitialize[2] = {0x1B, 0x40};
const BYTE kCmdModelName[3] = {0x1D, 0x49, 0x43};
const BYTE kCmdPrinterType[3] = {0x1D, 0x49, 0x03};
const BYTE kCmdFirmware[3] = {0x1D, 0x49, 0x41};
const BYTE kCmdFonts[3] = {0x1D, 0x49, 0x45};

// Byte interfaces: reads and drops single bytes, 1 ms apart, up to a NUL or silence.
void DiscardToNul()
{
    ReplyReader::SkipToNul(kMaxLabelBytes, 1, 1);
}
} // namespace

VmsmVersionLabels ReadVersionLabels()
{
    const bool block = IsBlockInterface();
    if (!block)
        DiscardToNul();
    // Nothing in a reply says which command it answers, so each text is read to its end before the
    // next command is written.
    auto readText = [block](const BYTE* cmd, DWORD len) {
        g_PortMng.Write(cmd, len);
        ReplyReader::Text how;
        how.pauseMs = 100;
        how.nMaxBytes = kMaxLabelBytes;
        how.nBlockSize = 64;
        how.againWhenEmpty = true;
        const QString text =
            QString::fromLocal8Bit(ReplyReader::ReadText(block ? ReplyArrival::Block : ReplyArrival::ByteByByte, how));
        // Bytes left behind here would otherwise become the start of the fonts label.
        if (!block)
            DiscardToNul();
        return text;
    };
    VmsmVersionLabels labels;
    labels.strFirmware = readText(kCmdFirmware, sizeof kCmdFirmware);
    labels.strFonts = readText(kCmdFonts, sizeof kCmdFonts);
    return labels;
}

VmsmModelLabel ReadModelLabel(const std::function<void()>& asked, const std::function<void(const QByteArray&)>& grown)
{
    g_PortMng.Write(kCmdModelName, sizeof kCmdModelName);
    if (asked)
        asked();
    ReplyReader::Text how;
    how.pauseMs = 100;
    how.nMaxBytes = kMaxLabelBytes;
    how.nBlockSize = 16;
    how.againWhenEmpty = true;
    VmsmModelLabel label;
    label.bBlock = IsBlockInterface();
    if (label.bBlock) {
        label.name = ReplyReader::ReadText(ReplyArrival::Block, how);
    } else {
        how.onByte = grown;
        label.name = ReplyReader::ReadText(ReplyArrival::ByteByByte, how);
        ReplyReader::SkipToNul(5, 0, 1);
    }
    return label;
}

VmsmCheckResult CheckPrinterType(const _PRINTER_INFO* pInfo, const VmsmCheckHooks& hooks)
{
    auto progress = [&hooks](int pos) {
        if (hooks.progress)
            hooks.progress(pos);
    };
    // A null record is tested first, so Identify is never called with it and no byte matches.
    auto matches = [pInfo](BYTE b) { return pInfo && Identify::TypeByteAccepted(pInfo, b); };
    const ReplyArrival arrival = ReplyReader::Arrival();
    ReplyReader::TypeByte how;
    how.pauseMs = 100;
    how.nBlockSize = 16;
    how.againWhenEmpty = true;
    how.furtherReads = 10;
    how.pauseBeforeFurtherMs = 100;
    how.pauseAfterEachMs = 1;
    VmsmCheckResult r;
    // A write that returns 0 skips the hooks and the type query. A block interface then ends with
    // both results false.
    if (g_PortMng.Write(kCmdInitialize, sizeof kCmdInitialize) != 0) {
        r.bResetTaken = true;
        progress(30);
        // The hook may run its own exchange here, but must consume its replies, or their bytes
        // come ahead of the type byte.
        if (hooks.labels)
            hooks.labels();
        progress(60);
        g_PortMng.Write(kCmdPrinterType, sizeof kCmdPrinterType);
        r.bMatch = ReplyReader::ReadFirstTypeByte(arrival, matches, how);
        progress(90);
    }
    // A byte interface listens on, also when the check could not be sent.
    if (!r.bMatch && arrival == ReplyArrival::ByteByByte)
        r.bMatch = ReplyReader::ReadFurtherTypeBytes(matches, how);
    return r;
}
