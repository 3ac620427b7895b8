// The NV print and delete dialogs against the simulated printer: FS p with its header
// lines and selections, the NV graphics key-code list with its print and delete commands
// on USB and byte-wise interfaces, the two-colour commands, and the failure messages.
#include "NVDlgTestSupport.h"
#include "nvtool/NVTool_PrintDlg.h"
#include "nvtool/NVTool_Print_770Dlg.h"
#include "nvtool/NVTool_Print_NFColorDlg.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace nvdlgtest;
using tsysim::SimPrinter;

namespace {

const Bytes kEscInit = B({0x1B, 0x40});
const Bytes kKeyCodeQuery = B({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x40, 0x4B, 0x43});
const Bytes kDeleteAll = B({0x1D, 0x28, 0x4C, 0x05, 0x00, 0x30, 0x41, 0x43, 0x4C, 0x52});
const Bytes kFirmwareCheck = B({0x1B, 0x40, 0x1B, 0x3D, 0x01, 0x1D, 0x61, 0x00, 0x1D, 0x49, 0x03});

// "----- Logo : n -----" and a line feed, filled with 00 to 30 bytes.
Bytes Header(int n)
{
    Bytes b = B("----- Logo : " + std::to_string(n) + " -----\n");
    b.resize(30, 0x00);
    return b;
}
Bytes FsP(int n, int m) { return B({0x1C, 0x70, n, m}); }
Bytes PrintGraphics(int c1, int c2) { return B({0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, c1, c2, 0x01, 0x01}); }
Bytes DeleteGraphics(int c1, int c2) { return B({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x42, c1, c2}); }
Bytes PrintTwoColour(int n) { return B({0x08, 0x5E, 0x4C, 0x04, 0x00, 0x45, n, 0x01, 0x01}); }

// A radio button takes a click only on its mark and text: click at the mark.
void ClickRadio(QRadioButton* r)
{
    QTest::mouseClick(r, Qt::LeftButton, Qt::NoModifier, QPoint(6, r->height() / 2));
}

QStringList Entries(const QListWidget* list)
{
    QStringList v;
    for (int i = 0; i < list->count(); ++i)
        v << list->item(i)->text();
    return v;
}

class NVPrintTest : public NVToolFixture {
protected:
    // The simulated printer's pseudo-terminal opened as a USB printer node.
    void ConnectUsb()
    {
        m_sim = std::make_unique<SimPrinter>(SimPrinter::Pty);
        ASSERT_TRUE(m_sim->Start());
        _PORT_SETTINGS s;
        s.strPortName = m_sim->DevicePath();
        ASSERT_TRUE(g_PortMng.SetSettings(s, INTERFACE_USB));
        ASSERT_TRUE(g_PortMng.Open());
        m_sleeper.Attach(m_sim.get());
        m_sleeper.Clear();
    }

    // Runs the tool's Print button for NV function nvType with handler in the modal loop.
    template <class Dlg>
    void PrintFromTheTool(int nvType, const std::function<void(Dlg&)>& handler)
    {
        CNVToolDlg tool;
        tool.m_pInfo->nNVType = nvType;
        m_onModal = [&](QDialog& d) -> int {
            auto* dlg = dynamic_cast<Dlg*>(&d);
            EXPECT_NE(nullptr, dlg);
            if (!dlg)
                return IDCANCEL;
            dlg->show();
            handler(*dlg);
            return IDOK;
        };
        tool.OnPrint();
        EXPECT_EQ(1, m_modalRuns);
    }

    void ExpectReceived(const Bytes& expected)
    {
        const Bytes got = ReceivedAfter(expected.size());
        EXPECT_EQ(expected, got) << tsysim::HexDiff(got, expected);
    }
};

// --- Selection text and header line ---------------------------------------------------

TEST(NVPrintSelection, ParsesTheOperatorsText)
{
    struct Case {
        const char* text;
        bool ok;
        std::vector<int> numbers;
    } cases[] = {
        {"1-3,7", true, {1, 2, 3, 7}},
        {"3-1", true, {}},
        {"2-4", true, {2, 3, 4}},
        {",,5,,6,", true, {5, 6}},
        {"1a", true, {1}},      // the leading digits count
        {"007", true, {7}},
        {"1-2-4", true, {1, 2, 3, 4}},
        {"5-", true, {5}},      // a range mark at the end is never applied
        {"999", true, {999}},
        {"12a4", false, {}},    // a number takes at most three characters
        {"1234", false, {}},
        {"5,x", false, {}},
        {"x", false, {}},
        {"1 2", true, {1}},
        {"1, 2", false, {}},    // a blank outside a number
        // A range needs a number on each side.
        {"-5", false, {}},
        {"1--3", false, {}},
        {"1-,3", false, {}},
        // At most 254 numbers.
        {"1-254", true, {}},
        {"1-255", false, {}},
        {"1-200,201-300", false, {}},
        {"1-999", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<int> numbers{42};
        EXPECT_EQ(c.ok, nvprint::ParseSelection(QString::fromLatin1(c.text), numbers));
        if (!c.ok)
            continue;
        if (QByteArray(c.text) == "1-254") {
            ASSERT_EQ(254u, numbers.size());
            EXPECT_EQ(1, numbers.front());
            EXPECT_EQ(254, numbers.back());
        } else {
            EXPECT_EQ(c.numbers, numbers);
        }
    }
}

TEST(NVPrintHeader, ThirtyBytesEndedByZeros)
{
    const QByteArray line = nvprint::HeaderLine(3);
    const Bytes got(line.begin(), line.end());
    const Bytes expected = Concat({B("----- Logo : 3 -----\n"), Bytes(9, 0x00)});
    EXPECT_EQ(expected, got) << tsysim::HexDiff(got, expected);
    // A long number still leaves a 00 at the end.
    const QByteArray longLine = nvprint::HeaderLine(2147483647);
    ASSERT_EQ(30, longLine.size());
    EXPECT_EQ('\0', longLine.back());
    EXPECT_EQ(QByteArray("----- Logo : 2147483647 ----"), longLine.left(28));
}

// --- NV bit image: FS p -----------------------------------------------------------------

TEST_F(NVPrintTest, BitImageSelectionsFromTheTool)
{
    Connect(SimPrinter::Tcp);
    PrintFromTheTool<CNVTool_PrintDlg>(1, [&](CNVTool_PrintDlg& dlg) {
        EXPECT_TRUE(dlg.m_radioQuality[0]->isChecked());
        EXPECT_TRUE(dlg.m_radioNoHeader->isChecked());
        EXPECT_TRUE(dlg.m_radioAll->isChecked());
        EXPECT_FALSE(dlg.m_editSelection->isEnabled());
        ClickRadio(dlg.m_radioSelection);
        EXPECT_TRUE(dlg.m_editSelection->isEnabled());

        // 2-4 in double width.
        ClickRadio(dlg.m_radioQuality[1]);
        QTest::keyClicks(dlg.m_editSelection, QStringLiteral("2-4"));
        QTest::mouseClick(dlg.m_btnPrint, Qt::LeftButton);
        // 3 with its header, double high and wide.
        ClickRadio(dlg.m_radioQuality[3]);
        ClickRadio(dlg.m_radioAddHeader);
        dlg.m_editSelection->setText(QStringLiteral("3"));
        QTest::mouseClick(dlg.m_btnPrint, Qt::LeftButton);
        // Nothing is sent for an empty or a bad selection.
        for (const char* text : {"", "12a4", "5,x"}) {
            dlg.m_editSelection->setText(QString::fromLatin1(text));
            QTest::mouseClick(dlg.m_btnPrint, Qt::LeftButton);
        }
        // Back to All: the edit is disabled again.
        ClickRadio(dlg.m_radioAll);
        EXPECT_FALSE(dlg.m_editSelection->isEnabled());
    });
    ExpectReceived(Concat({FsP(2, 1), FsP(3, 1), FsP(4, 1), Header(3), FsP(3, 3)}));
    EXPECT_EQ((std::vector<unsigned>{192, 193, 193}), m_messages.Ids());
    for (const RecordedMessage& m : m_messages.Messages())
        EXPECT_EQ(unsigned(MB_ICONWARNING), m.type) << m.id;
    EXPECT_EQ(QStringLiteral("Selection Format Error!"), m_messages.Messages()[1].text);
    EXPECT_TRUE(m_sleeper.Pauses().empty());
}

TEST_F(NVPrintTest, BitImageAllWithHeadersOverSerial)
{
    Connect(SimPrinter::Pty);
    CNVTool_PrintDlg dlg;
    dlg.m_radioAddHeader->click();
    dlg.m_radioQuality[2]->click();
    dlg.m_btnPrint->click();
    Bytes expected;
    for (int n = 1; n <= 255; ++n)
        expected = Concat({expected, Header(n), FsP(n, 2)});
    ExpectReceived(expected);
    EXPECT_TRUE(m_messages.Ids().empty());
    EXPECT_TRUE(m_sleeper.Pauses().empty());
}

// --- NV graphics: GS ( L ----------------------------------------------------------------

TEST_F(NVPrintTest, GraphicsOverUsbFromTheTool)
{
    ConnectUsb();
    m_sim->AddReply(kKeyCodeQuery, B({0x37, 0x72, 0x41, 0x30, 0x30, 0x30, 0x31, 0x00}));
    PrintFromTheTool<CNVTool_Print_770Dlg>(2, [&](CNVTool_Print_770Dlg& dlg) {
        EXPECT_EQ(QStringLiteral("HW-460C"), dlg.windowTitle());
        EXPECT_EQ(QStringLiteral("00"), dlg.m_editCustom->text());
        EXPECT_EQ((QStringList{QStringLiteral("00"), QStringLiteral("01")}), Entries(dlg.m_lstCodes));
        for (QPushButton* b : {dlg.m_btnRemove, dlg.m_btnRemoveAll, dlg.m_btnPrint, dlg.m_btnPrintAll})
            EXPECT_TRUE(b->isEnabled());
        // Print 01, all, a custom code of one character, remove 00, remove all.
        dlg.m_lstCodes->setCurrentRow(1);
        QTest::mouseClick(dlg.m_btnPrint, Qt::LeftButton);
        QTest::mouseClick(dlg.m_btnPrintAll, Qt::LeftButton);
        dlg.m_editCustom->setText(QStringLiteral("A"));
        QTest::mouseClick(dlg.m_btnCustomPrint, Qt::LeftButton);
        dlg.m_lstCodes->setCurrentRow(0);
        QTest::mouseClick(dlg.m_btnRemove, Qt::LeftButton);
        EXPECT_EQ((QStringList{QStringLiteral("01")}), Entries(dlg.m_lstCodes));
        EXPECT_TRUE(dlg.m_btnPrint->isEnabled());
        QTest::mouseClick(dlg.m_btnRemoveAll, Qt::LeftButton);
        EXPECT_EQ(0, dlg.m_lstCodes->count());
        for (QPushButton* b : {dlg.m_btnRemove, dlg.m_btnRemoveAll, dlg.m_btnPrint, dlg.m_btnPrintAll})
            EXPECT_FALSE(b->isEnabled());
        // An empty custom code cannot be printed.
        dlg.m_editCustom->clear();
        EXPECT_FALSE(dlg.m_btnCustomPrint->isEnabled());
    });
    ExpectReceived(Concat({kEscInit, kKeyCodeQuery, PrintGraphics('0', '1'), PrintGraphics('0', '0'),
        PrintGraphics('0', '1'), PrintGraphics('A', 0x00), DeleteGraphics('0', '0'), kDeleteAll}));
    EXPECT_TRUE(m_messages.Ids().empty());
    // 20 ms between ESC @ and the query, a second before the reply is read.
    const auto pauses = m_sleeper.Detailed();
    ASSERT_LE(2u, pauses.size());
    EXPECT_EQ(20u, pauses[0].ms);
    EXPECT_EQ(2u, pauses[0].received);
    EXPECT_EQ(1000u, pauses[1].ms);
    EXPECT_EQ(11u, pauses[1].received);
}

TEST_F(NVPrintTest, GraphicsListRepliesOverUsb)
{
    struct Case {
        const char* what;
        Bytes reply; // empty: the printer stays silent
        std::vector<unsigned> messages;
        int queries;
        QStringList entries;
    } cases[] = {
        {"empty list", B({0x37, 0x72, 0x41, 0x00}), {191}, 1, {}},
        {"no reply", Bytes(), {189}, 2, {}},
        {"another reply", B({0x37, 0x31, 0x41, 0x41, 0x00}), {189}, 2, {}},
        // Short reads are dropped and bytes before the first 37h skipped.
        {"noise first", B({0x01, 0x02, 0x37, 0x72, 0x40, 0x41, 0x31, 0x42, 0x32, 0x00}), {}, 1,
            {QStringLiteral("A1"), QStringLiteral("B2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConnectUsb();
        if (!c.reply.empty())
            m_sim->AddReply(kKeyCodeQuery, c.reply);
        else
            m_sleeper.Attach(nullptr); // nothing will come: the pauses need not wait for the line
        m_messages.Clear();
        CNVTool_Print_770Dlg dlg;
        dlg.OnInitDialog();
        EXPECT_EQ(c.messages, m_messages.Ids());
        for (const RecordedMessage& m : m_messages.Messages())
            EXPECT_EQ(unsigned(MB_ICONWARNING), m.type);
        EXPECT_EQ(c.entries, Entries(dlg.m_lstCodes));
        EXPECT_EQ(!c.entries.isEmpty(), dlg.m_btnPrintAll->isEnabled());
        Bytes expected;
        for (int i = 0; i < c.queries; ++i)
            expected = Concat({expected, kEscInit, kKeyCodeQuery});
        ExpectReceived(expected);
        if (c.queries == 2) {
            EXPECT_EQ(2, CountOf(m_sleeper.Pauses(), 20));
        }
        g_PortMng.Close();
        m_sleeper.Attach(nullptr);
        m_sim.reset();
    }
}

TEST_F(NVPrintTest, GraphicsListByteWise)
{
    struct Case {
        SimPrinter::Transport transport;
        Bytes reply;
        std::vector<unsigned> messages;
        QStringList entries;
    } cases[] = {
        // A control byte ahead of the reply is skipped; the closing 00 ends the reading,
        // so what follows it is not taken.
        {SimPrinter::Pty, B({0x10, 0x37, 0x72, 0x40, 0x41, 0x31, 0x42, 0x32, 0x00, 0x43, 0x33}), {},
            {QStringLiteral("A1"), QStringLiteral("B2")}},
        // An empty list: the buttons stay disabled, with no message.
        {SimPrinter::Pty, B({0x37, 0x72, 0x40, 0x00}), {}, {}},
        {SimPrinter::Tcp, B({0x37, 0x72, 0x41}), {189}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.transport));
        Connect(c.transport);
        m_sim->AddReply(kKeyCodeQuery, c.reply);
        // The pauses need not wait for the line: the 21 missed reads leave the reply
        // time enough to arrive, and each of them reopens the port with a pause.
        m_sleeper.Attach(nullptr);
        CPortEthernet::SetReceiveTimeoutMs(5);
        m_messages.Clear();
        CNVTool_Print_770Dlg dlg;
        dlg.OnInitDialog();
        EXPECT_EQ(c.messages, m_messages.Ids());
        EXPECT_EQ(c.entries, Entries(dlg.m_lstCodes));
        EXPECT_EQ(!c.entries.isEmpty(), dlg.m_btnRemove->isEnabled());
        ExpectReceived(Concat({kEscInit, kKeyCodeQuery}));
        const auto pauses = m_sleeper.Pauses();
        ASSERT_FALSE(pauses.empty());
        EXPECT_EQ(1000u, pauses[0]);
        g_PortMng.Close();
        m_sleeper.Attach(nullptr);
        m_sim.reset();
    }
}

TEST_F(NVPrintTest, GraphicsSelectionAndWriteFailures)
{
    // No port: every write fails.
    CNVTool_Print_770Dlg dlg;
    dlg.m_lstCodes->addItems({QStringLiteral("00"), QStringLiteral("01")});
    dlg.EnableListButtons(TRUE);
    dlg.m_btnRemove->click();
    dlg.m_btnPrint->click();
    EXPECT_EQ((std::vector<unsigned>{190, 190}), m_messages.Ids());
    for (const RecordedMessage& m : m_messages.Messages())
        EXPECT_EQ(unsigned(MB_ICONINFORMATION), m.type);
    m_messages.Clear();

    dlg.m_lstCodes->setCurrentRow(0);
    dlg.m_editCustom->setText(QStringLiteral("00"));
    dlg.m_btnRemove->click();
    dlg.m_btnPrint->click();
    dlg.m_btnPrintAll->click(); // stops at the first failure
    dlg.m_btnRemoveAll->click();
    dlg.m_btnCustomPrint->click();
    dlg.m_btnGetList->click();
    EXPECT_EQ((std::vector<unsigned>(6, 524)), m_messages.Ids());
    for (const RecordedMessage& m : m_messages.Messages())
        EXPECT_EQ(unsigned(MB_ICONWARNING), m.type);
    EXPECT_EQ((QStringList{QStringLiteral("00"), QStringLiteral("01")}), Entries(dlg.m_lstCodes));
    EXPECT_TRUE(dlg.m_btnRemoveAll->isEnabled());
}

// --- Two-colour NV image ------------------------------------------------------------------

TEST_F(NVPrintTest, TwoColourFromTheTool)
{
    Connect(SimPrinter::Tcp);
    PrintFromTheTool<CNVTool_Print_NFColorDlg>(6, [&](CNVTool_Print_NFColorDlg& dlg) {
        EXPECT_EQ(QStringLiteral("VQ-770 Printer"), dlg.windowTitle());
        EXPECT_TRUE(dlg.m_radioNoHeader->isChecked());
        // Nothing fills the list, so Print asks for a selection.
        QTest::mouseClick(dlg.m_btnPrint, Qt::LeftButton);
        ClickRadio(dlg.m_radioAddHeader);
        QTest::mouseClick(dlg.m_btnPrintAll, Qt::LeftButton);
        // An entry's index is the image number.
        dlg.m_lstImages->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        dlg.m_lstImages->setCurrentRow(2);
        QTest::mouseClick(dlg.m_btnPrint, Qt::LeftButton);
        QTest::mouseClick(dlg.m_btnRemoveAll, Qt::LeftButton);
        EXPECT_EQ(0, dlg.m_lstImages->count());
    });
    Bytes expected = kFirmwareCheck;
    for (int n = 0; n <= 77; ++n)
        expected = Concat({expected, Header(n), PrintTwoColour(n)});
    // Remove All is these six bytes, whatever its length bytes say.
    expected = Concat({expected, Header(2), PrintTwoColour(2), B({0x08, 0x5E, 0x4C, 0x05, 0x00, 0x41})});
    ExpectReceived(expected);
    EXPECT_EQ((std::vector<unsigned>{190}), m_messages.Ids());
    EXPECT_EQ(unsigned(MB_ICONINFORMATION), m_messages.Messages()[0].type);
}

TEST_F(NVPrintTest, TwoColourFailures)
{
    // A printer type the record does not accept: message 476, the dialog ends at once.
    Connect(SimPrinter::Tcp);
    m_sim->SetTypeByte(0x62);
    m_sleeper.Attach(nullptr); // no reply byte can match: nothing to wait for
    CPortEthernet::SetReceiveTimeoutMs(5);
    {
        CNVTool_Print_NFColorDlg dlg;
        EXPECT_EQ(IDOK, dlg.exec());
        EXPECT_EQ(0, m_modalRuns);
        EXPECT_EQ((std::vector<unsigned>{476}), m_messages.Ids());
    }
    // No port: the check's write fails (524) and the dialog ends at once as well.
    g_PortMng.Close();
    m_messages.Clear();
    {
        CNVTool_Print_NFColorDlg dlg;
        EXPECT_EQ(IDOK, dlg.exec());
        EXPECT_EQ(0, m_modalRuns);
        EXPECT_EQ((std::vector<unsigned>{524}), m_messages.Ids());
    }
    // Print All stops at the first failed write; Remove All keeps the list.
    m_messages.Clear();
    CNVTool_Print_NFColorDlg dlg;
    dlg.m_lstImages->addItem(QStringLiteral("a"));
    dlg.m_radioAddHeader->setChecked(true);
    dlg.m_btnPrintAll->click();
    dlg.m_lstImages->setCurrentRow(0);
    dlg.m_btnPrint->click();
    dlg.m_btnRemoveAll->click();
    EXPECT_EQ((std::vector<unsigned>(3, 524)), m_messages.Ids());
    EXPECT_EQ(1, dlg.m_lstImages->count());
}

} // namespace
