// The stored NV image list: the text of each value, reading it back (also paths with
// commas and values of another shape), and the list written when the tool closes and
// read when it opens.
#include "NVDlgTestSupport.h"
#include "common/FileWriteWatch.h"
#include "common/FifoWatch.h"
#include "nvtool/DlgScrollView.h"
#include "nvtool/NVImageList.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QSlider>
#include <QTableWidget>

using namespace nvdlgtest;

namespace {

struct FormatCase {
    int nDither;
    int nBrightness;
    int nType;
    const char* tail;
};

class ImageListFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ImageListFormat, TailHasFixedWidthAndReadsBack)
{
    const FormatCase c = GetParam();
    const QString path = QStringLiteral("/home/op/logos/shop.bmp");
    const QString value = FormatImageListValue(path, c.nDither, 0, 0, 0, 0, c.nBrightness, c.nType);
    EXPECT_EQ(path + QLatin1String(c.tail), value);
    EXPECT_EQ(NV_IMAGELIST_TAIL_LENGTH, value.size() - path.size());

    const NVImageListEntry e = ParseImageListValue(value);
    EXPECT_EQ(path, e.strPath);
    EXPECT_EQ(c.nDither, e.nDither);
    EXPECT_EQ(c.nBrightness, e.nBrightness);
    EXPECT_EQ(c.nType, e.nType);
}

INSTANTIATE_TEST_SUITE_P(Values, ImageListFormat,
    ::testing::Values(FormatCase{-1, 0, 1, ",-1,000,000,000,0,000,1"},
        FormatCase{0, 30, 2, ",00,000,000,000,0,030,2"},
        FormatCase{8, -30, 4, ",08,000,000,000,0,-30,4"},
        FormatCase{7, -5, 2, ",07,000,000,000,0,-05,2"},
        FormatCase{1, 9, 6, ",01,000,000,000,0,009,6"}));

TEST(ImageListParse, CommaInPathIsKept)
{
    const NVImageListEntry e = ParseImageListValue(QStringLiteral("/data/logos, 2024/a,b.bmp,07,000,000,000,0,-12,2"));
    EXPECT_EQ(QStringLiteral("/data/logos, 2024/a,b.bmp"), e.strPath);
    EXPECT_EQ(7, e.nDither);
    EXPECT_EQ(-12, e.nBrightness);
    EXPECT_EQ(2, e.nType);
}

TEST(ImageListParse, ValuesWithoutTheFixedTail)
{
    struct Case {
        const char* value;
        const char* path;
        int dither, brightness, type;
    } cases[] = {
        // No comma: all of it is the path, the numbers read as 0.
        {"/x/logo.bmp", "/x/logo.bmp", 0, 0, 0},
        // A short tail: the path ends at the first comma, missing fields read as 0.
        {"/x/logo.bmp,01", "/x/logo.bmp", 1, 0, 0},
        // Fields outside what the tool offers: an unknown dither method is none, the
        // brightness stays within the slider's range.
        {"/x/logo.bmp,05,000,000,000,0,099,1", "/x/logo.bmp", -1, 30, 1},
        {"/x/logo.bmp,08,000,000,000,0,-99,1", "/x/logo.bmp", 8, -30, 1},
        {"", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const NVImageListEntry e = ParseImageListValue(QString::fromUtf8(c.value));
        EXPECT_EQ(QString::fromUtf8(c.path), e.strPath);
        EXPECT_EQ(c.dither, e.nDither);
        EXPECT_EQ(c.brightness, e.nBrightness);
        EXPECT_EQ(c.type, e.nType);
    }
}

class ImageListStore : public NVToolFixture {};

TEST_F(ImageListStore, WrittenOnCloseAndReadAtOpen)
{
    const QString a = Bmp(QStringLiteral("a.bmp"), 16, 8);
    const QString b = Bmp(QStringLiteral("b, wide.bmp"), 40, 4);
    {
        CNVToolDlg dlg;
        m_openPaths = {a, b};
        dlg.OnOpenFile();
        ASSERT_EQ(2, dlg.m_listCtrl->rowCount());
        // The second picture gets its own settings.
        dlg.m_listCtrl->clearSelection();
        dlg.m_listCtrl->selectRow(1);
        ASSERT_EQ(1, dlg.m_nCurSel);
        dlg.m_comboDither->setCurrentIndex(1);
        emit dlg.m_comboDither->activated(1);
        dlg.m_sliderBrightness->setValue(-20);
        dlg.OnReleasedCaptureBrightness();
        dlg.OnBnClickedClose();
        EXPECT_EQ(IDCANCEL, dlg.result());
    }
    // The record's function is NV graphics (2) unless the profile says otherwise.
    EXPECT_EQ(a + QStringLiteral(",-1,000,000,000,0,000,2"), StoredValue(1));
    EXPECT_EQ(b + QStringLiteral(",00,000,000,000,0,-20,2"), StoredValue(2));
    EXPECT_TRUE(StoredValue(3).isEmpty());

    CNVToolDlg again;
    ASSERT_EQ(2u, again.m_listImages.size());
    EXPECT_EQ(b, again.m_listImages[1]->strPath);
    EXPECT_EQ(QStringLiteral("b, wide.bmp"), again.m_listImages[1]->strFileName);
    EXPECT_EQ(0, again.m_listImages[1]->nDither);
    EXPECT_EQ(-20, again.m_listImages[1]->nBrightness);
    EXPECT_EQ(2, again.m_listImages[1]->byNumber);
    EXPECT_TRUE(m_messages.Ids().empty());
}

TEST_F(ImageListStore, MissingFileIsReportedAndDroppedAtNextSave)
{
    const QString a = Bmp(QStringLiteral("a.bmp"), 8, 8);
    const QString gone = Path(QStringLiteral("gone.bmp"));
    const QString notBmp = Path(QStringLiteral("text.bmp"));
    {
        QFile f(notBmp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    CRegistry reg(QStringLiteral("HKEY_LOCAL_MACHINE"));
    const QString key = QStringLiteral("Software\\VALMO\\Tessaly\\NV\\Imagelist");
    ASSERT_TRUE(reg.SetString(key, QStringLiteral("image001"), gone + QStringLiteral(",-1,000,000,000,0,000,1")));
    ASSERT_TRUE(reg.SetString(key, QStringLiteral("image002"), a + QStringLiteral(",01,000,000,000,0,010,1")));
    ASSERT_TRUE(reg.SetString(key, QStringLiteral("image003"), notBmp + QStringLiteral(",-1,000,000,000,0,000,1")));
    // A pipe where the picture was: opening it would wait for a writer for ever.
    FifoWatch pipe(Path(QStringLiteral("pipe.bmp")));
    ASSERT_TRUE(pipe.Created());
    ASSERT_TRUE(reg.SetString(key, QStringLiteral("image004"), Path(QStringLiteral("pipe.bmp"))));
    // A gap ends the list: image006 is never read.
    ASSERT_TRUE(reg.SetString(key, QStringLiteral("image006"), a + QStringLiteral(",-1,000,000,000,0,000,1")));
    {
        CNVToolDlg dlg;
        EXPECT_EQ((std::vector<unsigned>{169, 169, 169}), m_messages.Ids());
        ASSERT_EQ(1u, dlg.m_listImages.size());
        EXPECT_EQ(1, dlg.m_listImages[0]->byNumber);
        EXPECT_EQ(10, dlg.m_listImages[0]->nBrightness);
        dlg.done(IDOK);
    }
    EXPECT_FALSE(pipe.ReaderSeen());
    EXPECT_EQ(a + QStringLiteral(",01,000,000,000,0,010,2"), StoredValue(1));
    EXPECT_TRUE(StoredValue(2).isEmpty());
    EXPECT_TRUE(StoredValue(6).isEmpty());
}

TEST_F(ImageListStore, AFullListIsWrittenInOneGo)
{
    const QString folder = Path(QStringLiteral("VALMO"));
    const QString fileName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".ini");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A longer list stored before: the save replaces it.
    QStringList old;
    for (int n = 1; n <= 300; ++n)
        old << QStringLiteral("/old/%1.bmp,-1,000,000,000,0,000,1").arg(n);
    ASSERT_EQ(300, SaveImageListValues(old));
    QStringList values;
    for (int n = 1; n <= 256; ++n)
        values << FormatImageListValue(QStringLiteral("/data/logos, 2024/logo %1.bmp").arg(n), g_nDitherMethods[n % 5], 0, 0,
            0, 0, n % 61 - 30, n % 2 ? 2 : 4);
    FileWriteWatch watch(folder, fileName);
    ASSERT_TRUE(watch.IsValid());
    EXPECT_EQ(256, SaveImageListValues(values));
    EXPECT_EQ(1, watch.Writes());
    EXPECT_EQ(0, watch.InPlaceWrites());
    EXPECT_EQ(values, LoadImageListValues());
    EXPECT_EQ(1, watch.Writes()); // reading writes nothing
    // The file holds the values under their names, readable by any profile reader.
    QSettings raw(folder + QLatin1Char('/') + fileName, QSettings::IniFormat);
    raw.beginGroup(QStringLiteral("HKEY_LOCAL_MACHINE/Software/VALMO/Tessaly/NV/Imagelist"));
    EXPECT_EQ(256, raw.childKeys().size());
    EXPECT_EQ(values[0], raw.value(QStringLiteral("image001")).toString());
    EXPECT_EQ(values[255], raw.value(QStringLiteral("image256")).toString());
}

TEST_F(ImageListStore, AllOfAFullListComesBack)
{
    // Every record allows 256 pictures; all of them are stored and read again.
    CurrentPrinterInfo()->nNVMemoryKB = 1024;
    const QString a = Bmp(QStringLiteral("tiny.bmp"), 8, 1);
    {
        CNVToolDlg dlg;
        m_openPaths = QStringList();
        for (int i = 0; i < 257; ++i)
            m_openPaths << a;
        dlg.OnOpenFile();
        EXPECT_EQ(256u, dlg.m_listImages.size());
        EXPECT_EQ((std::vector<unsigned>{173}), m_messages.Ids());
    }
    EXPECT_FALSE(StoredValue(256).isEmpty());
    m_messages.Clear();
    CNVToolDlg again;
    EXPECT_EQ(256u, again.m_listImages.size());
    EXPECT_TRUE(m_messages.Ids().empty());
}

} // namespace
