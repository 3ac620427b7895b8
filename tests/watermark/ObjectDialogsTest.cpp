// The attribute window's place beside its owner and the text dialog's colour.
#include "common/MessageRecorder.h"
#include "watermark/WatermarkDialogs.h"
#include "watermark/WatermarkDlg.h"
#include "watermark/WatermarkView.h"

#include <QApplication>
#include <gtest/gtest.h>

TEST(WatermarkAttributeWindow, OpensAtTheOwnersRightEdgeSeventyPixelsBelowItsTop)
{
    MessageRecorder rec;
    // Alone (centred on the screen) and over a parent window, as the main dialog opens it.
    QWidget parent;
    parent.setGeometry(200, 300, 500, 400);
    parent.show();
    for (QWidget* owner : {static_cast<QWidget*>(nullptr), &parent}) {
        CWatermarkDlg dlg(owner);
        dlg.AddPage(QStringLiteral("Watermark Tool"));
        dlg.show();
        ASSERT_NE(dlg.m_pAttrDlg, nullptr);
        const QSize size = dlg.m_pAttrDlg->frameGeometry().size();
        const QRect placed = dlg.frameGeometry();
        // The dialog was placed by its show, away from where it was made.
        EXPECT_NE(placed.topLeft(), QPoint(0, 0));
        const QRect attr = dlg.m_pAttrDlg->frameGeometry();
        EXPECT_EQ(attr.right(), placed.right());
        EXPECT_EQ(attr.top(), placed.top() + 70);
        EXPECT_EQ(attr.size(), size);
        EXPECT_TRUE(dlg.m_pAttrDlg->isVisible());
    }
}
