// The memory-switch tab on its own: switch list, navigation, text variants of the
// model families, storing only on the operator's choice, Initialize.
#include "VmsmTestUtil.h"
#include "res/Messages.h"
#include "vmsm/VMSM_MemSwitchDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <gtest/gtest.h>

using vmsmtest::Choose;
using vmsmtest::Items;
using vmsmtest::UseModel;

namespace {
// Tests drive the tab the way the dialog would: ShowSwitch puts one switch's eight pins on screen,
// Choose acts as the operator, and the checks read the widgets or the record m_st. The record is
// indexed as nPin[switch - 1][pin], with pins counted from 1, so pin 3 of switch 7 is nPin[6][3].
// A pin value doubles as the index in that pin's combo box, which is why PIN_ON and PIN_OFF are
// compared with currentIndex().
class MemSwitchTab : public vmsmtest::TabTest {
protected:
    // A tab for model name, pointed at m_st.
    std::unique_ptr<CVMSM_MemSwitchDlg> Make(const QString& model)
    {
        // The model is selected before the tab is built, because the switch list is already filled
        // from the model's record when the tab is returned, before any ShowSwitch call.
        UseModel(model);
        return MakeTab<CVMSM_MemSwitchDlg>();
    }
    QPushButton* Back(CVMSM_MemSwitchDlg* t) { return static_cast<QPushButton*>(t->GetDlgItem(888)); }
    QPushButton* Next(CVMSM_MemSwitchDlg* t) { return static_cast<QPushButton*>(t->GetDlgItem(909)); }
};
} // namespace

// Until ShowSwitch runs, only the switch list has content: the pin combos are empty rather than
// holding a default, and every control checked here is disabled.
TEST_F(MemSwitchTab, TemplateStateBeforeAnyGet)
{
    auto tab = Make(QStringLiteral("HW-460C"));
    EXPECT_EQ(QStringList({"1", "2", "3", "4", "5", "6", "7", "11", "12"}), Items(tab->SwitchCombo()));
    for (int p = 1; p <= 8; ++p) {
        EXPECT_EQ(QStringLiteral("[PIN %1] Reserved").arg(p), tab->PinLabel(p)->text());
        EXPECT_EQ(0, tab->PinCombo(p)->count());
        EXPECT_FALSE(tab->PinCombo(p)->isEnabled());
    }
    EXPECT_FALSE(tab->SwitchCombo()->isEnabled());
    EXPECT_FALSE(Back(tab.get())->isEnabled());
    EXPECT_FALSE(Next(tab.get())->isEnabled());
}

TEST_F(MemSwitchTab, NavigationFollowsTheListedSwitches)
{
    auto tab = Make(QStringLiteral("HW-460C"));
    tab->ShowSwitch(TRUE, 1);
    EXPECT_FALSE(Back(tab.get())->isEnabled());
    EXPECT_TRUE(Next(tab.get())->isEnabled());
    tab->ShowSwitch(TRUE, 7);
    // The list of this model jumps from 7 to 11, so Next must step by position in the list. Adding
    // one to the switch number would land on 8, which is not listed.
    Next(tab.get())->click();
    EXPECT_EQ(11, tab->GetCurrentSwitch());
    EXPECT_TRUE(Back(tab.get())->isEnabled());
    Next(tab.get())->click();
    EXPECT_EQ(12, tab->GetCurrentSwitch());
    // 12 is the last entry, so Next goes grey there, just as Back does on switch 1.
    EXPECT_FALSE(Next(tab.get())->isEnabled());
    Back(tab.get())->click();
    EXPECT_EQ(11, tab->GetCurrentSwitch());

    // Picking a number in the list shows that switch.
    m_st.nPin[4][6] = PIN_ON;
    Choose(tab->SwitchCombo(), 4); // "5"
    EXPECT_EQ(5, tab->GetCurrentSwitch());
    EXPECT_EQ(PIN_ON, tab->PinCombo(6)->currentIndex());

    // A number the list does not hold leaves the selection where it was.
    tab->SelectSwitch(9);
    EXPECT_EQ(5, tab->GetCurrentSwitch());
}

// A lone entry is both first and last. The expected state is that of a first entry: Back is off,
// Next stays on, and clicking Next leaves switch 4 selected.
TEST_F(MemSwitchTab, SingleListedSwitchDisablesBackOnly)
{
    InitPrinterInfo(QStringLiteral("HW-460C"));
    _PRINTER_INFO* info = CurrentPrinterInfo();
    ASSERT_NE(nullptr, info);
    info->strMemSwitchList = QStringLiteral("4");
    // The list text was replaced after InitPrinterInfo, so it is parsed again, and this happens
    // before the dialog is constructed.
    ParseMemSwitchList(info);
    CVMSM_MemSwitchDlg tab;
    tab.m_pStatus = &m_st;
    tab.ShowSwitch(TRUE, 4);
    EXPECT_FALSE(Back(&tab)->isEnabled());
    EXPECT_TRUE(Next(&tab)->isEnabled());
    Next(&tab)->click();
    EXPECT_EQ(4, tab.GetCurrentSwitch());
}

TEST_F(MemSwitchTab, ShowingStoresNothingTheOperatorsChoiceDoes)
{
    auto tab = Make(QStringLiteral("HW-460C"));
    m_st.nPin[6][3] = PIN_OFF;
    // A copy of the whole record lets memcmp catch a write to any field, not just to the pins on
    // screen. Both the enabled and the disabled view are shown in between, since filling the
    // combos changes their index and must not count as a choice.
    const _VMSM_STATUS before = m_st;
    tab->ShowSwitch(TRUE, 7);
    tab->ShowSwitch(FALSE, 1);
    tab->ShowSwitch(TRUE, 7);
    EXPECT_EQ(0, std::memcmp(&before, &m_st, sizeof m_st));
    EXPECT_EQ(PIN_OFF, tab->PinCombo(3)->currentIndex());

    tab->PinCombo(3)->setCurrentIndex(PIN_ON); // set in code: not stored
    EXPECT_EQ(PIN_OFF, m_st.nPin[6][3]);
    Choose(tab->PinCombo(3), PIN_ON);
    EXPECT_EQ(PIN_ON, m_st.nPin[6][3]);
    // No Change is a value like the others: choosing it overwrites the stored pin instead of
    // leaving the old setting in place.
    Choose(tab->PinCombo(8), PIN_NO_CHANGE);
    EXPECT_EQ(PIN_NO_CHANGE, m_st.nPin[6][8]);
}

// With FALSE the rows lose their model-specific texts, yet the stored value still selects the
// entry. Switch 2 pin 1 has its own label and country choices when shown with TRUE, but here it
// reads Reserved with plain Enable and Disable.
TEST_F(MemSwitchTab, DisabledViewShowsGenericRows)
{
    auto tab = Make(QStringLiteral("HW-460C"));
    m_st.nPin[1][1] = PIN_ON;
    tab->ShowSwitch(FALSE, 2);
    EXPECT_EQ(QStringLiteral("[PIN 1] Reserved"), tab->PinLabel(1)->text());
    EXPECT_EQ(QStringList({"No Change", "Enable", "Disable"}), Items(tab->PinCombo(1)));
    EXPECT_EQ(PIN_ON, tab->PinCombo(1)->currentIndex());
    EXPECT_FALSE(tab->PinCombo(1)->isEnabled());
    EXPECT_FALSE(tab->SwitchCombo()->isEnabled());
}

TEST_F(MemSwitchTab, StandardTextsOnTheTargetModel)
{
    auto tab = Make(QStringLiteral("HW-460C")); // speed method 3, paper-save tab
    tab->ShowSwitch(TRUE, 1);
    EXPECT_FALSE(tab->PinCombo(4)->isEnabled()); // speed method 3: set on the printer-setting tab
    EXPECT_TRUE(tab->PinCombo(5)->isEnabled());
    EXPECT_FALSE(tab->PinCombo(1)->isEnabled());

    // This pin cannot be edited on the tab, but it still has to display what the record holds, so
    // a value is stored before the switch is shown.
    m_st.nPin[1][1] = PIN_OFF;
    tab->ShowSwitch(TRUE, 2);
    EXPECT_EQ(QStringLiteral("[PIN 1] ") + LoadStringId(140), tab->PinLabel(1)->text());
    EXPECT_EQ(QStringList({"No Change", "Double byte Country", "Single byte Country"}), Items(tab->PinCombo(1)));
    EXPECT_EQ(PIN_OFF, tab->PinCombo(1)->currentIndex());
    EXPECT_FALSE(tab->PinCombo(1)->isEnabled());
    EXPECT_TRUE(tab->PinCombo(2)->isEnabled());

    tab->ShowSwitch(TRUE, 5);
    EXPECT_EQ(QStringLiteral("[PIN 1] Auto Cutter Function"), tab->PinLabel(1)->text());
    EXPECT_EQ(QStringList({"No Change", "Full Cutting", "Partial Cutting"}), Items(tab->PinCombo(1)));
    EXPECT_EQ(QStringLiteral("[PIN 2] Reserved"), tab->PinLabel(2)->text());
    for (int p : {3, 4, 5})
        EXPECT_FALSE(tab->PinCombo(p)->isEnabled()) << p; // paper saving has its own tab

    tab->ShowSwitch(TRUE, 6);
    EXPECT_EQ(QStringLiteral("[PIN 1] Reserved"), tab->PinLabel(1)->text());
    EXPECT_EQ(QStringLiteral("[PIN 2] Internal buzzer after cutting"), tab->PinLabel(2)->text());
    EXPECT_EQ(QStringLiteral("[PIN 3] Internal buzzer times"), tab->PinLabel(3)->text());
    EXPECT_EQ(QStringList({"No Change", "1 times", "3 times"}), Items(tab->PinCombo(3)));
    EXPECT_EQ(QStringLiteral("[PIN 4] External buzzer after cutting"), tab->PinLabel(4)->text());

    tab->ShowSwitch(TRUE, 11);
    // A Reserved label does not lock a row: all eight pins of switch 11 remain editable.
    for (int p = 1; p <= 8; ++p) {
        EXPECT_EQ(QStringLiteral("[PIN %1] Reserved").arg(p), tab->PinLabel(p)->text());
        EXPECT_TRUE(tab->PinCombo(p)->isEnabled());
    }
}

TEST_F(MemSwitchTab, NearEndDisableOnVqd71xStoresPinOn)
{
    auto tab = Make(QStringLiteral("VQ-D710B"));
    tab->ShowSwitch(TRUE, 5);
    EXPECT_EQ(QStringLiteral("[PIN 2] Near-End sensor control"), tab->PinLabel(2)->text());
    // The order matters for the next step, so a mismatch ends the test. Disable comes first here,
    // and the stored value follows the position and not the wording: index 1 is stored as PIN_ON
    // although its text says Disable.
    ASSERT_EQ(QStringList({"No Change", "Disable", "Enable"}), Items(tab->PinCombo(2)));
    Choose(tab->PinCombo(2), 1);
    EXPECT_EQ(PIN_ON, m_st.nPin[4][2]);
    tab->ShowSwitch(TRUE, 6);
    EXPECT_EQ(QStringLiteral("[PIN 1] Internal buzzer control"), tab->PinLabel(1)->text());
}

// This family places rows differently: the near-end sensor is on switch 6 pin 6, while VQ-D710B
// has it on switch 5 pin 2, and the cutter row of switch 5 is Reserved.
TEST_F(MemSwitchTab, Yt303SerialRowsAndNoCutterRow)
{
    auto tab = Make(QStringLiteral("YT-303C"));
    tab->ShowSwitch(TRUE, 4);
    EXPECT_EQ(QStringLiteral("[PIN 5] Data length"), tab->PinLabel(5)->text());
    EXPECT_EQ(QStringList({"No Change", "7 bits", "8 bits"}), Items(tab->PinCombo(5)));
    EXPECT_EQ(QStringList({"No Change", "Yes", "No"}), Items(tab->PinCombo(6)));
    EXPECT_EQ(QStringList({"No Change", "Even", "Odd"}), Items(tab->PinCombo(7)));
    tab->ShowSwitch(TRUE, 5);
    EXPECT_EQ(QStringLiteral("[PIN 1] Reserved"), tab->PinLabel(1)->text());
    tab->ShowSwitch(TRUE, 6);
    EXPECT_EQ(QStringLiteral("[PIN 2] Reserved"), tab->PinLabel(2)->text());
    EXPECT_EQ(QStringLiteral("[PIN 6] Near-End sensor control"), tab->PinLabel(6)->text());
}

// For a fixed pin the display and the record may differ: the combo shows index 2 while nPin[2][1]
// keeps PIN_ON. Code that copied the displayed index back would alter the record merely by showing
// the switch.
TEST_F(MemSwitchTab, Rz200FixedSwitchesShowTheThirdChoiceWithoutChangingTheRecord)
{
    auto tab = Make(QStringLiteral("RZ-200B"));
    m_st.nPin[2][1] = PIN_ON;
    tab->ShowSwitch(TRUE, 3);
    EXPECT_EQ(2, tab->PinCombo(1)->currentIndex());
    EXPECT_FALSE(tab->PinCombo(1)->isEnabled());
    EXPECT_EQ(PIN_ON, m_st.nPin[2][1]);
    tab->ShowSwitch(TRUE, 4);
    EXPECT_EQ(QStringLiteral("[PIN 1] Swap font B and C"), tab->PinLabel(1)->text());
    EXPECT_TRUE(tab->PinCombo(1)->isEnabled());
    // Fixing is decided per pin, not per switch: on switch 4 pin 1 can be edited while pin 6 shows
    // the third choice.
    EXPECT_EQ(2, tab->PinCombo(6)->currentIndex());
    tab->ShowSwitch(TRUE, 11);
    EXPECT_TRUE(tab->PinCombo(1)->isEnabled());
}

TEST_F(MemSwitchTab, OlderLayoutWithoutARecord)
{
    auto tab = Make(QStringLiteral("NO-SUCH"));
    // Without a record every switch 1..13 is offered.
    EXPECT_EQ(13, tab->SwitchCombo()->count());
    tab->ShowSwitch(TRUE, 4);
    // Switch 4 has no [PIN n] prefix in this layout, whereas switch 11 below does, so the prefix
    // cannot be assumed for every row.
    EXPECT_EQ(QStringLiteral("Swap font B and C"), tab->PinLabel(1)->text());
    EXPECT_EQ(QStringList({"No Change", "Font B(9x24)", "Font B(9x17)"}), Items(tab->PinCombo(1)));
    EXPECT_EQ(QStringLiteral("Single byte Font selection(Set in Printer Setting Tab)"), tab->PinLabel(3)->text());
    tab->ShowSwitch(TRUE, 11);
    EXPECT_EQ(QStringLiteral("[PIN 8] Reserved"), tab->PinLabel(8)->text());
    EXPECT_EQ(QStringList({"No Change", "Disable", "Enable"}), Items(tab->PinCombo(8)));
}

// A pin combo holds three entries, so only 0 to 2 are valid indexes. Anything else gives -1, Qt's
// index for no selection, and the odd value stays in the record instead of being corrected or
// clamped.
TEST_F(MemSwitchTab, ValuesOutOfRangeSelectNothing)
{
    auto tab = Make(QStringLiteral("HW-460C"));
    m_st.nPin[6][1] = 7;
    m_st.nPin[6][2] = -1;
    m_st.nPin[6][3] = 0x7FFFFFFF;
    tab->ShowSwitch(TRUE, 7);
    EXPECT_EQ(-1, tab->PinCombo(1)->currentIndex());
    EXPECT_EQ(-1, tab->PinCombo(2)->currentIndex());
    EXPECT_EQ(-1, tab->PinCombo(3)->currentIndex());
    EXPECT_EQ(7, m_st.nPin[6][1]);
}

TEST_F(MemSwitchTab, InitializeTurnsEveryListedPinOff)
{
    auto tab = Make(QStringLiteral("HW-460C"));
    // All 13 rows start as PIN_ON, so afterwards each pin shows whether Initialize touched it.
    for (int r = 0; r < 13; ++r)
        for (int c = 1; c <= 8; ++c)
            m_st.nPin[r][c] = PIN_ON;
    tab->ShowSwitch(TRUE, 1);
    tab->InitializeSwitches();
    for (int n : {1, 2, 3, 4, 5, 6, 7, 11, 12})
        for (int p = 1; p <= 8; ++p)
            EXPECT_EQ(PIN_OFF, m_st.nPin[n - 1][p]) << n << "/" << p;
    // Switches missing from the model's list keep their values, so settings the operator cannot
    // see on this tab are not changed.
    for (int n : {8, 9, 10, 13})
        for (int p = 1; p <= 8; ++p)
            EXPECT_EQ(PIN_ON, m_st.nPin[n - 1][p]) << n << "/" << p;
    tab->ShowSwitch(TRUE, 7);
    EXPECT_EQ(QStringLiteral("Disable"), tab->PinCombo(1)->currentText());
}

// Without a record the list offers 13 switches, but Initialize stops at 12: row index 12, which is
// switch 13, keeps its PIN_ON.
TEST_F(MemSwitchTab, InitializeWithoutARecordCoversSwitchesOneToTwelve)
{
    auto tab = Make(QStringLiteral("NO-SUCH"));
    for (int c = 1; c <= 8; ++c)
        m_st.nPin[12][c] = PIN_ON;
    tab->ShowSwitch(TRUE, 1);
    tab->InitializeSwitches();
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(PIN_OFF, m_st.nPin[n - 1][8]) << n;
    EXPECT_EQ(PIN_ON, m_st.nPin[12][8]);
}
