// The settings manager's printer check and label reads without the manager: a scripted
// printer in the process, every byte written compared exactly.
#include "vmsm/VMSMPrinterCheck.h"
#include "VmsmTestUtil.h"
#include "link/PortMng.h"
#include "sim/TestPort.h"
#include <gtest/gtest.h>

using tsysim::B;
using tsysim::Bytes;
using tsysim::operator+;

namespace {

const Bytes kReset = B({0x1B, 0x40});
const Bytes kAskType = B({0x1D, 0x49, 0x03});
const Bytes kAskFirmware = B({0x1D, 0x49, 0x41});
const Bytes kAskFonts = B({0x1D, 0x49, 0x45});
const Bytes kAskModel = B({0x1D, 0x49, 0x43});

// Each test runs once per arrival mode: byte by byte over a serial port, or as a block over LAN.
// The port manager is global, so TearDown closes it to keep an open port from leaking into the
// next test.
class PrinterCheckTest : public ::testing::TestWithParam<ReplyArrival> {
protected:
    void SetUp() override { vmsmtest::UseModel("HW-460C"); }
    void TearDown() override { g_PortMng.Close(); }

    bool Serial() const { return GetParam() == ReplyArrival::ByteByByte; }
    // The return type must stay void, because ASSERT_TRUE does not compile in a function that
    // returns a value.
    void Open()
    {
        _PORT_SETTINGS s;
        s.strPortName = Serial() ? QStringLiteral("COM1") : QStringLiteral("127.0.0.1");
        s.nNetPort = Serial() ? 0 : 9100;
        s.dwBaudRate = 9600;
        ASSERT_TRUE(g_PortMng.SetSettings(s, Serial() ? INTERFACE_SERIAL : INTERFACE_LAN));
        ASSERT_TRUE(g_PortMng.Open());
    }

    tsysim::RecordingSleeper m_sleeper;
};

struct CheckCase {
    const char* what;
    int reply;        // the type byte sent back to GS I 3; -1: none
    // Also decides whether the test opens the port: false leaves it closed, so nothing can be
    // written.
    bool resetTaken;
    bool match;
};

TEST_P(PrinterCheckTest, MatchAndMismatch)
{
    const CheckCase cases[] = {
        {"a type byte of the record", 0x6F, true, true},
        {"the record's last entry", 0x12, true, true},
        {"another model's type", 0x62, true, false},
        {"FF never matches", 0xFF, true, false},
        {"no reply", -1, true, false},
        {"closed port: the reset is not taken", 0x6F, false, false},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        tsysim::TestPrinter printer(GetParam());
        if (c.reply >= 0)
            printer.ReplyTo(kAskType, B({c.reply}));
        if (c.resetTaken)
            Open();
        std::vector<int> steps;
        int labels = 0;
        VmsmCheckHooks hooks;
        hooks.progress = [&steps](int pos) { steps.push_back(pos); };
        hooks.labels = [&labels] { ++labels; };

        // Progress and the label hook depend on the reset alone. A wrong type or a missing reply
        // still gives 30, 60, 90 and one label call; a closed port gives neither.
        const VmsmCheckResult r = CheckPrinterType(CurrentPrinterInfo(), hooks);

        EXPECT_EQ(r.bResetTaken, c.resetTaken);
        EXPECT_EQ(r.bMatch, c.match);
        const Bytes expected = c.resetTaken ? kReset + kAskType : Bytes{};
        EXPECT_EQ(printer.Written(), expected) << tsysim::HexDiff(printer.Written(), expected);
        EXPECT_EQ(labels, c.resetTaken ? 1 : 0);
        EXPECT_EQ(steps, c.resetTaken ? (std::vector<int>{30, 60, 90}) : std::vector<int>{});
        // The last case relies on a closed port, so each round must close what it opened.
        g_PortMng.Close();
    }
}

TEST_P(PrinterCheckTest, NoRecordMatchesNothing)
{
    tsysim::TestPrinter printer(GetParam());
    // 0x6F matches when the record is present, so the false result below comes from the null
    // record and not from the reply.
    printer.ReplyTo(kAskType, B({0x6F}));
    Open();
    EXPECT_FALSE(CheckPrinterType(nullptr, VmsmCheckHooks{}).bMatch);
}

TEST_P(PrinterCheckTest, LabelsAreReadInOrderAndTheModelNameGrowsOnByteInterfaces)
{
    tsysim::TestPrinter printer(GetParam());
    // Replies are framed by a leading underscore and a closing zero byte; both are stripped, so
    // this one reads as 1.07 TSY.
    printer.ReplyTo(kAskFirmware, B("_1.07 TSY") + B({0}));
    printer.ReplyTo(kAskFonts, B("_ANK") + B({0}));
    printer.ReplyTo(kAskModel, B("_HW-460C") + B({0}));
    Open();

    const VmsmVersionLabels v = ReadVersionLabels();
    int asked = 0;
    std::vector<QByteArray> grown;
    const VmsmModelLabel m = ReadModelLabel([&asked] { ++asked; },
                                            [&grown](const QByteArray& soFar) { grown.push_back(soFar); });

    EXPECT_EQ(printer.Written(), kAskFirmware + kAskFonts + kAskModel);
    EXPECT_EQ(v.strFirmware, "1.07 TSY");
    EXPECT_EQ(v.strFonts, "ANK");
    EXPECT_EQ(m.name, "HW-460C");
    EXPECT_EQ(m.bBlock, !Serial());
    EXPECT_EQ(asked, 1);
    // On serial, the callback receives the whole name so far after each character, seven calls for
    // HW-460C. A block reply never calls it.
    if (Serial())
        EXPECT_EQ(grown, (std::vector<QByteArray>{"H", "HW", "HW-", "HW-4", "HW-46", "HW-460", "HW-460C"}));
    else
        EXPECT_TRUE(grown.empty());
}

INSTANTIATE_TEST_SUITE_P(Arrivals, PrinterCheckTest,
                         ::testing::Values(ReplyArrival::Block, ReplyArrival::ByteByByte),
                         [](const ::testing::TestParamInfo<ReplyArrival>& i) {
                             // The returned text becomes part of the test name, where gtest
                             // accepts only letters, digits and underscores.
                             return i.param == ReplyArrival::Block ? std::string("Block") : std::string("ByteByByte");
                         });

} // namespace
