/*
 * Builds the table of printer models and compares it, record by record, with a second copy written
 * out here. The fixture builds the table for one target model before each of its tests; the table
 * and the target's name are globals, so both are emptied afterwards. Other tests cover the order
 * of a pass, lookups by name, rebuilding with another profile setting, and the step that turns a
 * record's memory switch list into flags. That step is separate from the build and has to be
 * called for a record before its flags mean anything.
 */
#include "AppTestSupport.h"
#include "app/core/PrinterInfo.h"
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Sixteen entries for the numbers 1 to 15, as 1 stands twice. It is the same text a new record
// starts with in strSpecialList.
const char* const kFull = "1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15";

// The model table as the printers are documented, one row a model.
struct Expected {
    // The key for finding the record, which must also hold it as its own strModelName. The other
    // fields are the values that differ between models; what nearly all share is written out in
    // the test that compares them.
    const char* name;
    int family;
    // Flags, 1 for set, compared with bBluetoothTab, bSerialTab and bPaperSaveTab.
    int bt, serial, ps;
    const char* memSwitches;
    const char* speeds;
    const char* densities;
    const char* specials;
    int dithers, width, nvKB, gray;
    // Compared with the first byte of byModelIDs only; the other four are the same for every
    // model.
    int typeByte;
    int speedMethod;
};

// Records are found by name, so the order of rows is free and is not the order in which the map is
// walked. A new model needs a row here, a new count wherever 13 is checked, and a place in the
// expected pass order. The rows with four dithers are also the ones with grayscale and 512 KB of
// NV memory.
const Expected kExpected[] = {
    {"VQ-D710B", MODEL_FAMILY_VQD71X, 1, 0, 1, "1,2,3,4,5,6,7,11,12", "-1,4,3,2,1", "1,1,2,3,4", kFull, 4, 512, 512, 1, 0x62, 1},
    {"VQ-D712B", MODEL_FAMILY_VQD71X, 1, 0, 1, "1,2,3,4,5,6,7,11,12", "-1,4,3,2,1", "1,1,2,3,4", kFull, 4, 576, 512, 1, 0x62, 1},
    {"VQ-D713B", MODEL_FAMILY_VQD71X, 1, 0, 1, "1,2,3,4,5,6,7,11,12", "-1,4,3,2,1", "1,1,2,3,4", kFull, 4, 640, 512, 1, 0x62, 1},
    {"VQ-611C", MODEL_FAMILY_STANDARD, 1, 0, 1, "1,2,3,4,5,6,7,11,12,13", "4,4,3,2,1", "4,4,3,2,1", kFull, 4, 512, 512, 1, 0x62, 3},
    {"VQ-621C", MODEL_FAMILY_STANDARD, 1, 0, 1, "1,2,3,4,5,6,7,11,12,13", "4,4,3,2,1", "4,4,3,2,1", kFull, 4, 576, 512, 1, 0x62, 3},
    {"HW-460C", MODEL_FAMILY_STANDARD, 0, 0, 1, "1,2,3,4,5,6,7,11,12", "4,4,3,2,1", "4,4,3,2,1", "1,1", 1, 512, 256, 0, 0x6F, 3},
    {"VQ-610C", MODEL_FAMILY_STANDARD, 0, 0, 1, "1,2,3,4,5,6,7,11,12", "4,4,3,2,1", "4,4,3,2,1", "1,1", 1, 512, 256, 0, 0x62, 3},
    {"VQ-620C", MODEL_FAMILY_STANDARD, 0, 0, 1, "1,2,3,4,5,6,7,11,12", "4,4,3,2,1", "4,4,3,2,1", "1,1", 1, 576, 256, 0, 0x62, 3},
    {"VQ-610BK", MODEL_FAMILY_STANDARD, 1, 0, 0, "1,2,3,4,5,6,11,12", "3,3,2,1", "1,1,2,3", "1,1", 1, 512, 256, 0, 0x62, 1},
    {"VQ-530", MODEL_FAMILY_STANDARD, 0, 0, 0, "1,2,3,4,5,6,11,12", "3,3,2,1", "1,1,2,3", "1,1", 1, 512, 256, 0, 0x62, 1},
    {"NJ-200", MODEL_FAMILY_STANDARD, 0, 0, 0, "1,2,3,4,5,6,11,12", "3,3,2,1", "1,1,2,3", "1,1", 1, 512, 256, 0, 0x62, 1},
    {"RZ-200B", MODEL_FAMILY_RZ200, 0, 1, 0, "1,2,3,4,5,6,11,12", "-1,1,2,3", "1,1,2,3", kFull, 1, 512, 256, 0, 0x62, 1},
    {"YT-303C", MODEL_FAMILY_YT303, 0, 0, 0, "1,2,3,4,5,6,7,8,11,12", "-4,4,3,2,1", "-4,4,3,2,1", "1,1", 1, 512, 256, 0, 0x62, 0},
};

class PrinterInfoTest : public ::testing::Test {
protected:
    // The temporary profile is a member and so exists before this runs, which means the build
    // reads its settings from there and not from the user's own.
    void SetUp() override { InitPrinterInfo("HW-460C"); }
    void TearDown() override
    {
        ClearPrinterInfo();
        // Emptied by hand, as the name is a global of its own beside the map and would otherwise
        // carry over into the next test.
        g_strModelName.clear();
    }
    TempProfile m_profile;
};

TEST_F(PrinterInfoTest, EveryRecordHoldsItsModelsValues)
{
    // Thirteen records in all, and each of the thirteen names found below: together these leave no
    // room for an extra record.
    ASSERT_EQ(13, g_mapPrinterInfo.GetCount());
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.name);
        _PRINTER_INFO* p = g_mapPrinterInfo.Find(e.name);
        // Ends the test on a lookup that fails, since everything below reads through the pointer.
        ASSERT_NE(nullptr, p);
        // This model alone has an emulation list and a font list that start with -1.
        const bool yt = QString(e.name) == "YT-303C";
        EXPECT_EQ(QString(e.name), p->strModelName);
        EXPECT_EQ(1, p->nMemSwitchLayout);
        EXPECT_EQ(e.family, p->nModelFamily);
        EXPECT_EQ(0, p->bAutoCutTab);
        EXPECT_EQ(e.bt, p->bBluetoothTab);
        EXPECT_EQ(e.serial, p->bSerialTab);
        EXPECT_EQ(e.ps, p->bPaperSaveTab);
        // The build stores the switch list as text only. The flags stay 0 until ParseMemSwitchList
        // is called for the record.
        for (int n = 0; n < 20; ++n)
            EXPECT_EQ(0, p->bMemSwitch[n]) << "switch " << n;
        EXPECT_EQ(1, p->bPowerSave);
        EXPECT_EQ(QString(e.memSwitches), p->strMemSwitchList);
        EXPECT_EQ(QString(e.speeds), p->strSpeedList);
        EXPECT_EQ(QString(e.densities), p->strDensityList);
        EXPECT_EQ(QString(yt ? "-1,1,2,3,4" : "1,1,2,3,4"), p->strEmulationList);
        EXPECT_EQ(QString(yt ? "-1,A (12x24),B (9x17),C (9x24)" : "1,A (12x24),B (9x17),C (9x24)"), p->strFontList);
        EXPECT_EQ(QString("4800,4800,9600,19200,38400,57600,115200"), p->strBaudList);
        EXPECT_EQ(QString("7,7,8"), p->strDataBitsList);
        EXPECT_EQ(QString("EVEN,EVEN,ODD,NONE"), p->strParityList);
        EXPECT_EQ(QString("DTR/DSR,DTR/DSR,Xon/Xoff"), p->strFlowList);
        EXPECT_EQ(QString(e.specials), p->strSpecialList);
        EXPECT_EQ(1, p->bNVImageTool);
        EXPECT_EQ(e.dithers, p->nDitherCount);
        EXPECT_EQ(e.width, p->nMaxImageWidth);
        EXPECT_EQ(e.nvKB, p->nNVMemoryKB);
        EXPECT_EQ(256, p->nMaxNVImages);
        EXPECT_EQ(e.gray, p->bGrayscale);
        EXPECT_EQ(0, p->bSaveFile);
        EXPECT_EQ(0, p->bWatermarkTool);
        EXPECT_EQ(0, p->bFontArtist);
        EXPECT_EQ(QString("1,2,3,4"), p->strDLEEOTList);
        EXPECT_EQ(1, p->bDrawerStatus);
        EXPECT_EQ(1, p->bNearEndStatus);
        EXPECT_EQ(QString("1,2,3,0"), p->strStatusBackList);
        EXPECT_EQ(0, p->bStatusBack);
        EXPECT_EQ(2, p->nNVFunction);
        EXPECT_EQ(2, p->nNVType); // "ModelType" absent from the profile
        EXPECT_EQ(e.typeByte, p->byModelIDs[0]);
        EXPECT_EQ(0x63, p->byModelIDs[1]);
        EXPECT_EQ(0x45, p->byModelIDs[2]);
        EXPECT_EQ(0x20, p->byModelIDs[3]);
        EXPECT_EQ(0x12, p->byModelIDs[4]);
        EXPECT_EQ(e.speedMethod, p->bySpeedMethod);
    }
}

// A record made on its own, with neither table nor profile. Several defaults differ from what the
// build stores: nMemSwitchLayout and bPowerSave are 0 here and 1 in the table, nNVFunction and
// nNVType are 1 here and 2 there.
TEST(PrinterInfoRecord, ConstructorDefaults)
{
    _PRINTER_INFO p;
    EXPECT_TRUE(p.strModelID.isEmpty());
    EXPECT_TRUE(p.strModelName.isEmpty());
    EXPECT_EQ(QString("1,2,3,4,5,6,7,11,12"), p.strMemSwitchList);
    EXPECT_EQ(QString("3,3,2,1"), p.strSpeedList);
    EXPECT_EQ(QString("1,1,2,3"), p.strDensityList);
    EXPECT_EQ(QString("1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"), p.strSpecialList);
    EXPECT_EQ(0, p.nMemSwitchLayout);
    EXPECT_EQ(MODEL_FAMILY_STANDARD, p.nModelFamily);
    EXPECT_EQ(0, p.bPowerSave);
    EXPECT_EQ(1, p.bDrawerStatus);
    EXPECT_EQ(1, p.bNearEndStatus);
    EXPECT_EQ(1, p.nNVFunction);
    EXPECT_EQ(1, p.nNVType);
    const BYTE ids[5] = {0x63, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ids[i], p.byModelIDs[i]);
    EXPECT_EQ(1, p.bySpeedMethod);
}

// IDs must be four upper-case hex digits and unique, aliases included, but for one pair of models
// that share an ID.
TEST_F(PrinterInfoTest, UsbProductIdsAndAliases)
{
    const QRegularExpression hex4("^[0-9A-F]{4}$");
    QSet<QString> ids;
    for (_PRINTER_INFO* p : g_mapPrinterInfo.InOrder()) {
        SCOPED_TRACE(p->strModelName.toStdString());
        EXPECT_TRUE(hex4.match(p->strModelID).hasMatch()) << p->strModelID.toStdString();
        // Shares its ID with HW-460C, which comes earlier in the pass, so the ID is already in the
        // set by the time this record is reached.
        if (p->strModelName != "VQ-610C") {
            EXPECT_FALSE(ids.contains(p->strModelID));
        }
        ids.insert(p->strModelID);
        if (p->strModelName != "VQ-611C" && p->strModelName != "VQ-621C") {
            EXPECT_TRUE(p->strAliasIDs.isEmpty());
            EXPECT_TRUE(p->strAliasNames.isEmpty());
        }
    }
    EXPECT_EQ(g_mapPrinterInfo.Find("HW-460C")->strModelID, g_mapPrinterInfo.Find("VQ-610C")->strModelID);

    const _PRINTER_INFO* v611 = g_mapPrinterInfo.Find("VQ-611C");
    const _PRINTER_INFO* v621 = g_mapPrinterInfo.Find("VQ-621C");
    EXPECT_EQ(QString("VQ-610B,VQ-611,VQ-611B"), v611->strAliasNames);
    EXPECT_EQ(QString("VQ-621,621B"), v621->strAliasNames);
    // One alias ID for each alias name: three for VQ-611C and two for VQ-621C.
    const QStringList a611 = v611->strAliasIDs.split(',');
    const QStringList a621 = v621->strAliasIDs.split(',');
    EXPECT_EQ(3, a611.size());
    EXPECT_EQ(2, a621.size());
    for (const QString& a : a611 + a621) {
        EXPECT_TRUE(hex4.match(a).hasMatch()) << a.toStdString();
        EXPECT_FALSE(ids.contains(a)) << a.toStdString();
        // Added as it goes, so an alias that repeats another alias is caught as well as one that
        // repeats a model's own ID.
        ids.insert(a);
    }
}

// The lists are compared element by element, so a model that moves within the pass fails this even
// when none is lost.
TEST_F(PrinterInfoTest, PassesVisitRecordsInTheFixedOrder)
{
    const QStringList expected = {"VQ-610BK", "RZ-200B", "VQ-621C", "VQ-D713B", "VQ-620C", "VQ-530", "NJ-200",
                                  "HW-460C", "YT-303C", "VQ-611C", "VQ-D710B", "VQ-D712B", "VQ-610C"};
    QStringList got;
    for (_PRINTER_INFO* p : g_mapPrinterInfo.InOrder())
        got << p->strModelName;
    EXPECT_EQ(expected, got);
}

TEST_F(PrinterInfoTest, TargetNameAndExactLookups)
{
    EXPECT_EQ(QString("HW-460C"), g_strModelName);
    ASSERT_NE(nullptr, CurrentPrinterInfo());
    EXPECT_EQ(QString("HW-460C"), CurrentPrinterInfo()->strModelName);

    // Found ignoring case but kept as passed, so the exact lookup finds nothing.
    InitPrinterInfo("hw-460c");
    EXPECT_EQ(QString("hw-460c"), g_strModelName);
    // The current record is looked up by the stored name with case respected, so a name in the
    // wrong case leaves a full table but no current record.
    EXPECT_EQ(nullptr, CurrentPrinterInfo());
    EXPECT_EQ(13, g_mapPrinterInfo.GetCount());
    _PRINTER_INFO* rec = nullptr;
    EXPECT_FALSE(g_mapPrinterInfo.Lookup("hw-460c", rec));
    EXPECT_EQ(nullptr, rec);
    EXPECT_TRUE(g_mapPrinterInfo.Lookup("HW-460C", rec));
    ASSERT_NE(nullptr, rec);

    // An unknown and an empty target behave alike: the name is cleared and the table is still
    // built in full.
    for (const char* target : {"VQ-999", ""}) {
        SCOPED_TRACE(target);
        // Filled beforehand so that an empty name afterwards shows the build has cleared it.
        g_strModelName = "stale";
        InitPrinterInfo(target);
        EXPECT_TRUE(g_strModelName.isEmpty());
        EXPECT_EQ(13, g_mapPrinterInfo.GetCount());
        EXPECT_EQ(nullptr, CurrentPrinterInfo());
        EXPECT_EQ(nullptr, g_mapPrinterInfo.Find(""));
    }
}

// The one setting goes into every record. The count is still 13 after the second build, so
// building again replaces the records and does not add to them.
TEST_F(PrinterInfoTest, ModelTypeIsReadAgainAtEveryBuild)
{
    ASSERT_TRUE(WriteProfileInt("CurrentSettings", "ModelType", 6));
    InitPrinterInfo("HW-460C");
    ASSERT_EQ(13, g_mapPrinterInfo.GetCount());
    for (_PRINTER_INFO* p : g_mapPrinterInfo.InOrder())
        EXPECT_EQ(6, p->nNVType) << p->strModelName.toStdString();

    ASSERT_TRUE(WriteProfileInt("CurrentSettings", "ModelType", 1));
    InitPrinterInfo("HW-460C");
    EXPECT_EQ(13, g_mapPrinterInfo.GetCount());
    for (_PRINTER_INFO* p : g_mapPrinterInfo.InOrder())
        EXPECT_EQ(1, p->nNVType) << p->strModelName.toStdString();
}

// The fixture clears once more after this test, so clearing an empty table has to work too.
TEST_F(PrinterInfoTest, ClearRemovesEveryRecord)
{
    ClearPrinterInfo();
    EXPECT_EQ(0, g_mapPrinterInfo.GetCount());
    EXPECT_TRUE(g_mapPrinterInfo.InOrder().empty());
    EXPECT_EQ(nullptr, CurrentPrinterInfo());
}

// ZZ-1 goes in first but comes out last, because names the fixed order does not know follow those
// it does. The map takes over each record through its unique_ptr.
TEST(PrinterInfoMap, SetAtReplacesAndUnknownNamesFollowTheTable)
{
    CPrinterInfoMap map;
    auto a = std::make_unique<_PRINTER_INFO>();
    a->strModelName = "ZZ-1";
    map.SetAt("ZZ-1", std::move(a));
    auto b = std::make_unique<_PRINTER_INFO>();
    b->strModelName = "HW-460C";
    map.SetAt("HW-460C", std::move(b));
    auto c = std::make_unique<_PRINTER_INFO>();
    c->strModelName = "HW-460C";
    // Marks the second HW-460C record, so that finding 7 shows it took the place of the first.
    c->nMaxImageWidth = 7;
    map.SetAt("HW-460C", std::move(c));
    ASSERT_EQ(2, map.GetCount());
    EXPECT_EQ(7, map.Find("HW-460C")->nMaxImageWidth);
    const auto order = map.InOrder();
    ASSERT_EQ(2u, order.size());
    EXPECT_EQ(QString("HW-460C"), order[0]->strModelName);
    EXPECT_EQ(QString("ZZ-1"), order[1]->strModelName);
}

// A switch list as text and the indexes it should set, out of 0 to 19.
struct MemSwitchCase {
    const char* list;
    std::vector<int> set;
};

class ParseMemSwitchListTest : public ::testing::TestWithParam<MemSwitchCase> {};

TEST_P(ParseMemSwitchListTest, SetsListedSwitchesOnly)
{
    // Each case starts from a new record, whose flags are all 0, so a 1 can only come from the
    // list.
    const MemSwitchCase& c = GetParam();
    _PRINTER_INFO info;
    info.strMemSwitchList = c.list;
    ParseMemSwitchList(&info);
    // Parsing must leave the text as it was, so the same record can be parsed again.
    EXPECT_EQ(QString(c.list), info.strMemSwitchList);
    for (int n = 0; n < 20; ++n) {
        const bool want = std::find(c.set.begin(), c.set.end(), n) != c.set.end();
        EXPECT_EQ(want ? 1 : 0, info.bMemSwitch[n]) << "list \"" << c.list << "\" switch " << n;
    }
}

// An empty list sets all twenty switches, while a blank entry between commas is skipped. Digits
// are read up to the first other character, so "7abc" gives 7. Numbers outside 0 to 19 are dropped
// without ending the parse: "-1,19,20" sets 19 alone, and the number too large for an int still
// lets the 2 after it through.
INSTANTIATE_TEST_SUITE_P(
    Lists, ParseMemSwitchListTest,
    ::testing::Values(
        MemSwitchCase{"1,2,3,4,5,6,7,11,12,13", {1, 2, 3, 4, 5, 6, 7, 11, 12, 13}},
        MemSwitchCase{" 3 , ,5", {3, 5}},
        MemSwitchCase{",,3,,", {3}},
        MemSwitchCase{"25", {}},
        MemSwitchCase{"", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        MemSwitchCase{"x", {0}},           // no leading digits reads as 0
        MemSwitchCase{"7abc,\t8\t", {7, 8}},
        MemSwitchCase{"-1,19,20", {19}},
        MemSwitchCase{"+4", {4}},
        MemSwitchCase{"99999999999999999999,2", {2}}));

// Parsing does not reset flags: switch 9 stays on though the list names only 1. A caller who wants
// exactly the list must clear the array first.
TEST(ParseMemSwitchList, OnlyEverSetsEntries)
{
    _PRINTER_INFO info;
    info.bMemSwitch[9] = 1;
    info.strMemSwitchList = "1";
    ParseMemSwitchList(&info);
    EXPECT_EQ(1, info.bMemSwitch[1]);
    EXPECT_EQ(1, info.bMemSwitch[9]);
}

// Parses the table's own record in place, which the next build replaces. The gap from 8 to 10 must
// stay 0.
TEST_F(PrinterInfoTest, ParseOnTheTablesVQ611C)
{
    _PRINTER_INFO* p = g_mapPrinterInfo.Find("VQ-611C");
    ASSERT_NE(nullptr, p);
    ParseMemSwitchList(p);
    for (int n = 0; n < 20; ++n) {
        const bool want = (n >= 1 && n <= 7) || (n >= 11 && n <= 13);
        EXPECT_EQ(want ? 1 : 0, p->bMemSwitch[n]) << n;
    }
}

} // namespace
