// The NV image tool dialog: opening, the NV function, adding and removing pictures,
// selection and preview, brightness, the keys that end it, and the views that scroll
// together.
#include "NVDlgTestSupport.h"
#include "nvtool/DlgScrollView.h"
#include "nvtool/NVImageList.h"
#include "nvtool/NVTool_Down_770Dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>

using namespace nvdlgtest;

namespace {

// Tests drive a CNVToolDlg without running its own modal loop. A test first changes the printer
// record, the profile or m_openPaths, then builds the dialog, calls its handlers or emits widget
// signals, and reads the public members. The order matters because the dialog takes its limits and
// NV function from the record and the profile while it is built. Messages collect in m_messages,
// where their ids and order are compared. Pictures are small bitmaps written by Bmp, so sizes in
// bytes can be worked out by hand.
class NVToolDlgTest : public NVToolFixture {
protected:
    // The fallback of -99 means nothing is stored; it lies apart from the model types the tests
    // write, which go down to -3.
    static int StoredModelType() { return GetProfileInt(QStringLiteral("CurrentSettings"), QStringLiteral("ModelType"), -99); }
    // Each row must already have an item in this column, because the item pointer is used
    // unchecked.
    static QStringList Column(const QTableWidget* t, int col)
    {
        QStringList v;
        for (int r = 0; r < t->rowCount(); ++r)
            v << t->item(r, col)->text();
        return v;
    }
};

TEST_F(NVToolDlgTest, OpensEmptyWithTheRecordsLimits)
{
    CNVToolDlg dlg;
    EXPECT_EQ(QStringLiteral("NV Image Tool"), dlg.windowTitle());
    // The text is compared whole here, including the line break; later tests look at parts of it.
    EXPECT_EQ(QChar(0x25B6) + QStringLiteral(" Logo Files : 0 / 256 \r\n") + QChar(0x25B6)
            + QStringLiteral(" Logo Size Total : 0 / 256 KByte"),
        dlg.m_strInfo);
    EXPECT_EQ(512, dlg.m_nMaxWidth);
    EXPECT_EQ(0, dlg.m_listCtrl->rowCount());
    EXPECT_EQ(nullptr, dlg.m_pViewSource->m_pImage);
    EXPECT_EQ(nullptr, dlg.m_pViewTransformed->m_pImage);
    // HW-460C: one dither method after "None", no grayscale, the function is the operator's.
    ASSERT_EQ(2, dlg.m_comboDither->count());
    EXPECT_EQ(QStringLiteral("Error Diffusion"), dlg.m_comboDither->itemText(1));
    EXPECT_EQ(2, dlg.m_comboNVFunction->count());
    EXPECT_TRUE(dlg.m_comboNVFunction->isEnabled());
    EXPECT_FALSE(dlg.m_checkGrayscale->isEnabled());
    // isHidden reports an explicit hide, so it is meaningful although the dialog is never shown;
    // isVisible would be false for the enabled widgets too.
    EXPECT_TRUE(dlg.m_checkGrayscale->isHidden());
    EXPECT_TRUE(dlg.m_sliderBrightness->isEnabled());
    EXPECT_EQ(-30, dlg.m_sliderBrightness->minimum());
    EXPECT_EQ(30, dlg.m_sliderBrightness->maximum());
}

TEST_F(NVToolDlgTest, NVFunctionFromTheProfileOrFixedByTheRecord)
{
    // With nvFunction 2 the stored type decides, clamped to 1..2, and row is nvType - 1: a stored
    // 6 gives type 2 and row 1.
    struct Case {
        int nvFunction;
        int storedModelType; // -1: none stored
        int nvType;
        int row;
        bool comboEnabled;
    } cases[] = {
        {2, -1, 2, 1, true},
        {2, 1, 1, 0, true},
        {2, 2, 2, 1, true},
        // Outside the two functions the combo offers: the nearer one.
        {2, 6, 2, 1, true},
        {2, 0, 1, 0, true},
        {2, -3, 1, 0, true},
        // A fixed function ignores the profile.
        {1, 2, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nvFunction << " " << c.storedModelType);
        // The profile outlives each dialog, so without this a case marked -1 could read a value
        // left by another case.
        OpenProfile()->remove(QStringLiteral("CurrentSettings/ModelType"));
        if (c.storedModelType != -1)
            WriteProfileInt(QStringLiteral("CurrentSettings"), QStringLiteral("ModelType"), c.storedModelType);
        // This has to precede the constructor, since the type, row and enabled state are checked
        // straight after it.
        CurrentPrinterInfo()->nNVFunction = c.nvFunction;
        CNVToolDlg dlg;
        EXPECT_EQ(c.nvType, dlg.m_pInfo->nNVType);
        EXPECT_EQ(c.row, dlg.m_comboNVFunction->currentIndex());
        EXPECT_EQ(c.comboEnabled, dlg.m_comboNVFunction->isEnabled());
    }
}

TEST_F(NVToolDlgTest, AddedPicturesAreLimitedToThePrintableWidth)
{
    CurrentPrinterInfo()->nMaxImageWidth = 576;
    // One picture is far over the limit, one far under and one a single dot over; the narrow one
    // must keep its size.
    m_openPaths = {Bmp(QStringLiteral("wide.bmp"), 1000, 300), Bmp(QStringLiteral("narrow.bmp"), 9, 3),
        Bmp(QStringLiteral("edge.bmp"), 577, 10)};
    CNVToolDlg dlg;
    dlg.OnOpenFile();
    EXPECT_EQ(QStringLiteral("Image Files(*.bmp)"), m_lastFilter);
    EXPECT_EQ(FileChoice::OpenMany, m_files.Last().mode);
    ASSERT_EQ(3u, dlg.m_listImages.size());
    // 576 x 172 dots (300 * 576 / 1000 = 172), 72 bytes a row.
    EXPECT_EQ(12384u, dlg.m_listImages[0]->dwSize);
    // 9 dots take 2 bytes a row.
    EXPECT_EQ(6u, dlg.m_listImages[1]->dwSize);
    // 577 dots become 576 and the height 10 * 576 / 577 = 9.
    EXPECT_EQ(9u * 72u, dlg.m_listImages[2]->dwSize);
    EXPECT_EQ((QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}), Column(dlg.m_listCtrl, 0));
    EXPECT_EQ((QStringList{QStringLiteral("wide.bmp"), QStringLiteral("narrow.bmp"), QStringLiteral("edge.bmp")}),
        Column(dlg.m_listCtrl, 1));
    // KBytes with one decimal, rounded: 12384 / 1024 = 12.09, 6 / 1024 = 0.006 and 648 / 1024 =
    // 0.63.
    EXPECT_EQ((QStringList{QStringLiteral("12.1"), QStringLiteral("0.0"), QStringLiteral("0.6")}), Column(dlg.m_listCtrl, 2));
    EXPECT_TRUE(dlg.m_strInfo.contains(QStringLiteral("Logo Files : 3 / 256 ")));
    // The total is cut to whole KBytes: 12384 + 6 + 648 = 13038 bytes are 12.7 KByte, shown as 12.
    EXPECT_TRUE(dlg.m_strInfo.endsWith(QStringLiteral("Logo Size Total : 12 / 256 KByte")));
    EXPECT_TRUE(m_messages.Ids().empty());
}

TEST_F(NVToolDlgTest, APictureFarWiderThanThePrintableWidthKeepsARow)
{
    // 1 * 576 / 8192 and 2 * 576 / 1153 both come to no row at all: each picture keeps
    // one row of 576 dots in the list, both views and the download data.
    CurrentPrinterInfo()->nMaxImageWidth = 576;
    m_openPaths = {Bmp(QStringLiteral("line.bmp"), 8192, 1), Bmp(QStringLiteral("band.bmp"), 1153, 2)};
    std::vector<Bytes> data;
    // Called when OnDownload runs its dialog. The bytes are copied here because the items belong
    // to that dialog and need not outlive it.
    m_onModal = [&](QDialog& d) -> int {
        if (auto* down = dynamic_cast<CNVTool_Down_770Dlg*>(&d))
            for (const auto& item : down->m_listItems)
                data.push_back(Bytes(item->pData.get(), item->pData.get() + item->nLength));
        return IDCANCEL;
    };
    CNVToolDlg dlg;
    dlg.OnOpenFile();
    ASSERT_EQ(2u, dlg.m_listImages.size());
    EXPECT_EQ(72u, dlg.m_listImages[0]->dwSize);
    EXPECT_EQ(72u, dlg.m_listImages[1]->dwSize);
    // 72 / 1024 = 0.07, which one decimal shows as 0.1.
    EXPECT_EQ((QStringList{QStringLiteral("0.1"), QStringLiteral("0.1")}), Column(dlg.m_listCtrl, 2));
    for (int row : {0, 1}) {
        dlg.m_listCtrl->selectRow(row);
        ASSERT_NE(nullptr, dlg.m_pViewSource->m_pImage) << row;
        ASSERT_NE(nullptr, dlg.m_pViewTransformed->m_pImage) << row;
        // The source view also holds the picture after scaling, not the 8192 or 1153 dots of the
        // file.
        EXPECT_EQ(QSize(576, 1), dlg.m_pViewSource->GetTotalSize()) << row;
        EXPECT_EQ(QSize(576, 1), dlg.m_pViewTransformed->GetTotalSize()) << row;
    }

    // The bytes expected below are those of function 2, so another type would make the comparison
    // pointless.
    ASSERT_EQ(2, dlg.m_pInfo->nNVType);
    EXPECT_TRUE(m_messages.Ids().empty());
    dlg.OnDownload();
    // Every picture rendered (no 169 "Failed to load image file!").
    ASSERT_EQ(2u, data.size());
    // GS 8 L: 576 x 1 dots, then one plane of 72 black bytes.
    const Bytes head = {0x1D, 0x38, 0x4C, 0x53, 0x00, 0x00, 0x00, 0x30, 0x43, 0x34};
    // The width and height are sent low byte first: 0x40, 0x02 is 576 and 0x01, 0x00 is 1.
    const Bytes tail = Concat({B({0x01, 0x40, 0x02, 0x01, 0x00, 0x31}), Bytes(72, 0xFF)});
    for (const Bytes& d : data) {
        ASSERT_EQ(head.size() + 2 + tail.size(), d.size());
        EXPECT_EQ(head, Bytes(d.begin(), d.begin() + 10));
        // Bytes 10 and 11 lie between head and tail; they differ from what is fixed here and count
        // only towards the length checked above.
        EXPECT_EQ(tail, Bytes(d.begin() + 12, d.end()));
    }
}

TEST_F(NVToolDlgTest, AddingStopsAtTheMemoryAndSkipsWhatDoesNotLoad)
{
    CurrentPrinterInfo()->nNVMemoryKB = 1; // 1024 bytes
    const QString half = Bmp(QStringLiteral("half.bmp"), 64, 64); // 512 bytes
    // The missing file comes second to show that a failed load does not end the loop, while a full
    // memory does.
    m_openPaths = {half, Path(QStringLiteral("missing.bmp")), half, half, half};
    CNVToolDlg dlg;
    dlg.OnOpenFile();
    // The third copy would overflow: refused once, and no later file is tried.
    EXPECT_EQ((std::vector<unsigned>{169, 174}), m_messages.Ids());
    // Two pictures of 512 bytes fill the 1024 exactly, so a total equal to the limit is still
    // accepted.
    EXPECT_EQ(2, dlg.m_listCtrl->rowCount());
    // Index 1 is the memory message; index 0 belongs to the missing file.
    EXPECT_EQ(unsigned(MB_ICONWARNING), m_messages.Messages()[1].type);
}

TEST_F(NVToolDlgTest, AFullListRefusesEveryFurtherFile)
{
    CurrentPrinterInfo()->nMaxNVImages = 2;
    const QString p = Bmp(QStringLiteral("p.bmp"), 8, 8);
    // The same path may be added more than once. Two copies fill the list, and the third and
    // fourth are each refused.
    m_openPaths = {p, p, p, p};
    CNVToolDlg dlg;
    dlg.OnOpenFile();
    // Unlike the memory limit, the count limit does not end the loop, hence one message per file
    // left over.
    EXPECT_EQ((std::vector<unsigned>{173, 173}), m_messages.Ids());
    EXPECT_EQ(2, dlg.m_listCtrl->rowCount());
    EXPECT_TRUE(dlg.m_strInfo.contains(QStringLiteral("Logo Files : 2 / 2 ")));
}

TEST_F(NVToolDlgTest, RemovingRowsTwoAndFourOfFive)
{
    // The names carry their original place, so the rows that remain can be told apart after
    // renumbering.
    for (int i = 1; i <= 5; ++i)
        m_openPaths << Bmp(QStringLiteral("p%1.bmp").arg(i), 8, 8);
    CNVToolDlg dlg;
    dlg.OnOpenFile();
    ASSERT_EQ(5, dlg.m_listCtrl->rowCount());

    // Nothing selected.
    dlg.m_listCtrl->clearSelection();
    dlg.OnRemove();
    EXPECT_EQ((std::vector<unsigned>{171}), m_messages.Ids());

    // selectRow replaces the selection, so the second row has to be added through the selection
    // model, with Rows to cover its whole line.
    dlg.m_listCtrl->selectRow(1);
    dlg.m_listCtrl->selectionModel()->select(dlg.m_listCtrl->model()->index(3, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_messages.Clear();
    m_messages.Answer(IDNO);
    dlg.OnRemove();
    // Answering No leaves the list untouched, and the selection stays for the next call.
    EXPECT_EQ(5, dlg.m_listCtrl->rowCount());

    m_messages.Answer(IDYES);
    // Rows 1 and 3 count from the list before removal. Were row 1 taken out first and index 3 used
    // afterwards, p5 would go instead of p4.
    dlg.OnRemove();
    // One question for each of the two calls; the earlier 171 was cleared.
    ASSERT_EQ(2u, m_messages.Messages().size());
    EXPECT_EQ(172u, m_messages.Messages()[1].id);
    EXPECT_EQ(unsigned(MB_YESNO | MB_ICONQUESTION), m_messages.Messages()[1].type);
    EXPECT_EQ((QStringList{QStringLiteral("p1.bmp"), QStringLiteral("p3.bmp"), QStringLiteral("p5.bmp")}),
        Column(dlg.m_listCtrl, 1));
    ASSERT_EQ(3u, dlg.m_listImages.size());
    // The numbers close up after a removal: p3 moves from 3 to 2 and p5 from 5 to 3.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(i + 1, dlg.m_listImages[i]->byNumber);
    // All rows appear selected again and the views are empty.
    EXPECT_EQ(3, int(dlg.m_listCtrl->selectionModel()->selectedRows().size()));
    EXPECT_EQ(nullptr, dlg.m_pViewSource->m_pImage);

    // Closing stores the list under consecutive numbers from 1. Only the path before the first
    // comma is compared, and number 4 must hold nothing.
    dlg.OnBnClickedClose();
    EXPECT_TRUE(StoredValue(1).startsWith(Path(QStringLiteral("p1.bmp")) + QLatin1Char(',')));
    EXPECT_TRUE(StoredValue(2).startsWith(Path(QStringLiteral("p3.bmp")) + QLatin1Char(',')));
    EXPECT_TRUE(StoredValue(3).startsWith(Path(QStringLiteral("p5.bmp")) + QLatin1Char(',')));
    EXPECT_TRUE(StoredValue(4).isEmpty());
}

TEST_F(NVToolDlgTest, OneSelectedRowShowsItsPicturesSeveralShowNone)
{
    // Grey 128: shown as loaded in the source view, white after the reduction to black
    // and white, black in the transformed view once it is darkened.
    m_openPaths = {Bmp(QStringLiteral("grey.bmp"), 20, 12, 0x808080), Bmp(QStringLiteral("b.bmp"), 8, 8)};
    CNVToolDlg dlg;
    dlg.OnOpenFile();
    // Both rows are selected after loading, and several selected rows count as no current one.
    EXPECT_EQ(-1, dlg.m_nCurSel);
    EXPECT_EQ(nullptr, dlg.m_pViewSource->m_pImage);
    EXPECT_EQ(nullptr, dlg.GetSelectedItem());

    dlg.m_listCtrl->selectRow(0);
    EXPECT_EQ(0, dlg.m_nCurSel);
    ASSERT_NE(nullptr, dlg.m_pViewSource->m_pImage);
    ASSERT_NE(nullptr, dlg.m_pViewTransformed->m_pImage);
    EXPECT_EQ(QSize(20, 12), dlg.m_pViewSource->GetTotalSize());
    // No dither is chosen yet, so the transformed view is a plain reduction to black and white.
    EXPECT_EQ(MakeColorRef(128, 128, 128), dlg.m_pViewSource->m_pImage->GetPixelColor(0, 0));
    EXPECT_EQ(MakeColorRef(255, 255, 255), dlg.m_pViewTransformed->m_pImage->GetPixelColor(0, 0));

    // The arrow keys leave the slider alone; releasing the mouse takes its position.
    QTest::keyClick(dlg.m_sliderBrightness, Qt::Key_Right);
    QTest::keyClick(dlg.m_sliderBrightness, Qt::Key_Up);
    EXPECT_EQ(0, dlg.m_sliderBrightness->value());
    // Moving the slider by program is not enough; the item keeps its brightness until the mouse
    // button is released.
    dlg.m_sliderBrightness->setValue(-10);
    EXPECT_EQ(0, dlg.m_listImages[0]->nBrightness);
    QTest::mouseRelease(dlg.m_sliderBrightness, Qt::LeftButton);
    // Lets work queued by the release run before the item and the view are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(-10, dlg.m_listImages[0]->nBrightness);
    EXPECT_EQ(MakeColorRef(0, 0, 0), dlg.m_pViewTransformed->m_pImage->GetPixelColor(0, 0));

    // The second row takes the slider to its own brightness.
    dlg.m_listCtrl->selectRow(1);
    EXPECT_EQ(1, dlg.m_nCurSel);
    // The slider stood at -10 for the first picture and must not carry that over to the second.
    EXPECT_EQ(0, dlg.m_sliderBrightness->value());
    EXPECT_EQ(QSize(8, 8), dlg.m_pViewSource->GetTotalSize());

    dlg.m_listCtrl->selectAll();
    EXPECT_EQ(-1, dlg.m_nCurSel);
    EXPECT_EQ(nullptr, dlg.m_pViewTransformed->m_pImage);

    // Reset empties the whole list at once, whatever is selected, and the info text is rebuilt.
    dlg.OnReset();
    EXPECT_TRUE(dlg.m_listImages.empty());
    EXPECT_EQ(0, dlg.m_listCtrl->rowCount());
    EXPECT_TRUE(dlg.m_strInfo.contains(QStringLiteral("Logo Files : 0 / 256 ")));
}

TEST_F(NVToolDlgTest, APictureDeclaringFarMoreThanItsFileHoldsIsRefused)
{
    // 60 bytes: an RLE8 bitmap header declaring 4 x 33,554,435 dots, one palette entry,
    // then "end of bitmap".
    QByteArray bomb("BM");
    // Bitmap headers store numbers low byte first; shifting gives that order on any host.
    auto put32 = [&bomb](quint32 v) {
        for (int k = 0; k < 4; ++k)
            bomb.append(char((v >> (8 * k)) & 0xFF));
    };
    // File size 60, a reserved zero, the data offset 58 = 14 + 40 + 4, the info header size 40,
    // then width and height.
    for (quint32 v : {60u, 0u, 58u, 40u, 4u, 33554435u})
        put32(v);
    // The length is passed because the literal contains zero bytes, where a plain append would
    // stop.
    bomb.append("\x01\x00\x08\x00", 4); // one plane, 8 bits
    // RLE8 compression, 2 bytes of data, two resolutions, one colour used, none marked important,
    // and the black palette entry. Decoded, the picture would need 4 * 33,554,435 = 134,217,740
    // bytes at one byte a dot.
    for (quint32 v : {1u, 2u, 2835u, 2835u, 1u, 0u, 0u})
        put32(v);
    bomb.append("\x00\x01", 2);
    ASSERT_EQ(60, bomb.size());
    const QString path = Path(QStringLiteral("bomb.bmp"));
    {
        // The inner block closes the file, so all 60 bytes are on disk before the dialog opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(60, f.write(bomb));
    }
    m_openPaths = {path, Bmp(QStringLiteral("fine.bmp"), 8, 8)};
    CNVToolDlg dlg;
    dlg.OnOpenFile();
    // The refusal is reported like any file that does not load, and the next file is still added.
    EXPECT_EQ((std::vector<unsigned>{169}), m_messages.Ids());
    ASSERT_EQ(1u, dlg.m_listImages.size());
    EXPECT_EQ(QStringLiteral("fine.bmp"), dlg.m_listImages[0]->strFileName);
}

TEST_F(NVToolDlgTest, ConversionChangesUseTheKeptPictureUntilTheFileChanges)
{
    const QString a = Bmp(QStringLiteral("a.bmp"), 20, 12, 0x808080);
    m_openPaths = {a, Bmp(QStringLiteral("b.bmp"), 8, 8)};
    CNVToolDlg dlg;
    dlg.OnOpenFile();
    dlg.m_listCtrl->selectRow(0);
    ASSERT_NE(nullptr, dlg.m_pViewSource->m_pImage);
    struct stat before;
    // The times are kept with their nanoseconds so that they can be put back exactly.
    ASSERT_EQ(0, ::stat(QFile::encodeName(a).constData(), &before));

    // The file gets other pixels of the same size, its time set back: to the tool it is
    // the same file, and a change of dither converts the picture it kept.
    ASSERT_TRUE(WriteSolidBmp(a, 20, 12, 0x000000));
    // Writing the file moved its modification time; without setting it back the tool would see a
    // changed file and read it again.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, QFile::encodeName(a).constData(), times, 0));
    dlg.m_comboDither->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
    // test emits it.
    emit dlg.m_comboDither->activated(1);
    // Error diffusion of grey 128: black, then white beside it.
    EXPECT_EQ(MakeColorRef(0, 0, 0), dlg.m_pViewTransformed->m_pImage->GetPixelColor(0, 0));
    // This white dot proves the kept picture was used: the file is all black now and would give
    // black here too.
    EXPECT_EQ(MakeColorRef(255, 255, 255), dlg.m_pViewTransformed->m_pImage->GetPixelColor(1, 0));
    EXPECT_EQ(MakeColorRef(128, 128, 128), dlg.m_pViewSource->m_pImage->GetPixelColor(0, 0));

    // A new modification time: the next change reads the file, and both views follow.
    const timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 5, before.st_mtim.tv_nsec}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, QFile::encodeName(a).constData(), later, 0));
    // Any conversion change checks the file, not just the dither; the slider's handler is called
    // directly in place of a mouse release.
    dlg.m_sliderBrightness->setValue(10);
    dlg.OnReleasedCaptureBrightness();
    // Error diffusion is still chosen, so the dot that was white before turns black only because
    // the new pixels were read.
    EXPECT_EQ(MakeColorRef(0, 0, 0), dlg.m_pViewTransformed->m_pImage->GetPixelColor(1, 0));
    ASSERT_NE(nullptr, dlg.m_pViewSource->m_pImage);
    EXPECT_EQ(MakeColorRef(0, 0, 0), dlg.m_pViewSource->m_pImage->GetPixelColor(0, 0));

    // A file that is gone shows nothing.
    ASSERT_TRUE(QFile::remove(a));
    // The kept picture is not used as a fallback once the file is missing, and both views are
    // emptied.
    dlg.m_comboDither->setCurrentIndex(0);
    emit dlg.m_comboDither->activated(0);
    EXPECT_EQ(nullptr, dlg.m_pViewTransformed->m_pImage);
    EXPECT_EQ(nullptr, dlg.m_pViewSource->m_pImage);
}

TEST_F(NVToolDlgTest, DitherChoiceFollowsTheSelectedPicture)
{
    m_openPaths = {Bmp(QStringLiteral("a.bmp"), 8, 8), Bmp(QStringLiteral("b.bmp"), 8, 8)};
    CNVToolDlg dlg;
    dlg.OnOpenFile();
    dlg.m_listCtrl->selectRow(1);
    dlg.m_comboDither->setCurrentIndex(1);
    emit dlg.m_comboDither->activated(1);
    // The item stores the combo row less one: row 0, "None", is -1 and row 1 is 0.
    EXPECT_EQ(0, dlg.m_listImages[1]->nDither);
    EXPECT_EQ(-1, dlg.m_listImages[0]->nDither);
    dlg.m_listCtrl->selectRow(0);
    // Selecting a row sets the combo from that item, so the choice made for one picture does not
    // leak into another.
    EXPECT_EQ(0, dlg.m_comboDither->currentIndex());
    dlg.m_listCtrl->selectRow(1);
    EXPECT_EQ(1, dlg.m_comboDither->currentIndex());
}

TEST_F(NVToolDlgTest, ChangingTheFunctionStoresItAndRetypesTheList)
{
    m_openPaths = {Bmp(QStringLiteral("a.bmp"), 8, 8), Bmp(QStringLiteral("b.bmp"), 8, 8)};
    CNVToolDlg dlg;
    dlg.OnOpenFile();
    // Added pictures take the dialog's current function as their type.
    ASSERT_EQ(2, dlg.m_listImages[0]->nType);
    dlg.m_listCtrl->selectRow(0);
    // Row 0 stands for function 1, so the type goes from 2 to 1.
    dlg.m_comboNVFunction->setCurrentIndex(0);
    emit dlg.m_comboNVFunction->activated(0);
    EXPECT_EQ(1, dlg.m_pInfo->nNVType);
    // The profile is written as soon as the function changes, before the dialog is closed.
    EXPECT_EQ(1, StoredModelType());
    EXPECT_EQ(1, dlg.m_listImages[0]->nType);
    // The second picture is not selected and is retyped all the same.
    EXPECT_EQ(1, dlg.m_listImages[1]->nType);
}

TEST_F(NVToolDlgTest, GrayscaleTickFollowsThePictureAndTheFunction)
{
    // Must be set before the dialog is built; the first test shows the box hidden and disabled
    // without it.
    CurrentPrinterInfo()->bGrayscale = 1;
    m_openPaths = {Bmp(QStringLiteral("a.bmp"), 512, 64, 0x808080), Bmp(QStringLiteral("b.bmp"), 8, 8)};
    CNVToolDlg dlg;
    EXPECT_TRUE(dlg.m_checkGrayscale->isEnabled());
    EXPECT_FALSE(dlg.m_checkGrayscale->isHidden());
    dlg.OnOpenFile();

    dlg.m_listCtrl->selectRow(0);
    dlg.m_checkGrayscale->click();
    EXPECT_EQ(NV_TYPE_GRAYSCALE, dlg.m_listImages[0]->nType);
    EXPECT_FALSE(dlg.m_comboDither->isEnabled());
    // Four tone planes count four times; the view shows the picture in grey.
    EXPECT_EQ(QStringLiteral("16.0"), dlg.m_listCtrl->item(0, 2)->text());
    // The 8 bytes of the second picture vanish when the total is cut to whole KBytes.
    EXPECT_TRUE(dlg.m_strInfo.endsWith(QStringLiteral("Logo Size Total : 16 / 256 KByte")));
    ASSERT_NE(nullptr, dlg.m_pViewTransformed->m_pImage);
    EXPECT_EQ(8, dlg.m_pViewTransformed->m_pImage->GetBpp());

    // Another picture keeps its own type; coming back shows the tick again.
    dlg.m_listCtrl->selectRow(1);
    EXPECT_EQ(NV_TYPE_GRAPHICS, dlg.m_listImages[1]->nType);
    EXPECT_FALSE(dlg.m_checkGrayscale->isChecked());
    EXPECT_TRUE(dlg.m_comboDither->isEnabled());
    dlg.m_listCtrl->selectRow(0);
    EXPECT_TRUE(dlg.m_checkGrayscale->isChecked());
    EXPECT_FALSE(dlg.m_comboDither->isEnabled());

    // NV bit image has no tones: the tick goes, the box is disabled, every item follows.
    dlg.m_comboNVFunction->setCurrentIndex(0);
    emit dlg.m_comboNVFunction->activated(0);
    // Changing the function overrides the grayscale type of a picture, and the dither combo
    // becomes usable again.
    EXPECT_FALSE(dlg.m_checkGrayscale->isChecked());
    EXPECT_FALSE(dlg.m_checkGrayscale->isEnabled());
    EXPECT_TRUE(dlg.m_comboDither->isEnabled());
    EXPECT_EQ(NV_TYPE_BIT_IMAGE, dlg.m_listImages[0]->nType);
    EXPECT_EQ(NV_TYPE_BIT_IMAGE, dlg.m_listImages[1]->nType);
    dlg.m_comboNVFunction->setCurrentIndex(1);
    emit dlg.m_comboNVFunction->activated(1);
    EXPECT_TRUE(dlg.m_checkGrayscale->isEnabled());
    EXPECT_EQ(NV_TYPE_GRAPHICS, dlg.m_listImages[1]->nType);
}

TEST_F(NVToolDlgTest, EnterEndsWithOkWithoutStoringTheFunction)
{
    CNVToolDlg dlg;
    dlg.m_listCtrl->setFocus();
    // The key goes to the dialog itself, and the list keeping the focus must not change the
    // outcome.
    QTest::keyClick(&dlg, Qt::Key_Return);
    EXPECT_EQ(IDOK, dlg.result());
    // Still the fallback, so ending with OK left the profile as it was.
    EXPECT_EQ(-99, StoredModelType());
}

TEST_F(NVToolDlgTest, EscapeAndCloseStoreTheFunctionAndCancel)
{
    {
        CNVToolDlg dlg;
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_EQ(IDCANCEL, dlg.result());
        EXPECT_EQ(2, StoredModelType());
    }
    // The first dialog stored 2 and is gone by now; with 1 in the profile the second one starts on
    // the other function.
    WriteProfileInt(QStringLiteral("CurrentSettings"), QStringLiteral("ModelType"), 1);
    CNVToolDlg dlg;
    dlg.m_btnClose->click();
    EXPECT_EQ(IDCANCEL, dlg.result());
    EXPECT_EQ(1, StoredModelType());
}

TEST_F(NVToolDlgTest, ScrollingOneViewScrollsTheOther)
{
    m_openPaths = {Bmp(QStringLiteral("big.bmp"), 500, 600, 0xFFFFFF)};
    CNVToolDlg dlg;
    dlg.OnOpenFile();
    dlg.resize(900, 700);
    // Scroll ranges depend on the laid out size, so the dialog is really shown and its events
    // processed first.
    dlg.show();
    QCoreApplication::processEvents();
    // Nothing is selected by hand: after loading, the single row is selected and its picture
    // shown.
    ASSERT_NE(nullptr, dlg.m_pViewSource->m_pImage);
    // A scroll bar limits its position to its range, so 40 and 70 must be reachable for the checks
    // below to mean anything.
    ASSERT_GT(dlg.m_pViewSource->horizontalScrollBar()->maximum(), 40);
    ASSERT_GT(dlg.m_pViewTransformed->verticalScrollBar()->maximum(), 70);

    dlg.m_pViewSource->horizontalScrollBar()->setSliderPosition(40);
    QCoreApplication::processEvents();
    EXPECT_EQ(40, dlg.m_pViewTransformed->GetScrollPos(Qt::Horizontal));

    // The opposite direction on the other axis, which shows that the link works both ways and
    // keeps the axes apart.
    dlg.m_pViewTransformed->verticalScrollBar()->setSliderPosition(70);
    QCoreApplication::processEvents();
    EXPECT_EQ(70, dlg.m_pViewSource->GetScrollPos(Qt::Vertical));
    // Positions set from outside are not reported back.
    EXPECT_EQ(40, dlg.m_pViewSource->GetScrollPos(Qt::Horizontal));
    dlg.hide();
}

TEST_F(NVToolDlgTest, EmptyViewIsLightGreyWithAFrame)
{
    // The view works without the dialog. A path that does not load leaves it without a picture,
    // and grab paints it without showing it.
    CDlgScrollView view;
    view.resize(60, 40);
    view.SetImage(Path(QStringLiteral("none")), -1, 0, FALSE, 512);
    const QImage shot = view.viewport()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The middle lies clear of the frame, while the corner at 0, 0 is on it.
    EXPECT_EQ(qRgb(238, 238, 238), shot.pixel(shot.width() / 2, shot.height() / 2));
    EXPECT_EQ(qRgb(0, 0, 0), shot.pixel(0, 0));
}

TEST_F(NVToolDlgTest, DownloadWithoutPicturesOrForAnUnknownFunction)
{
    CNVToolDlg dlg;
    dlg.OnDownload();
    EXPECT_EQ((std::vector<unsigned>{171}), m_messages.Ids());
    EXPECT_EQ(unsigned(MB_ICONINFORMATION), m_messages.Messages()[0].type);
    // The combo yields 1 or 2, so an unknown function has to be set directly.
    dlg.m_pInfo->nNVType = 3;
    m_messages.Clear();
    dlg.OnDownload();
    // The list is still empty, yet 477 comes and not 171: the function is checked before the
    // pictures.
    EXPECT_EQ((std::vector<unsigned>{477}), m_messages.Ids());
    EXPECT_EQ(0, m_modalRuns);
}

TEST_F(NVToolDlgTest, PrintOfTheOldFunctionSendsTenStoredImages)
{
    Connect(tsysim::SimPrinter::Tcp);
    CNVToolDlg dlg;
    // Type 0 is outside what the combo yields. Printing for it needs no pictures in the list.
    dlg.m_pInfo->nNVType = 0;
    dlg.OnPrint();
    Bytes expected;
    // Each image takes a command of three bytes ending in its number, 1 to 10, so 30 bytes are
    // expected in all.
    for (int n = 1; n <= 10; ++n)
        expected = Concat({expected, B({0x1B, 0x67, n})});
    const Bytes got = ReceivedAfter(expected.size());
    EXPECT_EQ(expected, got) << tsysim::HexDiff(got, expected);
}

} // namespace
