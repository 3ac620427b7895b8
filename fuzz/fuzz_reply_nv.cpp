// The NV graphics replies of the download and print dialogs (key-code list, capacity)
// and of the settings manager's automatic logo tab (key-code list, logo settings): the
// input is the printer's reply as it was collected, and the same bytes served as the
// printer's replies to the NV exchanges themselves, read by their real collectors.
#include "FuzzReplyPort.h"
#include "FuzzSupport.h"
#include "nvtool/NVPrinter.h"
#include "vmsm/VMSMTabCommands.h"
#include <algorithm>
#include <vector>

TSY_FUZZ_INIT()

namespace {
// What every key-code list read promises, whatever came.
void CheckList(const nvprinter::KeyCodeList& list, int maxReplies, const char* what)
{
    TSY_FUZZ_CHECK(list.failure != nvprinter::Failure::WriteFailed, what);
    TSY_FUZZ_CHECK(list.nReplies >= 1 && list.nReplies <= maxReplies, what);
    // An accepted list may still lack its first whole pair (37 72 40 and one byte).
    TSY_FUZZ_CHECK(list.Ok() || list.codes.isEmpty(), what);
    for (const QString& code : list.codes)
        TSY_FUZZ_CHECK(code.size() == 2 && code[0].unicode() != 0, what);
}

void DriveExchanges(const std::uint8_t* data, std::size_t size)
{
    {
        tsyfuzz::ReplyScope scope(data, size, ReplyArrival::Block, INTERFACE_LAN);
        CheckList(nvprinter::ReadKeyCodesForDownload(), 2, "download list");
    }
    {
        tsyfuzz::ReplyScope scope(data, size, ReplyArrival::Block, INTERFACE_USB);
        const nvprinter::KeyCodeList list = nvprinter::ReadKeyCodesInBlocks();
        CheckList(list, 2, "list in blocks");
        TSY_FUZZ_CHECK(list.codes.size() <= (nvdown::kReplyBufferBytes - 3) / 2, "no more codes than the buffer holds");
    }
    {
        tsyfuzz::ReplyScope scope(data, size, ReplyArrival::ByteByByte, INTERFACE_SERIAL);
        const nvprinter::KeyCodeList list = nvprinter::ReadKeyCodesByteWise();
        CheckList(list, 1, "byte-wise list");
        TSY_FUZZ_CHECK(list.codes.size() <= (nvprint::kByteReplyBytes - 3) / 2, "no more codes than 90 bytes hold");
    }
    {
        tsyfuzz::ReplyScope scope(data, size, ReplyArrival::Block, INTERFACE_USB);
        const nvprinter::Capacity capacity = nvprinter::ReadCapacity();
        TSY_FUZZ_CHECK(capacity.failure == nvprinter::Failure::None, "capacity queries are written");
        TSY_FUZZ_CHECK(capacity.nFreeBytes >= 0 && capacity.nFreeBytes <= 99999999, "capacity of eight digits");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    DriveExchanges(data, size);

    // The collectors keep at most their buffer's worth.
    const std::size_t n = std::min<std::size_t>(size, nvdown::kReplyBufferBytes);
    const QByteArray reply = tsyfuzz::Bytes(data, n);

    QStringList down;
    const bool downOk = nvdown::ParseKeyCodeReply(reply, down);
    if (!downOk)
        TSY_FUZZ_CHECK(down.isEmpty(), "a refused list has no codes");
    else
        TSY_FUZZ_CHECK(down.size() <= (reply.size() - 2) / 2, "at most one code a pair");
    for (const QString& code : down) {
        TSY_FUZZ_CHECK(code.size() == 2, "a key code is two characters");
        BYTE c1 = 0, c2 = 0;
        nvprint::KeyCodeBytes(code, c1, c2);
        TSY_FUZZ_CHECK(c1 != 0, "a code never starts with 00");
    }
    if (nvprint::IsKeyCodeListReply(reply)) {
        const QStringList print = nvprint::KeyCodesOfReply(reply);
        if (downOk)
            TSY_FUZZ_CHECK(print == down, "both dialogs read the same codes");
    } else {
        TSY_FUZZ_CHECK(!downOk, "a list the download dialog takes is a list");
    }

    const int capacity = nvdown::ParseCapacityReply(reply);
    TSY_FUZZ_CHECK(capacity >= 0 && capacity <= 99999999, "at most eight digits");

    // The automatic logo tab reads into buffers of its own, counting what arrived.
    std::vector<BYTE> keyBuffer(AUTOLOGO_KEY_BUFFER, 0);
    const int nKey = int(std::min<std::size_t>(size, keyBuffer.size()));
    std::copy(data, data + nKey, keyBuffer.begin());
    QStringList keys;
    if (ParseKeyCodeReply(keyBuffer.data(), nKey, &keys))
        TSY_FUZZ_CHECK(keys.size() <= nKey / 2, "at most one key a pair");
    else
        TSY_FUZZ_CHECK(keys.isEmpty(), "a refused list has no keys");
    const std::vector<BYTE> exact(data, data + size);
    ParseKeyCodeReply(exact.data(), int(exact.size()), &keys);

    _AUTOLOGO_SETTINGS settings;
    std::vector<BYTE> setBuffer(AUTOLOGO_SETTINGS_BUFFER, 0);
    const int nSet = int(std::min<std::size_t>(size, setBuffer.size()));
    std::copy(data, data + nSet, setBuffer.begin());
    if (ParseLogoSettingsReply(setBuffer.data(), nSet, &settings)) {
        const QByteArray cmd = MakeLogoWriteCommand(settings);
        TSY_FUZZ_CHECK(cmd.size() == 12 && cmd.mid(5) == tsyfuzz::Bytes(data + 1, 7), "settings written as read");
    }
    ParseLogoSettingsReply(exact.data(), int(exact.size()), &settings);
    return 0;
}
