// The banner's rendered background and its fonts.
#include "app/core/PrefsStatic.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>
#include <climits>

namespace {
// One column to look at: the banner's width, the x in it and the colour wanted there. Alpha plays
// no part in the comparison.
struct PixelCase {
    int width;
    int x;
    QRgb expected;
};

// The mask drops the alpha byte, which would otherwise print as two more digits, so a mismatch
// reads as #rrggbb.
QString Hex(QRgb c) { return QString::asprintf("#%06x", c & 0xFFFFFF); }

// Runs the cases against one rendered banner per width and reports every mismatch.
void ExpectPixels(CPrefsStatic& banner, const std::vector<PixelCase>& cases, int height = 4)
{
    for (const auto& c : cases) {
        const QImage img = banner.MakeBackground(c.width, height);
        ASSERT_EQ(img.width(), c.width);
        // The gradient runs across the banner only, so the top and the bottom row must show the
        // same colour.
        for (int y : {0, height - 1}) {
            const QRgb got = img.pixel(c.x, y) & 0xFFFFFF;
            EXPECT_EQ(Hex(got), Hex(c.expected & 0xFFFFFF)) << "width " << c.width << " x " << c.x << " y " << y;
        }
    }
}

// Changes the button face for the whole application while the object lives. Declare it ahead of
// the banner, whose default gradient colour is taken from the palette.
class ButtonFacePalette {
public:
    explicit ButtonFacePalette(QColor face) : m_saved(QApplication::palette())
    {
        QPalette p = m_saved;
        p.setColor(QPalette::Button, face);
        QApplication::setPalette(p);
    }
    ~ButtonFacePalette() { QApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};
} // namespace

// A band's channel is c - e*e*c/(width*width) in whole numbers. At width 300 and e = 298, 236
// loses 88804*236/90000 = 232 and leaves 4; at e = 148 it loses 57 and leaves 179.
TEST(PrefsStatic, GradientFromTheLeftForAColourOtherThanTheButtonFace)
{
    CPrefsStatic banner;
    banner.m_crGradient = QColor(236, 128, 128);
    ExpectPixels(banner, {
        {300, 0, qRgb(4, 2, 2)},        // step 2, first band e = 298
        {300, 1, qRgb(4, 2, 2)},
        {300, 150, qRgb(179, 97, 97)},  // band 75, e = 148
        {300, 298, qRgb(236, 128, 128)},// last band, e = 0
        {300, 299, qRgb(236, 128, 128)},
        {301, 300, qRgb(0, 0, 0)},      // rightmost column no band covers
        {100, 99, qRgb(236, 128, 128)}, // narrow: one band per column
        {100, 0, qRgb(236 - 99 * 99 * 236 / 10000, 128 - 99 * 99 * 128 / 10000, 128 - 99 * 99 * 128 / 10000)},
        // Wide banners: e*e*c passes 32 bits and must not wrap.
        {5000, 0, qRgb(4, 2, 2)},
        {5000, 2500, qRgb(179, 97, 97)},
        {5000, 4995, qRgb(0, 0, 0)},
    });
}

// The same fall-off, measured from the right edge. At width 256 and x = 100, e is 156 and 240
// loses 24336*240/65536 = 89, which leaves 151.
TEST(PrefsStatic, GradientFromTheRightForTheButtonFace)
{
    ButtonFacePalette face(QColor(240, 240, 240));
    CPrefsStatic banner; // default gradient colour: the button face
    ASSERT_EQ(Hex(banner.m_crGradient.rgb()), Hex(qRgb(240, 240, 240)));
    ExpectPixels(banner, {
        {256, 255, qRgb(240, 240, 240)}, // band 1, e = 2
        {256, 100, qRgb(151, 151, 151)}, // band 78, e = 156
        {256, 2, qRgb(4, 4, 4)},         // last band starts at x = step
        {256, 1, qRgb(0, 0, 0)},         // black strip left of it
        {256, 0, qRgb(0, 0, 0)},
        {1, 0, qRgb(0, 0, 0)},
    });
}

TEST(PrefsStatic, EmptyBannerRendersNothing)
{
    CPrefsStatic banner;
    EXPECT_TRUE(banner.MakeBackground(0, 22).isNull());
    EXPECT_TRUE(banner.MakeBackground(50, 0).isNull());
    // The second colour takes the other gradient direction, which must cope with a zero width too.
    banner.m_crGradient = QColor(1, 2, 3);
    EXPECT_TRUE(banner.MakeBackground(0, 22).isNull());
}

TEST(PrefsStatic, RightTextIsEngravedNearTheRightEdge)
{
    CPrefsStatic banner;
    banner.m_crGradient = QColor(236, 128, 128);
    const QImage plain = banner.MakeBackground(300, 22);
    banner.m_strRightText = "HW-460C";
    const QImage withText = banner.MakeBackground(300, 22);
    int firstChanged = -1, lastChanged = -1;
    // Columns are the outer loop, so the first difference met is the leftmost changed column and
    // the last one met is the rightmost.
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 22; ++y)
            if (plain.pixel(x, y) != withText.pixel(x, y)) {
                if (firstChanged < 0)
                    firstChanged = x;
                lastChanged = x;
            }
    ASSERT_GE(firstChanged, 0) << "the right text was not drawn";
    EXPECT_GT(firstChanged, 150);
    EXPECT_LE(lastChanged, 296); // 5 pixels margin, one more for the highlight
}

// The parent's font is used only while no face is named, and asking for it does not fix the
// banner's font: the named face set afterwards still takes effect.
TEST(PrefsStatic, FontsAreMadeOnceAndEmptyFaceTakesTheParentFont)
{
    QWidget parent;
    QFont pf = parent.font();
    pf.setPointSize(17);
    parent.setFont(pf);
    CPrefsStatic banner(&parent);
    EXPECT_EQ(banner.TextFont().pointSize(), 17);

    banner.m_strFontName = "MS Shell Dlg";
    banner.m_nFontSize = 15;
    banner.m_nFontWeight = 700;
    const QFont first = banner.TextFont();
    EXPECT_EQ(first.weight(), QFont::Bold);
    // The named font already exists by now, so a later size changes nothing.
    banner.m_nFontSize = 40;
    EXPECT_EQ(banner.TextFont().pixelSize(), first.pixelSize());
}

TEST(PrefsStatic, CellHeightFontFitsItsCell)
{
    for (int cell : {14, 15, 22}) {
        const QFont f = MakeCellHeightFont("Verdana", cell, 22);
        EXPECT_NEAR(QFontMetrics(f).height(), cell, 2) << cell;
        EXPECT_EQ(f.weight(), QFont::Normal);
    }
}

TEST(PrefsStatic, HugeFontHeightIsBoundedAndPaints)
{
    // 46341 is the smallest int whose square passes INT_MAX (46340 squared still fits), so
    // arithmetic that squares the height in 32 bits would overflow from here on.
    for (int cell : {46341, 1000000, INT_MAX}) {
        const QFont f = MakeCellHeightFont("Verdana", cell, 400);
        EXPECT_GE(f.pixelSize(), 1) << cell;
        EXPECT_LE(f.pixelSize(), 0xFFFF) << cell;
    }
    // INT_MIN has no positive counterpart in an int, so simply negating it would overflow.
    EXPECT_GE(MakeCellHeightFont("Verdana", INT_MIN, 400).pixelSize(), 1);
    CPrefsStatic banner;
    banner.m_strFontName = "MS Shell Dlg";
    banner.m_nFontSize = INT_MAX;
    banner.setText(QStringLiteral("Banner"));
    banner.resize(200, 28);
    EXPECT_LE(banner.TextFont().pixelSize(), 0xFFFF);
    // Grabbing renders the widget without showing it, so the paint code runs with the huge font.
    EXPECT_FALSE(banner.grab().isNull());
}
