// The tool dialog, its attribute window and object dialogs, driven as the operator does.
#include "app/core/PrefsStatic.h"
#include "common/MessageRecorder.h"
#include "common/ModalDriver.h"
#include "common/TestFileChooser.h"
#include "watermark/WatermarkDialogs.h"
#include "watermark/WatermarkDlg.h"
#include "watermark/WatermarkView.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

using tsytest::WhenModal;

// Gives each test a shown dialog with one page. The recorder and the file chooser are declared
// before the dialog, so they exist before it is built and are destroyed after it; keep that order,
// or messages and file questions during its life could miss them. The view belongs to the dialog,
// so m_view is only a borrowed pointer.
class WatermarkDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dlg.AddPage(QStringLiteral("Watermark Tool"));
        m_dlg.show();
        m_view = m_dlg.View();
        ASSERT_NE(m_view, nullptr);
        ASSERT_NE(m_dlg.m_pAttrDlg, nullptr);
    }
    // Puts the object at the front of the list, which is the top of the stack, so the last one
    // added covers the others. RefreshLayers must follow, because the attribute window's list does
    // not see a direct insert. The returned pointer stays good while the list is reordered, since
    // only the unique_ptr moves, but not after the object is removed.
    _LAYER_INFO* AddShape(int type, LayerRect rc)
    {
        auto l = std::make_unique<_LAYER_INFO>();
        l->nType = type;
        l->rcPos = rc;
        m_view->m_listLayers.insert(m_view->m_listLayers.begin(), std::move(l));
        m_dlg.RefreshLayers();
        return m_view->m_listLayers.front().get();
    }

    MessageRecorder m_rec;
    TestFileChooser m_files;
    CWatermarkDlg m_dlg;
    CWatermarkView* m_view = nullptr;
};

} // namespace

TEST_F(WatermarkDialog, OpensWithPageWidthTitleAndAttributeWindow)
{
    EXPECT_EQ(m_view->m_nPageWidth, 576);
    EXPECT_EQ(m_view->m_nPageHeight, 330);
    EXPECT_EQ(m_dlg.windowTitle(), QStringLiteral("Watermark Tool - [New]"));
    EXPECT_TRUE(m_dlg.m_pAttrDlg->isVisible());
    // Adding a page to the dialog once it is shown gives null and leaves the page array as it was.
    EXPECT_EQ(m_dlg.AddPage(QStringLiteral("late")), nullptr);
    EXPECT_EQ(m_dlg.m_arrPages.size(), 1u);
    EXPECT_EQ(m_dlg.m_pAttrDlg->m_stSelected->text(), QStringLiteral("Not Selected"));
}

TEST_F(WatermarkDialog, PageFillsThePlaceholderAndCarriesItsTitleIntoTheBanner)
{
    const _PageInfo* page = m_dlg.PageAt(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_bAutoDelete, 1);
    EXPECT_EQ(page->m_strPageTitle, QStringLiteral("Watermark Tool"));
    // The page record holds the base class pointer, so the view is cast to CPageWnd before the two
    // are compared.
    EXPECT_EQ(page->m_pPageWnd.data(), static_cast<CPageWnd*>(m_view));
    EXPECT_TRUE(m_view->IsWindowCreated());
    EXPECT_TRUE(m_view->isVisible());
    // The placeholder below the menu bar, shrunk by 2 on every side.
    const QWidget* frame = m_dlg.findChild<QWidget*>(QStringLiteral("page804"));
    ASSERT_NE(frame, nullptr);
    const QRect placeholder(frame->mapTo(&m_dlg, QPoint(0, 0)), frame->size());
    EXPECT_EQ(m_dlg.m_rcPage, placeholder.adjusted(2, 2, -2, -2));
    EXPECT_EQ(m_view->geometry(), m_dlg.m_rcPage);
    EXPECT_GT(m_dlg.m_rcPage.top(), 2) << "the page starts under the menu bar";
    EXPECT_EQ(m_dlg.m_banner->text(), QStringLiteral("Watermark Tool"));
    EXPECT_EQ(m_dlg.m_banner->m_strRightText, QStringLiteral("Watermark Tool"));
    // The banner takes the page title even though it stays hidden, so its text says nothing about
    // whether it can be seen.
    EXPECT_FALSE(m_dlg.m_banner->isVisible());
}

TEST(WatermarkDialogPages, UnshownPageIsFreedWithTheDialog)
{
    // QPointer turns null when its QObject is deleted, which makes the deletion visible after the
    // inner scope ends. The dialog is never shown here, so the page must be freed without help
    // from anything that showing does.
    QPointer<CPageWnd> page;
    {
        CWatermarkDlg dlg;
        page = dlg.AddPage(QStringLiteral("Watermark Tool"));
        ASSERT_NE(page, nullptr);
        EXPECT_NE(dlg.View(), nullptr);
    }
    EXPECT_TRUE(page.isNull());
}

TEST_F(WatermarkDialog, ExitAsksOnlyWithObjectsOrAFile)
{
    // With no objects and no file path there is nothing to lose, so the dialog ends without a
    // question.
    m_dlg.OnFileExit();
    EXPECT_TRUE(m_rec.Ids().empty());
    EXPECT_EQ(m_dlg.result(), QDialog::Accepted);
    AddShape(LAYER_LINE, {0, 0, 10, 10});
    // The answer has to be waiting before OnFileExit runs, because the question is asked and
    // answered inside that call.
    m_rec.Answer(IDNO);
    m_dlg.OnFileExit();
    ASSERT_EQ(m_rec.Messages().size(), 1u);
    EXPECT_EQ(m_rec.Messages()[0].id, 224u);
    EXPECT_EQ(m_rec.Messages()[0].text, QStringLiteral("Do you want to save?"));
    EXPECT_EQ(m_rec.Messages()[0].caption, QStringLiteral("Watermark"));
    EXPECT_EQ(m_rec.Messages()[0].type, unsigned(MB_YESNO)) << "yes and no, no icon";

    // With a file and Yes, the page is saved to that file before the dialog ends.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exit.kwi"));
    // Setting the path by hand makes the page count as one that has a file, so Yes can write to it
    // without asking for a name.
    m_view->m_strFilePath = path;
    m_rec.Clear();
    m_rec.Answer(IDYES);
    m_dlg.OnFileExit();
    EXPECT_EQ(m_rec.Ids(), std::vector<unsigned>{224});
    // QFileInfo reports size 0 for a missing file, so this check also fails if nothing was
    // written.
    EXPECT_TRUE(QFileInfo(path).size() > 50);
    EXPECT_EQ(m_dlg.result(), QDialog::Accepted);
}

TEST_F(WatermarkDialog, ListNamesSelectionAndReordering)
{
    // Fifteen characters are the longest name shown whole. From sixteen on, the last fifteen are
    // kept behind three dots, so the end of a path stays readable: the leading 0 is lost in the
    // next example.
    EXPECT_EQ(CWatermark_AttributeDlg::ShortName(QString(15, QChar(u'a'))), QString(15, QChar(u'a')));
    EXPECT_EQ(CWatermark_AttributeDlg::ShortName(QStringLiteral("0123456789ABCDEF")),
              QStringLiteral("...123456789ABCDEF"));
    _LAYER_INFO* bottom = AddShape(LAYER_RECTANGLE, {0, 0, 50, 50});
    _LAYER_INFO* top = AddShape(LAYER_ELLIPSE, {20, 20, 80, 80});
    QTreeWidget* list = m_dlg.m_pAttrDlg->m_ctrlList;
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // Rows follow the layer list from the top of the stack down. The ellipse was added last, so it
    // is row 0, numbered 1.
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("1"));
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("Ellipse"));

    list->setCurrentItem(list->topLevelItem(1));
    // The label gives the row's index counted from zero, while the number column counts from one:
    // the row at index 1 reads 1 here.
    EXPECT_EQ(m_dlg.m_pAttrDlg->m_stSelected->text(), QStringLiteral("1"));
    EXPECT_EQ(m_view->m_pSelected, bottom);

    // Forward brings the selection one step up; at the top nothing moves.
    m_dlg.OnObjectForward();
    EXPECT_EQ(m_view->m_listLayers[0].get(), bottom);
    // The attribute window's selection follows the object to its new row and does not stay on the
    // old index. Otherwise the second Forward would act on the other object.
    EXPECT_EQ(m_dlg.m_pAttrDlg->m_nSelected, 0);
    m_dlg.OnObjectForward();
    EXPECT_EQ(m_view->m_listLayers[0].get(), bottom);
    m_dlg.OnObjectBackward();
    EXPECT_EQ(m_view->m_listLayers[0].get(), top);

    // A press inside both objects selects the topmost; a press outside clears.
    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(18 + 30, 18 + 30));
    // The point lies in both rectangles, 0 to 50 and 20 to 80, so the stacking order alone decides
    // and index 0 wins.
    EXPECT_EQ(m_view->m_pSelected, top);
    EXPECT_EQ(m_dlg.m_pAttrDlg->m_nSelected, 0);
    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(18 + 300, 18 + 300));
    EXPECT_EQ(m_view->m_pSelected, nullptr);
    EXPECT_EQ(m_dlg.m_pAttrDlg->m_stSelected->text(), QStringLiteral("Not Selected"));

    // Dragging moves the object by the mouse's way.
    QTest::mousePress(m_view, Qt::LeftButton, {}, QPoint(18 + 30, 18 + 30));
    // The event names no changed button but the left one as held, which is how Qt reports a drag.
    // sendEvent delivers it before returning, so it may live on the stack.
    QMouseEvent move(QEvent::MouseMove, QPointF(18 + 35, 18 + 33), m_view->mapToGlobal(QPointF(18 + 35, 18 + 33)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(m_view, &move);
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, QPoint(18 + 35, 18 + 33));
    // The mouse went 5 right and 3 down, and all four edges moved by that, so the size is kept:
    // 20,20 - 80,80 becomes 25,23 - 85,83.
    EXPECT_EQ(top->rcPos, (LayerRect{25, 23, 85, 83}));

    // Remove takes the attribute window's selection.
    m_dlg.m_pAttrDlg->SelectItem(0);
    // The list owned the ellipse, so the pointer top must not be used after this call.
    m_dlg.OnAttrRemove();
    ASSERT_EQ(m_view->m_listLayers.size(), 1u);
    EXPECT_EQ(m_view->m_listLayers[0].get(), bottom);
}

TEST_F(WatermarkDialog, TextDialogOkWithEmptyTextAddsNothing)
{
    // The handler is set up before the dialog is opened, because OnObjectText does not return
    // until the modal dialog has closed.
    WhenModal<CWatermark_TextDlg>([](CWatermark_TextDlg* d) {
        EXPECT_EQ(d->m_cbRotate->count(), 4);
        EXPECT_EQ(d->m_cbRotate->itemText(1), QStringLiteral("Left 90"));
        EXPECT_EQ(d->m_cbRotate->itemText(2), QStringLiteral("Right 90"));
        d->m_edText->clear();
        d->OnBnClickedOk();
    });
    m_dlg.OnObjectText();
    EXPECT_TRUE(m_view->m_listLayers.empty());

    WhenModal<CWatermark_TextDlg>([](CWatermark_TextDlg* d) {
        // The other fields are left alone, so the checks below also fix the defaults for a new
        // text: the word TEXT and the rectangle 0,0 - 150,140. The chosen index is stored as
        // nRotate unchanged.
        d->m_cbRotate->setCurrentIndex(2);
        d->OnBnClickedOk();
    });
    m_dlg.OnObjectText();
    ASSERT_EQ(m_view->m_listLayers.size(), 1u);
    const _LAYER_INFO& t = *m_view->m_listLayers[0];
    EXPECT_EQ(t.strText, QStringLiteral("TEXT"));
    EXPECT_EQ(t.nRotate, 2);
    EXPECT_EQ(t.rcPos, (LayerRect{0, 0, 150, 140}));
    EXPECT_EQ(m_dlg.m_pAttrDlg->m_ctrlList->topLevelItemCount(), 1);
}

TEST_F(WatermarkDialog, FigureAndModifyOfAMissingPosition)
{
    WhenModal<CWatermark_FigureDlg>([](CWatermark_FigureDlg* d) {
        // The width list starts at 1, so index 4 stands for a pen of 5 dots.
        d->m_cbLineWidth->setCurrentIndex(4);
        d->accept();
    });
    m_dlg.OnObjectRectangle();
    ASSERT_EQ(m_view->m_listLayers.size(), 1u);
    EXPECT_EQ(m_view->m_listLayers[0]->nType, LAYER_RECTANGLE);
    EXPECT_EQ(m_view->m_listLayers[0]->nLineWidth, 5);
    EXPECT_EQ(m_view->m_listLayers[0]->crLine, 0u);
    EXPECT_EQ(m_view->m_listLayers[0]->crFill, 0xFFFFFFu);
    // Only position 0 exists, so this must end in message 226 without opening a dialog. No handler
    // is waiting that could close one.
    m_view->EditFigure(LAYER_LINE, 1);
    EXPECT_EQ(m_rec.Ids(), std::vector<unsigned>{226});
}

TEST_F(WatermarkDialog, FailedOpenKeepsTheFileThePageCameFrom)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.kwi"));
    AddShape(LAYER_LINE, {0, 0, 5, 5});
    m_view->m_strFilePath = good;
    m_view->m_strFileName = QStringLiteral("good.kwi");
    // The path is already set, so saving asks for no file. The count of one chooser call further
    // down belongs to the open alone.
    m_dlg.OnFileSave();
    EXPECT_EQ(m_dlg.windowTitle(), QStringLiteral("Watermark Tool - [good.kwi]"));
    const QString bad = dir.filePath(QStringLiteral("bad.kwi"));
    {
        // The inner scope closes the file, which puts the bytes on disk before the view reads
        // them.
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The literal is two bytes, 0x01 and the letter x, since x is no hex digit and ends the
        // escape. That is too short to be a whole watermark file.
        f.write("\x01x");
    }
    m_files.Answer(bad);
    m_dlg.OnFileOpen();
    ASSERT_EQ(m_files.Count(), 1u);
    EXPECT_EQ(m_files.Last().mode, FileChoice::Open);
    EXPECT_EQ(m_files.Last().filter, QStringLiteral("Watermark files(*.kwi)"));
    EXPECT_EQ(m_files.Last().defaultSuffix, QStringLiteral("kwi"));
    EXPECT_EQ(m_rec.Ids(), std::vector<unsigned>{475});
    // Path, name and objects must all survive. If the path changed before the file was read in
    // full, the next save would write the old objects over the file that failed to open.
    EXPECT_EQ(m_view->m_strFilePath, good);
    EXPECT_EQ(m_view->m_strFileName, QStringLiteral("good.kwi"));
    EXPECT_EQ(m_view->m_listLayers.size(), 1u);
}

TEST_F(WatermarkDialog, EnterAndEscapeHideTheAttributeWindowKeepingTheCheckMark)
{
    CWatermark_AttributeDlg* attr = m_dlg.m_pAttrDlg;
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        attr->show();
        // The mark is set by hand because show() on the window itself does not go through the menu
        // command that keeps it.
        m_dlg.m_bAttrVisible = TRUE;
        attr->m_ctrlList->setFocus();
        QTest::keyClick(attr->m_ctrlList, key);
        EXPECT_FALSE(attr->isVisible()) << key;
        EXPECT_EQ(m_dlg.m_bAttrVisible, TRUE) << key;
        // The command flips the mark and shows or hides the window to match; it does not look at
        // whether the window is visible. After Enter or Escape it therefore takes two calls to
        // bring the window back.
        m_dlg.OnObjectAttribute(); // clears the mark, window stays hidden
        EXPECT_EQ(m_dlg.m_bAttrVisible, FALSE);
        EXPECT_FALSE(attr->isVisible());
        m_dlg.OnObjectAttribute();
        EXPECT_TRUE(attr->isVisible());
    }
    // Enter on a focused button presses that button instead.
    AddShape(LAYER_LINE, {0, 0, 10, 10});
    attr->SelectItem(0);
    // The focus decides what Enter does: on the list it hides the window, on this button it
    // removes the selected object and the window stays open.
    attr->m_btnRemove->setFocus();
    QTest::keyClick(attr->m_btnRemove, Qt::Key_Return);
    EXPECT_TRUE(m_view->m_listLayers.empty());
    EXPECT_TRUE(attr->isVisible());
}

TEST_F(WatermarkDialog, PageSizeRefusesWhatIsNoWholeNumberOrTooLarge)
{
    // The checks inside the handler run only if the dialog opens. Without this flag the test could
    // pass over them unnoticed.
    bool ran = false;
    WhenModal<CWatermark_PaperSizeDlg>([this, &ran](CWatermark_PaperSizeDlg* d) {
        ran = true;
        EXPECT_EQ(d->m_edHeight->text(), QStringLiteral("330"));
        EXPECT_EQ(d->m_edWidth->text(), QStringLiteral("576"));
        d->m_edHeight->setText(QString());
        d->accept();
        EXPECT_TRUE(d->isVisible());
        // The height 0 is allowed, so the second refusal comes from the width alone: 4097 is one
        // above the largest value, 4096.
        d->m_edHeight->setText(QStringLiteral("0"));
        d->m_edWidth->setText(QStringLiteral("4097"));
        d->accept();
        EXPECT_TRUE(d->isVisible());
        ASSERT_EQ(m_rec.Messages().size(), 2u);
        EXPECT_EQ(m_rec.Messages()[0].text, QStringLiteral("Enter an integer."));
        EXPECT_EQ(m_rec.Messages()[0].type, unsigned(MB_ICONWARNING));
        EXPECT_EQ(m_rec.Messages()[1].text, QStringLiteral("Please enter an integer between 0 and 4096."));
        d->m_edWidth->setText(QStringLiteral("100"));
        d->accept();
    });
    m_dlg.OnPageSize();
    EXPECT_TRUE(ran);
    // Only the accepted values reach the page. The two refused attempts left the dialog open and
    // added one message each, and the third added none.
    EXPECT_EQ(m_view->m_nPageHeight, 0);
    EXPECT_EQ(m_view->m_nPageWidth, 100);
    EXPECT_EQ(m_rec.Messages().size(), 2u);
    // A page of no rows downloads as its header alone.
    const std::vector<BYTE> raster = m_view->MakeDownloadImage();
    // The width of 100 is padded to the next multiple of eight, 104 = 0x68. The height bytes are
    // zero and no row data follows.
    EXPECT_EQ(raster, (std::vector<BYTE>{0x00, 0x08, 0x57, 0x44, 0x01, 0x68, 0x00, 0x00, 0x00}));
}

TEST_F(WatermarkDialog, ModifyingATextWithoutRotationKeepsItsRectangle)
{
    _LAYER_INFO* t = AddShape(LAYER_TEXT, {5, 5, 60, 70});
    t->strText = QStringLiteral("old");
    // No entry of the rotation list matches -1, so the dialog opens with nothing chosen. Pressing
    // OK must accept that and store -1 again, not fall back to the first entry.
    t->nRotate = -1;
    m_dlg.m_pAttrDlg->SelectItem(0);
    WhenModal<CWatermark_TextDlg>([](CWatermark_TextDlg* d) {
        EXPECT_EQ(d->m_edText->text(), QStringLiteral("old"));
        EXPECT_EQ(d->m_cbRotate->currentIndex(), -1);
        d->m_edText->setText(QStringLiteral("new text"));
        d->OnBnClickedOk();
    });
    m_dlg.OnAttrModify();
    // The checks read through the pointer taken before the edit, so Modify has to change the
    // object in place and not put a new one in the list.
    EXPECT_EQ(t->strText, QStringLiteral("new text"));
    EXPECT_EQ(t->nRotate, -1);
    EXPECT_EQ(t->rcPos, (LayerRect{5, 5, 60, 70}));
}
