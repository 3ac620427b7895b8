// The settings manager driven as the operator drives it, against the simulated
// printer over TCP loopback and over a pseudo-terminal.
#include "VmsmTestUtil.h"
#include "common/MessageRecorder.h"
#include "common/TestFileChooser.h"
#include "link/PortEthernet.h"
#include "link/PortMng.h"
#include "vmsm/VMSMTabCtrl.h"
#include "vmsm/VMSM_AutoCutDlg.h"
#include "vmsm/VMSM_BluetoothDlg.h"
#include "vmsm/VMSM_ComsetDlg.h"
#include "vmsm/VMSM_PaperSaveDlg.h"
#include "vmsm/VMSM_MemSwitchDlg.h"
#include "vmsm/VMSM_PrinterSetDlg.h"
#include "vmsm/VMSManagerDlg.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <poll.h>

using tsysim::B;
using tsysim::Bytes;
using tsysim::SimPrinter;
using vmsmtest::Cat;
using vmsmtest::Choose;

namespace {

const Bytes kInit = B({0x1B, 0x40});
const Bytes kType = B({0x1D, 0x49, 0x03});
const Bytes kFirmware = B({0x1D, 0x49, 0x41});
const Bytes kFonts = B({0x1D, 0x49, 0x45});
const Bytes kName = B({0x1D, 0x49, 0x43});
const Bytes kSelect = B({0x1B, 0x3D, 0x01});
const Bytes kPsQuery = B({0x08, 0x5E, 0x50, 0x31});
const Bytes kEnter = B({0x1D, 0x28, 0x45, 0x03, 0x00, 0x01, 0x49, 0x4E});
const Bytes kExit = B({0x1D, 0x28, 0x45, 0x04, 0x00, 0x02, 0x4F, 0x55, 0x54});
const int kHwSwitches[] = {1, 2, 3, 4, 5, 6, 7, 11, 12};

Bytes Read(int n) { return B({0x1D, 0x28, 0x45, 0x02, 0x00, 0x04, n}); }
Bytes Write(int n, const std::string& pins8to1)
{
    Bytes b = B({0x1D, 0x28, 0x45, 0x0A, 0x00, 0x03, n});
    b.insert(b.end(), pins8to1.begin(), pins8to1.end());
    return b;
}
Bytes PowerSave(int e, int t) { return B({0x08, 0x5E, 0x50, 0x30, e, t}); }

// The printer check with and without the label queries.
Bytes CheckWithLabels() { return Cat({kInit, kFirmware, kFonts, kName, kType}); }
Bytes Check() { return Cat({kInit, kType}); }

// Get of the target; autoCut goes between the switches and the power-save query.
Bytes GetStream(const Bytes& autoCut = Bytes())
{
    Bytes b = CheckWithLabels();
    for (int n : kHwSwitches)
        b = Cat({b, Read(n)});
    return Cat({b, autoCut, kPsQuery, kSelect});
}

// Set of the target with the switches as the map gives them ("2" for any other);
// autoCut goes between ESC = 1 and the labels.
Bytes SetStream(const std::map<int, std::string>& sw, int e, int t, const Bytes& autoCut = Bytes())
{
    Bytes b = Cat({Check(), kEnter});
    for (int n : kHwSwitches)
        b = Cat({b, Write(n, sw.at(n))});
    return Cat({b, kExit, PowerSave(e, t), kSelect, autoCut, kFirmware, kFonts});
}

// The switches of the simulated printer as the fixture sets them.
std::map<int, std::string> SimSwitches()
{
    return {{1, "00001000"}, {2, "10000001"}, {3, "00000000"}, {4, "00000000"}, {5, "00011000"},
            {6, "00000000"}, {7, "00000000"}, {11, "11110000"}, {12, "00100000"}};
}

// A font resource as the printer takes it: FS K, three id bytes, the 32-bit count of
// the bytes that follow (low byte first), then data bytes that never look like a
// command.
Bytes MakeFont(std::size_t size)
{
    Bytes b = B({0x1C, 0x4B, 0x11, 0x22, 0x33});
    const std::uint32_t count = std::uint32_t(size - 9);
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(count >> (8 * i)));
    for (std::size_t i = 9; i < size; ++i)
        b.push_back(std::uint8_t('A' + i % 26));
    return b;
}

// The simulated printer takes a whole FS K download as one command.
tsysim::SimRule FontRule()
{
    tsysim::SimRule rule;
    rule.prefix = B({0x1C, 0x4B});
    rule.length = [](const Bytes& pending) -> std::size_t {
        if (pending.size() < 9)
            return 0;
        return 9 + (std::size_t(pending[5]) | std::size_t(pending[6]) << 8 | std::size_t(pending[7]) << 16
                    | std::size_t(pending[8]) << 24);
    };
    return rule;
}

// One font block as the manager handed it over.
struct FontBlock {
    int offset;
    int length;
    int progress; // the bar when the block was written
    bool operator==(const FontBlock& o) const
    {
        return offset == o.offset && length == o.length && progress == o.progress;
    }
};
void PrintTo(const FontBlock& b, std::ostream* os) { *os << "{" << b.offset << "," << b.length << "," << b.progress << "}"; }

// The manager with its font data supplied by the test.
class TestManager : public CVMSManagerDlg {
public:
    Bytes m_font;                // empty: this build has no data for the font
    std::vector<int> m_fontIds;  // resource ids asked for
    // When set, blocks are recorded and answered by it instead of being written.
    std::function<DWORD(int nBlock, DWORD nLength)> m_accept;
    std::vector<FontBlock> m_blocks;
    // Whether a button of the manager could be pressed while a block was written.
    bool m_buttonEnabledDuringDownload = false;
    // Runs after each block was written.
    std::function<void(int nBlock)> m_afterBlock;

protected:
    QByteArray LoadFontResource(int nResourceID) override
    {
        m_fontIds.push_back(nResourceID);
        return QByteArray(reinterpret_cast<const char*>(m_font.data()), int(m_font.size()));
    }
    DWORD WriteFontBlock(const BYTE* pData, DWORD nLength) override
    {
        m_blocks.push_back({int(pData - m_pFontData), int(nLength), m_Progress->value()});
        for (int id : {IDC_GET_STATUS, IDC_SET_STATUS, IDC_SAVE_STATUS, IDC_LOAD_STATUS, IDC_INITIALIZE_STATUS,
                       IDC_PRINT_STATUS, IDC_PRINT_CODEPAGE, IDC_CLOSE})
            m_buttonEnabledDuringDownload = m_buttonEnabledDuringDownload || GetDlgItem(id)->isEnabled();
        if (m_accept)
            return m_accept(int(m_blocks.size()) - 1, nLength);
        const DWORD n = CVMSManagerDlg::WriteFontBlock(pData, nLength);
        if (m_afterBlock)
            m_afterBlock(int(m_blocks.size()) - 1);
        return n;
    }
};

class ManagerTest : public ::testing::TestWithParam<SimPrinter::Transport> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        SetProfileRoot(m_tmp.path());
        m_prevReceiveMs = CPortEthernet::SetReceiveTimeoutMs(300);
        vmsmtest::UseModel(QStringLiteral("HW-460C"));
        m_sim = std::make_unique<SimPrinter>(GetParam());
        ASSERT_TRUE(m_sim->Start());
        m_sleeper.SetBeforeWait([this] {
            if (m_sim)
                m_sim->WaitIdle();
        });
        m_sim->SetSwitch(1, "00001000");
        m_sim->SetSwitch(2, "10000001");
        m_sim->SetSwitch(5, "00011000");
        m_sim->SetSwitch(11, "11110000");
        m_sim->SetSwitch(12, "00100000");
        m_sim->SetPowerSave(true, 30);
        g_PortMng.SetSettings(m_sim->PortSettings(), m_sim->Interface());
        ASSERT_TRUE(g_PortMng.Open());
    }

    void TearDown() override
    {
        m_dlg.reset();
        g_PortMng.Close();
        if (m_sim)
            m_sim->Stop();
        CPortEthernet::SetReceiveTimeoutMs(m_prevReceiveMs);
        ClearPrinterInfo();
        SetProfileRoot(QString());
    }

    // Opens the manager and runs its start-up check; ASSERTs that it passed.
    void Open()
    {
        m_dlg = std::make_unique<TestManager>();
        m_dlg->show();
        m_dlg->OnTimer(CVMSManagerDlg::TIMER_STARTUP);
        ASSERT_TRUE(m_dlg->isVisible());
    }
    void Get()
    {
        Fresh();
        Click(CVMSManagerDlg::IDC_GET_STATUS);
    }
    // Lets the simulator record what is still on its way, then forgets it and the
    // messages, so that the next comparison starts clean.
    void Fresh()
    {
        m_sim->WaitIdle();
        std::size_t n = m_sim->ReceivedCount();
        for (int i = 0; i < 100; ++i) {
            QTest::qWait(15);
            const std::size_t now = m_sim->ReceivedCount();
            if (now == n)
                break;
            n = now;
        }
        m_sim->ClearReceived();
        m_messages.Clear();
    }
    void Click(int id)
    {
        auto* b = qobject_cast<QPushButton*>(m_dlg->GetDlgItem(id));
        ASSERT_NE(nullptr, b);
        ASSERT_TRUE(b->isEnabled()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    bool Enabled(int id) const { return m_dlg->GetDlgItem(id)->isEnabled(); }
    CVMSM_MemSwitchDlg* MemTab() const { return m_dlg->m_TabCtrl->m_pMemSwitchDlg; }
    CVMSM_PrinterSetDlg* SetTab() const { return m_dlg->m_TabCtrl->m_pPrinterSetDlg; }
    QLineEdit* TimeEdit() const { return qobject_cast<QLineEdit*>(SetTab()->GetDlgItem(1083)); }

    // Waits until the simulator has recorded what the test expects, then compares.
    void ExpectReceived(const Bytes& expected)
    {
        m_sim->WaitForBytes(expected.size(), 3000);
        QTest::qWait(20); // anything beyond the expectation would show up here
        const Bytes got = m_sim->Received();
        EXPECT_EQ(expected, got) << tsysim::HexDiff(got, expected);
    }
    std::vector<unsigned> Ids() const { return m_messages.Ids(); }

    QTemporaryDir m_tmp;
    MessageRecorder m_messages;
    TestFileChooser m_files;
    vmsmtest::ShortSleeper m_sleeper;
    int m_prevReceiveMs = 0;
    std::unique_ptr<SimPrinter> m_sim;
    std::unique_ptr<TestManager> m_dlg;
};

std::string TransportName(const ::testing::TestParamInfo<SimPrinter::Transport>& i)
{
    return i.param == SimPrinter::Tcp ? "Tcp" : "Pty";
}

} // namespace

TEST_P(ManagerTest, StartupCheckReadsTheLabelsAndLeavesGetAndClose)
{
    m_dlg = std::make_unique<TestManager>();
    m_dlg->show();
    EXPECT_NE(nullptr, m_dlg->m_pWaitDlg);
    for (int id : {812, 820, 834, 841, 864, 1033, 884, 2})
        EXPECT_FALSE(Enabled(id)) << id;
    m_dlg->OnTimer(CVMSManagerDlg::TIMER_STARTUP);
    ExpectReceived(CheckWithLabels());
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_EQ(nullptr, m_dlg->m_pWaitDlg);
    EXPECT_EQ(QStringLiteral("HW-460C"), SetTab()->GetModelLabel());
    EXPECT_EQ(QStringLiteral("1.00 ESC/POS"), SetTab()->GetFirmwareLabel());
    EXPECT_EQ(QStringLiteral("ANK"), SetTab()->GetFontsLabel());
    EXPECT_TRUE(Enabled(812));
    EXPECT_TRUE(Enabled(2));
    for (int id : {820, 834, 841, 864, 1033, 884})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Ids().empty());
    EXPECT_EQ(0, m_dlg->m_Progress->value());
}

TEST_P(ManagerTest, FailedStartupCheckEndsWithCancelAndKeepsTheConnection)
{
    m_sim->SetTypeByte(0x62); // another model's type byte
    m_dlg = std::make_unique<TestManager>();
    m_dlg->show();
    m_dlg->OnTimer(CVMSManagerDlg::TIMER_STARTUP);
    ASSERT_EQ(1u, m_messages.Messages().size());
    EXPECT_EQ(138u, m_messages.Messages()[0].id);
    EXPECT_EQ(QStringLiteral("Can't connect printer. Please restart printer."), m_messages.Messages()[0].text);
    EXPECT_EQ(unsigned(MB_ICONWARNING), m_messages.Messages()[0].type);
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_EQ(QDialog::Rejected, m_dlg->result());
    EXPECT_TRUE(g_PortMng.IsOpen());
}

TEST_P(ManagerTest, GetSendsTheExactStreamAndFillsTheRecord)
{
    m_sim->SetSwitch(3, "0020x011"); // "2" and others: no change
    ASSERT_NO_FATAL_FAILURE(Open());
    Get();
    ExpectReceived(GetStream());
    ASSERT_EQ(std::vector<unsigned>({124u}), Ids());
    EXPECT_EQ(QStringLiteral("Success to get status of printer."), m_messages.Messages()[0].text);
    EXPECT_EQ(unsigned(MB_ICONINFORMATION), m_messages.Messages()[0].type);

    const _VMSM_STATUS& st = m_dlg->m_Status;
    EXPECT_EQ(PIN_ON, st.nPin[0][4]);  // "00001000": pin 4
    EXPECT_EQ(PIN_OFF, st.nPin[0][5]);
    EXPECT_EQ(PIN_ON, st.nPin[1][8]);  // "10000001": pins 8 and 1
    EXPECT_EQ(PIN_ON, st.nPin[1][1]);
    const std::int32_t sw3[9] = {0, PIN_ON, PIN_ON, PIN_OFF, PIN_NO_CHANGE, PIN_OFF, PIN_NO_CHANGE, PIN_OFF, PIN_OFF};
    for (int p = 0; p <= 8; ++p)
        EXPECT_EQ(sw3[p], st.nPin[2][p]) << p;
    EXPECT_EQ(PIN_ON, st.nPin[10][8]);
    // Switches the model does not list are left alone.
    EXPECT_EQ(0, st.nPin[7][1]);
    EXPECT_EQ(0, std::memcmp(&m_dlg->m_StatusBase, &m_dlg->m_Status, sizeof st));
    EXPECT_EQ(1, m_dlg->m_bStatusGot);

    // Power save as the printer reports it.
    EXPECT_TRUE(qobject_cast<QRadioButton*>(SetTab()->GetDlgItem(1081))->isChecked());
    EXPECT_FALSE(qobject_cast<QRadioButton*>(SetTab()->GetDlgItem(1078))->isChecked());
    EXPECT_EQ(QStringLiteral("30"), TimeEdit()->text());

    // The printer-setting tab is shown while the current tab index is still 0, so the
    // memory-switch buttons come on too.
    for (int id : {812, 820, 834, 841, 864, 1033, 884, 2})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_EQ(1, MemTab()->GetCurrentSwitch());
    EXPECT_TRUE(MemTab()->PinCombo(5)->isEnabled());
    EXPECT_FALSE(MemTab()->PinCombo(2)->isEnabled()); // set on the printer-setting tab
    EXPECT_EQ(0, m_dlg->m_Progress->value());
    EXPECT_EQ(0, m_dlg->ProgressStep()); // steps move the bar only from the first Set on
}

TEST_P(ManagerTest, TypeByteOnTheThirdFurtherReadPassesOnlyOnAByteInterface)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // The buttons as a Get leaves them; the start-up check has filled the labels.
    m_dlg->EnableControls(TRUE, FALSE);
    m_sim->AddReply(kType, B({0x00, 0x01, 0x02, 0x6F}), 1);
    Fresh();
    Click(CVMSManagerDlg::IDC_PRINT_STATUS);
    if (GetParam() == SimPrinter::Pty) {
        EXPECT_TRUE(Ids().empty());
        ExpectReceived(Cat({Check(), B({0x08, 0x39, 0x01, 0x00})}));
    } else {
        // A block reply is judged by its first byte only.
        EXPECT_EQ(std::vector<unsigned>({138u}), Ids());
        ExpectReceived(Check());
    }
}

TEST_P(ManagerTest, GetWithAnIncompleteSwitchReplyWarnsInsteadOfSuccess)
{
    // Switch 5 answers with a cut-off reply; the others answer in full.
    m_sim->AddReply(Read(5), B({0x37, 0x21, '1', '1', '0'}), 1);
    ASSERT_NO_FATAL_FAILURE(Open());
    m_dlg->m_Status.nPin[4][3] = PIN_ON;
    Get();
    ExpectReceived(GetStream());
    ASSERT_EQ(std::vector<unsigned>({9124u}), Ids());
    EXPECT_EQ(unsigned(MB_ICONWARNING), m_messages.Messages()[0].type);
    EXPECT_FALSE(m_messages.Messages()[0].text.isEmpty());
    for (int p = 0; p <= 8; ++p)
        EXPECT_EQ(PIN_NO_CHANGE, m_dlg->m_Status.nPin[4][p]) << p;
    EXPECT_EQ(PIN_ON, m_dlg->m_Status.nPin[1][1]); // switch 2 still read
    EXPECT_EQ(PIN_ON, m_dlg->m_Status.nPin[10][5]);   // switch 11 after it too
    EXPECT_EQ(1, m_dlg->m_bStatusGot);
    EXPECT_TRUE(Enabled(820));
}

TEST_P(ManagerTest, SetAfterAPinChangeWritesEveryListedSwitch)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Get();
    ASSERT_EQ(std::vector<unsigned>({124u}), Ids());
    // The operator goes to the memory-switch tab, picks switch 7 and turns pin 2 on.
    m_dlg->m_TabCtrl->TabBar()->setCurrentIndex(0);
    Choose(MemTab()->SwitchCombo(), 6);
    ASSERT_EQ(7, MemTab()->GetCurrentSwitch());
    Choose(MemTab()->PinCombo(2), PIN_ON);
    Choose(MemTab()->PinCombo(8), PIN_NO_CHANGE);
    Fresh();
    Click(CVMSManagerDlg::IDC_SET_STATUS);

    const std::map<int, std::string> sw = {
        {1, "00001000"}, {2, "10000001"}, {3, "00000000"}, {4, "00000000"}, {5, "00011000"},
        {6, "00000000"}, {7, "20000010"}, {11, "11110000"}, {12, "00100000"}};
    ExpectReceived(SetStream(sw, 1, 30));
    ASSERT_EQ(std::vector<unsigned>({126u}), Ids());
    EXPECT_EQ(QStringLiteral("Success to set status of printer."), m_messages.Messages()[0].text);
    EXPECT_EQ(unsigned(MB_ICONINFORMATION), m_messages.Messages()[0].type);
    EXPECT_EQ("00000010", m_sim->Switch(7));
    EXPECT_FALSE(m_sim->InUserSettingMode());
    for (int id : {812, 820, 834, 841, 864, 1033, 884, 2})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_EQ(10, m_dlg->ProgressStep());
    EXPECT_EQ(0, m_dlg->m_Progress->value());
    // The shown switch and Set do not touch the base copy.
    EXPECT_EQ(PIN_OFF, m_dlg->m_StatusBase.nPin[6][2]);
    EXPECT_EQ(7, MemTab()->GetCurrentSwitch());
}

TEST_P(ManagerTest, SetAfterInitializeTurnsEveryListedSwitchOff)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Get();
    m_dlg->m_TabCtrl->TabBar()->setCurrentIndex(0);
    m_dlg->m_Status.nPin[12][1] = PIN_ON; // switch 13 is not listed: never sent
    Click(CVMSManagerDlg::IDC_INITIALIZE_STATUS);
    EXPECT_EQ(1, m_dlg->m_Status.nDoubleByteIndex);
    EXPECT_EQ(QStringLiteral("Disable"), MemTab()->PinCombo(1)->currentText());
    Fresh();
    Click(CVMSManagerDlg::IDC_SET_STATUS);
    std::map<int, std::string> sw;
    for (int n : kHwSwitches)
        sw[n] = "00000000";
    ExpectReceived(SetStream(sw, 1, 30));
    EXPECT_EQ(std::vector<unsigned>({126u}), Ids());
    EXPECT_EQ("00000000", m_sim->Switch(11));
}

TEST_P(ManagerTest, PrintStatusChecksFirstPrintCodepageDoesNot)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    m_dlg->EnableControls(TRUE, FALSE); // as after a Get
    Fresh();
    Click(CVMSManagerDlg::IDC_PRINT_STATUS);
    Click(CVMSManagerDlg::IDC_PRINT_CODEPAGE);
    ExpectReceived(Cat({Check(), B({0x08, 0x39, 0x01, 0x00}), B({0x08, 0x39, 0x02, 0x00})}));
}

TEST_P(ManagerTest, EnterAndEscapeDoNothing)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Fresh();
    auto* get = qobject_cast<QPushButton*>(m_dlg->GetDlgItem(812));
    get->setFocus();
    QTest::keyClick(get, Qt::Key_Return);
    QTest::keyClick(get, Qt::Key_Enter);
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    QTest::keyClick(MemTab()->SwitchCombo(), Qt::Key_Escape);
    QTest::qWait(50);
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_EQ(0u, m_sim->ReceivedCount());
    EXPECT_TRUE(Ids().empty());
}

TEST_P(ManagerTest, ByteStyleSkipsToTheReplyHeaderBlockStyleDoesNot)
{
    // Switch 5 answers after two stray bytes.
    m_sim->AddReply(Read(5), B({0x00, 'A', 0x37, 0x21, '1', '0', '0', '0', '0', '0', '1', '0', 0}), 1);
    ASSERT_NO_FATAL_FAILURE(Open());
    Get();
    ExpectReceived(GetStream());
    const std::int32_t* row = m_dlg->m_Status.nPin[4];
    if (GetParam() == SimPrinter::Pty) {
        // Read byte by byte: the search runs up to the 37h and the pins follow it.
        EXPECT_EQ(std::vector<unsigned>({124u}), Ids());
        const std::int32_t expected[9] = {0, PIN_OFF, PIN_ON, PIN_OFF, PIN_OFF, PIN_OFF, PIN_OFF, PIN_OFF, PIN_ON};
        for (int p = 0; p <= 8; ++p)
            EXPECT_EQ(expected[p], row[p]) << p;
    } else {
        // Read as one block that does not start with 37h: no reply.
        EXPECT_EQ(std::vector<unsigned>({9124u}), Ids());
        for (int p = 0; p <= 8; ++p)
            EXPECT_EQ(PIN_NO_CHANGE, row[p]) << p;
    }
    EXPECT_EQ(PIN_ON, m_dlg->m_Status.nPin[10][8]); // the switches after it are read as usual
}

INSTANTIATE_TEST_SUITE_P(Transports, ManagerTest, ::testing::Values(SimPrinter::Tcp, SimPrinter::Pty), TransportName);

// --- Over TCP only: the rest does not depend on how replies are read ---------------

class ManagerTcpTest : public ManagerTest {};

INSTANTIATE_TEST_SUITE_P(Tcp, ManagerTcpTest, ::testing::Values(SimPrinter::Tcp), TransportName);

TEST_P(ManagerTcpTest, StartupCheckRunsOnceAfterASecond)
{
    m_dlg = std::make_unique<TestManager>();
    m_dlg->show();
    // The check waits for a one-second timer of the manager's; the test fires it.
    auto startupTimers = [this] {
        QList<int> ids;
        for (const auto& t : QAbstractEventDispatcher::instance()->registeredTimers(m_dlg.get()))
            if (t.interval == 1000)
                ids << t.timerId;
        return ids;
    };
    const QList<int> timers = startupTimers();
    ASSERT_EQ(1, timers.size());
    QTest::qWait(20);
    EXPECT_EQ(0u, m_sim->ReceivedCount());
    EXPECT_FALSE(Enabled(812));
    QTimerEvent fire(timers.front());
    QCoreApplication::sendEvent(m_dlg.get(), &fire);
    EXPECT_TRUE(Enabled(812));
    ExpectReceived(CheckWithLabels());
    // Once: the timer is gone, and a late tick of it changes nothing.
    EXPECT_TRUE(startupTimers().isEmpty());
    QCoreApplication::sendEvent(m_dlg.get(), &fire);
    QTest::qWait(20);
    EXPECT_EQ(CheckWithLabels().size(), m_sim->ReceivedCount());
}

TEST_P(ManagerTcpTest, SetStopsWhenThePrinterStopsAnswering)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Get();
    // Right after the user setting mode is entered the printer goes away for good.
    tsysim::SimRule rule;
    rule.prefix = kEnter;
    rule.reply = [this](const Bytes&) {
        m_sim->StopListening();
        m_sim->DropConnections(true);
        return Bytes();
    };
    rule.times = 1;
    m_sim->AddRule(rule);
    m_messages.Clear();
    Click(CVMSManagerDlg::IDC_SET_STATUS);
    // Each failed reopen shows the network port's message: the two reads of the
    // user-mode reply and the attempt to leave the user setting mode. The link the Set
    // began on is gone after the first read, so no switch is written. Then failure,
    // never success.
    EXPECT_EQ(std::vector<unsigned>({246u, 246u, 246u, 9126u}), Ids());
    EXPECT_EQ(unsigned(MB_ICONWARNING), m_messages.Messages().back().type);
    EXPECT_EQ(QStringLiteral("Fail to set status of printer. The printer did not accept the settings."),
              m_messages.Messages().back().text);
    for (int id : {812, 820, 834, 841, 864, 1033, 884, 2})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_TRUE(m_dlg->isVisible());
}

// The line drops right after the third switch: the manager closes and opens a new
// connection, but nothing of the frame is sent again there; Set is no longer on the link
// it began on. It writes no more switches, still leaves the user setting mode over the
// new connection, and warns.
TEST_P(ManagerTcpTest, SetOverALineThatDropsAfterTheThirdSwitchFails)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Get();
    Fresh();
    const Bytes stream = SetStream(SimSwitches(), 1, 30);
    const std::size_t upToThird = Check().size() + kEnter.size() + 3 * 15;
    const int first = m_sim->LastConnection();
    m_sim->DropAfterBytes(upToThird);
    Click(CVMSManagerDlg::IDC_SET_STATUS);
    EXPECT_EQ(std::vector<unsigned>({9126u}), Ids());
    EXPECT_FALSE(m_sim->InUserSettingMode());
    ASSERT_TRUE(m_sim->WaitForCommand(kExit, 3000));
    const Bytes onFirst = m_sim->ReceivedOn(first);
    const Bytes sent(stream.begin(), stream.begin() + std::ptrdiff_t(upToThird));
    EXPECT_EQ(sent, onFirst) << tsysim::HexDiff(onFirst, sent);
    // On the new line only the end of the user setting mode.
    const Bytes onNew = m_sim->ReceivedOn(first + 1);
    EXPECT_EQ(kExit, onNew) << tsysim::HexDiff(onNew, kExit);
    for (int id : {812, 820, 834, 841, 864, 1033, 884, 2})
        EXPECT_TRUE(Enabled(id)) << id;
}

// The line drops in the middle of the double-byte font: the download fails (136), the
// manager stays open and no success is shown. A small receive buffer keeps the printer's
// stack from acknowledging much beyond what it read.
TEST_P(ManagerTcpTest, FontDownloadOverALineThatDropsFails)
{
    m_sim->SetReceiveBuffer(4096);
    g_PortMng.Close();
    ASSERT_TRUE(g_PortMng.Open());
    ASSERT_NO_FATAL_FAILURE(Open());
    Get();
    auto* dbl = qobject_cast<QCheckBox*>(SetTab()->GetDlgItem(1073));
    dbl->click();
    Choose(SetTab()->DoubleByteCombo(), 0); // KS5601
    m_dlg->m_font = MakeFont(64 + 5 * 4096 + 100);
    const std::size_t taken = 64 + 4096 + 1000;
    // Set ends with ESC = 1; the font follows on the same line, which drops inside its
    // second block.
    tsysim::SimRule arm;
    arm.prefix = kSelect;
    arm.reply = [this, taken](const Bytes&) {
        m_sim->DropAfterBytes(taken);
        return Bytes();
    };
    arm.times = 1;
    m_sim->AddRule(arm);
    const int first = m_sim->LastConnection();
    Fresh();
    Click(CVMSManagerDlg::IDC_SET_STATUS);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Ids().empty() && Ids().back() >= 135; }, 5000));
    // Found at a middle block, or only once the last one was out.
    const std::vector<unsigned> ids = Ids();
    EXPECT_TRUE(ids == std::vector<unsigned>({127u, 136u}) || ids == std::vector<unsigned>({127u, 134u, 136u}))
        << ::testing::PrintToString(ids);
    EXPECT_TRUE(m_dlg->isVisible()) << "the manager and the connection stay";
    EXPECT_EQ(nullptr, m_dlg->m_pFontData);
    const Bytes onFirst = m_sim->ReceivedOn(first);
    ASSERT_GE(onFirst.size(), taken);
    const Bytes fontPart(onFirst.end() - std::ptrdiff_t(taken), onFirst.end());
    const Bytes expected(m_dlg->m_font.begin(), m_dlg->m_font.begin() + std::ptrdiff_t(taken));
    EXPECT_EQ(expected, fontPart) << tsysim::HexDiff(fontPart, expected);
    // The new connection gets nothing of the font: a block there would be taken as print
    // data.
    ASSERT_TRUE(m_sim->WaitForEvents(tsysim::SimEvent::Connected, 2, 2000));
    QTest::qWait(20);
    const Bytes onNew = m_sim->ReceivedOn(first + 1);
    EXPECT_TRUE(onNew.empty()) << onNew.size() << " bytes of the font on the new connection";
}

TEST_P(ManagerTcpTest, PausesOfGetAndSet)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // The network port paces its sends with 1 ms pauses; the dialog's own are longer.
    auto longPauses = [this] {
        std::vector<DWORD> v;
        for (DWORD ms : m_sleeper.Pauses())
            if (ms > 1)
                v.push_back(ms);
        return v;
    };
    m_sleeper.Clear();
    Get();
    std::vector<DWORD> get = {100, 100, 100, 100}; // firmware, fonts, model, type
    get.insert(get.end(), 9, 200);                 // one a listed switch
    get.insert(get.end(), {100, 200});             // power save
    EXPECT_EQ(get, longPauses());

    m_sleeper.Clear();
    Click(CVMSManagerDlg::IDC_SET_STATUS);
    // Type, user mode reply, leaving user mode, the two seconds, then the labels.
    EXPECT_EQ(std::vector<DWORD>({100, 200, 100, 1000, 1000, 100, 100}), longPauses());
}

TEST_P(ManagerTcpTest, ModelWithoutSwitchesSendsOnlyTheFrame)
{
    for (int& b : CurrentPrinterInfo()->bMemSwitch)
        b = 0;
    ASSERT_NO_FATAL_FAILURE(Open());
    Get();
    ExpectReceived(Cat({CheckWithLabels(), kPsQuery, kSelect}));
    EXPECT_EQ(std::vector<unsigned>({124u}), Ids());
    Fresh();
    Click(CVMSManagerDlg::IDC_SET_STATUS);
    ExpectReceived(Cat({Check(), kEnter, kExit, PowerSave(1, 30), kSelect, kFirmware, kFonts}));
    EXPECT_EQ(std::vector<unsigned>({126u}), Ids());
}

struct TimeCase {
    const char* text;
    bool accepted;
};

TEST_P(ManagerTcpTest, EntranceTimeLimits)
{
    const TimeCase cases[] = {{"5", false}, {"6", true}, {"255", true}, {"256", false}, {"", false},
                              {"abc", false}, {"-7", false}};
    ASSERT_NO_FATAL_FAILURE(Open());
    Get();
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.text);
        TimeEdit()->setText(QString::fromLatin1(c.text));
        Fresh();
        Click(CVMSManagerDlg::IDC_SET_STATUS);
        if (c.accepted) {
            const int t = QByteArray(c.text).toInt();
            m_sim->WaitForCommand(kSelect, 3000);
            EXPECT_EQ(std::vector<unsigned>({126u}), Ids());
            EXPECT_EQ(t, m_sim->PowerSaveSeconds());
            EXPECT_TRUE(m_sim->PowerSaveEnabled());
        } else {
            // Stopped after the check, before any memory-switch command.
            ExpectReceived(Check());
            ASSERT_EQ(std::vector<unsigned>({125u}), Ids());
            EXPECT_EQ(QStringLiteral("Enterance time should be from 6 to 255."), m_messages.Messages()[0].text);
            EXPECT_EQ(unsigned(MB_ICONWARNING), m_messages.Messages()[0].type);
            EXPECT_EQ(QStringLiteral("20"), TimeEdit()->text());
            EXPECT_TRUE(Enabled(820));
        }
    }
}

TEST_P(ManagerTcpTest, PowerSaveDisabledIsSentWithItsTime)
{
    m_sim->SetPowerSave(false, 45);
    ASSERT_NO_FATAL_FAILURE(Open());
    Get();
    EXPECT_TRUE(qobject_cast<QRadioButton*>(SetTab()->GetDlgItem(1078))->isChecked());
    EXPECT_EQ(QStringLiteral("45"), TimeEdit()->text());
    Fresh();
    Click(CVMSManagerDlg::IDC_SET_STATUS);
    ASSERT_TRUE(m_sim->WaitForCommand(kSelect, 3000));
    const auto cmds = m_sim->Commands();
    EXPECT_NE(cmds.end(), std::find(cmds.begin(), cmds.end(), PowerSave(0, 45)));
}

TEST_P(ManagerTcpTest, FailedCheckBeforeSetLeavesOnlyClose)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Get();
    m_sim->SetTypeByte(0x00);
    Fresh();
    Click(CVMSManagerDlg::IDC_SET_STATUS);
    ExpectReceived(Check());
    EXPECT_EQ(std::vector<unsigned>({138u}), Ids());
    for (int id : {812, 820, 834, 841, 864, 1033, 884})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(2));
    EXPECT_TRUE(m_dlg->isVisible());
    // A later tab change follows the tab rules again.
    m_dlg->m_TabCtrl->TabBar()->setCurrentIndex(0);
    EXPECT_TRUE(Enabled(812));
    EXPECT_TRUE(Enabled(841));
}

TEST_P(ManagerTcpTest, FailedCheckAtGetEndsWithCancel)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    m_sim->SetTypeByte(0x80);
    Get();
    EXPECT_EQ(std::vector<unsigned>({138u}), Ids());
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_EQ(QDialog::Rejected, m_dlg->result());
    EXPECT_TRUE(g_PortMng.IsOpen());
    ExpectReceived(CheckWithLabels());
}

TEST_P(ManagerTcpTest, TabsAndButtonRules)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    CVMSMTabCtrl* tabs = m_dlg->m_TabCtrl;
    // The target has the paper-save tab only; absent tabs count down from 5.
    ASSERT_EQ(3, tabs->TabBar()->count());
    EXPECT_EQ(QStringLiteral("Memory switch"), tabs->TabBar()->tabText(0));
    EXPECT_EQ(QStringLiteral("Printer Setting"), tabs->TabBar()->tabText(1));
    EXPECT_EQ(QStringLiteral("Paper Save Mode"), tabs->TabBar()->tabText(2));
    EXPECT_EQ(2, tabs->m_nPaperSaveTab);
    EXPECT_EQ(5, tabs->m_nAutoCutTab);
    EXPECT_EQ(4, tabs->m_nBluetoothTab);
    EXPECT_EQ(3, tabs->m_nComsetTab);
    EXPECT_EQ(1, tabs->GetCurSel());
    EXPECT_EQ(0, tabs->m_nCurTab);
    EXPECT_TRUE(SetTab()->isVisible());
    EXPECT_FALSE(MemTab()->isVisible());

    // Before the first Get a tab change touches Get, Set and Print only.
    tabs->TabBar()->setCurrentIndex(2);
    EXPECT_TRUE(tabs->PageAt(2)->isVisible());
    EXPECT_TRUE(Enabled(812));
    for (int id : {820, 1033, 884, 834, 841, 864})
        EXPECT_FALSE(Enabled(id)) << id;

    Get();
    // Now on the paper-save tab: the memory-switch buttons are off.
    EXPECT_FALSE(Enabled(834));
    tabs->TabBar()->setCurrentIndex(0);
    EXPECT_TRUE(MemTab()->isVisible());
    for (int id : {812, 820, 834, 841, 864, 1033, 884})
        EXPECT_TRUE(Enabled(id)) << id;
    tabs->TabBar()->setCurrentIndex(1);
    for (int id : {834, 841, 864})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(820));
}

TEST_P(ManagerTcpTest, SaveWritesTheRecordAndLoadReplacesRowsOneToTwelve)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Get();
    m_dlg->m_TabCtrl->TabBar()->setCurrentIndex(0);
    m_dlg->m_Status.nPin[12][3] = PIN_ON; // switch 13: never saved
    m_dlg->m_Status.nDoubleByteIndex = 3;
    const QString savePath = m_tmp.filePath(QStringLiteral("Noname.sts"));
    m_files.Answer(savePath);
    m_messages.Clear();
    Click(CVMSManagerDlg::IDC_SAVE_STATUS);
    EXPECT_EQ(std::vector<unsigned>({433u}), Ids());
    // A save chooser that adds ".sts" to a bare name and asks before creating a file.
    ASSERT_EQ(1u, m_files.Count());
    const FileChoice save = m_files.Last();
    EXPECT_EQ(FileChoice::Save, save.mode);
    EXPECT_EQ(m_dlg.get(), save.parent);
    EXPECT_EQ(QStringLiteral("Save current status"), save.caption);
    EXPECT_EQ(QStringLiteral("Status Files (*.sts)"), save.filter);
    EXPECT_EQ(QStringLiteral("sts"), save.defaultSuffix);
    EXPECT_EQ(QStringLiteral("Noname.sts"), save.startPath);
    EXPECT_TRUE(save.askBeforeCreate);
    QFile f(savePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray img = f.readAll();
    f.close();
    ASSERT_EQ(472, img.size());
    // Switch 2 pin 8 (row 2, column 8) is on: "10000001".
    EXPECT_EQ(char(PIN_ON), img[(1 * 9 + 8) * 4]);
    // Switch 1 pin 5 is off.
    EXPECT_EQ(char(PIN_OFF), img[(0 * 9 + 5) * 4]);
    EXPECT_EQ(QByteArray(36, '\0'), img.mid(432, 36));
    EXPECT_EQ(char(3), img[468]);

    // A hand-made file: every pin of rows 1..12 "no change" but switch 4 pin 1 on, and
    // row 13 on everywhere, which Load ignores.
    QByteArray made(472, '\0');
    made[(3 * 9 + 1) * 4] = char(PIN_ON);
    for (int c = 0; c < 9; ++c)
        made[432 + c * 4] = char(PIN_ON);
    made[468] = char(2);
    const QString madePath = m_tmp.filePath(QStringLiteral("MADE.STS"));
    QFile g(madePath);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(made);
    g.close();
    m_files.Answer(madePath);
    m_messages.Clear();
    Click(CVMSManagerDlg::IDC_LOAD_STATUS);
    EXPECT_EQ(std::vector<unsigned>({132u}), Ids());
    ASSERT_EQ(2u, m_files.Count());
    const FileChoice load = m_files.Last();
    EXPECT_EQ(FileChoice::Open, load.mode);
    EXPECT_EQ(QStringLiteral("Load saved status"), load.caption);
    EXPECT_EQ(QStringLiteral("Status Files (*.sts)"), load.filter);
    EXPECT_EQ(QStringLiteral("*.sts"), load.startPath);
    EXPECT_FALSE(load.askBeforeCreate);
    EXPECT_EQ(PIN_ON, m_dlg->m_Status.nPin[3][1]);
    EXPECT_EQ(PIN_NO_CHANGE, m_dlg->m_Status.nPin[1][8]);
    EXPECT_EQ(PIN_ON, m_dlg->m_Status.nPin[12][3]); // kept
    EXPECT_EQ(PIN_NO_CHANGE, m_dlg->m_Status.nPin[12][4]);
    EXPECT_EQ(2, m_dlg->m_Status.nDoubleByteIndex);
    EXPECT_EQ(PIN_OFF, m_dlg->m_StatusBase.nPin[0][5]); // the base copy stays

    // Wrong extensions change nothing.
    for (const char* name : {"a.st", "a.bak"}) {
        m_files.Answer(m_tmp.filePath(QString::fromLatin1(name)));
        m_messages.Clear();
        Click(CVMSManagerDlg::IDC_LOAD_STATUS);
        ASSERT_EQ(std::vector<unsigned>({133u}), Ids()) << name;
        EXPECT_EQ(QStringLiteral("Wrong format files loaded."), m_messages.Messages()[0].text);
        EXPECT_EQ(unsigned(MB_ICONWARNING), m_messages.Messages()[0].type);
        EXPECT_EQ(PIN_ON, m_dlg->m_Status.nPin[3][1]);
    }

    // A file that cannot be written: a warning of its own, no success.
    m_files.Answer(m_tmp.filePath(QStringLiteral("no/such/folder/x.sts")));
    m_messages.Clear();
    Click(CVMSManagerDlg::IDC_SAVE_STATUS);
    ASSERT_EQ(1u, m_messages.Messages().size());
    EXPECT_NE(433u, m_messages.Messages()[0].id);
    EXPECT_EQ(unsigned(MB_ICONWARNING), m_messages.Messages()[0].type);

    // Cancelled dialogs do nothing.
    m_files.Cancel();
    m_files.Cancel();
    m_messages.Clear();
    Click(CVMSManagerDlg::IDC_SAVE_STATUS);
    Click(CVMSManagerDlg::IDC_LOAD_STATUS);
    EXPECT_TRUE(Ids().empty());
}

TEST_P(ManagerTcpTest, LoadedNonsenseIsSentAsNoChange)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Get();
    m_dlg->m_TabCtrl->TabBar()->setCurrentIndex(0);
    QByteArray made(472, '\0');
    for (int c = 1; c <= 8; ++c) // switch 3: values outside 0..2
        made[(2 * 9 + c) * 4] = char(c == 1 ? 1 : 40 + c);
    made[(2 * 9 + 2) * 4 + 3] = char(0x80); // a negative one
    const QString path = m_tmp.filePath(QStringLiteral("odd.sts"));
    QFile g(path);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(made);
    g.close();
    m_files.Answer(path);
    Click(CVMSManagerDlg::IDC_LOAD_STATUS);
    MemTab()->ShowSwitch(TRUE, 3);
    EXPECT_EQ(-1, MemTab()->PinCombo(2)->currentIndex());
    Fresh();
    Click(CVMSManagerDlg::IDC_SET_STATUS);
    ASSERT_TRUE(m_sim->WaitForCommand(kSelect, 3000));
    const auto cmds = m_sim->Commands();
    EXPECT_NE(cmds.end(), std::find(cmds.begin(), cmds.end(), Write(3, "22222221")));
}

TEST_P(ManagerTcpTest, DoubleByteChoiceEndsWithTheFontDownloadFailingAndStaysOpen)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Get();
    auto* dbl = qobject_cast<QCheckBox*>(SetTab()->GetDlgItem(1073));
    QTest::mouseClick(dbl, Qt::LeftButton);
    ASSERT_TRUE(dbl->isChecked());
    Choose(SetTab()->DoubleByteCombo(), 1); // GB2312
    m_messages.Clear();
    Fresh();
    Click(CVMSManagerDlg::IDC_SET_STATUS);
    EXPECT_TRUE(QTest::qWaitFor([this] { return Ids().size() >= 2; }, 3000));
    // The built-in data has no font: nothing is sent, the download fails.
    EXPECT_EQ(std::vector<unsigned>({127u, 136u}), Ids());
    EXPECT_EQ(std::vector<int>({142}), m_dlg->m_fontIds);
    EXPECT_EQ(unsigned(MB_ICONINFORMATION), m_messages.Messages()[0].type);
    EXPECT_EQ(unsigned(MB_ICONINFORMATION), m_messages.Messages()[1].type);
    EXPECT_EQ(QStringLiteral("Fail to download Font!"), m_messages.Messages()[1].text);
    m_sim->WaitForCommand(kSelect, 3000);
    QTest::qWait(20);
    const Bytes got = m_sim->Received();
    ASSERT_GE(got.size(), kSelect.size());
    EXPECT_TRUE(std::equal(kSelect.rbegin(), kSelect.rend(), got.rbegin())) << tsysim::Hex(got);
    EXPECT_EQ("00000010", m_sim->Switch(12)); // switch 12 pin 2 on: GB2312 / BIG5
    EXPECT_EQ('1', m_sim->Switch(2)[7]);      // switch 2 pin 1 on
    EXPECT_TRUE(m_dlg->isVisible());
    for (int id : {812, 820, 834, 841, 864, 1033, 884, 2})
        EXPECT_TRUE(Enabled(id)) << id;
}

TEST_P(ManagerTcpTest, SerialFamilyChangeEndsWithOkAfterTheRebootNotice)
{
    g_strModelName = QStringLiteral("YT-303C");
    ParseMemSwitchList(CurrentPrinterInfo());
    m_sim->SetTypeByte(0x62);
    ASSERT_NO_FATAL_FAILURE(Open());
    Get();
    ASSERT_EQ(std::vector<unsigned>({124u}), Ids());
    m_dlg->m_TabCtrl->TabBar()->setCurrentIndex(0);
    MemTab()->ShowSwitch(TRUE, 4);
    Choose(MemTab()->PinCombo(5), 1); // data length
    m_messages.Clear();
    Click(CVMSManagerDlg::IDC_SET_STATUS);
    EXPECT_EQ(std::vector<unsigned>({259u}), Ids());
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_EQ(QDialog::Accepted, m_dlg->result());
}

TEST_P(ManagerTcpTest, SerialAndPaperSaveChoicesReachThePrinterThroughSet)
{
    CurrentPrinterInfo()->bSerialTab = 1;
    ASSERT_NO_FATAL_FAILURE(Open());
    CVMSMTabCtrl* tabs = m_dlg->m_TabCtrl;
    ASSERT_EQ(4, tabs->TabBar()->count());
    EXPECT_EQ(QStringLiteral("Serial communication setting"), tabs->TabBar()->tabText(3));
    Get();
    ASSERT_EQ(std::vector<unsigned>({124u}), Ids());

    // Serial tab: 19200 baud (switch 3 pins 6 on, 7 and 8 off).
    tabs->TabBar()->setCurrentIndex(3);
    CVMSM_ComsetDlg* serial = tabs->m_pComsetDlg;
    EXPECT_TRUE(serial->isVisible());
    EXPECT_EQ(2, serial->BaudCombo()->currentIndex()); // all pins off: 9600
    Choose(serial->BaudCombo(), 3);
    // Paper-save tab: the printer shows Level 2; the operator picks Level 1.
    tabs->TabBar()->setCurrentIndex(2);
    CVMSM_PaperSaveDlg* paper = tabs->m_pPaperSaveDlg;
    EXPECT_TRUE(paper->Radio(1086)->isChecked());
    EXPECT_TRUE(paper->Radio(1088)->isChecked());
    paper->Radio(1085)->click();

    Fresh();
    Click(CVMSManagerDlg::IDC_SET_STATUS);
    std::map<int, std::string> sw = SimSwitches();
    sw[3] = "00100000";
    sw[5] = "00010100";
    ExpectReceived(SetStream(sw, 1, 30));
    EXPECT_EQ(std::vector<unsigned>({126u}), Ids());
    EXPECT_EQ("00100000", m_sim->Switch(3));
    // The serial tab shows the record again with its controls enabled.
    EXPECT_EQ(3, serial->BaudCombo()->currentIndex());
    EXPECT_TRUE(serial->BaudCombo()->isEnabled());
}

TEST_P(ManagerTcpTest, AutoCutTabTakesPartInGetAndSet)
{
    CurrentPrinterInfo()->bAutoCutTab = 1;
    const Bytes keyList = B({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x40, 0x4B, 0x43});
    const Bytes readLogo = B({0x08, 0x41, 0x52, 0x44, 0xFF});
    m_sim->AddReply(keyList, B({'7', 'r', '@', 'A', '1', 'B', '2', 0}));
    // Top logo B2 centred, at power-on.
    m_sim->AddReply(readLogo, B({'_', 'B', '2', 0x01, 0, 0, 0, 0x09, 0}));
    ASSERT_NO_FATAL_FAILURE(Open());
    CVMSMTabCtrl* tabs = m_dlg->m_TabCtrl;
    EXPECT_EQ(QStringLiteral("Automatic Paper Cut setting"), tabs->TabBar()->tabText(3));
    Get();
    ExpectReceived(GetStream(Cat({B({0x1B, 0x40}), keyList, readLogo})));
    ASSERT_EQ(std::vector<unsigned>({124u}), Ids());
    CVMSM_AutoCutDlg* cut = tabs->m_pAutoCutDlg;
    EXPECT_EQ(QStringLiteral("B2"), cut->TopKeyCombo()->currentText());
    EXPECT_TRUE(cut->EnableRadio()->isChecked());
    EXPECT_TRUE(cut->EnableRadio()->isEnabled());
    EXPECT_TRUE(cut->TopKeyCombo()->isEnabled());

    // The operator adds the bottom logo A1, right-aligned.
    tabs->TabBar()->setCurrentIndex(3);
    Choose(cut->BottomKeyCombo(), 1);
    Choose(cut->BottomAlignCombo(), 2);
    Fresh();
    Click(CVMSManagerDlg::IDC_SET_STATUS);
    ExpectReceived(SetStream(SimSwitches(), 1, 30,
                             Cat({B({0x08, 0x41, 0x43, 0x52, 0xFF}),
                                  B({0x08, 0x41, 0x57, 0x07, 0x00, 'B', '2', 0x01, 'A', '1', 0x02, 0x0F})})));
    EXPECT_EQ(std::vector<unsigned>({126u}), Ids());
}

TEST_P(ManagerTcpTest, FontDownloadAfterSetSendsTheBlocksAndEndsWithOk)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Get();
    auto* dbl = qobject_cast<QCheckBox*>(SetTab()->GetDlgItem(1073));
    dbl->click();
    Choose(SetTab()->DoubleByteCombo(), 0); // KS5601
    m_dlg->m_font = MakeFont(64 + 3 * 4096 + 100);
    m_sim->AddRule(FontRule());
    Fresh();
    m_sleeper.Clear();
    Click(CVMSManagerDlg::IDC_SET_STATUS);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_dlg->isVisible(); }, 5000));
    EXPECT_EQ(QDialog::Accepted, m_dlg->result());
    ASSERT_EQ(std::vector<unsigned>({127u, 135u}), Ids());
    EXPECT_EQ(QStringLiteral("Success to change the firmware,\n And Now Start Font Download!\r\nWhen download is "
                             "finished, VMSM is closed."),
              m_messages.Messages()[0].text);
    EXPECT_EQ(QStringLiteral("Success to Download Font!, And Reboot Printer."), m_messages.Messages()[1].text);
    EXPECT_EQ(unsigned(MB_ICONINFORMATION), m_messages.Messages()[1].type);
    EXPECT_EQ(std::vector<int>({146}), m_dlg->m_fontIds);

    // The data unchanged right after ESC = 1, then the labels read again.
    const Bytes tail = Cat({kSelect, m_dlg->m_font, kFirmware, kFonts});
    m_sim->WaitForCommand(kFonts, 3000);
    QTest::qWait(20);
    const Bytes got = m_sim->Received();
    ASSERT_GE(got.size(), tail.size());
    const Bytes gotTail(got.end() - std::ptrdiff_t(tail.size()), got.end());
    EXPECT_TRUE(gotTail == tail) << tsysim::HexDiff(gotTail, tail);
    EXPECT_EQ("00000001", m_sim->Switch(12)); // KS5601: switch 12 pin 1

    // 64 bytes, three blocks of 4096 each followed by 10 ms, then the last 100.
    const std::vector<FontBlock> blocks = {
        {0, 64, 10}, {64, 4096, 11}, {4160, 4096, 11}, {8256, 4096, 11}, {12352, 100, 12}};
    EXPECT_EQ(blocks, m_dlg->m_blocks);
    EXPECT_FALSE(m_dlg->m_buttonEnabledDuringDownload); // nothing else can start meanwhile
    const std::vector<DWORD> pauses = m_sleeper.Pauses();
    EXPECT_EQ(3, std::count(pauses.begin(), pauses.end(), DWORD(10)));
    EXPECT_EQ(nullptr, m_dlg->m_pFontData);
    EXPECT_EQ(0, m_dlg->m_Progress->value());
}

struct FontCase {
    const char* name;
    std::size_t size;            // 0: no font data
    int failBlock;               // block whose write returns 0 (-1: none)
    int partBlock;               // block that takes only partTake bytes (-1: none)
    DWORD partTake;
    std::vector<std::pair<int, int>> blocks; // offset, length
    std::vector<unsigned> messages;
};

TEST_P(ManagerTcpTest, FontDownloadBlocksAndEnds)
{
    const FontCase cases[] = {
        // Size less 64 a multiple of 4096: the last block is a whole 4096.
        {"exact", 64 + 2 * 4096, -1, -1, 0, {{0, 64}, {64, 4096}, {4160, 4096}}, {135}},
        // A block taken in part fails the download: the font did not reach the printer
        // whole. A middle block fails without a message of its own, the last with 134.
        {"partial", 64 + 4096 + 50, -1, 1, 1000, {{0, 64}, {64, 4096}}, {136}},
        {"last taken in part", 64 + 100, -1, 1, 36, {{0, 64}, {64, 100}}, {134, 136}},
        {"first taken in part", 64 + 100, -1, 0, 10, {{0, 64}}, {136}},
        // A middle block not taken: failed, without a message of its own.
        {"middle fails", 64 + 3 * 4096 + 100, 2, -1, 0, {{0, 64}, {64, 4096}, {4160, 4096}}, {136}},
        {"last fails", 64 + 100, 1, -1, 0, {{0, 64}, {64, 100}}, {134, 136}},
        {"no data", 0, -1, -1, 0, {}, {136}},
        // Everything in the first block: complete without a further write.
        {"small", 40, -1, -1, 0, {{0, 40}}, {135}},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Open());
        m_dlg->m_font = c.size ? MakeFont(c.size) : Bytes();
        m_dlg->m_accept = [&c](int nBlock, DWORD nLength) -> DWORD {
            if (nBlock == c.failBlock)
                return 0;
            if (nBlock == c.partBlock)
                return c.partTake;
            return nLength;
        };
        m_messages.Clear();
        m_dlg->StartFontDownload(5);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Ids().empty() && Ids().back() >= 135; }, 5000));
        EXPECT_EQ(std::vector<int>({144}), m_dlg->m_fontIds);
        std::vector<std::pair<int, int>> got;
        for (const FontBlock& b : m_dlg->m_blocks)
            got.emplace_back(b.offset, b.length);
        EXPECT_EQ(c.blocks, got);
        EXPECT_EQ(c.messages, Ids());
        const bool ok = c.messages.back() == 135;
        EXPECT_EQ(!ok, m_dlg->isVisible());
        if (c.messages.front() == 134) {
            EXPECT_EQ(QStringLiteral("Font Download Error at less than 4096"), m_messages.Messages()[0].text);
            EXPECT_EQ(unsigned(MB_ICONWARNING), m_messages.Messages()[0].type);
        }
        for (int id : {812, 820, 834, 841, 864, 1033, 884, 2})
            EXPECT_TRUE(Enabled(id)) << id;
        EXPECT_EQ(nullptr, m_dlg->m_pFontData);
    }
}

// The font's last block is out and the printer resets the connection before the check
// at the end: whatever its network stack had acknowledged, the printer may not have read
// it, and the download is not reported done.
TEST_P(ManagerTcpTest, FontDownloadFailsWhenTheLineDropsAfterTheLastBlock)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    m_dlg->m_font = MakeFont(64 + 4096 + 100);
    bool resetSeen = false;
    m_dlg->m_afterBlock = [&](int nBlock) {
        if (nBlock != 2)
            return;
        m_sim->DropConnections(true);
        const auto* port = dynamic_cast<const CPortEthernet*>(g_PortMng.Port());
        for (int i = 0; port && i < 1000 && !resetSeen; ++i) {
            pollfd p{port->SocketHandle(), 0, 0};
            resetSeen = poll(&p, 1, 5) > 0 && (p.revents & (POLLERR | POLLHUP));
        }
    };
    m_messages.Clear();
    m_dlg->StartFontDownload(5);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Ids().empty() && Ids().back() >= 135; }, 5000));
    EXPECT_TRUE(resetSeen);
    EXPECT_EQ(std::vector<unsigned>({134u, 136u}), Ids());
    EXPECT_TRUE(m_dlg->isVisible()) << "the manager and the connection stay";
    EXPECT_EQ(nullptr, m_dlg->m_pFontData);
}

TEST_P(ManagerTcpTest, BluetoothTabSetEndsTheManagerWithOk)
{
    CurrentPrinterInfo()->bBluetoothTab = 1;
    ASSERT_NO_FATAL_FAILURE(Open());
    CVMSMTabCtrl* tabs = m_dlg->m_TabCtrl;
    EXPECT_EQ(QStringLiteral("Bluetooth configuration"), tabs->TabBar()->tabText(3));
    tabs->TabBar()->setCurrentIndex(3);
    for (int id : {812, 820, 1033, 884})
        EXPECT_FALSE(Enabled(id)) << id;
    Fresh();
    tabs->m_pBluetoothDlg->OnSetStatus();
    ExpectReceived(Cat({B({0x1F, 0x1F, 0x70, '0', '1', 0x0D, 0x0D}), B({0x1F, 0x19, 0x72, 0x44})}));
    EXPECT_EQ(std::vector<unsigned>({236u}), Ids());
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_EQ(QDialog::Accepted, m_dlg->result());
}

TEST(FontResources, BuiltInFontsHaveTheDownloadLayout)
{
    // Only fonts supplied with the build are checked; a build without them has none.
    QByteArray ids;
    for (int id : {141, 142, 144, 146}) {
        QFile f(QStringLiteral(":/dbcs/%1.bin").arg(id));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = f.readAll();
        ASSERT_GE(data.size(), 9) << id;
        EXPECT_EQ(QByteArray("\x1C\x4B", 2), data.left(2)) << id;
        const std::uint32_t count = std::uint8_t(data[5]) | std::uint8_t(data[6]) << 8
            | std::uint8_t(data[7]) << 16 | std::uint32_t(std::uint8_t(data[8])) << 24;
        EXPECT_EQ(std::uint32_t(data.size() - 9), count) << id;
        if (ids.isEmpty())
            ids = data.mid(2, 3);
        EXPECT_EQ(ids, data.mid(2, 3)) << id; // the same identifier bytes in every font
    }
}

// --- Over a pseudo-terminal only: the pauses of a byte interface ---------------------

class ManagerPtyTest : public ManagerTest {};

INSTANTIATE_TEST_SUITE_P(Pty, ManagerPtyTest, ::testing::Values(SimPrinter::Pty), TransportName);

TEST_P(ManagerPtyTest, PausesOfGetSetAndAFontDownload)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // Pending input is drained 1 ms apart, and every read that finds the line empty
    // makes the port manager reopen the port (150 ms, then the serial open's 100 ms):
    // those are the link's. What is left are the dialog's own pauses.
    auto longPauses = [this] {
        const std::vector<DWORD> all = m_sleeper.Pauses();
        std::vector<DWORD> v;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i] == 150 && i + 1 < all.size() && all[i + 1] == 100)
                ++i;
            else if (all[i] > 1)
                v.push_back(all[i]);
        }
        return v;
    };
    m_sleeper.Clear();
    Get();
    ASSERT_EQ(std::vector<unsigned>({124u}), Ids());
    // Firmware, fonts, model, type; one a listed switch; power save (two), then the
    // five single reads after it.
    EXPECT_EQ(std::vector<DWORD>(4 + 9 + 2 + 5, 100), longPauses());

    m_sleeper.Clear();
    Click(CVMSManagerDlg::IDC_SET_STATUS);
    // Type, user mode reply, leaving user mode, the two seconds, then the labels.
    EXPECT_EQ(std::vector<DWORD>({100, 100, 100, 1000, 1000, 100, 100}), longPauses());

    // A font download that ends on a byte interface: one middle block with its 10 ms,
    // then ten single reads 50 ms apart that take what the printer sent after the data,
    // then the labels.
    m_dlg->m_font = MakeFont(64 + 4096 + 10);
    tsysim::SimRule rule = FontRule();
    rule.reply = [](const Bytes&) { return B("0123456789"); };
    m_sim->AddRule(rule);
    m_sleeper.Clear();
    m_messages.Clear();
    m_dlg->StartFontDownload(1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_dlg->isVisible(); }, 5000));
    EXPECT_EQ(std::vector<unsigned>({135u}), Ids());
    std::vector<DWORD> font = {10};
    font.insert(font.end(), 10, 50);
    font.insert(font.end(), {100, 100});
    EXPECT_EQ(font, longPauses());
    EXPECT_EQ(QStringLiteral("1.00 ESC/POS"), SetTab()->GetFirmwareLabel());
}
