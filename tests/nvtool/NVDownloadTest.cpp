// The NV download dialogs against the simulated printer: the exact streams of each NV
// function, the chunks and pauses per interface, the key-code list and capacity reads,
// delete-all, the operator's key codes, the firmware check and the .prn files.
#include "NVDlgTestSupport.h"
#include "nvtool/NVTool_DownDlg.h"
#include "nvtool/NVTool_Down_770Dlg.h"
#include "nvtool/NVTool_Down_AddrdefDlg.h"
#include "nvtool/NVTool_ResolutionDlg.h"
#include "link/PortCom.h"
#include "link/PortUsb.h"
#include "sim/RecordingSleeper.h"
#include "sim/TestPort.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <atomic>
#include <cerrno>
#include <linux/lp.h>
#include <poll.h>
#include <thread>

using namespace nvdlgtest;
using tsysim::SimPrinter;

namespace {

const Bytes kEscInit = B({0x1B, 0x40});
const Bytes kKeyCodeQuery = B({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x40, 0x4B, 0x43});
const Bytes kCapacityQuery = B({0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x30});
const Bytes kRemainingQuery = B({0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x33});
const Bytes kDeleteAll = B({0x1D, 0x28, 0x4C, 0x05, 0x00, 0x30, 0x41, 0x43, 0x4C, 0x52});
const Bytes kFirmwareCheck = B({0x1B, 0x40, 0x1B, 0x3D, 0x01, 0x1D, 0x61, 0x00, 0x1D, 0x49, 0x03});

// FS q data of a 10 x 10 all-black picture and of an 8 x 8 white one.
Bytes FsqBlack10() { return Concat({B({0x02, 0x00, 0x02, 0x00}), Repeat({0xFF, 0xC0}, 10), Repeat({0x00, 0x00}, 6)}); }
Bytes FsqWhite8() { return Concat({B({0x01, 0x00, 0x01, 0x00}), Repeat({0x00}, 8)}); }
// GS 8 L blocks of the same pictures, one colour, with key code c1 c2.
Bytes GraphicsBlack10(int c1, int c2)
{
    return Concat({B({0x1D, 0x38, 0x4C, 0x1F, 0x00, 0x00, 0x00, 0x30, 0x43, 0x34, c1, c2, 0x01, 0x10, 0x00, 0x0A, 0x00, 0x31}),
        Repeat({0xFF, 0xC0}, 10)});
}
Bytes GraphicsWhite8(int c1, int c2)
{
    return Concat({B({0x1D, 0x38, 0x4C, 0x13, 0x00, 0x00, 0x00, 0x30, 0x43, 0x34, c1, c2, 0x01, 0x08, 0x00, 0x08, 0x00, 0x31}),
        Repeat({0x00}, 8)});
}

std::unique_ptr<_NV_DOWNLOAD_ITEM> Item(const QString& name, const Bytes& data, int imageSize = 0)
{
    auto item = std::make_unique<_NV_DOWNLOAD_ITEM>();
    item->strName = name;
    item->nImageSize = imageSize;
    item->nLength = int(data.size());
    item->pData = std::make_unique<BYTE[]>(data.size());
    std::copy(data.begin(), data.end(), item->pData.get());
    return item;
}

Bytes ItemBytes(const _NV_DOWNLOAD_ITEM& item)
{
    return Bytes(item.pData.get(), item.pData.get() + item.nLength);
}

Bytes FileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Bytes();
    const QByteArray all = f.readAll();
    return Bytes(all.begin(), all.end());
}

QStringList Entries(const QListWidget* list)
{
    QStringList v;
    for (int i = 0; i < list->count(); ++i)
        v << list->item(i)->text();
    return v;
}

class NVDownloadTest : public NVToolFixture {
protected:
    // Replies of an NV graphics printer: the key codes, its capacity and what remains.
    void AnswerGraphicsQueries(const Bytes& keyCodeReply)
    {
        m_sim->AddReply(Concat({kKeyCodeQuery}), keyCodeReply);
        m_sim->AddReply(kCapacityQuery, Concat({B({0x37, 0x30}), B("262144"), B({0x00})}));
        m_sim->AddReply(kRemainingQuery, Concat({B({0x37, 0x31}), B("262000"), B({0x00})}));
    }
};

// --- NV bit image (FS q) ---------------------------------------------------------------

struct ToolStreamCase {
    SimPrinter::Transport transport;
    std::vector<DWORD> pauses;
};

class NVBitImageFromTheTool : public NVDownloadTest, public ::testing::WithParamInterface<ToolStreamCase> {};

TEST_P(NVBitImageFromTheTool, ExactStream)
{
    WriteProfileInt(QStringLiteral("CurrentSettings"), QStringLiteral("ModelType"), 1);
    Connect(GetParam().transport);
    m_openPaths = {Bmp(QStringLiteral("a.bmp"), 10, 10, 0x000000), Bmp(QStringLiteral("b.bmp"), 8, 8, 0xFFFFFF)};
    CNVToolDlg tool;
    tool.OnOpenFile();
    ASSERT_EQ(1, tool.m_pInfo->nNVType);

    QString title, ready, status;
    bool saveShown = true;
    int progressMax = 0;
    m_onModal = [&](QDialog& d) -> int {
        auto* dlg = dynamic_cast<CNVTool_DownDlg*>(&d);
        if (!dlg)
            return IDCANCEL;
        title = dlg->windowTitle();
        ready = dlg->m_strStatus;
        saveShown = !dlg->m_btnSaveFile->isHidden();
        dlg->m_btnDownload->click();
        status = dlg->m_staticStatus->text();
        progressMax = dlg->m_ctrlProgress->maximum();
        EXPECT_TRUE(dlg->m_btnDownload->isEnabled());
        EXPECT_TRUE(dlg->m_btnClose->isEnabled());
        return IDOK;
    };
    tool.OnDownload();
    ASSERT_EQ(1, m_modalRuns);

    const Bytes expected = Concat({B({0x1C, 0x71, 0x02}), FsqBlack10(), FsqWhite8()});
    const Bytes got = ReceivedAfter(expected.size());
    EXPECT_EQ(expected, got) << tsysim::HexDiff(got, expected);
    // One second after the header, before any picture.
    const auto pauses = m_sleeper.Detailed();
    ASSERT_FALSE(pauses.empty());
    EXPECT_EQ(3u, pauses[0].received);
    EXPECT_EQ(GetParam().pauses, m_sleeper.Pauses());
    EXPECT_EQ((std::vector<unsigned>{182}), m_messages.Ids());
    EXPECT_EQ(unsigned(MB_ICONINFORMATION), m_messages.Messages()[0].type);

    EXPECT_EQ(QStringLiteral("HW-460C Image download manager"), title);
    EXPECT_EQ(QStringLiteral("Ready downloading."), ready);
    EXPECT_FALSE(saveShown);
    EXPECT_EQ(QStringLiteral("Downloading... b.bmp ( 2 / 2 ) "), status);
    EXPECT_EQ(20, progressMax);
    // The list keeps the type the download gave it.
    EXPECT_EQ(1, tool.m_listImages[0]->nType);
}

INSTANTIATE_TEST_SUITE_P(Interfaces, NVBitImageFromTheTool,
    ::testing::Values(ToolStreamCase{SimPrinter::Tcp, {1000, 2000}}, // a second an item at the end
        ToolStreamCase{SimPrinter::Pty, {1000}}));

struct ChunkCase {
    SimPrinter::Transport transport;
    // Pauses and how many bytes had arrived at each.
    std::vector<std::pair<DWORD, std::size_t>> pauses;
};

class NVBitImageChunks : public NVDownloadTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(NVBitImageChunks, ItemsOf4096And4097Bytes)
{
    Connect(GetParam().transport);
    CNVTool_DownDlg dlg;
    dlg.m_nNVType = 1;
    dlg.m_listItems.push_back(Item(QStringLiteral("four-k"), Bytes(4096, 0x00)));
    dlg.m_listItems.push_back(Item(QStringLiteral("four-k-and-one"), Bytes(4097, 0x00)));
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.OnDownloadStart();

    const std::size_t total = 3 + 4096 + 4097;
    const Bytes got = ReceivedAfter(total);
    ASSERT_EQ(total, got.size());
    EXPECT_EQ(B({0x1C, 0x71, 0x02}), Bytes(got.begin(), got.begin() + 3));
    std::vector<std::pair<DWORD, std::size_t>> pauses;
    for (const auto& p : m_sleeper.Detailed())
        pauses.emplace_back(p.ms, p.received);
    EXPECT_EQ(GetParam().pauses, pauses);
    EXPECT_EQ((std::vector<unsigned>{182}), m_messages.Ids());
}

INSTANTIATE_TEST_SUITE_P(Interfaces, NVBitImageChunks,
    ::testing::Values(
        // Serial: the 4096-byte item in one write, the other as 4096, a pause, then 1.
        ChunkCase{SimPrinter::Pty, {{1000, 3}, {300, 3 + 4096 + 4096}}},
        // Network: each item in one write (the port pauses 100 ms after a large send),
        // then a second an item.
        ChunkCase{SimPrinter::Tcp, {{1000, 3}, {100, 3 + 4096}, {100, 3 + 4096 + 4097}, {2000, 3 + 4096 + 4097}}}));

// --- A line that drops in the middle of a download ------------------------------------

struct DropCase {
    const char* name;
    int nvType;   // CNVTool_DownDlg's function; 0: the NV graphics auto-address download
    Bytes before; // what the download sends ahead of its items
    // Bytes of the items the printer takes before the line drops: 10000 is inside the
    // first item's write, 20000 its end (the second item's write then finds the line
    // gone and the manager connects again).
    std::size_t intoItems;
};

class NVDownloadOverADroppingLine : public NVDownloadTest, public ::testing::WithParamInterface<DropCase> {};

// Two items of 20,000 bytes, each one write on the network; the line drops halfway
// through the first, or after it. The download ends with message 181, never 182, and the printer
// gets nothing of it on a new connection: an item there without what went before it
// would be stored or printed as something else.
TEST_P(NVDownloadOverADroppingLine, EndsWithTheWriteFailure)
{
    const DropCase& c = GetParam();
    Connect(SimPrinter::Tcp);
    Bytes a(20000), b(20000);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = std::uint8_t(0x80 | (i % 97));
        b[i] = std::uint8_t(0x80 | (i % 89));
    }
    const std::size_t taken = c.before.size() + c.intoItems;
    ASSERT_TRUE(m_sim->WaitForEvents(tsysim::SimEvent::Connected, 1, 2000));
    const int first = m_sim->LastConnection();
    m_sim->DropAfterBytes(taken);
    std::vector<Bytes> items;
    if (c.nvType) {
        CNVTool_DownDlg dlg;
        dlg.m_nNVType = c.nvType;
        dlg.m_listItems.push_back(Item(QStringLiteral("a"), a));
        dlg.m_listItems.push_back(Item(QStringLiteral("b"), b));
        dlg.OnDownloadStart();
        for (const auto& item : dlg.m_listItems)
            items.push_back(ItemBytes(*item));
    } else {
        AnswerGraphicsQueries(B({0x37, 0x72, 0x40, 0x00}));
        CNVTool_Down_770Dlg dlg;
        dlg.m_listItems.push_back(Item(QStringLiteral("a"), a, 100));
        dlg.m_listItems.push_back(Item(QStringLiteral("b"), b, 100));
        dlg.OnAutoAddressDownload();
        for (const auto& item : dlg.m_listItems)
            items.push_back(ItemBytes(*item)); // with their key codes
    }
    EXPECT_EQ((std::vector<unsigned>{181}), m_messages.Ids());
    const Bytes stream = Concat({c.before, items[0], items[1]});
    const Bytes onFirst = m_sim->ReceivedOn(first);
    const Bytes sent(stream.begin(), stream.begin() + std::ptrdiff_t(taken));
    EXPECT_EQ(sent, onFirst) << tsysim::HexDiff(onFirst, sent).substr(0, 400);
    // Whether the write the line dropped in came back short or the next one found the
    // line gone (the manager then connects again), nothing more of the download.
    if (c.intoItems == 20000) {
        EXPECT_TRUE(m_sim->WaitForEvents(tsysim::SimEvent::Connected, std::size_t(first) + 1, 2000))
            << "the manager connected again";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Bytes(), m_sim->ReceivedOn(first + 1)) << m_sim->ReceivedOn(first + 1).size();
    EXPECT_EQ(sent, m_sim->ReceivedOn(first));
}

INSTANTIATE_TEST_SUITE_P(Functions, NVDownloadOverADroppingLine,
    ::testing::Values(DropCase{"BitImage", 1, B({0x1C, 0x71, 0x02}), 10000},
        DropCase{"TwoColour", 6, B({0x08, 0x5E, 0x37, 0x02, 0x00, 0x00, 0x00, 0x43, 0x00}), 10000},
        DropCase{"GraphicsAutoAddress", 0, kDeleteAll, 10000},
        DropCase{"BitImageBetweenItems", 1, B({0x1C, 0x71, 0x02}), 20000},
        DropCase{"TwoColourBetweenItems", 6, B({0x08, 0x5E, 0x37, 0x02, 0x00, 0x00, 0x00, 0x43, 0x00}), 20000},
        DropCase{"GraphicsAutoAddressBetweenItems", 0, kDeleteAll, 20000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NVDownloadTest, OldBitImageRunsTheResolutionDialogFirst)
{
    Connect(SimPrinter::Tcp);
    m_openPaths = {Bmp(QStringLiteral("a.bmp"), 16, 16), Bmp(QStringLiteral("b.bmp"), 16, 8),
        Bmp(QStringLiteral("c.bmp"), 8, 16)};
    CNVToolDlg tool;
    tool.OnOpenFile();
    tool.m_pInfo->nNVType = 0;

    Bytes expected = B({0x1B, 0x67, 0x00, 0x03});
    QStringList names;
    int progressMax = 0;
    m_onModal = [&](QDialog& d) -> int {
        if (auto* res = dynamic_cast<CNVTool_ResolutionDlg*>(&d)) {
            EXPECT_TRUE(res->m_radio[0]->isChecked());
            res->OnOK();
            return res->result();
        }
        auto* dlg = dynamic_cast<CNVTool_DownDlg*>(&d);
        if (!dlg)
            return IDCANCEL;
        for (const auto& item : dlg->m_listItems) {
            names << item->strName;
            expected = Concat({expected, ItemBytes(*item)});
        }
        EXPECT_EQ(6, dlg->m_listItems.front()->nLength);
        dlg->OnDownloadStart();
        progressMax = dlg->m_ctrlProgress->maximum();
        return IDOK;
    };
    tool.OnDownload();
    EXPECT_EQ(2, m_modalRuns);
    EXPECT_EQ((QStringList{QStringLiteral("HeadCommnad"), QStringLiteral("a.bmp"), QStringLiteral("b.bmp"),
                  QStringLiteral("c.bmp")}),
        names);
    EXPECT_EQ(40, progressMax);
    const Bytes got = ReceivedAfter(expected.size());
    EXPECT_EQ(expected, got) << tsysim::HexDiff(got, expected);
    // No pause after the ESC g header; a second an item at the end on the network.
    EXPECT_EQ((std::vector<DWORD>{4000}), m_sleeper.Pauses());
    EXPECT_EQ((std::vector<unsigned>{182}), m_messages.Ids());
}

TEST_F(NVDownloadTest, OldBitImageCancelledAtTheResolution)
{
    Connect(SimPrinter::Tcp);
    m_openPaths = {Bmp(QStringLiteral("a.bmp"), 16, 16)};
    CNVToolDlg tool;
    tool.OnOpenFile();
    tool.m_pInfo->nNVType = 0;
    m_onModal = [](QDialog&) { return IDCANCEL; };
    tool.OnDownload();
    EXPECT_EQ(1, m_modalRuns);
    EXPECT_EQ(0u, m_sim->ReceivedCount());
}

// --- NV graphics (GS 8 L) ------------------------------------------------------------

TEST_F(NVDownloadTest, NVGraphicsAutoAddressFromTheToolOverTcp)
{
    Connect(SimPrinter::Tcp);
    // After the download the printer lists the two new codes.
    m_sim->AddReply(kKeyCodeQuery, Concat({B({0x37, 0x72, 0x40}), B("0001"), B({0x00})}));
    m_sim->AddReply(kCapacityQuery, Concat({B({0x37, 0x30}), B("262144"), B({0x00})}));
    m_sim->AddReply(kRemainingQuery, Concat({B({0x37, 0x31}), B("262000"), B({0x00})}));
    m_sim->AddReply(kKeyCodeQuery, Concat({B({0x37, 0x72, 0x40}), B("A1"), B({0x00})}), 1);
    m_openPaths = {Bmp(QStringLiteral("a.bmp"), 10, 10, 0x000000), Bmp(QStringLiteral("b.bmp"), 8, 8, 0xFFFFFF)};
    CNVToolDlg tool;
    tool.OnOpenFile();
    ASSERT_EQ(2, tool.m_pInfo->nNVType);

    QStringList before, after;
    QString title, freeBefore, freeAfter;
    int freeBytes = 0;
    m_onModal = [&](QDialog& d) -> int {
        auto* dlg = dynamic_cast<CNVTool_Down_770Dlg*>(&d);
        if (!dlg)
            return IDCANCEL;
        title = dlg->windowTitle();
        before = Entries(dlg->m_lstUsedCodes);
        freeBefore = dlg->m_staticFreeBytes->text();
        dlg->m_btnAutoDownload->click();
        after = Entries(dlg->m_lstUsedCodes);
        freeAfter = dlg->m_staticFreeBytes->text();
        freeBytes = dlg->m_nFreeBytes;
        EXPECT_TRUE(dlg->m_btnUserDownload->isEnabled());
        EXPECT_EQ(QStringLiteral("Downloading... b.bmp ( 2 / 2 ) "), dlg->m_staticStatus->text());
        return IDOK;
    };
    tool.OnDownload();

    const Bytes opening = Concat({kEscInit, kKeyCodeQuery, kEscInit, kCapacityQuery, kRemainingQuery});
    const Bytes download = Concat({kDeleteAll, GraphicsBlack10('0', '0'), GraphicsWhite8('0', '1'), kEscInit, kKeyCodeQuery});
    const Bytes expected = Concat({opening, download});
    const Bytes got = ReceivedAfter(expected.size());
    EXPECT_EQ(expected, got) << tsysim::HexDiff(got, expected);
    EXPECT_EQ((std::vector<DWORD>{200, 100, 100, 2000, 3000, 200}), m_sleeper.Pauses());
    EXPECT_EQ((std::vector<unsigned>{182}), m_messages.Ids());

    EXPECT_EQ(QStringLiteral("HW-460C NV Download Manager"), title);
    EXPECT_EQ((QStringList{QStringLiteral("A1")}), before);
    EXPECT_EQ((QStringList{QStringLiteral("00"), QStringLiteral("01")}), after);
    EXPECT_EQ(QStringLiteral("262144"), freeBefore);
    // The shown figure counts the pictures down (20 and 8 bytes); the member keeps its value.
    EXPECT_EQ(QStringLiteral("262116"), freeAfter);
    EXPECT_EQ(262144, freeBytes);
}

TEST_F(NVDownloadTest, NVGraphicsOverSerial)
{
    Connect(SimPrinter::Pty);
    AnswerGraphicsQueries(Concat({B({0x37, 0x72, 0x40}), B("00"), B({0x00})}));
    CNVTool_Down_770Dlg dlg;
    CJImage3 kit;
    for (int i = 0; i < 2; ++i) {
        CNVPixelSource black(10, 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                black.SetPixel(x, y, 0);
        const BYTE key[2] = {0, 0};
        int len = 0;
        auto block = kit.MakeNVGraphics(&len, &black, 10, 10, key, 1);
        ASSERT_TRUE(block);
        dlg.m_listItems.push_back(Item(QStringLiteral("p%1").arg(i), Bytes(block.get(), block.get() + len), 20));
    }
    dlg.OnInitDialog();
    EXPECT_EQ((QStringList{QStringLiteral("00")}), Entries(dlg.m_lstUsedCodes));
    dlg.OnAutoAddressDownload();
    const Bytes expected = Concat({kEscInit, kKeyCodeQuery, kEscInit, kCapacityQuery, kRemainingQuery, kDeleteAll,
        GraphicsBlack10('0', '0'), GraphicsBlack10('0', '1'), kEscInit, kKeyCodeQuery});
    const Bytes got = ReceivedAfter(expected.size());
    EXPECT_EQ(expected, got) << tsysim::HexDiff(got, expected);
    // The key-code list waits a second off the network; no per-item end wait.
    EXPECT_EQ((std::vector<DWORD>{1000, 100, 100, 2000, 1000}), m_sleeper.Pauses());
}

struct KeyCodeCase {
    const char* name;
    Bytes reply;
    bool accepted;
    QStringList codes;
    int queries; // key-code queries sent
    int emptyWaits; // 300 ms waits for replies that did not come
};

class NVKeyCodeList : public NVDownloadTest, public ::testing::WithParamInterface<KeyCodeCase> {};

TEST_P(NVKeyCodeList, ReadBackFromThePrinter)
{
    const KeyCodeCase& c = GetParam();
    Connect(SimPrinter::Tcp);
    if (!c.reply.empty())
        m_sim->AddReply(kKeyCodeQuery, c.reply);
    CNVTool_Down_770Dlg dlg;
    dlg.m_lstUsedCodes->addItem(QStringLiteral("stale"));
    EXPECT_EQ(c.accepted ? TRUE : FALSE, dlg.ReadKeyCodeList());
    EXPECT_EQ(c.codes, Entries(dlg.m_lstUsedCodes));
    int queries = 0;
    for (const Bytes& cmd : m_sim->Commands())
        queries += cmd == kKeyCodeQuery ? 1 : 0;
    EXPECT_EQ(c.queries, queries);
    EXPECT_EQ(c.emptyWaits, CountOf(m_sleeper.Pauses(), 300));
    EXPECT_TRUE(m_messages.Ids().empty());
}

INSTANTIATE_TEST_SUITE_P(Replies, NVKeyCodeList,
    ::testing::Values(
        KeyCodeCase{"TwoCodes", B({0x37, 0x72, 0x41, 0x41, 0x31, 0x42, 0x32, 0x00}), true,
            {QStringLiteral("A1"), QStringLiteral("B2")}, 1, 0},
        KeyCodeCase{"LeadingBytesSkipped", B({0x11, 0x22, 0x37, 0x72, 0x40, 0x41, 0x31, 0x00}), true,
            {QStringLiteral("A1")}, 1, 0},
        KeyCodeCase{"EmptyListIsNotAccepted", B({0x37, 0x72, 0x40, 0x00}), false, {}, 2, 0},
        KeyCodeCase{"WrongHeader", B({0x37, 0x71, 0x40, 0x41, 0x31, 0x00}), false, {}, 2, 0},
        // No final 00: the collection ends after eleven empty reads, the half pair is dropped.
        KeyCodeCase{"UnterminatedReply", B({0x37, 0x72, 0x40, 0x41, 0x31, 0x42}), true, {QStringLiteral("A1")}, 1, 11},
        // A silent printer: two attempts, each ending after eleven empty reads.
        KeyCodeCase{"Silent", Bytes(), false, {}, 2, 22}),
    [](const ::testing::TestParamInfo<KeyCodeCase>& info) { return std::string(info.param.name); });

TEST_F(NVDownloadTest, AReplyThatNeverEndsIsCutOff)
{
    Connect(SimPrinter::Tcp);
    m_sim->SetSilent(true);
    // A line that keeps bringing bytes that are no reply: neither an empty read nor a
    // final 00 ends the collection, its bound does, while the bytes still come.
    std::atomic<bool> flooding{true};
    std::atomic<bool> floodRanOut{false};
    std::thread flood([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (flooding && std::chrono::steady_clock::now() < until) {
            m_sim->SendRaw(B({0x11, 0x22, 0x33}));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        floodRanOut = flooding.load();
    });
    CNVTool_Down_770Dlg dlg;
    const BOOL ok = dlg.ReadKeyCodeList();
    EXPECT_FALSE(floodRanOut) << "the collection ended only once the line fell silent";
    flooding = false;
    flood.join();
    EXPECT_EQ(FALSE, ok);
    EXPECT_EQ(0, dlg.m_lstUsedCodes->count());
}

TEST_F(NVDownloadTest, DeleteAddressClearsTheList)
{
    Connect(SimPrinter::Tcp);
    CNVTool_Down_770Dlg dlg;
    dlg.m_lstUsedCodes->addItems({QStringLiteral("00"), QStringLiteral("01")});
    dlg.m_btnDeleteAddress->click();
    const Bytes got = ReceivedAfter(kDeleteAll.size());
    EXPECT_EQ(kDeleteAll, got) << tsysim::HexDiff(got, kDeleteAll);
    EXPECT_EQ(0, dlg.m_lstUsedCodes->count());
    ASSERT_EQ(1u, m_messages.Messages().size());
    EXPECT_EQ(178u, m_messages.Messages()[0].id);
    EXPECT_EQ(QStringLiteral("Completed printer flash memory delete!\r\nWait a few minute!"), m_messages.Messages()[0].text);
    EXPECT_EQ(unsigned(MB_ICONINFORMATION), m_messages.Messages()[0].type);
}

// Delete-all is a command on its own: its success waits for the printer's network stack.
// A line lost before it acknowledged the command sends it once more on a new link and
// then succeeds; a printer that cannot be reached again gets no success, and neither
// does one whose stack took the command but that reset the connection before reading it.
TEST_F(NVDownloadTest, DeleteAddressSucceedsOnlyOnceThePrinterHasTheCommand)
{
    enum class Loss { BeforeAck, PrinterGone, TakenNeverRead };
    const struct {
        const char* name;
        Loss loss;
        Bytes onNewLink;
        unsigned message;
    } cases[] = {
        {"reopened", Loss::BeforeAck, kDeleteAll, 178},
        {"printer gone", Loss::PrinterGone, Bytes(), 523},
        {"taken, never read, reset", Loss::TakenNeverRead, Bytes(), 523},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tsysim::TestPrinter printer(ReplyArrival::Block);
        printer.DelayAcknowledgements(c.loss != Loss::TakenNeverRead);
        ASSERT_TRUE(g_PortMng.SetSettings(tsysim::SettingsFor(INTERFACE_LAN), INTERFACE_LAN));
        ASSERT_TRUE(g_PortMng.Open());
        tsysim::RecordingSleeper sleeper;
        m_messages.Clear();
        CNVTool_Down_770Dlg dlg;
        dlg.m_lstUsedCodes->addItems({QStringLiteral("00"), QStringLiteral("01")});
        if (c.loss == Loss::TakenNeverRead) {
            // The stack acknowledges the whole command, the printer does not read it,
            // and the line drops: the reset loses it.
            printer.SetReading(false);
            printer.ResetAfter(kDeleteAll.size());
        } else {
            // The line drops with the command handed over, before anything acknowledged it.
            printer.ResetAfter(0);
        }
        if (c.loss == Loss::PrinterGone)
            printer.RefuseOpens(1);
        dlg.OnDeleteAddress();
        printer.SetReading(true);
        EXPECT_EQ(printer.Link(1), Bytes());
        EXPECT_EQ(printer.Link(2), c.onNewLink) << tsysim::HexDiff(printer.Link(2), c.onNewLink);
        EXPECT_EQ((std::vector<unsigned>{c.message}), m_messages.Ids());
        EXPECT_EQ(c.message == 178 ? 0 : 2, dlg.m_lstUsedCodes->count()) << "the printer may still hold its pictures";
        EXPECT_EQ(sleeper.Pauses(), std::vector<DWORD>({150}));
    }
}

TEST_F(NVDownloadTest, UserDefinedAddressesRefuseUsedCodes)
{
    Connect(SimPrinter::Tcp);
    AnswerGraphicsQueries(Concat({B({0x37, 0x72, 0x40}), B("Z"), B({0x00, 0x00})}));
    CNVTool_Down_770Dlg dlg;
    dlg.m_listItems.push_back(Item(QStringLiteral("a.bmp"), GraphicsBlack10(0, 0), 20));
    dlg.m_listItems.push_back(Item(QStringLiteral("b.bmp"), GraphicsWhite8(0, 0), 8));
    dlg.m_lstUsedCodes->addItem(QStringLiteral("A1"));

    int asked = 0;
    m_onModal = [&](QDialog& d) -> int {
        auto* addr = dynamic_cast<CNVTool_Down_AddrdefDlg*>(&d);
        if (!addr)
            return IDCANCEL;
        ++asked;
        EXPECT_EQ((QStringList{QStringLiteral("A1")}), addr->m_listUsedCodes);
        EXPECT_EQ(QStringLiteral("00"), addr->m_editAddress->text());
        if (asked == 1) {
            addr->m_editAddress->setText(QStringLiteral("A1"));
            addr->OnOK();
            EXPECT_NE(IDOK, addr->result()); // still open
            addr->m_editAddress->setText(QStringLiteral("Z"));
        } else {
            addr->m_editAddress->setText(QStringLiteral("a1")); // codes compare case-sensitively
        }
        addr->OnOK();
        return addr->result();
    };
    dlg.OnUserDefinedDownload();
    EXPECT_EQ(2, asked);
    const Bytes expected = Concat({GraphicsBlack10('Z', 0x00), GraphicsWhite8('a', '1'), kEscInit, kKeyCodeQuery});
    const Bytes got = ReceivedAfter(expected.size());
    EXPECT_EQ(expected, got) << tsysim::HexDiff(got, expected);
    EXPECT_EQ((std::vector<unsigned>{185, 182}), m_messages.Ids());
    EXPECT_EQ(262144 - 28, dlg.m_nFreeBytes);
    EXPECT_EQ(QStringLiteral("262116"), dlg.m_staticFreeBytes->text());
    EXPECT_EQ((std::vector<DWORD>{2000, 200}), m_sleeper.Pauses());
}

TEST_F(NVDownloadTest, UserDefinedAddressCancelled)
{
    Connect(SimPrinter::Tcp);
    CNVTool_Down_770Dlg dlg;
    dlg.m_listItems.push_back(Item(QStringLiteral("a.bmp"), GraphicsBlack10(0, 0), 20));
    m_onModal = [](QDialog&) { return IDCANCEL; };
    dlg.OnUserDefinedDownload();
    EXPECT_EQ((std::vector<unsigned>{183}), m_messages.Ids());
    EXPECT_EQ(0u, m_sim->ReceivedCount());
    EXPECT_TRUE(dlg.m_btnAutoDownload->isEnabled());
    EXPECT_TRUE(dlg.m_btnClose->isEnabled());
}

TEST_F(NVDownloadTest, KeyCodeDialogNeedsACharacter)
{
    CNVTool_Down_AddrdefDlg dlg;
    dlg.m_editAddress->setText(QString());
    EXPECT_FALSE(dlg.m_btnOK->isEnabled());
    dlg.OnOK();
    EXPECT_NE(IDOK, dlg.result());
    dlg.m_editAddress->setText(QStringLiteral("7"));
    dlg.OnOK();
    EXPECT_EQ(IDOK, dlg.result());
    EXPECT_EQ('7', dlg.m_byKeyCode[0]);
    EXPECT_EQ(0, dlg.m_byKeyCode[1]);
}

// --- Two-colour NV image -------------------------------------------------------------

TEST_F(NVDownloadTest, TwoColourHeaderAfterTheFirmwareCheck)
{
    Connect(SimPrinter::Tcp);
    CNVTool_DownDlg dlg;
    dlg.m_nNVType = 6;
    dlg.m_listItems.push_back(Item(QStringLiteral("a.bmp"), Bytes(600, 0x00)));
    dlg.m_listItems.push_back(Item(QStringLiteral("b.bmp"), Bytes(400, 0x00)));
    dlg.m_nTotalLength = 1000;
    dlg.m_nImageCount = 2;
    m_onModal = [](QDialog& d) {
        static_cast<CNVTool_DownDlg&>(d).OnDownloadStart();
        return IDOK;
    };
    EXPECT_EQ(IDOK, dlg.exec());
    EXPECT_EQ(1, m_modalRuns);
    const Bytes expected = Concat({kFirmwareCheck, B({0x08, 0x5E, 0x37, 0xEA, 0x03, 0x00, 0x00, 0x43, 0x02}), Bytes(1000, 0x00)});
    const Bytes got = ReceivedAfter(expected.size());
    EXPECT_EQ(expected, got) << tsysim::HexDiff(got, expected);
    EXPECT_EQ((std::vector<DWORD>{100, 2000}), m_sleeper.Pauses());
    EXPECT_EQ((std::vector<unsigned>{182}), m_messages.Ids());
}

TEST_F(NVDownloadTest, FirmwareCheckComparesUnsignedBytes)
{
    struct Case {
        BYTE reply;
        BYTE accepted;
        bool ok;
    } cases[] = {
        {0x6F, 0x6F, true},
        {0x62, 0x6F, false},
        // A type byte of 80h or more matches its own entry; FF is a spare slot.
        {0xEF, 0xEF, true},
        {0xFF, 0xFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reply));
        Connect(SimPrinter::Tcp);
        m_sim->SetTypeByte(c.reply);
        CurrentPrinterInfo()->byModelIDs[0] = c.accepted;
        m_messages.Clear();
        m_modalRuns = 0;
        m_onModal = [](QDialog&) { return IDOK; };
        CNVTool_DownDlg dlg;
        dlg.m_nNVType = 6;
        EXPECT_EQ(IDOK, dlg.exec());
        EXPECT_EQ(c.ok ? 1 : 0, m_modalRuns);
        if (c.ok) {
            EXPECT_TRUE(m_messages.Ids().empty());
        } else {
            ASSERT_EQ((std::vector<unsigned>{476}), m_messages.Ids());
            EXPECT_EQ(QStringLiteral("This F/W version is not supported!!!\n Please update printer F/W!!"),
                m_messages.Messages()[0].text);
        }
        g_PortMng.Close();
        m_sleeper.Attach(nullptr);
        m_sim.reset();
    }
}

TEST_F(NVDownloadTest, FirmwareCheckOnSerialMakesAllTenFurtherReads)
{
    Connect(SimPrinter::Pty);
    // The first byte does not match, the second does; the check still reads ten times.
    m_sim->AddReply(B({0x1D, 0x49, 0x03}), B({0x62, 0x6F}));
    CNVTool_DownDlg dlg;
    EXPECT_EQ(TRUE, dlg.CheckFirmware());
    const auto pauses = m_sleeper.Pauses();
    // Eleven waits of the check; each of the nine empty reads reopens the port (150 ms,
    // then the serial open's own 100 ms).
    EXPECT_EQ(9, CountOf(pauses, 150));
    EXPECT_EQ(11 + 9, CountOf(pauses, 100));
    EXPECT_TRUE(m_messages.Ids().empty());
}

// --- Failures and files --------------------------------------------------------------

TEST_F(NVDownloadTest, WriteFailuresAreReported)
{
    // No port: every write fails.
    {
        CNVTool_DownDlg dlg;
        dlg.m_nNVType = 1;
        dlg.m_listItems.push_back(Item(QStringLiteral("a"), Bytes(10, 0)));
        dlg.OnDownloadStart();
        EXPECT_EQ((std::vector<unsigned>{524}), m_messages.Ids());
        EXPECT_TRUE(dlg.m_btnDownload->isEnabled());
    }
    m_messages.Clear();
    {
        CNVTool_DownDlg dlg;
        dlg.m_nNVType = 6;
        dlg.OnDownloadStart();
        EXPECT_EQ((std::vector<unsigned>{188}), m_messages.Ids());
        m_messages.Clear();
        EXPECT_EQ(FALSE, dlg.CheckFirmware());
        EXPECT_EQ((std::vector<unsigned>{524}), m_messages.Ids());
    }
    m_messages.Clear();
    {
        CNVTool_Down_770Dlg dlg;
        dlg.OnInitDialog();
        // The capacity query reports with the information icon; the key-code list says nothing.
        ASSERT_EQ((std::vector<unsigned>{524}), m_messages.Ids());
        EXPECT_EQ(unsigned(MB_ICONINFORMATION), m_messages.Messages()[0].type);
        EXPECT_EQ(QStringLiteral("0"), dlg.m_staticFreeBytes->text());
        m_messages.Clear();
        dlg.m_listItems.push_back(Item(QStringLiteral("a"), GraphicsBlack10(0, 0), 20));
        dlg.OnAutoAddressDownload();
        // The delete-all failure does not stop the download; the block write does.
        EXPECT_EQ((std::vector<unsigned>{523, 181}), m_messages.Ids());
        EXPECT_TRUE(dlg.m_btnAutoDownload->isEnabled());
        EXPECT_TRUE(dlg.m_btnGetAddress->isEnabled());
    }
}

// A USB or parallel printer behind the device layer that takes its first nTake bytes and
// then nothing more: the device says it cannot take data, until the write gives up.
class TakesOnlyPart : public IPortDeviceOps {
public:
    explicit TakesOnlyPart(std::size_t nTake) : m_nTake(nTake) { m_previous = SetPortDeviceOps(this); }
    ~TakesOnlyPart() override { SetPortDeviceOps(m_previous); }
    TakesOnlyPart(const TakesOnlyPart&) = delete;
    TakesOnlyPart& operator=(const TakesOnlyPart&) = delete;

    int Open(const QString&, int) override { return 40; }
    void Close(int) override {}
    ssize_t Write(int, const void* pData, std::size_t nLength) override
    {
        const std::size_t n = std::min(nLength, m_nTake - received.size());
        if (n == 0)
            return -EAGAIN;
        const auto* p = static_cast<const std::uint8_t*>(pData);
        received.insert(received.end(), p, p + n);
        return ssize_t(n);
    }
    ssize_t Read(int, void*, std::size_t) override { return -EAGAIN; }
    int Poll(int, short events) override { return events & POLLOUT; }
    int Ioctl(int, unsigned long request, void* arg) override
    {
        if (request == LPGETSTATUS)
            *static_cast<int*>(arg) = LP_PBUSY | LP_PSELECD | LP_PERRORP; // ready
        return 0;
    }
    int Lock(int) override { return 0; }

    Bytes received;

private:
    std::size_t m_nTake;
    IPortDeviceOps* m_previous = nullptr;
};

// A serial line whose last byte of every write stays in the output queue.
int OneByteStuck(int)
{
    return 1;
}

enum class NVKind { BitImage, TwoColour, Graphics };

struct ShortWriteCase {
    const char* name;
    int nInterface;
    NVKind kind;
    std::size_t nTake; // USB and parallel: what the printer takes
    unsigned message;
};

void PrintTo(const ShortWriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class NVShortWrite : public NVDownloadTest, public ::testing::WithParamInterface<ShortWriteCase> {
protected:
    void TearDown() override
    {
        SetComOutQueueQuery(nullptr);
        g_PortMng.Close(); // while the device double is still in place
        m_device.reset();
        NVDownloadTest::TearDown();
    }
    std::unique_ptr<TakesOnlyPart> m_device;
};

// A header or block the printer took only part of ends the download with its failure
// message; the rest is not sent and no success is reported.
TEST_P(NVShortWrite, IsReportedAsAFailure)
{
    const ShortWriteCase& c = GetParam();
    _PORT_SETTINGS s;
    if (c.nInterface == INTERFACE_SERIAL) {
        Connect(SimPrinter::Pty);
        SetComOutQueueQuery(&OneByteStuck);
        // The stuck byte is given up at the write limit; a short one keeps the test quick.
        auto* com = static_cast<CPortCom*>(g_PortMng.Port());
        com->m_Settings.Timeouts.WriteTotalTimeoutMultiplier = 0;
        com->m_Settings.Timeouts.WriteTotalTimeoutConstant = 50;
    } else {
        m_device = std::make_unique<TakesOnlyPart>(c.nTake);
        s.strPortName = c.nInterface == INTERFACE_USB ? QStringLiteral("/dev/usb/lp0") : QStringLiteral("LPT1");
        ASSERT_TRUE(g_PortMng.SetSettings(s, c.nInterface));
        ASSERT_EQ(c.nInterface, g_PortMng.m_nInterface);
        ASSERT_TRUE(g_PortMng.Open());
    }

    const Bytes header6 = B({0x08, 0x5E, 0x37, 0x0C, 0x00, 0x00, 0x00, 0x43, 0x01});
    Bytes sent;
    if (c.kind == NVKind::Graphics) {
        CNVTool_Down_770Dlg dlg;
        dlg.m_listItems.push_back(Item(QStringLiteral("a"), GraphicsBlack10(0, 0), 20));
        dlg.OnAutoAddressDownload();
        sent = Concat({kDeleteAll, GraphicsBlack10('0', '0')});
    } else {
        CNVTool_DownDlg dlg;
        dlg.m_nNVType = c.kind == NVKind::BitImage ? 1 : 6;
        dlg.m_listItems.push_back(Item(QStringLiteral("a"), Bytes(10, 0x55)));
        dlg.m_nTotalLength = 10;
        dlg.m_nImageCount = 1;
        dlg.OnDownloadStart();
        sent = Concat({c.kind == NVKind::BitImage ? B({0x1C, 0x71, 0x01}) : header6, Bytes(10, 0x55)});
    }

    EXPECT_EQ((std::vector<unsigned>{c.message}), m_messages.Ids());
    if (m_device) {
        EXPECT_EQ(Bytes(sent.begin(), sent.begin() + c.nTake), m_device->received);
    }
}

INSTANTIATE_TEST_SUITE_P(Interfaces, NVShortWrite,
    ::testing::Values(ShortWriteCase{"UsbBitImageHeader", INTERFACE_USB, NVKind::BitImage, 2, 524},
        ShortWriteCase{"ParallelBitImageHeader", INTERFACE_PARALLEL, NVKind::BitImage, 1, 524},
        ShortWriteCase{"SerialBitImageHeader", INTERFACE_SERIAL, NVKind::BitImage, 0, 524},
        ShortWriteCase{"UsbTwoColourHeader", INTERFACE_USB, NVKind::TwoColour, 5, 188},
        ShortWriteCase{"SerialTwoColourHeader", INTERFACE_SERIAL, NVKind::TwoColour, 0, 188},
        ShortWriteCase{"ParallelTwoColourBlock", INTERFACE_PARALLEL, NVKind::TwoColour, 9 + 4, 181},
        ShortWriteCase{"UsbGraphicsBlock", INTERFACE_USB, NVKind::Graphics, 10 + 7, 181},
        ShortWriteCase{"ParallelGraphicsBlock", INTERFACE_PARALLEL, NVKind::Graphics, 10 + 27, 181}),
    [](const ::testing::TestParamInfo<ShortWriteCase>& info) { return std::string(info.param.name); });

TEST_F(NVDownloadTest, PrnFilesOfEachDialog)
{
    CurrentPrinterInfo()->bSaveFile = 1;
    {
        CNVTool_DownDlg dlg;
        dlg.m_nNVType = 1;
        dlg.m_listItems.push_back(Item(QStringLiteral("a"), FsqBlack10()));
        dlg.m_listItems.push_back(Item(QStringLiteral("b"), FsqWhite8()));
        ASSERT_TRUE(dlg.OnInitDialog());
        EXPECT_FALSE(dlg.m_btnSaveFile->isHidden());
        m_savePath = Path(QStringLiteral("fsq.prn"));
        dlg.m_btnSaveFile->click();
        EXPECT_EQ(QStringLiteral("Print files(*.prn)"), m_lastFilter);
        EXPECT_EQ(FileChoice::Save, m_files.Last().mode);
        EXPECT_EQ(QStringLiteral("prn"), m_files.Last().defaultSuffix);
        EXPECT_EQ(Concat({B({0x1C, 0x71, 0x02}), FsqBlack10(), FsqWhite8()}), FileBytes(m_savePath));

        dlg.m_nNVType = 6; // the two-colour file has no header
        m_savePath = Path(QStringLiteral("two.prn"));
        dlg.OnSaveFile();
        EXPECT_EQ(Concat({FsqBlack10(), FsqWhite8()}), FileBytes(m_savePath));
    }
    {
        CNVTool_Down_770Dlg dlg;
        dlg.m_listItems.push_back(Item(QStringLiteral("a"), GraphicsBlack10(0, 0)));
        dlg.m_listItems.push_back(Item(QStringLiteral("b"), GraphicsWhite8(0, 0)));
        m_savePath = Path(QStringLiteral("graphics.prn"));
        dlg.OnSaveFile();
        EXPECT_EQ(Concat({GraphicsBlack10('0', '0'), GraphicsWhite8('0', '1')}), FileBytes(m_savePath));
    }
    EXPECT_EQ((std::vector<unsigned>{435, 435, 435}), m_messages.Ids());

    m_messages.Clear();
    CNVTool_DownDlg dlg;
    dlg.m_listItems.push_back(Item(QStringLiteral("a"), FsqBlack10()));
    m_savePath.clear();
    dlg.OnSaveFile();
    EXPECT_EQ((std::vector<unsigned>{431}), m_messages.Ids());
    // A file that cannot be written is reported, not announced as saved.
    m_messages.Clear();
    m_savePath = Path(QStringLiteral("no-such-folder/x.prn"));
    dlg.OnSaveFile();
    EXPECT_EQ((std::vector<unsigned>{524}), m_messages.Ids());
}

// Over the network the items do not wait for the printer's acknowledgement; the
// download does, after the pause that follows them, before it shows success. Here the
// printer's stack acknowledges nothing until asked, and the line drops during that pause:
// the download ends with 181, not 182, and nothing of it goes over the new link.
TEST_F(NVDownloadTest, ItemsNeverAcknowledgedEndTheDownloadWithItsFailure)
{
    const struct {
        const char* name;
        NVKind kind;
        std::vector<DWORD> pauses; // the last one is where the line drops
    } cases[] = {
        {"bit image", NVKind::BitImage, {1000, 2000}},
        {"two colour", NVKind::TwoColour, {2000}},
        {"graphics", NVKind::Graphics, {2000, 3000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tsysim::TestPrinter printer(ReplyArrival::Block);
        printer.DelayAcknowledgements(true);
        ASSERT_TRUE(g_PortMng.SetSettings(tsysim::SettingsFor(INTERFACE_LAN), INTERFACE_LAN));
        ASSERT_TRUE(g_PortMng.Open());
        const DWORD dropAt = c.pauses.back();
        tsysim::RecordingSleeper sleeper(
            [&printer, dropAt](DWORD ms) -> DWORD {
                if (ms == dropAt)
                    printer.DropLine();
                return 0;
            },
            tsysim::RecordingSleeper::Clock::Fake);
        m_messages.Clear();
        if (c.kind == NVKind::Graphics) {
            CNVTool_Down_770Dlg dlg;
            dlg.m_listItems.push_back(Item(QStringLiteral("a"), GraphicsBlack10(0, 0), 20));
            dlg.m_listItems.push_back(Item(QStringLiteral("b"), GraphicsWhite8(0, 0), 20));
            dlg.OnAutoAddressDownload();
        } else {
            CNVTool_DownDlg dlg;
            dlg.m_nNVType = c.kind == NVKind::BitImage ? 1 : 6;
            dlg.m_listItems.push_back(Item(QStringLiteral("a"), FsqBlack10()));
            dlg.m_listItems.push_back(Item(QStringLiteral("b"), FsqWhite8()));
            dlg.OnDownloadStart();
        }
        EXPECT_EQ((std::vector<unsigned>{181}), m_messages.Ids());
        std::vector<DWORD> pauses = c.pauses;
        pauses.push_back(150); // the link is made again, for what follows
        EXPECT_EQ(pauses, sleeper.Pauses());
        EXPECT_EQ(2, printer.Links());
        g_PortMng.Close();
        EXPECT_EQ(Bytes(), printer.Link(2));
    }
}

} // namespace
