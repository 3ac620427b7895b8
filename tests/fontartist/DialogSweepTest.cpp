// Both Font Artist dialogs: labels tied to their fields, no caption cut off (the picture
// buttons draw their own captions).
#include "FontTestSupport.h"
#include "common/DialogSweep.h"
#include "fontartist/FontArtist_EditorDlg.h"
#include "app/core/PrefsStatic.h"
#include "fontartist/FontControls.h"

using namespace fonttest;

namespace {

// A picture button's caption fits between its text point (or its centre) and its edge.
void PictureButtonFits(QWidget* w, QStringList& faults)
{
    auto* b = qobject_cast<CImageTextButton*>(w);
    if (!b || b->m_strText.isEmpty())
        return;
    const int room = b->m_nTextX != -1 && b->m_nTextY != -1 ? b->width() - b->m_nTextX : b->width();
    const int need = QFontMetrics(b->font()).horizontalAdvance(b->m_strText);
    if (need > room)
        faults << dialogsweep::Name(b) + QStringLiteral(" \"%1\" shows %2 of %3 pixels").arg(b->m_strText).arg(room).arg(need);
}

void ExpectClean(QWidget* dlg, const char* what)
{
    dialogsweep::ExpectClean(dlg, what, PictureButtonFits);
}

} // namespace

TEST_F(FontDialogTest, SweepOfBothDialogs)
{
    ExpectClean(m_dlg.get(), "Font Artist");
    CFontArtist_EditorDlg editor(m_dlg.get());
    ExpectClean(&editor, "glyph editor");
}

// With a larger dialog font the picture buttons grow with their captions and the dialog
// grows to hold them.
TEST(FontArtistCaptions, LargerFontWidensButtonsAndTheDialog)
{
    MessageRecorder rec;
    const QFont saved = QApplication::font();
    QFont big = saved;
    big.setPixelSize(QFontInfo(saved).pixelSize() * 3 / 2);
    QApplication::setFont(big);
    {
        CFontArtistDlg dlg;
        dlg.show();
        EXPECT_GT(dlg.width(), 740);
        EXPECT_EQ(dlg.m_Banner->width(), dlg.width());
        QStringList faults;
        for (auto* b : dlg.findChildren<CImageTextButton*>()) {
            PictureButtonFits(b, faults);
            EXPECT_LE(b->mapTo(&dlg, QPoint(b->width(), 0)).x(), dlg.width()) << b->m_strText.toStdString();
        }
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n  ")).toStdString();
    }
    QApplication::setFont(saved);
}
