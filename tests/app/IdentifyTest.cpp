// Printer identification without the main dialog: each outcome from a scripted printer,
// with every byte the sequence writes, and the model table's rules for names.
#include "app/core/Identify.h"
#include "link/PortMng.h"
#include "sim/RecordingSleeper.h"
#include "sim/SimPrinter.h"
#include "sim/TestPort.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>

using tsysim::B;
using tsysim::Bytes;
using tsysim::operator+;
using Identify::Outcome;

namespace {

// The two questions differ only in their last byte, which is what lets a scripted printer answer
// each one separately.
const Bytes kAskName = B({0x1D, 0x49, 0x43});
const Bytes kAskType = B({0x1D, 0x49, 0x03});
// These eight bytes are expected ahead of the name question in every run that gets past the reset.
const Bytes kPreamble = B({0x1B, 0x40, 0x1B, 0x3D, 0x01, 0x1D, 0x61, 0x00});

// The printer table and the port manager are globals. The table is rebuilt before and after each
// test because some tests edit its records or empty it, and the port is closed so that no test
// inherits an open one.
class IdentifyTest : public ::testing::Test {
protected:
    void SetUp() override { InitPrinterInfo(QString::fromLatin1(TARGET_MODEL_NAME)); }
    void TearDown() override
    {
        g_PortMng.Close();
        InitPrinterInfo(QString::fromLatin1(TARGET_MODEL_NAME));
    }
};

// One scripted run and all that is expected of it. The label also becomes the test's name, and
// clear is the expected bClearModelName.
struct OutcomeCase {
    const char* what;
    int nInterface;
    std::function<void(tsysim::TestPrinter&)> script;
    Outcome outcome;
    Bytes written;
    const char* reported;
    bool clear;
};

// IdentifyTest is already a Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class IdentifyOutcome : public IdentifyTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(IdentifyOutcome, ComesFromTheRepliesAndWritesOnlyWhatItGotTo)
{
    const OutcomeCase& c = GetParam();
    tsysim::RecordingSleeper sleeper;
    const bool serial = c.nInterface == INTERFACE_SERIAL;
    tsysim::TestPrinter printer(serial ? ReplyArrival::ByteByByte : ReplyArrival::Block);
    // The script is in place before the port is set up. With a refused open SetSettings must still
    // succeed, so that the failure is reported by Run.
    c.script(printer);
    _PORT_SETTINGS s;
    s.strPortName = serial ? QStringLiteral("COM1") : QStringLiteral("127.0.0.1");
    s.nNetPort = serial ? 0 : 9100;
    s.dwBaudRate = 9600;
    ASSERT_TRUE(g_PortMng.SetSettings(s, c.nInterface));

    const Identify::Result r = Identify::Run(c.nInterface, QString::fromLatin1(TARGET_MODEL_NAME));

    EXPECT_EQ(r.outcome, c.outcome) << c.what;
    // The whole byte sequence is compared, so a question sent after the step that should have
    // ended the run fails the case.
    EXPECT_EQ(printer.Written(), c.written) << tsysim::HexDiff(printer.Written(), c.written);
    EXPECT_EQ(r.strReported, QString::fromLatin1(c.reported));
    EXPECT_EQ(r.bClearModelName, c.clear);
    // A wrong type byte still yields a record, because the name was resolved before the type was
    // asked for. The other failures end earlier and leave pInfo null.
    const bool named = c.outcome == Outcome::Connected || c.outcome == Outcome::WrongTypeByte;
    if (named) {
        ASSERT_NE(r.pInfo, nullptr);
        EXPECT_EQ(r.pInfo->strModelName, "HW-460C");
    } else {
        EXPECT_EQ(r.pInfo, nullptr);
    }
}

// Scripts both answers. The name travels as an underscore, the text and a NUL, so "HW-460C" makes
// 9 bytes, while strReported is expected without the first and the last of them.
void NameAndType(tsysim::TestPrinter& p, const char* name, int type)
{
    p.ReplyTo(kAskName, B(std::string("_") + name) + B({0}));
    p.ReplyTo(kAskType, B({type}));
}

// The expected bytes show how far each run got: none when the open is refused, 1 when the reset is
// cut short, 8 + 3 = 11 when the name is not accepted, and 14 once the type has been asked for as
// well. Two different type bytes, 0x6F and 0x12, are accepted for the same model.
INSTANTIATE_TEST_SUITE_P(Table, IdentifyOutcome, ::testing::Values(
    OutcomeCase{"connected over LAN", INTERFACE_LAN,
                [](tsysim::TestPrinter& p) { NameAndType(p, "HW-460C", 0x6F); },
                Outcome::Connected, kPreamble + kAskName + kAskType, "HW-460C", false},
    OutcomeCase{"connected over a serial line", INTERFACE_SERIAL,
                [](tsysim::TestPrinter& p) { NameAndType(p, "HW-460C", 0x12); },
                Outcome::Connected, kPreamble + kAskName + kAskType, "HW-460C", false},
    OutcomeCase{"open refused", INTERFACE_LAN,
                [](tsysim::TestPrinter& p) { p.RefuseOpens(1); },
                Outcome::OpenFailed, Bytes{}, "", false},
    OutcomeCase{"reset taken in part", INTERFACE_LAN,
                [](tsysim::TestPrinter& p) { p.ShortWriteAt(1); },
                Outcome::ResetRefused, B({0x1B}), "", false},
    OutcomeCase{"another model", INTERFACE_LAN,
                [](tsysim::TestPrinter& p) { NameAndType(p, "VQ-610C", 0x6F); },
                Outcome::UnknownName, kPreamble + kAskName, "VQ-610C", false},
    OutcomeCase{"silent printer", INTERFACE_SERIAL,
                [](tsysim::TestPrinter& p) { p.SetSilent(true); },
                Outcome::UnknownName, kPreamble + kAskName, "", false},
    OutcomeCase{"type of another model", INTERFACE_LAN,
                [](tsysim::TestPrinter& p) { NameAndType(p, "HW-460C", 0x62); },
                Outcome::WrongTypeByte, kPreamble + kAskName + kAskType, "HW-460C", true}),
    [](const ::testing::TestParamInfo<OutcomeCase>& i) {
        // Test names may hold only letters, digits and underscores, so "open refused" becomes
        // "open_refused". Labels must stay distinct after this replacement.
        std::string n = i.param.what;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// The replies are read as the chosen interface delivers them: USB, LAN and WLAN as one
// 16-byte block 200 ms after each question; serial and parallel byte by byte, 200 ms
// after the name question and 100 ms after the type question.
struct ArrivalCase {
    // Names here go into the test name unchanged, so they must be plain letters or digits. Pauses
    // are in milliseconds, and reads holds the size of each read in order.
    const char* name;
    int nInterface;
    ReplyArrival arrival;
    std::vector<DWORD> pauses;
    std::vector<DWORD> reads;
};

class IdentifyArrival : public IdentifyTest, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(IdentifyArrival, ReadsTheRepliesAsTheInterfaceDeliversThem)
{
    const ArrivalCase& c = GetParam();
    tsysim::RecordingSleeper sleeper;
    tsysim::TestPrinter printer(c.arrival);
    NameAndType(printer, "HW-460C", 0x6F);
    ASSERT_TRUE(g_PortMng.SetSettings(tsysim::SettingsFor(c.nInterface), c.nInterface));
    // Makes sure the manager really switched to this interface; otherwise the timings below would
    // be those of another one.
    ASSERT_EQ(g_PortMng.m_nInterface, c.nInterface);

    EXPECT_EQ(Identify::Run(c.nInterface, QString::fromLatin1(TARGET_MODEL_NAME)).outcome, Outcome::Connected);
    // Both lists are compared in full, so an extra pause or read fails the case just as a missing
    // one does.
    EXPECT_EQ(sleeper.Pauses(), c.pauses);
    EXPECT_EQ(printer.ReadSizes(), c.reads);
}

// One read of 16 bytes for each question, although the replies are only 9 and 1 bytes long: the
// block size is requested, not the reply's length.
const std::vector<DWORD> kTwoBlocks{16, 16};
// "_HW-460C" and its NUL one byte a read, then the type byte.
const std::vector<DWORD> kByteReads(9 + 1, 1);

INSTANTIATE_TEST_SUITE_P(Table, IdentifyArrival, ::testing::Values(
    ArrivalCase{"Lan", INTERFACE_LAN, ReplyArrival::Block, {200, 200}, kTwoBlocks},
    ArrivalCase{"Wlan", INTERFACE_WLAN, ReplyArrival::Block, {200, 200}, kTwoBlocks},
    ArrivalCase{"Usb", INTERFACE_USB, ReplyArrival::Block, {200, 200}, kTwoBlocks},
    ArrivalCase{"Serial", INTERFACE_SERIAL, ReplyArrival::ByteByByte, {200, 100}, kByteReads},
    ArrivalCase{"Parallel", INTERFACE_PARALLEL, ReplyArrival::ByteByByte, {200, 100}, kByteReads}),
    [](const auto& info) { return std::string(info.param.name); });

// Sends the same type byte 0x62 as the table case that expects the name to be cleared. Only the
// number of records differs, so that alone must turn bClearModelName off.
TEST_F(IdentifyTest, WrongTypeKeepsTheModelNameWhenTheTableHoldsOnlyThatModel)
{
    tsysim::RecordingSleeper sleeper;
    // The record is copied before RemoveAll, since the pointer from Find refers to an entry that
    // the call removes.
    auto only = std::make_unique<_PRINTER_INFO>(*g_mapPrinterInfo.Find("HW-460C"));
    g_mapPrinterInfo.RemoveAll();
    g_mapPrinterInfo.SetAt("HW-460C", std::move(only));
    ASSERT_EQ(g_mapPrinterInfo.GetCount(), 1);
    tsysim::TestPrinter printer(ReplyArrival::Block);
    NameAndType(printer, "HW-460C", 0x62);
    _PORT_SETTINGS s;
    s.strPortName = QStringLiteral("127.0.0.1");
    s.nNetPort = 9100;
    ASSERT_TRUE(g_PortMng.SetSettings(s, INTERFACE_LAN));
    const Identify::Result r = Identify::Run(INTERFACE_LAN, QString::fromLatin1(TARGET_MODEL_NAME));
    EXPECT_EQ(r.outcome, Outcome::WrongTypeByte);
    EXPECT_FALSE(r.bClearModelName);
}

// ---------------------------------------------------------------------------------

struct ResolveCase {
    const char* reported;
    const char* expected; // nullptr: refused
};

class ResolveModelTest : public IdentifyTest, public ::testing::WithParamInterface<ResolveCase> {};

// The alias list is untidy on purpose: " HW-460 , ,HW-46X" has padded entries and a blank one.
// Padded entries must still match, and the blank one must not make an empty reported name
// acceptable.
TEST_P(ResolveModelTest, AcceptsOnlyTheTargetOrItsOwnAliases)
{
    // The target's record as built lists no aliases; give it some to check the rules.
    g_mapPrinterInfo.Find("HW-460C")->strAliasNames = " HW-460 , ,HW-46X";
    const auto& c = GetParam();
    _PRINTER_INFO* rec = Identify::ResolveModel("HW-460C", c.reported);
    // A refused name has no record, so the case ends here, before the checks that dereference rec.
    if (!c.expected) {
        EXPECT_EQ(rec, nullptr) << c.reported;
        return;
    }
    ASSERT_NE(rec, nullptr) << c.reported;
    // An alias must lead to the target's own record: "hw-460" is answered with the record named
    // "HW-460C".
    EXPECT_EQ(rec->strModelName, c.expected);
}

// Spaces are forgiven in the alias list but not in the reported name, so "HW-460C " with a
// trailing space is refused.
INSTANTIATE_TEST_SUITE_P(Names, ResolveModelTest, ::testing::Values(
    ResolveCase{"HW-460C", "HW-460C"},
    ResolveCase{"hw-460c", nullptr},       // keys are exact; no alias matches
    ResolveCase{"hw-460", "HW-460C"},      // aliases ignore the case of A-Z
    ResolveCase{"HW-46X", "HW-460C"},
    ResolveCase{"VQ-610C", nullptr},       // another record
    ResolveCase{"VQ-611", nullptr},        // another record's alias decides at once
    ResolveCase{"621B", nullptr},
    ResolveCase{"", nullptr},
    ResolveCase{"HW-460C ", nullptr}));

} // namespace
