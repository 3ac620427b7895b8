// The serial-communication and paper-save tabs on their own: lists, choices turned into
// pins of the status record, and the record read back into the controls.
#include "VmsmTestUtil.h"
#include "vmsm/VMSM_ComsetDlg.h"
#include "vmsm/VMSM_PaperSaveDlg.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

using vmsmtest::Choose;
using vmsmtest::Items;
using vmsmtest::UseModel;

namespace {
// A tab fills its lists from the current model's record when it is made, so the model is chosen
// here, before a test can make one.
class TabFixture : public vmsmtest::TabTest {
protected:
    void SetUp() override
    {
        TabTest::SetUp();
        UseModel(QStringLiteral("HW-460C"));
    }
    // Writes one digit per pin straight into the record: 1 is on, 2 off, 0 no change. Switches and
    // pins count from 1, but only the row is shifted: SetPins(3, {6, 7, 8}, "121") sets nPin[2][6]
    // to 1, nPin[2][7] to 2 and nPin[2][8] to 1. The string needs a character for each pin.
    void SetPins(int n, std::initializer_list<int> pins, const std::string& values)
    {
        size_t i = 0;
        for (int p : pins)
            m_st.nPin[n - 1][p] = values[i++] - '0';
    }
};

class SerialTab : public TabFixture {
protected:
    void SetUp() override
    {
        TabFixture::SetUp();
        // This edits the record the base SetUp has just chosen, so it has to come second. After
        // the leading 1 the list names the settings 1 to 15.
        CurrentPrinterInfo()->strSpecialList = QStringLiteral("1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15");
    }
    std::unique_ptr<CVMSM_ComsetDlg> Make()
    {
        return MakeTab<CVMSM_ComsetDlg>();
    }
};

class PaperSaveTab : public TabFixture {
protected:
    std::unique_ptr<CVMSM_PaperSaveDlg> Make()
    {
        return MakeTab<CVMSM_PaperSaveDlg>();
    }
    // Clicks a radio as the operator does.
    static void Click(CVMSM_PaperSaveDlg* tab, int id) { tab->Radio(id)->click(); }
};
} // namespace

TEST_F(SerialTab, ListsFromTheModelRecordOrBuiltIn)
{
    auto tab = Make();
    // Entries from the model's record keep their leading space and the built-in ones further down
    // have none, so the text shows which source was used.
    EXPECT_EQ(QStringList({"No Change", " 4800", " 9600", " 19200", " 38400", " 57600", " 115200"}),
              Items(tab->BaudCombo()));
    EXPECT_EQ(QStringList({"No Change", " 7", " 8"}), Items(tab->DataBitsCombo()));
    EXPECT_EQ(QStringList({"No Change", " EVEN", " ODD", " NONE"}), Items(tab->ParityCombo()));
    EXPECT_EQ(QStringList({"No Change", " DTR/DSR", " Xon/Xoff"}), Items(tab->FlowCombo()));
    // "No Change" and fifteen settings make 16 entries, so a combo index equals the number of the
    // special setting.
    ASSERT_EQ(16, tab->SpecialCombo()->count());
    EXPECT_EQ(QStringLiteral("Special 15"), tab->SpecialCombo()->itemText(15));
    for (int id = 1073; id <= 1078; ++id)
        EXPECT_FALSE(tab->GetDlgItem(id)->isEnabled()) << id;

    // The changed record needs a second tab, as the first has its lists already. "1,1" leaves one
    // special setting; the emptied baud and parity lists bring in the built-in entries.
    _PRINTER_INFO* info = CurrentPrinterInfo();
    info->strSpecialList = QStringLiteral("1,1");
    info->strBaudList.clear();
    info->strParityList.clear();
    auto other = Make();
    EXPECT_EQ(QStringList({"No Change", "Special 1"}), Items(other->SpecialCombo()));
    EXPECT_EQ(QStringList({"No Change", "4800", "9600", "19200", "38400", "57600", "115200"}),
              Items(other->BaudCombo()));
    EXPECT_EQ(QStringList({"No Change", "Even", "Odd", "None"}), Items(other->ParityCombo()));
}

TEST_F(SerialTab, ChoicesWritePins)
{
    auto tab = Make();
    tab->ShowStatus(TRUE);
    // Expected pins 6, 7 and 8 of switch 3 by combo index. Index 0 has no entry and the loop
    // starts at 1, because "No Change" leaves the pins alone.
    const char* baud[7] = {nullptr, "121", "222", "122", "212", "112", "221"};
    for (int k = 1; k <= 6; ++k) {
        Choose(tab->BaudCombo(), k);
        EXPECT_EQ(baud[k], Pins(3, {6, 7, 8})) << k;
        // And back: the pins read as the same entry.
        tab->ShowStatus(TRUE);
        EXPECT_EQ(k, tab->BaudCombo()->currentIndex()) << k;
    }
    Choose(tab->BaudCombo(), 0); // No Change writes nothing
    EXPECT_EQ("221", Pins(3, {6, 7, 8}));

    Choose(tab->DataBitsCombo(), 1);
    EXPECT_EQ("1", Pins(4, {5}));
    Choose(tab->DataBitsCombo(), 2);
    EXPECT_EQ("2", Pins(4, {5}));
    Choose(tab->FlowCombo(), 1);
    EXPECT_EQ("2", Pins(4, {8}));
    Choose(tab->FlowCombo(), 2);
    EXPECT_EQ("1", Pins(4, {8}));
    // The order of the parity choices matters. EVEN turns both pins on first, so NONE, which
    // writes only pin 6, gives "21"; after ODD it would give "22".
    Choose(tab->ParityCombo(), 1);
    EXPECT_EQ("11", Pins(4, {6, 7}));
    Choose(tab->ParityCombo(), 3); // NONE leaves pin 7 as EVEN left it
    EXPECT_EQ("21", Pins(4, {6, 7}));
    Choose(tab->ParityCombo(), 2);
    EXPECT_EQ("12", Pins(4, {6, 7}));
}

TEST_F(SerialTab, ReadingRules)
{
    // Reading must also place pin sets that no choice writes. Pins 6 and 8 on give 4800 whatever
    // pin 7 holds, and this comes before the 115200 rule of pin 7 off and pin 8 on: "121" is index
    // 1, but "221" and "021" are 6. Sets that fit no other rate, such as "000" and "102", show as
    // 9600, index 2.
    struct Case {
        const char* baud678;
        int baudIndex;
    } cases[] = {
        {"111", 1}, {"121", 1}, {"101", 1}, {"221", 6}, {"021", 6}, {"122", 3}, {"212", 4},
        {"112", 5}, {"222", 2}, {"000", 2}, {"102", 2}, {"012", 2}, {"120", 3},
    };
    auto tab = Make();
    for (const Case& c : cases) {
        SetPins(3, {6, 7, 8}, c.baud678);
        tab->ShowStatus(TRUE);
        EXPECT_EQ(c.baudIndex, tab->BaudCombo()->currentIndex()) << c.baud678;
    }
    // Pin 7 counts only while pin 6 is on: "2011" is NONE although pin 7 is on. Pins 5 and 8 at no
    // change read like off, so "0200" shows 8 data bits and DTR/DSR.
    struct Case4 {
        const char* pins5678;
        int data, parity, flow;
    } cases4[] = {
        {"1111", 1, 1, 2}, {"2122", 2, 2, 1}, {"0200", 2, 3, 1}, {"2011", 2, 3, 2},
    };
    for (const Case4& c : cases4) {
        SetPins(4, {5, 6, 7, 8}, c.pins5678);
        tab->ShowStatus(TRUE);
        EXPECT_EQ(c.data, tab->DataBitsCombo()->currentIndex()) << c.pins5678;
        EXPECT_EQ(c.parity, tab->ParityCombo()->currentIndex()) << c.pins5678;
        EXPECT_EQ(c.flow, tab->FlowCombo()->currentIndex()) << c.pins5678;
    }

    // Disabled view: the selections go, the special combo keeps its state.
    SetPins(12, {5, 6, 7, 8}, "1221");
    tab->ShowStatus(TRUE);
    EXPECT_TRUE(tab->SpecialCheck()->isChecked());
    // Pins 5 to 8 carry the bits 1, 2, 4 and 8 of the setting's number, so 5 and 8 on make 1 + 8 =
    // 9.
    EXPECT_EQ(9, tab->SpecialCombo()->currentIndex());
    tab->ShowStatus(FALSE);
    EXPECT_EQ(-1, tab->BaudCombo()->currentIndex());
    EXPECT_EQ(-1, tab->SpecialCombo()->currentIndex());
    EXPECT_FALSE(tab->BaudCombo()->isEnabled());
    EXPECT_FALSE(tab->SpecialCheck()->isEnabled());
    EXPECT_TRUE(tab->SpecialCombo()->isEnabled());
}

TEST_F(SerialTab, SpecialSetting)
{
    auto tab = Make();
    // A setting shows only if all four pins are on or off. "1220" would be 1 with its last pin
    // off, but a pin at no change makes it none. All off is 0, which is no setting either.
    struct Case {
        const char* pins5678;
        int shown; // 0: none
    } cases[] = {{"1222", 1}, {"2122", 2}, {"1111", 15}, {"2222", 0}, {"1220", 0}, {"0000", 0}};
    for (const Case& c : cases) {
        SetPins(12, {5, 6, 7, 8}, c.pins5678);
        tab->ShowStatus(TRUE);
        EXPECT_EQ(c.shown != 0, tab->SpecialCheck()->isChecked()) << c.pins5678;
        EXPECT_EQ(c.shown != 0, tab->SpecialCombo()->isEnabled()) << c.pins5678;
        EXPECT_EQ(c.shown != 0 ? c.shown : -1, tab->SpecialCombo()->currentIndex()) << c.pins5678;
    }

    // Choosing 6 writes pins 6 and 7 on, 5 and 8 off.
    tab->SpecialCheck()->click();
    ASSERT_TRUE(tab->SpecialCheck()->isChecked());
    EXPECT_TRUE(tab->SpecialCombo()->isEnabled());
    EXPECT_EQ(-1, tab->SpecialCombo()->currentIndex()); // the pins show none
    Choose(tab->SpecialCombo(), 6);
    EXPECT_EQ("2112", Pins(12, {5, 6, 7, 8}));
    // Unchecking turns the four pins off; checking again finds them off: no selection.
    m_st.nPin[11][1] = PIN_ON;
    tab->SpecialCheck()->click();
    EXPECT_EQ("2222", Pins(12, {5, 6, 7, 8}));
    EXPECT_EQ(PIN_ON, m_st.nPin[11][1]); // the double-byte pins are not the tab's
    EXPECT_FALSE(tab->SpecialCombo()->isEnabled());
    tab->SpecialCheck()->click();
    EXPECT_TRUE(tab->SpecialCombo()->isEnabled());
    EXPECT_EQ(-1, tab->SpecialCombo()->currentIndex());
}

TEST_F(PaperSaveTab, ShowsTheRecord)
{
    auto tab = Make();
    for (int id = 1084; id <= 1089; ++id)
        EXPECT_FALSE(tab->Radio(id)->isEnabled()) << id;
    // Pins 3 and 4 give the level and pin 5 the correction, each read on its own: "22" is Disable,
    // "12" Level 1, "21" Level 2, "11" radio 1087. No change reads as off, so "000" looks like
    // "222".
    struct Case {
        const char* pins345;
        int level, correction;
        bool savingOn;
    } cases[] = {{"222", 1084, 1089, false}, {"121", 1085, 1088, true}, {"211", 1086, 1088, true},
                 {"112", 1087, 1089, true},  {"000", 1084, 1089, false}};
    for (const Case& c : cases) {
        SetPins(5, {3, 4, 5}, c.pins345);
        tab->ShowStatus(TRUE);
        for (int id = 1084; id <= 1089; ++id) {
            EXPECT_TRUE(tab->Radio(id)->isEnabled()) << id;
            EXPECT_EQ(id == c.level || id == c.correction, tab->Radio(id)->isChecked()) << c.pins345 << " " << id;
        }
        // Remembers whether the status just shown had a level, which decides about the forced
        // correction in the next test. Each showing must set it afresh: the last case has to clear
        // the TRUE left by "112".
        EXPECT_EQ(c.savingOn, tab->m_bSavingWasOn != FALSE) << c.pins345;
    }
    tab->ShowStatus(FALSE);
    for (int id = 1084; id <= 1089; ++id) {
        EXPECT_FALSE(tab->Radio(id)->isEnabled()) << id;
        EXPECT_FALSE(tab->Radio(id)->isChecked()) << id;
    }
}

TEST_F(PaperSaveTab, TurningSavingOnFromDisableForcesTheCorrectionOnce)
{
    auto tab = Make();
    SetPins(5, {3, 4, 5}, "222");
    tab->ShowStatus(TRUE);
    Click(tab.get(), 1085); // Level 1
    EXPECT_EQ("121", Pins(5, {3, 4, 5}));
    EXPECT_TRUE(tab->Radio(1088)->isChecked());
    EXPECT_FALSE(tab->Radio(1089)->isChecked());
    Click(tab.get(), 1089); // the operator turns the correction off again
    EXPECT_EQ("2", Pins(5, {5}));
    Click(tab.get(), 1086); // Level 2 after Level 1: not forced a second time
    EXPECT_EQ("212", Pins(5, {3, 4, 5}));
    Click(tab.get(), 1084); // Disable never changes the correction
    EXPECT_EQ("222", Pins(5, {3, 4, 5}));
    Click(tab.get(), 1087); // from Disable again in the same visit: forced again
    EXPECT_EQ("111", Pins(5, {3, 4, 5}));

    // The shown status already had a level: switching from Disable does not force it.
    SetPins(5, {3, 4, 5}, "122");
    tab->ShowStatus(TRUE);
    // Passing through Disable does not erase what ShowStatus remembered, so pin 5 stays off when
    // Level 2 is chosen. The operator can still turn the correction on by hand.
    Click(tab.get(), 1084);
    Click(tab.get(), 1086);
    EXPECT_EQ("212", Pins(5, {3, 4, 5}));
    Click(tab.get(), 1088);
    EXPECT_EQ("1", Pins(5, {5}));
}
