// The settings manager's memory-switch and power-save replies: the input is what the
// printer answered, read as one block into the manager's 16-byte buffer, as the tail
// after a 37h found on a byte interface, and as the power-save reply.
#include "FuzzSupport.h"
#include "vmsm/VMSMStatus.h"
#include <algorithm>
#include <cstring>
#include <vector>

TSY_FUZZ_INIT()

namespace {
void CheckRow(bool ok, const std::int32_t row[VMSM_COLUMNS])
{
    TSY_FUZZ_CHECK(row[0] == 0, "column 0 carries no pin");
    for (int p = 1; p < VMSM_COLUMNS; ++p) {
        TSY_FUZZ_CHECK(row[p] >= PIN_NO_CHANGE && row[p] <= PIN_OFF, "a pin value");
        if (!ok)
            TSY_FUZZ_CHECK(row[p] == 0, "a refused reply leaves zeros");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::int32_t row[VMSM_COLUMNS];
    // Exactly what arrived.
    const std::vector<BYTE> exact(data, data + size);
    std::fill(std::begin(row), std::end(row), 9);
    CheckRow(ParseSwitchReplyBlock(exact.data(), int(exact.size()), row), row);
    std::fill(std::begin(row), std::end(row), 9);
    CheckRow(ParseSwitchReplyTail(exact.data(), int(exact.size()), row), row);

    // As the manager reads: into its buffers, the count of what arrived.
    BYTE block[16] = {};
    const int nBlock = int(std::min<std::size_t>(size, sizeof block));
    std::memcpy(block, data, std::size_t(nBlock));
    CheckRow(ParseSwitchReplyBlock(block, nBlock, row), row);
    BYTE tail[10] = {};
    const int nTail = int(std::min<std::size_t>(size, sizeof tail));
    std::memcpy(tail, data, std::size_t(nTail));
    CheckRow(ParseSwitchReplyTail(tail, nTail, row), row);

    // A switch read back is written with the same pins.
    if (ParseSwitchReplyBlock(exact.data(), int(exact.size()), row)) {
        const QByteArray cmd = MakeWriteSwitchCommand(1, row);
        TSY_FUZZ_CHECK(cmd.size() == 15, "a whole write command");
        for (int p = 1; p <= 8; ++p)
            TSY_FUZZ_CHECK(PinFromReplyChar(BYTE(cmd[15 - p])) == row[p], "pins written as read");
    }

    bool enabled = false;
    int seconds = -1;
    BYTE power[4] = {};
    const int nPower = int(std::min<std::size_t>(size, sizeof power));
    std::memcpy(power, data, std::size_t(nPower));
    if (ParsePowerSaveReply(power, nPower, &enabled, &seconds))
        TSY_FUZZ_CHECK(seconds >= 0 && seconds <= 255, "entrance time is one byte");
    ParsePowerSaveReply(exact.data(), int(exact.size()), &enabled, &seconds);
    return 0;
}
