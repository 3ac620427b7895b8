// Reply parsing and command building of the automatic-cut and Bluetooth tabs, as tables.
#include "vmsm/VMSMTabCommands.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
// A reply as it lands in a cleared buffer of the reply size; returns the bytes received.
struct Reply {
    // Starts as zeros, so a byte past n reads as 00 and a reply of four bytes can still pass a
    // check for 00 at the fifth.
    BYTE buf[BT_REPLY_BUFFER] = {};
    int n = 0;
    explicit Reply(const std::string& bytes)
    {
        // A reply in these tables has to fit buf. The longest, the reconnection case with 61
        // digits, is 5 + 61 + 2 + 1 = 69 bytes.
        n = int(bytes.size());
        for (int i = 0; i < n; ++i)
            buf[i] = BYTE(bytes[size_t(i)]);
    }
};

// Takes the length from the array: the logo write command holds a 00 that would end a plain C
// string after four bytes.
std::string S(const QByteArray& a) { return std::string(a.constData(), size_t(a.size())); }
// A one-character string, because appending the literal "\0" as a C string would add nothing.
const std::string Z(1, '\0');
} // namespace

TEST(AutoLogoReplies, KeyCodeList)
{
    // The third byte may be '@' or 'A', while 'B' is refused. What follows is cut into pairs, so
    // ABCD gives AB and CD.
    struct Case {
        std::string reply;
        bool ok;
        QStringList keys;
    } cases[] = {
        {"7r@" "AB" "CD" + Z, true, {"AB", "CD"}},
        {"7rA" "01" + Z, true, {"01"}},
        {"7r@" + Z, false, {}},              // no image defined
        {"7r@", false, {}},                  // too short
        {"7s@AB" + Z, false, {}},            // wrong header
        {"8r@AB" + Z, false, {}},
        {"7rBAB" + Z, false, {}},
        {"7r@ABCD", true, {"AB", "CD"}},     // cut off: no closing 00
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Reply r(c.reply);
        // Fresh for each case: a refused reply is expected to leave the list empty.
        QStringList keys;
        EXPECT_EQ(c.ok, ParseKeyCodeReply(r.buf, r.n, &keys));
        EXPECT_EQ(c.keys, keys);
    }
}

TEST(AutoLogoReplies, SettingsAndTheWriteCommandShareOneLayout)
{
    // The literals are split after a hex escape because a following C would be read as one more
    // hex digit. The reply is 1 + 3 + 3 + 1 = 8 bytes: header, top key and alignment, bottom key
    // and alignment, flags.
    Reply r(std::string("_AB\x01" "CD\x02\x1F", 8));
    _AUTOLOGO_SETTINGS s;
    ASSERT_TRUE(ParseLogoSettingsReply(r.buf, r.n, &s));
    EXPECT_EQ('A', s.byTopKey[0]);
    EXPECT_EQ('B', s.byTopKey[1]);
    EXPECT_EQ(1, s.byTopAlign);
    EXPECT_EQ('D', s.byBottomKey[1]);
    EXPECT_EQ(2, s.byBottomAlign);
    EXPECT_EQ(0x1F, s.byFlags);
    EXPECT_EQ(std::string("\x08\x41\x57\x07\x00" "AB\x01" "CD\x02\x1F", 12), S(MakeLogoWriteCommand(s)));

    // Had the parser stored anything before checking the header, the second refused reply would
    // turn 55h into 1Fh.
    _AUTOLOGO_SETTINGS untouched;
    untouched.byFlags = 0x55;
    Reply shortReply(std::string("_AB\x01" "CD\x02", 7));
    EXPECT_FALSE(ParseLogoSettingsReply(shortReply.buf, shortReply.n, &untouched));
    Reply noHeader(std::string("7AB\x01" "CD\x02\x1F", 8));
    EXPECT_FALSE(ParseLogoSettingsReply(noHeader.buf, noHeader.n, &untouched));
    EXPECT_EQ(0x55, untouched.byFlags);
}

TEST(BluetoothReplies, FormOfEachQuery)
{
    // Length limits are tested on both sides: 30 and 31 characters for a name, 16 and 17 for a
    // PIN. An empty PIN passes with four bytes, where an empty name needs five.
    struct Case {
        BT_QUERY q;
        std::string reply;
        bool ok;
    } cases[] = {
        {BT_OPERATING_MODE, "7BO0" + Z, true},
        {BT_OPERATING_MODE, "7BO1", true},
        {BT_OPERATING_MODE, "7BO", false},
        {BT_OPERATING_MODE, "7Bo0" + Z, false},
        {BT_CONNECTION_MODE, "7Bc1" + Z, true},
        {BT_CONNECTION_MODE, "7Bc3", true},          // the cleared buffer gives the 00
        {BT_CONNECTION_MODE, "7Bc0" + Z, false},     // below "1"
        {BT_CONNECTION_MODE, "7Bc2x", false},        // fifth byte not 00
        {BT_ENCRYPTION, "7Bs1" + Z, true},
        {BT_ENCRYPTION, "7Bs1\x01", false},
        {BT_DEVICE_NAME, "7Bd" + Z + Z, true},       // five bytes: an empty name
        {BT_DEVICE_NAME, "7Bd" + Z, false},          // four are too few
        {BT_DEVICE_NAME, "7Bd" + std::string(30, 'N') + Z, true},
        {BT_DEVICE_NAME, "7Bd" + std::string(31, 'N') + Z, false},
        {BT_DEVICE_NAME, "7BdPrinter", false},       // no closing 00
        {BT_PIN_CODE, "7Bk" + Z, true},
        {BT_PIN_CODE, "7Bk" + std::string(16, '9') + Z, true},
        {BT_PIN_CODE, "7Bk" + std::string(17, '9') + Z, false},
        {BT_RECONNECTION, "7BRNONE" + Z, true},
        {BT_RECONNECTION, "7BR1,3,10", false},
        {BT_MFI_FIRMWARE, "7BF1.02" + Z, true},
        {BT_MFI_HARDWARE, "7BF1.02" + Z, false},     // the letter of another query
        {BT_MFI_PROTOCOL, "7BPcom.maker.proto" + Z, true},
        {BT_MFI_SERIAL, "7BSX" + Z, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Reply r(c.reply);
        EXPECT_EQ(c.ok, CheckBtReply(c.q, r.buf, r.n)) << int(c.q);
    }
    // Drops the three header bytes and the closing 00: 8 bytes received, 4 of text.
    Reply name("7BdKV-1" + Z);
    EXPECT_EQ(QByteArray("KV-1"), BtReplyText(name.buf, name.n));
}

TEST(BluetoothReplies, Reconnection)
{
    // modeSeen and on keep what was parsed before a fault, so a Bad reply may have both set. In
    // the long cases the scan covers bytes 5 to 65. With 59 digits the comma is byte 64 and the 5
    // is byte 65; with 60 the comma is the last byte scanned, so the interval is empty; with 61 no
    // comma is found.
    struct Case {
        std::string reply;
        _BT_RECONNECT::Form form;
        bool modeSeen, on;
        const char* count;
        const char* interval;
    } cases[] = {
        {"7BRNONE" + Z, _BT_RECONNECT::None, false, false, "", ""},
        {"7BR1,3,10" + Z, _BT_RECONNECT::Data, true, true, "3", "10"},
        {"7BR0,3,10" + Z, _BT_RECONNECT::Data, true, false, "3", "10"},
        {"7BR1,25," + Z, _BT_RECONNECT::Data, true, true, "25", ""},  // no interval
        {"7BR1,,10" + Z, _BT_RECONNECT::Bad, true, true, "", ""},     // empty count
        {"7BR1,3" + Z, _BT_RECONNECT::Bad, true, true, "3", ""},      // no second comma
        {"7BR1;3,10" + Z, _BT_RECONNECT::Bad, false, false, "", ""},
        {"7BRNON" + Z, _BT_RECONNECT::Bad, false, false, "", ""},
        // The scan covers 61 characters from byte 5.
        {"7BR1," + std::string(61, '7') + ",5" + Z, _BT_RECONNECT::Bad, true, true, "", ""},
        {"7BR1," + std::string(60, '7') + ",5" + Z, _BT_RECONNECT::Data, true, true, nullptr, ""},
        {"7BR1," + std::string(59, '7') + ",5" + Z, _BT_RECONNECT::Data, true, true, nullptr, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Reply r(c.reply);
        const _BT_RECONNECT got = ParseBtReconnect(r.buf, r.n);
        EXPECT_EQ(c.form, got.form);
        EXPECT_EQ(c.modeSeen, got.bModeSeen);
        EXPECT_EQ(c.on, got.bOn);
        if (got.form == _BT_RECONNECT::Data) {
            if (c.count) {
                EXPECT_EQ(QByteArray(c.count), got.count);
            }
            EXPECT_EQ(QByteArray(c.interval), got.interval);
        }
    }
}

TEST(BluetoothCommands, ConfigurationAndReconnection)
{
    // The encryption digit comes before the mode, which is sent as index + 1: true and 1 give
    // "12".
    EXPECT_EQ(std::string("\x1F\x1F\x70" "12" "1234\r" "KV Printer\r"),
              S(MakeBtConfigCommand(true, 1, "1234", "KV Printer")));
    // An empty PIN puts the first 0D right after m; no mode chosen sends "1".
    EXPECT_EQ(std::string("\x1F\x1F\x70" "01" "\r" "P\r"), S(MakeBtConfigCommand(false, -1, "", "P")));
    EXPECT_EQ(std::string("\x1F\x19\x72" "E3,10\r"), S(MakeBtReconnectCommand(true, "3", "10")));
    EXPECT_EQ(std::string("\x1F\x19\x72" "E0,0\r"), S(MakeBtReconnectCommand(true, "", "")));
    // Switching off sends no numbers and no closing 0D, whatever the two arguments hold.
    EXPECT_EQ(std::string("\x1F\x19\x72" "D"), S(MakeBtReconnectCommand(false, "3", "10")));
    // The longest PIN and name fit the command buffer; digits without end do not.
    EXPECT_TRUE(BtCommandFits(MakeBtConfigCommand(true, 2, QByteArray(16, '9'), QByteArray(30, 'N'))));
    // This command would take 3 + 1 + 100 + 1 + 30 + 1 = 136 bytes, the longest configuration
    // above only 3 + 2 + 16 + 1 + 30 + 1 = 53.
    EXPECT_FALSE(BtCommandFits(MakeBtReconnectCommand(true, QByteArray(100, '9'), QByteArray(30, '9'))));
}
