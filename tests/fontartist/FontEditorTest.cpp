// The glyph editor driven with the mouse and keys, and how the controls paint.
#include "FontTestSupport.h"
#include "fontartist/FontArtist_EditorDlg.h"
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace fonttest;

namespace {

// Drives the glyph editor dialog through real mouse and key events, then reads back cell arrays,
// labels and rendered pixels to check the result. Open builds and shows a dialog, Grid, At and
// Move address its cells, and GridImage renders the grid anew for colour checks. Most editing
// tests also compare the preview, which must hold the same cells as the grid. The last two tests
// need no dialog: they paint a font box and a picture button directly and sample single pixels.
class FontEditorTest : public ::testing::Test {
protected:
    // Code, font type and cells are in place before OnInitDialog runs, so the dialog's setup can
    // use them; 0xA0, for example, turns up in the title as a0h. A second call destroys the dialog
    // before it, so a pointer taken from Grid() earlier must not be used afterwards.
    void Open(int nFontType, const FontGlyph& cells = FontGlyph{})
    {
        m_dlg = std::make_unique<CFontArtist_EditorDlg>();
        m_dlg->m_nCode = 0xA0;
        m_dlg->m_nFontType = nFontType;
        m_dlg->m_Drawing->m_nCells = cells;
        m_dlg->OnInitDialog();
        m_dlg->show();
    }
    CFontDrawing* Grid() const { return m_dlg->m_Drawing; }
    // Centre of a cell of the grid.
    QPoint At(int row, int column) const
    {
        // Arguments come as row, column, but QPoint takes x first, hence the column goes in front.
        return QPoint(column * Grid()->CellWidth() + 3, row * Grid()->CellHeight() + 3);
    }
    void Move(int row, int column) { QTest::mouseMove(Grid(), At(row, column)); }
    QImage GridImage() const { return Grid()->grab().toImage(); }

    std::unique_ptr<CFontArtist_EditorDlg> m_dlg;
};

TEST_F(FontEditorTest, ClicksToggleAndDragsDrawOrErase)
{
    Open(0);
    EXPECT_EQ(m_dlg->windowTitle(), "Font Editor : a0h");
    QTest::mouseClick(Grid(), Qt::LeftButton, {}, At(3, 4));
    EXPECT_EQ(Grid()->m_nCells, Glyph({{3, 4}}));
    EXPECT_EQ(m_dlg->m_Preview->m_nCells, Glyph({{3, 4}}));
    QTest::mouseClick(Grid(), Qt::LeftButton, {}, At(3, 4));
    EXPECT_EQ(Grid()->m_nCells, FontGlyph{});

    QTest::mousePress(Grid(), Qt::LeftButton, {}, At(0, 0));
    Move(0, 1);
    Move(0, 2);
    QTest::mouseRelease(Grid(), Qt::LeftButton, {}, At(0, 2));
    EXPECT_EQ(Grid()->m_nCells, Glyph({{0, 0}, {0, 1}, {0, 2}}));
    EXPECT_EQ(m_dlg->m_Preview->m_nCells, Grid()->m_nCells) << "the preview follows the drag";
    Move(5, 5);
    EXPECT_EQ(Grid()->m_nCells, Glyph({{0, 0}, {0, 1}, {0, 2}})) << "no button, no drawing";

    // The press lands on a set cell and clears it, and the move then clears column 1 too. Column 0
    // is not touched and stays set, which shows that only the cells passed over are erased.
    QTest::mousePress(Grid(), Qt::RightButton, {}, At(0, 2)); // toggles: clears it
    Move(0, 1);
    QTest::mouseRelease(Grid(), Qt::RightButton, {}, At(0, 1));
    EXPECT_EQ(Grid()->m_nCells, Glyph({{0, 0}}));
    EXPECT_EQ(m_dlg->m_Preview->m_nCells, Glyph({{0, 0}}));
}

TEST_F(FontEditorTest, MovesShowTheCellCountedFromOne)
{
    Open(0);
    Move(0, 0);
    EXPECT_EQ(m_dlg->m_staticX->text(), "[1]");
    EXPECT_EQ(m_dlg->m_staticY->text(), "[1]");
    // X shows the column and Y the row, each plus one: row 27, column 13, the last cell of the 28
    // x 14 grid, gives [14] and [28].
    Move(27, 13);
    EXPECT_EQ(m_dlg->m_staticX->text(), "[14]");
    EXPECT_EQ(m_dlg->m_staticY->text(), "[28]");
}

struct RegionCase {
    int nFontType;
    int nWidth;
    int nHeight;
};

class FontRegionTest : public FontEditorTest, public ::testing::WithParamInterface<RegionCase> {};

TEST_P(FontRegionTest, RedOutlineStandsAfterTheFontTypesSize)
{
    Open(GetParam().nFontType);
    const QImage img = GridImage();
    const int cw = Grid()->CellWidth();
    const int ch = Grid()->CellHeight();
    // The outline stands on the left edge of the first column outside the font, so for 9 columns
    // the sample is at x = 9 * cw. The other coordinate is 1, inside the first row or column, so
    // the sample meets just one line.
    EXPECT_EQ(img.pixelColor(GetParam().nWidth * cw, 1), CFontDrawing::kRegionColour);
    EXPECT_EQ(img.pixelColor(1, GetParam().nHeight * ch), CFontDrawing::kRegionColour);
    EXPECT_EQ(img.pixelColor(cw, 1), CFontDrawing::kGridColour);
    EXPECT_EQ(img.pixelColor(1, ch), CFontDrawing::kGridColour);
}

INSTANTIATE_TEST_SUITE_P(Types, FontRegionTest,
                         ::testing::Values(RegionCase{0, 12, 24}, RegionCase{1, 9, 17}, RegionCase{2, 9, 24}));

TEST_F(FontEditorTest, HideGridThenHideRegion)
{
    Open(1);
    const int cw = Grid()->CellWidth();
    EXPECT_FALSE(m_dlg->m_checkHideRegion->isEnabled());
    // A QCheckBox reacts only over its indicator and label, so the click goes near the left edge
    // instead of to the widget's centre.
    QTest::mouseClick(m_dlg->m_checkHideGrid, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(m_dlg->m_checkHideRegion->isEnabled());
    QImage img = GridImage();
    EXPECT_EQ(img.pixelColor(cw, 1), CFontDrawing::kClearColour);
    EXPECT_EQ(img.pixelColor(9 * cw, 1), CFontDrawing::kRegionColour);
    QTest::mouseClick(m_dlg->m_checkHideRegion, Qt::LeftButton, {}, QPoint(5, 5));
    img = GridImage();
    EXPECT_EQ(img.pixelColor(9 * cw, 1), CFontDrawing::kClearColour);
    // Showing the grid again also brings back the red outline, although Hide Region was clicked
    // before, and locks that box once more.
    QTest::mouseClick(m_dlg->m_checkHideGrid, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(m_dlg->m_checkHideRegion->isEnabled());
    img = GridImage();
    EXPECT_EQ(img.pixelColor(cw, 1), CFontDrawing::kGridColour);
    EXPECT_EQ(img.pixelColor(9 * cw, 1), CFontDrawing::kRegionColour) << "shown with the grid";
}

TEST_F(FontEditorTest, ShiftsWrapAroundTheWholeGrid)
{
    const FontGlyph start = Glyph({{0, 0}, {5, 7}, {27, 13}});
    Open(0, start);
    QTest::mouseClick(m_dlg->m_btnLeft, Qt::LeftButton);
    // Column 0 wraps to 13 in the same row. The wrap runs over all 14 columns and 28 rows, not
    // over the 12 x 24 area of font type 0.
    EXPECT_EQ(Grid()->m_nCells, Glyph({{0, 13}, {5, 6}, {27, 12}}));
    EXPECT_EQ(m_dlg->m_Preview->m_nCells, Grid()->m_nCells);
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(m_dlg->m_btnLeft, Qt::LeftButton);
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(m_dlg->m_btnRight, Qt::LeftButton);
    EXPECT_EQ(Grid()->m_nCells, start);

    QTest::mouseClick(m_dlg->m_btnUp, Qt::LeftButton);
    EXPECT_EQ(Grid()->m_nCells, Glyph({{27, 0}, {4, 7}, {26, 13}}));
    QTest::keyClick(m_dlg->m_btnUp, Qt::Key_Down); // keys reach the table first
    EXPECT_EQ(Grid()->m_nCells, start);
    QTest::keyClick(m_dlg->m_btnUp, Qt::Key_Right);
    QTest::keyClick(m_dlg->m_btnUp, Qt::Key_Left);
    QTest::keyClick(m_dlg->m_btnUp, Qt::Key_Up);
    QTest::keyClick(m_dlg->m_btnUp, Qt::Key_Down);
    EXPECT_EQ(Grid()->m_nCells, start);
}

TEST_F(FontEditorTest, EnterAndEscapeDoNothingCancelDiscardsSaveKeeps)
{
    Open(0, Glyph({{1, 1}}));
    // A plain QDialog closes on Escape and may press its default button on Enter; here the dialog
    // must stay open for both.
    QTest::keyClick(m_dlg.get(), Qt::Key_Return);
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    EXPECT_TRUE(m_dlg->isVisible());
    QTest::mouseClick(m_dlg->m_btnClear, Qt::LeftButton);
    EXPECT_EQ(Grid()->m_nCells, FontGlyph{});
    EXPECT_EQ(m_dlg->m_Preview->m_nCells, FontGlyph{});
    QTest::mouseClick(m_dlg->m_btnCancel, Qt::LeftButton);
    EXPECT_EQ(m_dlg->result(), QDialog::Rejected);
    Open(0);
    QTest::mouseClick(m_dlg->m_btnSave, Qt::LeftButton);
    EXPECT_EQ(m_dlg->result(), QDialog::Accepted);
}

TEST(FontBoxPaint, StatesAndDotOrigins)
{
    CFontBox box;
    box.resize(30, 58); // 2 x 2 pixels a dot
    // The dots are chosen by area: (0, 0) is the first of each font, (16, 8) the last of a 9 x 17
    // font, and (20, 11) lies inside 12 x 24 but outside 9 x 17.
    box.m_nCells = Glyph({{0, 0}, {16, 8}, {20, 11}});
    // Each call renders the box afresh, so a changed member shows in the next sample without a
    // repaint request.
    auto img = [&box] { return box.grab().toImage(); };
    EXPECT_EQ(img().pixelColor(15, 2), QColor(Qt::white));
    EXPECT_EQ(img().pixelColor(0, 0), QColor(Qt::black)) << "frame";
    EXPECT_EQ(img().pixelColor(4, 8), QColor(Qt::black)) << "Font A dots start at (4, 8)";
    EXPECT_EQ(img().pixelColor(4 + 11 * 2, 8 + 20 * 2), QColor(Qt::black));
    box.m_bModified = 1;
    EXPECT_EQ(img().pixelColor(15, 2), QColor(216, 191, 216));
    // m_bModified is still 1 here, so the selected colour takes precedence over the modified one.
    box.m_bSelected = 1;
    EXPECT_EQ(img().pixelColor(15, 2), QColor(224, 255, 255));

    box.m_nWidth = 9;
    box.m_nHeight = 17;
    EXPECT_EQ(img().pixelColor(6, 10), QColor(Qt::black)) << "Font B dots start at (6, 10)";
    EXPECT_EQ(img().pixelColor(6 + 8 * 2, 10 + 16 * 2), QColor(Qt::black));
    EXPECT_NE(img().pixelColor(6 + 11 * 2, 10 + 20 * 2), QColor(Qt::black)) << "outside the 9 x 17 area";
    box.m_nHeight = 24;
    EXPECT_EQ(img().pixelColor(6, 8), QColor(Qt::black)) << "Font C dots start at (6, 8)";

    // Modified and selected are both still set, yet a disabled box paints plain white, without
    // frame or dots.
    box.m_bDisabled = 1;
    const QImage blank = img();
    for (const QPoint& p : {QPoint(0, 0), QPoint(6, 8), QPoint(15, 2)})
        EXPECT_EQ(blank.pixelColor(p), QColor(Qt::white));
}

TEST(ImageTextButton, ShowsThePictureOfItsState)
{
    auto plain = [](QColor c) {
        QImage i(40, 12, QImage::Format_RGB32);
        i.fill(c);
        return i;
    };
    CImageTextButton b;
    // The pictures are given in the order normal, pressed, disabled, and the first one's 40 x 12
    // becomes the button's size.
    b.SetImages(plain(Qt::red), plain(Qt::green), plain(Qt::blue));
    EXPECT_EQ(b.size(), QSize(40, 12));
    EXPECT_EQ(b.grab().toImage().pixelColor(20, 6), QColor(Qt::red));
    b.setDown(true);
    EXPECT_EQ(b.grab().toImage().pixelColor(20, 6), QColor(Qt::green));
    b.setDown(false);
    b.setEnabled(false);
    EXPECT_EQ(b.grab().toImage().pixelColor(20, 6), QColor(Qt::blue));

    CImageTextButton one;
    one.SetImages(plain(Qt::red), QImage(), QImage());
    one.setEnabled(false);
    EXPECT_EQ(one.CurrentImageIndex(), 0) << "one picture serves every state";

    CImageTextButton none;
    none.SetBitmaps(9999, 141, 139);
    EXPECT_EQ(none.m_bHasImages, 0);
}

} // namespace
