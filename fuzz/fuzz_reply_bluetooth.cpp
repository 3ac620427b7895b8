// The settings manager's Bluetooth tab: the input is the module's reply to one query
// (the first byte picks the query), read as the tab reads it: at most the query's reply
// size into a cleared buffer of BT_REPLY_BUFFER bytes.
#include "FuzzSupport.h"
#include "vmsm/VMSMTabCommands.h"
#include <algorithm>
#include <cstring>

TSY_FUZZ_INIT()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const auto q = BT_QUERY(data[0] % BT_QUERY_COUNT);
    BYTE buf[BT_REPLY_BUFFER];
    std::memset(buf, 0, sizeof buf);
    const int n = int(std::min<std::size_t>(size - 1, std::size_t(BtReplySize(q))));
    std::memcpy(buf, data + 1, std::size_t(n));
    if (!CheckBtReply(q, buf, n))
        return 0;
    const QByteArray text = BtReplyText(buf, n);
    TSY_FUZZ_CHECK(text.size() <= n - 3 && !text.contains('\0'), "the text lies within the reply");
    if (q == BT_CONNECTION_MODE)
        TSY_FUZZ_CHECK(buf[3] >= '1', "a mode index that is not negative");
    if (q == BT_RECONNECTION) {
        const _BT_RECONNECT r = ParseBtReconnect(buf, n);
        TSY_FUZZ_CHECK(r.count.size() + r.interval.size() <= n, "the figures lie within the reply");
        if (r.form == _BT_RECONNECT::Data) {
            TSY_FUZZ_CHECK(r.bModeSeen && !r.count.isEmpty(), "data has its mode and count");
            // What was read goes back to the module as the operator left it.
            const QByteArray cmd = MakeBtReconnectCommand(r.bOn, r.count, r.interval);
            TSY_FUZZ_CHECK(!r.bOn || cmd.contains(r.count), "the count is written back");
        }
    }
    return 0;
}
