// The status check against the simulated printer: the DLE EOT queries and the bits they
// show, a printer that stays silent, and automatic status back on a record that has it.
#include "CmdTestSupport.h"
#include "cmdtest/CheckStatusDlg.h"
#include "cmdtest/CheckStatusViews.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <map>

using cmdtest::CmdTestFixture;
using tsysim::B;
using tsysim::Bytes;
using tsysim::Cat;
using tsysim::SimPrinter;
using D = CCheckStatusDlg;

namespace {

// Builds DLE EOT n, the real-time status query. The argument n is the number the record's list and
// SetStatusByte use, so Eot(2) is 10h 04h 02h.
Bytes Eot(int n) { return B({0x10, 0x04, n}); }
// GS a 0 switches automatic status back off, GS a 1 switches it on. Tests compare these bytes with
// the whole received stream, so the order of commands on the line matters as well as their
// presence.
const Bytes kAsbOff = B({0x1D, 0x61, 0x00});
const Bytes kAsbOn = B({0x1D, 0x61, 0x01});

// Every indicator pair of the pages: first and second control id.
const std::pair<int, int> kDlePairs[] = {{1074, 1075}, {1078, 1079}, {1082, 1083}, {1080, 1081},
                                         {1084, 1085}, {1088, 1089}, {1094, 1095}, {1092, 1093},
                                         {1098, 1099}, {1096, 1097}, {1100, 1101}};
// The status back page has eight of the eleven pairs; 1094, 1096 and 1100 have no counterpart
// here. The order of a table does not matter, because PairStates sorts by the first id.
const std::pair<int, int> kCsbPairs[] = {{1074, 1075}, {1078, 1079}, {1082, 1083}, {1080, 1081},
                                         {1088, 1089}, {1098, 1099}, {1092, 1093}, {1084, 1085}};

// The pairs' state as text: "1074" for the first checked, "1075" for the second, "-"
// for neither.
template <typename View, size_t N>
std::map<int, std::string> PairStates(View* view, const std::pair<int, int> (&pairs)[N])
{
    // Keyed by the first id of a pair, so one comparison covers a whole page. Both boxes checked
    // at once gives "both", which no expected map contains, so a pair that fails to exclude its
    // partner shows up as a mismatch. An expected map must name all pairs of its table, including
    // the unchanged ones.
    std::map<int, std::string> states;
    for (const auto& p : pairs) {
        const bool first = view->GetDlgItem(p.first)->isChecked();
        const bool second = view->GetDlgItem(p.second)->isChecked();
        states[p.first] = first && second ? "both" : first ? std::to_string(p.first)
                                                  : second ? std::to_string(p.second)
                                                           : "-";
    }
    return states;
}

// The tests go through the same steps: choose and edit the record, connect the simulated printer,
// open the dialog, click, then compare the bytes on the line and the boxes. The record has to be
// ready before Open, since the pages are built from it.
class CheckStatusTest : public CmdTestFixture {
protected:
    // Makes HW-460C the current model and returns its record from the printer table. The pointer
    // is not a private copy: what a test writes through it is what the dialog reads afterwards.
    _PRINTER_INFO* Record()
    {
        g_strModelName = QStringLiteral("HW-460C");
        return CurrentPrinterInfo();
    }

    // AddStatusPages runs before show and decides from the record whether there are one or two
    // pages. A change to bStatusBack after this call comes too late for the page count.
    std::unique_ptr<D> Open()
    {
        auto dlg = std::make_unique<D>();
        dlg->AddStatusPages();
        dlg->show();
        return dlg;
    }

    static void Click(D& dlg, int id) { QTest::mouseClick(dlg.GetDlgItem(id), Qt::LeftButton); }

    // Pauses of the dialog itself (the network port's 1 ms after each send left out).
    std::vector<DWORD> DialogPauses() const
    {
        // The filter goes by length alone, so a 1 ms pause made by the dialog itself would be
        // dropped too.
        std::vector<DWORD> p;
        for (DWORD ms : m_sleeper.Pauses())
            if (ms != 1)
                p.push_back(ms);
        return p;
    }

    // Waits for the expected number of bytes, then 20 ms more, so that surplus bytes still arrive
    // and fail the comparison. Without that extra wait a dialog that sends too much could pass.
    // The ASSERT leaves this helper and not the calling test, which goes on after a timeout.
    static void ExpectReceived(SimPrinter& sim, const Bytes& expected)
    {
        ASSERT_TRUE(sim.WaitForBytes(expected.size(), 3000)) << tsysim::HexDiff(sim.Received(), expected);
        QTest::qWait(20);
        EXPECT_EQ(sim.Received(), expected) << tsysim::HexDiff(sim.Received(), expected);
    }
};

TEST_F(CheckStatusTest, RealTimeCheckQueriesTheListAsBuilt)
{
    ASSERT_NE(Record(), nullptr);
    SimPrinter sim(SimPrinter::Tcp);
    ASSERT_TRUE(Connect(sim));
    auto dlg = Open();
    EXPECT_EQ(dlg->GetPageCount(), 1);
    EXPECT_EQ(static_cast<QPushButton*>(dlg->GetDlgItem(D::IDC_STATUS_CHECK))->text(), "Status check");
    Click(*dlg, D::IDC_STATUS_CHECK);
    // Status back is switched off before the first query, so the printer does not mix status
    // groups of its own into the one-byte replies. The record's own list leads to queries 1 to 4
    // here, without 5.
    ExpectReceived(sim, Cat({kAsbOff, Eot(1), Eot(2), Eot(3), Eot(4)}));
    // Nine pauses of 10 ms for five commands. This fixes the pacing on the line, so an added or
    // dropped pause in the dialog fails here.
    EXPECT_EQ(DialogPauses(), (std::vector<DWORD>{10, 10, 10, 10, 10, 10, 10, 10, 10}));
    // The simulated printer answers 12h to every query.
    const std::map<int, std::string> expected = {
        {1074, "1074"}, {1078, "1078"}, {1082, "1082"}, {1080, "1080"}, {1084, "1084"}, {1088, "1088"},
        {1094, "1094"}, {1092, "1092"}, {1098, "-"},    {1096, "-"},    {1100, "-"}};
    // 12h has bits 1 and 4 set, which move no pair to its second box. 1098, 1096 and 1100 take
    // their state from DLE EOT 5; it was not asked, so both boxes of those pairs stay clear.
    EXPECT_EQ(PairStates(dlg->DleView(), kDlePairs), expected);
    EXPECT_TRUE(m_messages.Ids().empty());
    // A null override cursor means that a wait cursor set during the check was also taken back.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// One printer answer set and the page it must produce. replies[n - 1] is the answer to DLE EOT n.
// The two flags go into the record; with 0 the pair 1078/1079 or 1092/1093 stays clear whatever
// the printer answers.
struct ReplyCase {
    const char* name;
    std::uint8_t replies[5];
    BYTE bDrawerStatus;
    BYTE bNearEndStatus;
    std::map<int, std::string> shown;
};

// GoogleTest finds this overload through the argument's type and names the case in its output in
// place of dumping the bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class DleReplyTest : public CheckStatusTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(DleReplyTest, BitsShowInTheirPairs)
{
    const ReplyCase& c = GetParam();
    _PRINTER_INFO* info = Record();
    ASSERT_NE(info, nullptr);
    // Query 5 has to be in the list, otherwise the last three pairs would read "-" in all the
    // cases. The record is edited before the dialog opens and the check runs.
    info->strDLEEOTList = QStringLiteral("1,2,3,4,5");
    info->bDrawerStatus = c.bDrawerStatus;
    info->bNearEndStatus = c.bNearEndStatus;
    SimPrinter sim(SimPrinter::Tcp);
    for (int n = 1; n <= 5; ++n)
        sim.SetStatusByte(n, c.replies[n - 1]);
    ASSERT_TRUE(Connect(sim));
    auto dlg = Open();
    Click(*dlg, D::IDC_STATUS_CHECK);
    ExpectReceived(sim, Cat({kAsbOff, Eot(1), Eot(2), Eot(3), Eot(4), Eot(5)}));
    EXPECT_EQ(PairStates(dlg->DleView(), kDlePairs), c.shown);
}

// The cases separate the bits that share a reply. In OtherBitsOfTheMasks, 24h for DLE EOT 2 is 20h
// plus 04h and moves 1082 and 1084, while 1080 stays because it needs 08h. 04h for DLE EOT 4 moves
// 1092, so one bit of that mask is enough. In OnLineDrawerHigh, 16h has bit 3 clear and bit 2 set:
// on-line stays at 1074 and the drawer goes to 1079.
INSTANTIATE_TEST_SUITE_P(
    Replies, DleReplyTest,
    ::testing::Values(
        ReplyCase{"AllClear", {0x00, 0x00, 0x00, 0x00, 0x00}, 1, 1,
                  {{1074, "1074"}, {1078, "1078"}, {1082, "1082"}, {1080, "1080"}, {1084, "1084"},
                   {1088, "1088"}, {1094, "1094"}, {1092, "1092"}, {1098, "1098"}, {1096, "1096"},
                   {1100, "1100"}}},
        // 16h: bits 1, 2 and 4 of DLE EOT 1; the other bytes have every bit set.
        ReplyCase{"OnLineDrawerHigh", {0x16, 0xFF, 0xFF, 0xFF, 0xFF}, 1, 1,
                  {{1074, "1074"}, {1078, "1079"}, {1082, "1083"}, {1080, "1081"}, {1084, "1085"},
                   {1088, "1089"}, {1094, "1095"}, {1092, "1093"}, {1098, "1099"}, {1096, "1097"},
                   {1100, "1101"}}},
        ReplyCase{"SingleBits", {0x08, 0x08, 0x08, 0x20, 0x40}, 1, 1,
                  {{1074, "1075"}, {1078, "1078"}, {1082, "1082"}, {1080, "1081"}, {1084, "1084"},
                   {1088, "1089"}, {1094, "1095"}, {1092, "1092"}, {1098, "1098"}, {1096, "1096"},
                   {1100, "1101"}}},
        ReplyCase{"OtherBitsOfTheMasks", {0x00, 0x24, 0x00, 0x04, 0x24}, 1, 1,
                  {{1074, "1074"}, {1078, "1078"}, {1082, "1083"}, {1080, "1080"}, {1084, "1085"},
                   {1088, "1088"}, {1094, "1094"}, {1092, "1093"}, {1098, "1099"}, {1096, "1097"},
                   {1100, "1100"}}},
        // The record does not show the drawer and the near end: both boxes stay clear.
        ReplyCase{"DrawerAndNearEndNotShown", {0x04, 0x00, 0x00, 0x0C, 0x00}, 0, 0,
                  {{1074, "1074"}, {1078, "-"}, {1082, "1082"}, {1080, "1080"}, {1084, "1084"},
                   {1088, "1088"}, {1094, "1094"}, {1092, "-"}, {1098, "1098"}, {1096, "1096"},
                   {1100, "1100"}}}));

// The list is a set of numbers, not a sequence: the text order and repeats are lost. In " 3 , x,
// 9, 0,2" blanks are trimmed, x is no number, and 9 and 0 lie outside 1 to 5, which leaves 2 and
// 3. Empty text means the usual four queries, but "0" is a list without a valid number and gives
// none.
TEST_F(CheckStatusTest, QueriesRunInTheOrderOfTheNumbers)
{
    const struct {
        const char* list;
        std::vector<int> queries;
    } cases[] = {
        {"5,1", {1, 5}},
        {" 3 , x, 9, 0,2", {2, 3}},
        {"4,4,2", {2, 4}},
        {"", {1, 2, 3, 4}},
        {"0", {}},
    };
    for (const auto& c : cases) {
        // Record is called anew in each round and also selects the model again.
        _PRINTER_INFO* info = Record();
        ASSERT_NE(info, nullptr);
        info->strDLEEOTList = QString::fromLatin1(c.list);
        BYTE list[5];
        D::BuildDleEotList(list);
        std::vector<int> got;
        // A 0 marks an unused slot. Skipping it compares the queries and their order without
        // fixing which slot holds which number.
        for (BYTE n : list)
            if (n)
                got.push_back(n);
        EXPECT_EQ(got, c.queries) << "list \"" << c.list << "\"";
    }
    // No record for the current model: the four usual queries.
    g_strModelName.clear();
    // Here the whole array is compared, so the fifth slot must be written as 0 and not left as it
    // was on the stack.
    BYTE list[5];
    D::BuildDleEotList(list);
    EXPECT_EQ(std::vector<int>(list, list + 5), (std::vector<int>{1, 2, 3, 4, 0}));

    // On the line.
    Record()->strDLEEOTList = QStringLiteral("5,1");
    // The same "5,1" goes through the dialog to check that the sending loop keeps the ascending
    // order and skips the empty slots between 1 and 5.
    SimPrinter sim(SimPrinter::Tcp);
    ASSERT_TRUE(Connect(sim));
    auto dlg = Open();
    Click(*dlg, D::IDC_STATUS_CHECK);
    ExpectReceived(sim, Cat({kAsbOff, Eot(1), Eot(5)}));
}

TEST_F(CheckStatusTest, AQueryWithoutReplyShowsTheByteOfTheOneBefore)
{
    // A short receive timeout keeps the unanswered query brief. It must be set before the check is
    // clicked, as the click returns after the queries are done.
    CPortEthernet::SetReceiveTimeoutMs(150);
    ASSERT_NE(Record(), nullptr);
    SimPrinter sim(SimPrinter::Tcp);
    // 08h is chosen because it moves a pair in both replies: off-line for DLE EOT 1 and 1081 for
    // DLE EOT 2. A carried-over byte is therefore visible, which 00h or 12h would not show.
    sim.SetStatusByte(1, 0x08);
    // DLE EOT 2 goes unanswered.
    tsysim::SimRule silent;
    // A rule with an empty reply overrides the usual answer for this one command, and the other
    // queries are still answered.
    silent.prefix = Eot(2);
    silent.reply = [](const Bytes&) { return Bytes(); };
    sim.AddRule(silent);
    sim.SetStatusByte(3, 0x00);
    ASSERT_TRUE(Connect(sim));
    auto dlg = Open();
    Click(*dlg, D::IDC_STATUS_CHECK);
    // DLE EOT 4 is the last query, so its arrival shows that the missing reply did not end the
    // check early.
    ASSERT_TRUE(sim.WaitForCommand(Eot(4), 3000));
    auto states = PairStates(dlg->DleView(), kDlePairs);
    EXPECT_EQ(states[1074], "1075"); // 08h from DLE EOT 1
    EXPECT_EQ(states[1080], "1081"); // DLE EOT 2 shows that 08h again
    EXPECT_EQ(states[1088], "1088"); // DLE EOT 3 answered 00h
    EXPECT_TRUE(m_messages.Ids().empty());
}

TEST_F(CheckStatusTest, SilentPrinterShowsAllClear)
{
    CPortEthernet::SetReceiveTimeoutMs(40);
    ASSERT_NE(Record(), nullptr);
    SimPrinter sim(SimPrinter::Tcp);
    sim.SetSilent(true);
    ASSERT_TRUE(Connect(sim));
    auto dlg = Open();
    Click(*dlg, D::IDC_STATUS_CHECK);
    // Every query is still sent, each after the port made its connection anew.
    ASSERT_TRUE(sim.WaitForCommand(Eot(4), 3000));
    const auto commands = sim.Commands();
    // A count of one shows that making the connection anew repeats the read and does not send the
    // query again.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), Eot(1)), 1);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), Eot(4)), 1);
    const std::map<int, std::string> expected = {
        {1074, "1074"}, {1078, "1078"}, {1082, "1082"}, {1080, "1080"}, {1084, "1084"}, {1088, "1088"},
        {1094, "1094"}, {1092, "1092"}, {1098, "-"},    {1096, "-"},    {1100, "-"}};
    // No reply came at all, so the boxes show the starting value of the reply byte. The result
    // equals that of a printer answering 12h, including the three pairs of the unasked DLE EOT 5.
    EXPECT_EQ(PairStates(dlg->DleView(), kDlePairs), expected);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(CheckStatusTest, WithoutStatusBackTheModeControlsAreHidden)
{
    ASSERT_NE(Record(), nullptr);
    auto dlg = Open();
    EXPECT_EQ(dlg->GetPageCount(), 1);
    // Without status back in the record the second page is not created at all, so code that uses
    // CsbView must expect null.
    EXPECT_EQ(dlg->CsbView(), nullptr);
    for (int id : {D::IDC_GROUP_CSB, D::IDC_STATIC_INTERVAL, D::IDC_INTERVAL, D::IDC_RADIO_ENABLE,
                   D::IDC_RADIO_DISABLE})
        EXPECT_FALSE(dlg->GetDlgItem(id)->isVisible()) << id;
    EXPECT_TRUE(dlg->DleView()->isVisible());
    EXPECT_EQ(dlg->DleView()->geometry(), dlg->m_rcPage);
    // Guards the comparison above it: two empty rectangles would also be equal.
    EXPECT_FALSE(dlg->m_rcPage.isEmpty());
    Click(*dlg, D::IDC_CLOSE);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

// --- Automatic status back ---------------------------------------------------------------

class StatusBackTest : public CheckStatusTest {
protected:
    // The flag is set after the base SetUp and before any test opens the dialog, because
    // AddStatusPages reads it. If the record is missing, the fatal failure here keeps the test
    // body from running on a null pointer.
    void SetUp() override
    {
        CheckStatusTest::SetUp();
        _PRINTER_INFO* info = Record();
        ASSERT_NE(info, nullptr);
        info->bStatusBack = 1;
    }
    static bool Checked(CCheckStatus_CSB_View* v, int id) { return v->GetDlgItem(id)->isChecked(); }
};

TEST_F(StatusBackTest, StartShowsTheFirstBytesAndPollsStopSwitchesItOff)
{
    SimPrinter sim(SimPrinter::Tcp);
    // The printer sends its first status as soon as status back is on.
    sim.AddReply(kAsbOn, B({0x08, 0x40, 0x0C, 0x00}));
    ASSERT_TRUE(Connect(sim));
    auto dlg = Open();
    ASSERT_EQ(dlg->GetPageCount(), 2);
    CCheckStatus_CSB_View* csb = dlg->CsbView();
    ASSERT_NE(csb, nullptr);
    for (int id : {D::IDC_GROUP_CSB, D::IDC_INTERVAL, D::IDC_RADIO_ENABLE, D::IDC_RADIO_DISABLE})
        EXPECT_TRUE(dlg->GetDlgItem(id)->isVisible()) << id;
    // The dialog starts in real-time mode even when the record offers status back, with the
    // interval locked at its default of 500 ms.
    EXPECT_TRUE(static_cast<QRadioButton*>(dlg->GetDlgItem(D::IDC_RADIO_DISABLE))->isChecked());
    EXPECT_FALSE(dlg->GetDlgItem(D::IDC_INTERVAL)->isEnabled());
    EXPECT_EQ(static_cast<QLineEdit*>(dlg->GetDlgItem(D::IDC_INTERVAL))->text(), "500");
    EXPECT_FALSE(csb->isVisible());
    // Without a list set by the test, bytes 1 to 3 of a group are shown and byte 4 is not.
    EXPECT_EQ(std::vector<int>(csb->m_bShowByte, csb->m_bShowByte + 4), (std::vector<int>{1, 1, 1, 0}));

    Click(*dlg, D::IDC_RADIO_ENABLE);
    auto* check = static_cast<QPushButton*>(dlg->GetDlgItem(D::IDC_STATUS_CHECK));
    EXPECT_EQ(check->text(), "Check start");
    EXPECT_TRUE(dlg->GetDlgItem(D::IDC_INTERVAL)->isEnabled());
    EXPECT_TRUE(csb->isVisible());
    EXPECT_FALSE(dlg->DleView()->isVisible());
    EXPECT_EQ(csb->geometry(), dlg->m_rcPage);

    // A long interval: the test reads in place of the timer.
    static_cast<QLineEdit*>(dlg->GetDlgItem(D::IDC_INTERVAL))->setText("60000");
    // Drops earlier pauses, so the check below sees just those of the start.
    m_sleeper.Clear();
    Click(*dlg, D::IDC_STATUS_CHECK);
    EXPECT_EQ(dlg->m_bStatusBackOn, 1);
    EXPECT_EQ(check->text(), "Check stop");
    // While polling runs, the mode, the interval and Close are locked. The check button has to
    // stay enabled, because it is also the stop button.
    for (int id : {D::IDC_INTERVAL, D::IDC_RADIO_ENABLE, D::IDC_RADIO_DISABLE, D::IDC_CLOSE})
        EXPECT_FALSE(dlg->GetDlgItem(id)->isEnabled()) << id;
    EXPECT_TRUE(check->isEnabled());
    EXPECT_EQ(DialogPauses(), std::vector<DWORD>{100});
    EXPECT_TRUE(csb->IsPolling());
    EXPECT_EQ(csb->PollIntervalMs(), 60000);
    ExpectReceived(sim, kAsbOn);
    // Byte 1 08h: off-line; byte 2 40h: overheat; byte 3 0Ch: paper empty.
    EXPECT_TRUE(Checked(csb, 1075));
    // The remaining boxes follow bit by bit: 08h in byte 1 leaves 1078, 1082 and 1080 alone, 40h
    // in byte 2 moves 1098 but not 1088, and 0Ch in byte 3 moves 1084 but not 1092.
    EXPECT_TRUE(Checked(csb, 1078));
    EXPECT_TRUE(Checked(csb, 1082));
    EXPECT_TRUE(Checked(csb, 1080));
    EXPECT_TRUE(Checked(csb, 1088));
    EXPECT_TRUE(Checked(csb, 1099));
    EXPECT_TRUE(Checked(csb, 1092));
    EXPECT_TRUE(Checked(csb, 1085));

    // A poll of ten bytes shows bytes 5 to 8.
    sim.SendRaw(B({0x08, 0x40, 0x0C, 0x00, 0x60, 0x08, 0x03, 0x00, 0x08, 0x40}));
    // Gives the bytes time to reach the port before the read. OnTimer is then called directly,
    // since the 60 s timer will not tick during the test.
    QTest::qWait(30);
    csb->OnTimer(CCheckStatus_CSB_View::TIMER_STATUS_BACK);
    const std::map<int, std::string> afterTen = {{1074, "1074"}, {1078, "1078"}, {1082, "1083"},
                                                 {1080, "1081"}, {1088, "1089"}, {1098, "1098"},
                                                 {1092, "1093"}, {1084, "1084"}};
    // Ten bytes hold two complete groups, and the last complete one counts: 60h, 08h, 03h, 00h.
    // 60h moves 1082 and 1080, 08h moves 1088 and 03h moves 1092. The pairs moved by the first
    // group return to their first box, so the state is replaced and not added up.
    EXPECT_EQ(PairStates(csb, kCsbPairs), afterTen);
    // Three bytes are no complete group: nothing changes.
    sim.SendRaw(B({0xFF, 0xFF, 0xFF}));
    QTest::qWait(30);
    csb->OnTimer(CCheckStatus_CSB_View::TIMER_STATUS_BACK);
    // This also shows that the two bytes left from the previous poll were dropped. Kept, they
    // would make the group 08h 40h FFh FFh with the new ones and turn the page off-line.
    EXPECT_EQ(PairStates(csb, kCsbPairs), afterTen);

    // Forgets the GS a 1 of the start, so that the stop commands can be compared as a whole
    // stream.
    sim.ClearReceived();
    m_sleeper.Clear();
    Click(*dlg, D::IDC_STATUS_CHECK);
    EXPECT_EQ(dlg->m_bStatusBackOn, 0);
    EXPECT_EQ(check->text(), "Check start");
    for (int id : {D::IDC_INTERVAL, D::IDC_RADIO_ENABLE, D::IDC_RADIO_DISABLE, D::IDC_CLOSE})
        EXPECT_TRUE(dlg->GetDlgItem(id)->isEnabled()) << id;
    EXPECT_FALSE(csb->IsPolling());
    ExpectReceived(sim, Cat({kAsbOff, Eot(1)}));
    // DLE EOT 1 answered one byte, not four: no second read.
    EXPECT_EQ(DialogPauses(), std::vector<DWORD>{10});
    EXPECT_TRUE(m_messages.Ids().empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(StatusBackTest, StopReadsTwiceWhenFourBytesCameBack)
{
    SimPrinter sim(SimPrinter::Tcp);
    sim.AddReply(kAsbOn, B({0x00, 0x00, 0x00, 0x00}));
    // Four bytes is the length of a status group, and an answer of that length makes the dialog
    // read once more after the stop.
    sim.AddReply(Eot(1), B({0x12, 0x00, 0x00, 0x00}));
    ASSERT_TRUE(Connect(sim));
    auto dlg = Open();
    Click(*dlg, D::IDC_RADIO_ENABLE);
    Click(*dlg, D::IDC_STATUS_CHECK);
    // Removes the 100 ms pause of the start from the record of pauses.
    m_sleeper.Clear();
    Click(*dlg, D::IDC_STATUS_CHECK);
    // The second read finds nothing: the port makes its connection anew (150 ms) and
    // tries once more.
    EXPECT_EQ(DialogPauses(), (std::vector<DWORD>{10, 10, 150}));
}

TEST_F(StatusBackTest, ByteTwoOf40hIsOverheat)
{
    auto dlg = Open();
    CCheckStatus_CSB_View* csb = dlg->CsbView();
    ASSERT_NE(csb, nullptr);
    Click(*dlg, D::IDC_RADIO_ENABLE);
    // Bytes are numbered from 1 as in the printer's group. No printer is needed, because this call
    // goes straight to the display step that follows a read.
    csb->ShowStatusBackByte(2, 0x40);
    EXPECT_TRUE(Checked(csb, 1099));
    EXPECT_FALSE(Checked(csb, 1098));
    csb->ShowStatusBackByte(2, 0x00);
    EXPECT_TRUE(Checked(csb, 1098));
    // Byte 4 changes nothing.
    const auto before = PairStates(csb, kCsbPairs);
    csb->ShowStatusBackByte(4, 0xFF);
    EXPECT_EQ(PairStates(csb, kCsbPairs), before);
}

TEST_F(StatusBackTest, ShownBytesFollowTheRecordList)
{
    Record()->strStatusBackList = QStringLiteral(" 4 ,x, 2,5,0");
    auto dlg = Open();
    Click(*dlg, D::IDC_RADIO_ENABLE);
    CCheckStatus_CSB_View* csb = dlg->CsbView();
    ASSERT_NE(csb, nullptr);
    // Number n of the list sets flag n - 1: 4 and 2 set the last and the second. x is no number,
    // and 5 and 0 lie outside the four bytes of a group.
    EXPECT_EQ(std::vector<int>(csb->m_bShowByte, csb->m_bShowByte + 4), (std::vector<int>{0, 1, 0, 1}));
}

TEST_F(StatusBackTest, IntervalZeroPollsEveryMillisecondAndTicksShowNewBytes)
{
    SimPrinter sim(SimPrinter::Tcp);
    sim.AddReply(kAsbOn, B({0x00, 0x00, 0x00, 0x00}));
    ASSERT_TRUE(Connect(sim));
    // Long enough that the first tick is still waiting when the bytes come.
    CPortEthernet::SetReceiveTimeoutMs(2000);
    auto dlg = Open();
    Click(*dlg, D::IDC_RADIO_ENABLE);
    auto* interval = static_cast<QLineEdit*>(dlg->GetDlgItem(D::IDC_INTERVAL));
    interval->setText("0");
    Click(*dlg, D::IDC_STATUS_CHECK);
    CCheckStatus_CSB_View* csb = dlg->CsbView();
    // The entered 0 is kept as the setting, while the timer gets at least 1 ms.
    EXPECT_EQ(dlg->m_nInterval, 0u);
    EXPECT_EQ(csb->PollIntervalMs(), 1);
    EXPECT_TRUE(Checked(csb, 1074));
    // The timer itself reads what the printer sends.
    sim.SendRaw(B({0x08, 0x00, 0x00, 0x00}));
    // qWaitFor runs the event loop, without which the timer could not tick. Its 3 s limit is
    // longer than the 2 s receive timeout, so a read that is already waiting can finish.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Checked(csb, 1075); }, 3000));
    // Ends the polling while the simulated printer is still there.
    dlg->reject();
}

TEST_F(StatusBackTest, AnIntervalThatIsNoNumberKeepsThePreviousOne)
{
    SimPrinter sim(SimPrinter::Tcp);
    sim.AddReply(kAsbOn, B({0x00, 0x00, 0x00, 0x00}));
    ASSERT_TRUE(Connect(sim));
    auto dlg = Open();
    Click(*dlg, D::IDC_RADIO_ENABLE);
    static_cast<QLineEdit*>(dlg->GetDlgItem(D::IDC_INTERVAL))->setText("");
    Click(*dlg, D::IDC_STATUS_CHECK);
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{9502});
    EXPECT_EQ(m_messages.Messages()[0].text, "Please enter a positive integer.");
    // The empty text is reported once and does not reach the timer, which still uses the default
    // of 500 ms.
    EXPECT_EQ(dlg->CsbView()->PollIntervalMs(), 500);
    dlg->reject();
}

TEST_F(StatusBackTest, CloseWithNoNumberStaysOpen)
{
    auto dlg = Open();
    Click(*dlg, D::IDC_RADIO_ENABLE);
    // This is made of digits but exceeds 4294967295, the largest 32-bit unsigned value, so it is
    // reported like text that is no number. Close is refused and the stored interval stays as it
    // was.
    static_cast<QLineEdit*>(dlg->GetDlgItem(D::IDC_INTERVAL))->setText("99999999999");
    Click(*dlg, D::IDC_CLOSE);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{9502});
    EXPECT_EQ(dlg->m_nInterval, 500u);
}

TEST_F(StatusBackTest, EscapeWhileRunningStopsPollingAndSendsNothing)
{
    SimPrinter sim(SimPrinter::Tcp);
    sim.AddReply(kAsbOn, B({0x00, 0x00, 0x00, 0x00}));
    ASSERT_TRUE(Connect(sim));
    auto dlg = Open();
    Click(*dlg, D::IDC_RADIO_ENABLE);
    static_cast<QLineEdit*>(dlg->GetDlgItem(D::IDC_INTERVAL))->setText("60000");
    Click(*dlg, D::IDC_STATUS_CHECK);
    CCheckStatus_CSB_View* csb = dlg->CsbView();
    ASSERT_TRUE(csb->IsPolling());
    ExpectReceived(sim, kAsbOn);
    // The key goes to the check button because it is the enabled control while polling runs. The
    // button does not use Escape, so it passes on to the dialog, which rejects although Close is
    // locked.
    QTest::keyClick(dlg->GetDlgItem(D::IDC_STATUS_CHECK), Qt::Key_Escape);
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_FALSE(csb->IsPolling());
    QTest::qWait(30);
    // The stream still holds just the GS a 1 of the start. Leaving this way differs from Check
    // stop, which sends GS a 0 and DLE EOT 1, so status back stays on in the printer.
    EXPECT_EQ(sim.Received(), kAsbOn) << tsysim::HexDiff(sim.Received(), kAsbOn);
}

TEST_F(StatusBackTest, SwitchingBackToRealTimeShowsPageZero)
{
    // Switching the mode needs no connection: it swaps the visible page and locks the interval
    // again.
    auto dlg = Open();
    Click(*dlg, D::IDC_RADIO_ENABLE);
    Click(*dlg, D::IDC_RADIO_DISABLE);
    EXPECT_EQ(static_cast<QPushButton*>(dlg->GetDlgItem(D::IDC_STATUS_CHECK))->text(), "Check status");
    EXPECT_FALSE(dlg->GetDlgItem(D::IDC_INTERVAL)->isEnabled());
    EXPECT_TRUE(dlg->DleView()->isVisible());
    EXPECT_FALSE(dlg->CsbView()->isVisible());
}

} // namespace
