// The printer-setting tab on its own: lists from the model record, choices turned into
// pins, the code-page encoder, reading the record back, the labels.
#include "VmsmTestUtil.h"
#include "vmsm/VMSM_PrinterSetDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

using vmsmtest::Choose;
using vmsmtest::Items;
using vmsmtest::UseModel;

namespace {
class PrinterSetTab : public vmsmtest::TabTest {
protected:
    std::unique_ptr<CVMSM_PrinterSetDlg> Make(const QString& model)
    {
        UseModel(model);
        return MakeTab<CVMSM_PrinterSetDlg>();
    }
    static QCheckBox* Check(CVMSM_PrinterSetDlg* t, int id) { return qobject_cast<QCheckBox*>(t->GetDlgItem(id)); }
    static QRadioButton* Radio(CVMSM_PrinterSetDlg* t, int id) { return qobject_cast<QRadioButton*>(t->GetDlgItem(id)); }
};
} // namespace

TEST_F(PrinterSetTab, ListsFromTheModelRecord)
{
    auto tab = Make(QStringLiteral("HW-460C"));
    EXPECT_EQ(QStringList({"No Change", "Speed 4 [Default]", "Speed 3", "Speed 2", "Speed 1"}),
              Items(tab->SpeedCombo()));
    EXPECT_EQ(QStringList({"No Change", "Font A (12x24)", "Font B (9x17)", "Font C (9x24)"}),
              Items(tab->FontCombo()));
    EXPECT_EQ(QStringList({"No Change", "Emulation 1 [Default]", "Emulation 2", "Emulation 3", "Emulation 4"}),
              Items(tab->EmulationCombo()));
    EXPECT_EQ(QStringList({"KS5601(Korean)", "GB2312(Simplified Chinese)", "BIG5(Traditional Chinese)",
                           "SHIFT-JIS(Japanese)"}),
              Items(tab->DoubleByteCombo()));
    ASSERT_EQ(38, tab->CodePageCombo()->count());
    EXPECT_EQ(QStringLiteral("PC437 (USA: Standard Europe)"), tab->CodePageCombo()->itemText(0));
    EXPECT_EQ(QStringLiteral("PC866 (DTK II)"), tab->CodePageCombo()->itemText(37));
    EXPECT_EQ(-1, tab->CodePageCombo()->currentIndex());
    EXPECT_EQ(QStringLiteral("0"), qobject_cast<QLineEdit*>(tab->GetDlgItem(1083))->text());
    EXPECT_FALSE(tab->GetDlgItem(1083)->isEnabled());
}

TEST_F(PrinterSetTab, NegativeDefaultMeansNotOfferedEvenAfterShowing)
{
    auto tab = Make(QStringLiteral("RZ-200B")); // speed "-1,1,2,3"
    EXPECT_EQ(0, tab->SpeedCombo()->count());
    EXPECT_EQ(4, tab->DensityCombo()->count());
    tab->ShowStatus(TRUE);
    EXPECT_FALSE(tab->SpeedCombo()->isEnabled());
    EXPECT_TRUE(tab->DensityCombo()->isEnabled());
}

TEST_F(PrinterSetTab, EmptyListFallsBackToTheStringTable)
{
    UseModel(QStringLiteral("HW-460C"));
    CurrentPrinterInfo()->strFontList.clear();
    CVMSM_PrinterSetDlg tab;
    EXPECT_EQ(QStringList({"No Chnage", "Font A (12x24)", "Font B (9x17)", "Font C (9x24)"}), Items(tab.FontCombo()));
}

TEST_F(PrinterSetTab, ThreePinChoicesAndFont)
{
    auto tab = Make(QStringLiteral("HW-460C"));
    tab->ShowStatus(TRUE);
    struct {
        int index;
        const char* pins; // first, second, third pin
    } cases[] = {{1, "222"}, {2, "122"}, {3, "212"}, {4, "112"}, {0, "000"}};
    for (const auto& c : cases) {
        Choose(tab->SpeedCombo(), c.index);
        EXPECT_EQ(c.pins, Pins(1, {1, 2, 3})) << "speed " << c.index;
        Choose(tab->DensityCombo(), c.index);
        EXPECT_EQ(c.pins, Pins(1, {6, 7, 8})) << "density " << c.index;
        Choose(tab->EmulationCombo(), c.index);
        EXPECT_EQ(c.pins, Pins(3, {1, 2, 3})) << "emulation " << c.index;
    }
    Choose(tab->FontCombo(), 3);
    EXPECT_EQ("21", Pins(4, {3, 4}));
    Choose(tab->FontCombo(), 2);
    EXPECT_EQ("12", Pins(4, {3, 4}));
    Choose(tab->FontCombo(), 0);
    EXPECT_EQ("00", Pins(4, {3, 4}));
}

TEST_F(PrinterSetTab, CodePageAndDoubleByteEncoder)
{
    auto tab = Make(QStringLiteral("HW-460C"));
    m_st.nPin[11][6] = PIN_ON; // a special setting on switch 12
    tab->ShowStatus(TRUE);
    EXPECT_FALSE(tab->CodePageCombo()->isEnabled());

    // The record's zeros show as code page 0; ticking the box takes it as chosen:
    // PC437 writes everything off, not "no change".
    EXPECT_EQ(0, tab->CodePageCombo()->currentIndex());
    QTest::mouseClick(Check(tab.get(), 1072), Qt::LeftButton);
    EXPECT_TRUE(tab->CodePageCombo()->isEnabled());
    EXPECT_EQ("2222222", Pins(2, {1, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ("22222222", Pins(12, {1, 2, 3, 4, 5, 6, 7, 8}));
    // Each bit of the index on its own pin, and some together: pin 4 for bit 0, 5 for 1,
    // 6 for 2, 7 for 3, 8 for 4 and pin 3 for bit 5.
    struct {
        int index;
        const char* pins; // switch 2 pins 1, 3, 4, 5, 6, 7, 8
    } pages[] = {
        {1, "2212222"},  {2, "2221222"},  {4, "2222122"},  {8, "2222212"}, {16, "2222221"},
        {32, "2122222"}, {26, "2221211"}, {31, "2211111"}, {37, "2112122"},
    };
    for (const auto& c : pages) {
        Choose(tab->CodePageCombo(), c.index);
        EXPECT_EQ(c.pins, Pins(2, {1, 3, 4, 5, 6, 7, 8})) << "code page " << c.index;
        EXPECT_EQ("22222222", Pins(12, {1, 2, 3, 4, 5, 6, 7, 8})) << "code page " << c.index;
    }
    EXPECT_EQ(-1, m_st.nDoubleByteIndex);
    // Unticked: no change on switch 2, switch 12 as last shown.
    QTest::mouseClick(Check(tab.get(), 1072), Qt::LeftButton);
    EXPECT_FALSE(tab->CodePageCombo()->isEnabled());
    EXPECT_EQ("0000000", Pins(2, {1, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ("00000100", Pins(12, {1, 2, 3, 4, 5, 6, 7, 8}));
    QTest::mouseClick(Check(tab.get(), 1072), Qt::LeftButton);

    QTest::mouseClick(Check(tab.get(), 1073), Qt::LeftButton);
    EXPECT_FALSE(Check(tab.get(), 1072)->isChecked());
    EXPECT_FALSE(tab->CodePageCombo()->isEnabled());
    Choose(tab->DoubleByteCombo(), 0); // KS5601
    EXPECT_EQ(-1, tab->CodePageCombo()->currentIndex());
    EXPECT_EQ(PIN_ON, m_st.nPin[1][1]);
    EXPECT_EQ("12222222", Pins(12, {1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(0, m_st.nDoubleByteIndex);
    Choose(tab->DoubleByteCombo(), 3); // SHIFT-JIS
    EXPECT_EQ("11222222", Pins(12, {1, 2, 3, 4, 5, 6, 7, 8}));
    int type = 0;
    EXPECT_TRUE(tab->GetDoubleByteFont(&type));
    EXPECT_EQ(5, type);
    Choose(tab->DoubleByteCombo(), 2);
    EXPECT_TRUE(tab->GetDoubleByteFont(&type));
    EXPECT_EQ(4, type);
    EXPECT_EQ("21222222", Pins(12, {1, 2, 3, 4, 5, 6, 7, 8})); // BIG5 like GB2312

    // Unticking puts switch 12 back as last shown and switch 2 to no change.
    QTest::mouseClick(Check(tab.get(), 1073), Qt::LeftButton);
    EXPECT_FALSE(tab->GetDoubleByteFont(&type));
    EXPECT_EQ("0000000", Pins(2, {1, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ("00000100", Pins(12, {1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(PrinterSetTab, ShowStatusReadsThePinsBack)
{
    auto tab = Make(QStringLiteral("HW-460C")); // method 3
    // Speed: pins 1 on, 2 on, 3 off -> v 3 -> index 4; density all off -> index 1.
    m_st.nPin[0][1] = PIN_ON;
    m_st.nPin[0][2] = PIN_ON;
    m_st.nPin[0][3] = PIN_OFF;
    m_st.nPin[0][4] = PIN_ON;
    for (int p : {6, 7, 8})
        m_st.nPin[0][p] = PIN_OFF;
    m_st.nPin[3][3] = PIN_ON; // font B
    m_st.nPin[3][4] = PIN_OFF;
    m_st.nPin[2][1] = PIN_ON; // emulation: pins 1 and 2 on -> 4 whatever pin 3
    m_st.nPin[2][2] = PIN_ON;
    m_st.nPin[2][3] = PIN_ON;
    m_st.nPin[1][5] = PIN_ON; // code page 2
    tab->ShowStatus(TRUE);
    EXPECT_EQ(4, tab->SpeedCombo()->currentIndex());
    EXPECT_EQ(1, tab->DensityCombo()->currentIndex());
    EXPECT_TRUE(tab->SpeedCombo()->isEnabled());
    EXPECT_TRUE(Radio(tab.get(), 1042)->isChecked());
    EXPECT_EQ(2, tab->FontCombo()->currentIndex());
    EXPECT_EQ(4, tab->EmulationCombo()->currentIndex());
    EXPECT_EQ(2, tab->CodePageCombo()->currentIndex());
    EXPECT_TRUE(tab->GetDlgItem(1083)->isEnabled()); // the model has power save

    // DIP switch: the speed combos go off, their pins stay.
    QTest::mouseClick(Radio(tab.get(), 1043), Qt::LeftButton);
    EXPECT_EQ(PIN_OFF, m_st.nPin[0][4]);
    EXPECT_FALSE(tab->SpeedCombo()->isEnabled());
    EXPECT_EQ(PIN_ON, m_st.nPin[0][1]);

    // Switch 12 in double-byte mode with an empty fonts label: the first set is shown.
    m_st.nPin[11][2] = PIN_ON;
    tab->ShowStatus(TRUE);
    EXPECT_EQ(0, tab->DoubleByteCombo()->currentIndex());
    EXPECT_EQ(-1, tab->CodePageCombo()->currentIndex());
    EXPECT_FALSE(Radio(tab.get(), 1042)->isChecked());
    EXPECT_TRUE(Radio(tab.get(), 1043)->isChecked());
    tab->SetFontsLabel(QStringLiteral("BIG5"));
    tab->ShowStatus(TRUE);
    EXPECT_EQ(2, tab->DoubleByteCombo()->currentIndex());

    // Disabled: everything cleared, the labels too.
    tab->SetModelLabel(QStringLiteral("HW-460C"));
    tab->ShowStatus(FALSE);
    EXPECT_TRUE(tab->GetModelLabel().isEmpty());
    EXPECT_TRUE(tab->GetFontsLabel().isEmpty());
    EXPECT_FALSE(Check(tab.get(), 1072)->isEnabled());
    EXPECT_EQ(-1, tab->SpeedCombo()->currentIndex());
}

TEST_F(PrinterSetTab, ModelLabelFromSystemText)
{
    auto tab = Make(QStringLiteral("HW-460C"));
    tab->SetModelLabelA("HW-460C");
    EXPECT_EQ(QStringLiteral("HW-460C"), tab->GetModelLabel());
    const std::string longName(128, 'X');
    tab->SetModelLabelA(longName.c_str());
    EXPECT_TRUE(tab->GetModelLabel().isEmpty());
    tab->SetModelLabelA(std::string(127, 'Y').c_str());
    EXPECT_EQ(127, tab->GetModelLabel().size());
}
