// Font download, read-back and self-test print against the simulated printer.
#include "FontTestSupport.h"
#include <QProgressBar>
#include <QRadioButton>
#include <algorithm>
#include <iterator>

using namespace fonttest;
using tsysim::HexDiff;
using tsysim::operator+;

namespace {

// Runs the dialog's font write, read-back and self-test print against a simulated printer and
// compares the exact bytes, the pauses, the messages and the table afterwards. The main fixture
// repeats each of its tests over four links; answers come from rules installed on the simulator,
// and a recording sleeper collects the waits. The expected streams are built by hand, so they
// check the dialog's encoding independently. The remaining tests cover a line that is gone before
// the exchange starts and one that drops in the middle of a write.
struct LinkCase {
    const char* name;
    tsysim::SimPrinter::Transport transport;
    int nInterface;
};

class FontPrinterTest : public FontDialogTest, public ::testing::WithParamInterface<LinkCase> {
protected:
    // The order matters: the parallel port operations are in place before the simulator is
    // connected, and the wait hook before the first exchange. The sleeper is cleared last, so the
    // tests see only pauses made after the setup.
    void SetUp() override
    {
        FontDialogTest::SetUp();
        if (Parallel())
            m_lptOps = std::make_unique<ParallelReadyOps>();
        m_sim = std::make_unique<tsysim::SimPrinter>(GetParam().transport);
        ASSERT_TRUE(m_sim->Start());
        // The USB and serial reads' own waits run on the real clock: the reply is there first.
        m_sleeper.SetBeforeWait([this] {
            // The hook is kept by the sleeper and can still be called after TearDown has reset the
            // simulator, hence the test for null.
            if (m_sim)
                m_sim->WaitIdle();
        });
        ASSERT_TRUE(ConnectSim(*m_sim, GetParam().nInterface));
        AddWriteRule(*m_sim);
        m_sleeper.Clear();
    }
    // The base class is torn down first, while the simulator and the parallel operations still
    // exist. Those operations go last, after the simulator and the port route.
    void TearDown() override
    {
        FontDialogTest::TearDown();
        m_sim.reset();
        if (Parallel())
            SetPortRoute(kSimLptName, QString());
        m_lptOps.reset();
    }
    bool Usb() const { return GetParam().nInterface == INTERFACE_USB; }
    bool Parallel() const { return GetParam().nInterface == INTERFACE_PARALLEL; }
    std::unique_ptr<ParallelReadyOps> m_lptOps;
    std::unique_ptr<tsysim::SimPrinter> m_sim;
};

TEST_P(FontPrinterTest, FontAWriteSendsTheWholeCodePageInTwoChunks)
{
    Box(0)->m_nCells = Glyph({{0, 0}, {0, 12}, {24, 0}}); // column 12 and row 24 lie outside Font A
    Box(127)->m_nCells = Glyph({{23, 11}, {23, 8}});
    Click(CFontArtistDlg::IDC_WRITE);

    // Five header bytes and 128 glyphs of 24 rows at two bytes make 5 + 128 * 48 = 6149, sent as
    // 4096 + 2053. The last two bytes of the header list already belong to the first glyph: 0x80
    // is its row 0, column 0.
    Bytes expected(6149, 0);
    const Bytes header = B({0x08, 0x46, 0x57, 0x01, 0x41, 0x80, 0x00});
    std::copy(header.begin(), header.end(), expected.begin());
    // Offset 5 + 6096 + 46 + 1 = 6148 is the very last byte of the stream. Byte B starts with
    // column 8 in bit 7, so columns 8 and 11 give 0x80 + 0x10.
    expected[5 + 127 * 48 + 23 * 2 + 1] = 0x90; // columns 8 and 11
    // The simulator receives on its own time; comparing without this wait could see only the
    // beginning of the stream.
    ASSERT_TRUE(m_sim->WaitForBytes(expected.size(), 3000));
    EXPECT_EQ(m_sim->Received(), expected) << HexDiff(m_sim->Received(), expected);
    const DWORD after = Usb() ? 10 : 200;
    const std::vector<DWORD> pauses = Pauses(m_sleeper);
    EXPECT_TRUE(HasInOrder(pauses, {1000, after, after, 100})) << ::testing::PrintToString(pauses);
    // Exactly two of these pauses means one behind each chunk.
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), after), 2);
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{211});
    EXPECT_EQ(m_messages.Messages().at(0).type, unsigned(MB_ICONINFORMATION));
    EXPECT_EQ(m_dlg->m_Progress->value(), 100);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_P(FontPrinterTest, FontBWriteOfTheAsciiRangeIsPaddedWithZeros)
{
    QTest::mouseClick(m_dlg->m_radioCodePage[0], Qt::LeftButton);
    QTest::mouseClick(m_dlg->m_radioFontType[1], Qt::LeftButton);
    Box(32)->m_nCells = Glyph({{16, 8}, {20, 0}}); // row 20 lies outside Font B
    Box(127)->m_nCells = Glyph({{0, 7}});
    m_dlg->OnWriteToPrinter();

    // Font B takes 17 * 2 = 34 bytes a glyph. The 96 ASCII glyphs fill 3264 bytes, but the stream
    // has room for 128: 5 + 128 * 34 = 4357, so the last 1088 bytes stay zero.
    Bytes expected(4357, 0);
    const Bytes header = B({0x08, 0x46, 0x57, 0x00, 0x42});
    std::copy(header.begin(), header.end(), expected.begin());
    // Box 32 is the first glyph sent, and column 8 of its row 16 is bit 7 of byte B. Its dot in
    // row 20 must be dropped: written at 20 * 2 it would land in row 3 of the next glyph.
    expected[5 + 16 * 2 + 1] = 0x80;
    expected[5 + 95 * 34] = 0x01;
    ASSERT_TRUE(m_sim->WaitForBytes(expected.size(), 3000));
    EXPECT_EQ(m_sim->Received(), expected) << HexDiff(m_sim->Received(), expected);
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{211});
}

// Reply of a code: row 0 carries the code and FF, row 1 the code's complement.
Bytes Reply(int code, std::uint8_t letter)
{
    // Two bytes a row: 48 bytes for letter A and 34 for B. Row 1 has a zero second byte, so its
    // columns from 8 on are clear.
    Bytes r(2 * LetterHeight(letter), 0);
    r[0] = static_cast<std::uint8_t>(code);
    r[1] = 0xFF;
    r[2] = static_cast<std::uint8_t>(~code);
    return r;
}

// Decodes by hand what Reply encodes, with bit 7 as column 0. Code 85h, for example, sets columns
// 0, 5 and 7 in row 0 and columns 1 to 4 and 6 in row 1. The FF byte fills row 0 only up to the
// font's width, so Font B gets column 8 alone.
FontGlyph Expected(int code, int width)
{
    FontGlyph g{};
    for (int c = 0; c < 8; ++c) {
        g[0][c] = (code & (0x80 >> c)) ? 1 : 0;
        g[1][c] = (~code & (0x80 >> c)) ? 1 : 0;
    }
    for (int c = 8; c < width; ++c)
        g[0][c] = 1;
    return g;
}

TEST_P(FontPrinterTest, ReadBackAsksEveryCodeAndFillsTheTable)
{
    AddReadRule(*m_sim, Reply);
    Box(3)->m_nCells = Glyph({{27, 13}}); // outside Font A: cleared by the read
    Box(3)->m_bModified = 1;
    // A read replaces the glyphs but must leave the file path as it is, so that a later Save still
    // has its target.
    m_dlg->m_strFilePath = "/tmp/kept.uft";
    Click(CFontArtistDlg::IDC_READ);

    Bytes requests;
    for (int code = 0x80; code <= 0xFF; ++code)
        requests = requests + B({0x08, 0x46, 0x52, code, 0x41});
    EXPECT_EQ(m_sim->Received(), requests) << HexDiff(m_sim->Received(), requests);
    ASSERT_EQ(m_messages.Ids(), std::vector<unsigned>{214});
    EXPECT_EQ(m_messages.Messages().at(0).text, "Font Read Success Success!!!");
    for (int i = 0; i < FONT_BOXES; ++i) {
        EXPECT_EQ(Box(i)->m_nCells, Expected(0x80 + i, 12)) << "box " << i;
        EXPECT_EQ(Box(i)->m_bModified, 0);
    }
    EXPECT_EQ(m_dlg->m_strFilePath, "/tmp/kept.uft");
    EXPECT_EQ(m_dlg->m_Progress->value(), 100);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Pauses per code: 31 ms on serial and network lines, 30 + 10 ms on USB, 100 ms and
    // 1 ms behind each read on parallel.
    std::vector<DWORD> perCode;
    for (int i = 0; i < 128; ++i) {
        if (Usb()) {
            perCode.push_back(30);
            perCode.push_back(10);
        } else if (Parallel()) {
            perCode.push_back(100);
            perCode.push_back(1);
        } else {
            perCode.push_back(31);
        }
    }
    const std::vector<DWORD> pauses = Pauses(m_sleeper, Parallel());
    EXPECT_TRUE(HasInOrder(pauses, perCode)) << ::testing::PrintToString(pauses);
    // Counts the one pause that comes once for each code on this link, so an additional or missing
    // request would show here.
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), Usb() ? 30 : Parallel() ? 100 : 31), 128);
}

TEST_P(FontPrinterTest, AsciiFontBReadTakesThirtyFourBytesACode)
{
    AddReadRule(*m_sim, Reply);
    QTest::mouseClick(m_dlg->m_radioCodePage[0], Qt::LeftButton);
    QTest::mouseClick(m_dlg->m_radioFontType[1], Qt::LeftButton);
    m_dlg->OnReadFromPrinter();
    Bytes requests;
    for (int code = 0x20; code <= 0x7F; ++code)
        requests = requests + B({0x08, 0x46, 0x52, code, 0x42});
    EXPECT_EQ(m_sim->Received(), requests) << HexDiff(m_sim->Received(), requests);
    ASSERT_EQ(m_messages.Ids(), std::vector<unsigned>{214});
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(Box(i)->m_nCells, FontGlyph{}) << i;
    // In ASCII mode the box index is the code itself, whereas in code page mode box i stands for
    // 80h + i.
    for (int i = 32; i < FONT_BOXES; ++i)
        EXPECT_EQ(Box(i)->m_nCells, Expected(i, 9)) << "box " << i;
}

TEST_P(FontPrinterTest, ShortReplyEndsTheReadAndKeepsTheTable)
{
    QTest::mouseClick(m_dlg->m_radioFontType[1], Qt::LeftButton);
    AddReadRule(*m_sim, [](int code, std::uint8_t letter) {
        Bytes r = Reply(code, letter);
        if (code == 0x85)
            r.pop_back(); // 33 bytes
        return r;
    });
    // Box 2 belongs to code 82h, which is answered in full before 85h fails. Its old dot and
    // modified mark must survive all the same: the table is taken over only after a complete read.
    Box(2)->m_nCells = Glyph({{1, 1}});
    Box(2)->m_bModified = 1;
    m_dlg->OnReadFromPrinter();
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{213});
    EXPECT_EQ(m_messages.Messages().at(0).type, unsigned(MB_ICONWARNING));
    // Codes 80h to 85h make six requests of five bytes.
    EXPECT_EQ(m_sim->Received().size(), 6u * 5) << "no request after the short reply";
    EXPECT_EQ(Box(2)->m_nCells, Glyph({{1, 1}}));
    EXPECT_EQ(Box(2)->m_bModified, 1);
    EXPECT_EQ(Box(0)->m_nCells, FontGlyph{});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // USB waits 10 ms behind each whole reply only: none follows the short one.
    const std::vector<DWORD> pauses = Pauses(m_sleeper);
    if (Usb()) {
        EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 30), 6) << ::testing::PrintToString(pauses);
        EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 10), 5) << ::testing::PrintToString(pauses);
        // The port manager's 15 ms between USB read tries come whenever a reply is late.
        std::vector<DWORD> dialogs;
        std::copy_if(pauses.begin(), pauses.end(), std::back_inserter(dialogs), [](DWORD ms) { return ms != 15; });
        ASSERT_FALSE(dialogs.empty());
        EXPECT_EQ(dialogs.back(), 30u) << ::testing::PrintToString(pauses);
    }
    // Parallel gathers the missing byte in at most 31 reads, 1 ms behind each.
    if (Parallel()) {
        const std::vector<DWORD> all = Pauses(m_sleeper, true);
        // Searching from the end finds the 100 ms pause of the last code asked, the one with the
        // short reply. The count below then covers only the 1 ms pauses recorded after it.
        const auto last100 = std::find(all.rbegin(), all.rend(), 100u);
        ASSERT_NE(last100, all.rend());
        EXPECT_EQ(std::count(all.rbegin(), last100, 1u), 31) << ::testing::PrintToString(all);
    }
}

TEST_P(FontPrinterTest, SelfTestPrintsTheRangeBetweenLineFeeds)
{
    QTest::mouseClick(m_dlg->m_radioCodePage[0], Qt::LeftButton);
    Click(CFontArtistDlg::IDC_PRINT);
    Bytes line = B({0x00});
    for (int code = 0x20; code <= 0x7F; ++code) {
        line = line + B({code, 0x20});
        if ((code - 0x20) % 16 == 15)
            line = line + B({0x0A});
    }
    // One leading zero byte, 96 codes with a space each and a line feed after every 16th code: 1 +
    // 192 + 6 = 199.
    ASSERT_EQ(line.size(), 199u);
    const Bytes expected = B({0x0A}) + line + B({0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A});
    ASSERT_TRUE(m_sim->WaitForBytes(expected.size(), 2000));
    EXPECT_EQ(m_sim->Received(), expected) << HexDiff(m_sim->Received(), expected);
    EXPECT_TRUE(m_messages.Ids().empty());

    m_sim->ClearReceived();
    QTest::mouseClick(m_dlg->m_radioCodePage[1], Qt::LeftButton);
    m_dlg->OnPrintSelfTest();
    // The range stops at FEh, so 127 codes and their spaces take 254 bytes, with the zero byte in
    // front and seven line feeds, after 8Fh to EFh: 1 + 254 + 7 = 262. One line feed goes before
    // that and seven follow.
    ASSERT_TRUE(m_sim->WaitForBytes(1 + 262 + 7, 2000));
    const Bytes got = m_sim->Received();
    ASSERT_EQ(got.size(), 1u + 262 + 7);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 6), B({0x0A, 0x00, 0x80, 0x20, 0x81, 0x20}));
    EXPECT_EQ(Bytes(got.end() - 11, got.end()), B({0xFD, 0x20, 0xFE, 0x20, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A}))
        << "FFh is not printed";
}

// Only Lan runs over TCP; the other three share a pseudo terminal and differ in the interface
// number, which selects the port handling and the pauses.
INSTANTIATE_TEST_SUITE_P(Links, FontPrinterTest,
                         ::testing::Values(LinkCase{"Lan", tsysim::SimPrinter::Tcp, INTERFACE_LAN},
                                           LinkCase{"Serial", tsysim::SimPrinter::Pty, INTERFACE_SERIAL},
                                           LinkCase{"Usb", tsysim::SimPrinter::Pty, INTERFACE_USB},
                                           LinkCase{"Parallel", tsysim::SimPrinter::Pty, INTERFACE_PARALLEL}),
                         [](const auto& info) { return std::string(info.param.name); });

// A printer that went away: the request or the stream cannot be written.
class FontPrinterGoneTest : public FontDialogTest {
protected:
    void SetUp() override
    {
        FontDialogTest::SetUp();
        ASSERT_TRUE(m_sim.Start());
        ASSERT_TRUE(ConnectSim(m_sim, INTERFACE_SERIAL));
        // The printer hangs up only after the connection has succeeded, so the failure shows in
        // the first write and not in connecting.
        m_sim.HangUp();
    }
    tsysim::SimPrinter m_sim{tsysim::SimPrinter::Pty};
};

TEST_F(FontPrinterGoneTest, WriteReportsTheFailedChunk)
{
    m_dlg->OnWriteToPrinter();
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{482});
    EXPECT_EQ(m_messages.Messages().at(0).text, "Font Data Write Error!");
    EXPECT_EQ(m_messages.Messages().at(0).type, unsigned(MB_ICONWARNING));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FontPrinterGoneTest, ReadReportsTheUnsentRequestAndKeepsTheTable)
{
    Box(4)->m_nCells = Glyph({{2, 2}});
    m_dlg->OnReadFromPrinter();
    // 212 stands for a request that could not be sent, as opposed to 213 for a reply that came
    // back short.
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{212});
    EXPECT_EQ(m_messages.Messages().at(0).text, "Data Write Error! Check printer's port, please.");
    EXPECT_EQ(Box(4)->m_nCells, Glyph({{2, 2}}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace

namespace {

// The line drops after 3000 of the 6149 bytes of a Font A write: the printer did not get
// the font whole, so the write ends with 482, never 211.
TEST_F(FontDialogTest, WriteOverALineThatDropsFails)
{
    tsysim::SimPrinter sim(tsysim::SimPrinter::Tcp);
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(ConnectSim(sim, INTERFACE_LAN));
    AddWriteRule(sim);
    // The connection must have been seen by the simulator before its number is taken; the later
    // checks tell the old line from a new one by that number.
    ASSERT_TRUE(sim.WaitForEvents(tsysim::SimEvent::Connected, 1, 2000));
    const int first = sim.LastConnection();
    Box(0)->m_nCells = Glyph({{0, 0}});
    // 3000 lies inside the first chunk of 4096 bytes, so the line breaks before that chunk is
    // complete.
    sim.DropAfterBytes(3000);
    // Once the stream has begun, the program goes on only after the line has dropped: on a
    // busy machine the printer's network stack would otherwise acknowledge the rest first.
    m_sleeper.Clear();
    tsysim::ScopedBeforeWait dropped(m_sleeper, [&] {
        // The 1000 ms pause comes before any byte is sent, when the line is still up, so waiting
        // there would only run into the timeout. The hook relies on the pause being recorded
        // before it is called, since back() needs a non-empty list.
        if (m_sleeper.Pauses().back() != 1000)
            sim.WaitForEvents(tsysim::SimEvent::Disconnected, 1, 5000);
    });
    Click(CFontArtistDlg::IDC_WRITE);

    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{482});
    EXPECT_EQ(m_messages.Messages().at(0).type, unsigned(MB_ICONWARNING));
    Bytes stream(6149, 0);
    const Bytes header = B({0x08, 0x46, 0x57, 0x01, 0x41, 0x80, 0x00});
    std::copy(header.begin(), header.end(), stream.begin());
    const Bytes onFirst = sim.ReceivedOn(first);
    EXPECT_EQ(onFirst, Bytes(stream.begin(), stream.begin() + 3000)) << HexDiff(onFirst, Bytes(stream.begin(), stream.begin() + 3000));
    // The chunk the line dropped in, or the next, whole over the new line, or nothing.
    const Bytes onNew = sim.ReceivedOn(first + 1);
    // A new line may carry a chunk from its start, 4096 or 2053 bytes, but not the rest of one
    // from byte 3000 on. In each of these cases the write still has to end with 482.
    EXPECT_TRUE(onNew.empty() || onNew == Bytes(stream.begin(), stream.begin() + 4096)
                || onNew == Bytes(stream.begin() + 4096, stream.end()))
        << onNew.size();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
