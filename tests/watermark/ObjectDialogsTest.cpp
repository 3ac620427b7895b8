// The attribute window's place beside its owner and the text dialog's colour.
#include "common/MessageRecorder.h"
#include "watermark/WatermarkDialogs.h"
#include "watermark/WatermarkDlg.h"
#include "watermark/WatermarkRender.h"
#include "watermark/WatermarkView.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <memory>

TEST(WatermarkAttributeWindow, OpensAtTheOwnersRightEdgeSeventyPixelsBelowItsTop)
{
    MessageRecorder rec;
    // Alone (centred on the screen) and over a parent window, as the main dialog opens it.
    QWidget parent;
    parent.setGeometry(200, 300, 500, 400);
    parent.show();
    // The cast gives both entries the type QWidget*, which the braced list needs. Each pass builds
    // its own dialog, so the second placement owes nothing to the first.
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
        // With the dialog's frame top at 300, for example, the attribute window's must be at 370.
        // Frame geometry is used on both sides, so the title bars count alike.
        EXPECT_EQ(attr.top(), placed.top() + 70);
        EXPECT_EQ(attr.size(), size);
        EXPECT_TRUE(dlg.m_pAttrDlg->isVisible());
    }
}

namespace {

// Runs fn on the next modal dialog of type T once it is open (bounded wait).
template <typename T>
void WhenModal(std::function<void(T*)> fn)
{
    // Call this before the code that opens the dialog: a modal dialog holds its caller until it
    // closes, and the timer then fires from the dialog's own event loop. The 250th tick without a
    // T gives up, after about 250 x 20 ms = 5 s. Another type of modal dialog counts as none.
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, fn] {
        T* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dlg && ++*tries < 250)
            return;
        // Stopped before fn runs, since fn may itself run an event loop in which another tick
        // would call it a second time. The timer is inside its own signal here, hence deleteLater
        // rather than delete.
        timer->stop();
        timer->deleteLater();
        ASSERT_NE(dlg, nullptr) << "no dialog opened";
        fn(dlg);
    });
    timer->start(20);
}

// Answers every colour dialog with `answer` and records the colours it started from.
class ColourAnswer {
public:
    explicit ColourAnswer(QColor answer)
    {
        // The hook keeps a pointer to this object, so it must be in place only while the object
        // lives; the destructor puts the earlier hook back.
        m_previous = SetWatermarkColourHook([this, answer](const QColor& initial, QWidget*) {
            m_initial.push_back(initial);
            return answer;
        });
    }
    ~ColourAnswer() { SetWatermarkColourHook(m_previous); }
    std::vector<QColor> m_initial;

private:
    WatermarkColourHook m_previous;
};

// The whole pixel value is compared, alpha included: QColor::rgb() gives 0xFF1234A6 for the blue
// used below, which an opaque dot of that colour equals.
bool HasDotOf(const QImage& img, QRgb c)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == c)
                return true;
    return false;
}

} // namespace

TEST(WatermarkTextColour, ChosenColourReachesTheObjectThePageAndTheFile)
{
    MessageRecorder rec;
    CWatermarkDlg dlg;
    dlg.AddPage(QStringLiteral("Watermark Tool"));
    dlg.show();
    CWatermarkView* view = dlg.View();
    ASSERT_NE(view, nullptr);
    // Three different components, so that a swap of red and blue would show. The object's colour
    // value has red in its lowest byte: 0x12, 0x34, 0xA6 becomes 0xA63412.
    const QColor blue(0x12, 0x34, 0xA6);
    {
        ColourAnswer answer(blue);
        // Armed first, as OnObjectText returns only after the dialog has been answered. The hook
        // answers the click at once, so m_crText can be checked on the next line.
        WhenModal<CWatermark_TextDlg>([](CWatermark_TextDlg* d) {
            d->m_edText->setText(QStringLiteral("IIII"));
            QTest::mouseClick(d->m_btnColour, Qt::LeftButton);
            EXPECT_EQ(d->m_crText, 0xA63412u);
            d->OnBnClickedOk();
        });
        dlg.OnObjectText();
        ASSERT_EQ(answer.m_initial.size(), 1u);
        EXPECT_EQ(answer.m_initial[0], QColor(Qt::black));
    }
    ASSERT_EQ(view->m_listLayers.size(), 1u);
    // A reference, not a copy: the last check of this test reads the same object after the
    // modification.
    _LAYER_INFO& t = *view->m_listLayers[0];
    EXPECT_EQ(t.crText, 0xA63412u);
    EXPECT_TRUE(HasDotOf(view->RenderCanvas(), blue.rgb()));
    WatermarkFileData d;
    ASSERT_TRUE(ParseWatermarkFile(StoreWatermarkFile(QString(), 100, 0, view->m_listLayers), d));
    ASSERT_EQ(d.layers.size(), 1u);
    EXPECT_EQ(d.layers[0]->crText, 0xA63412u);

    // Modifying starts the colour dialog from the object's colour; its Cancel keeps it.
    {
        // An invalid QColor is what the hook returns for Cancel. The starting colour is still
        // recorded, which shows that the dialog was given the object's blue and not the black of a
        // new text.
        ColourAnswer cancel{QColor()};
        dlg.m_pAttrDlg->SelectItem(0);
        WhenModal<CWatermark_TextDlg>([](CWatermark_TextDlg* d) {
            QTest::mouseClick(d->m_btnColour, Qt::LeftButton);
            d->OnBnClickedOk();
        });
        dlg.OnAttrModify();
        ASSERT_EQ(cancel.m_initial.size(), 1u);
        EXPECT_EQ(cancel.m_initial[0], blue);
    }
    EXPECT_EQ(t.crText, 0xA63412u);
}

TEST(WatermarkFigureColour, LineAndPlaneColoursComeFromTheColourDialog)
{
    ColourAnswer answer(QColor(0x01, 0x02, 0x03));
    CWatermark_FigureDlg d;
    d.OnInitDialog();
    // The clicks follow the order of findChildren, and the checks by index below rely on it: the
    // line button, starting from black, has to come before the plane button, starting from white.
    for (QPushButton* b : d.findChildren<QPushButton*>()) {
        if (b->text() == QLatin1String("Line Color") || b->text() == QLatin1String("Plane Color"))
            QTest::mouseClick(b, Qt::LeftButton);
    }
    ASSERT_EQ(answer.m_initial.size(), 2u);
    EXPECT_EQ(answer.m_initial[0], QColor(Qt::black));
    EXPECT_EQ(answer.m_initial[1], QColor(Qt::white));
    EXPECT_EQ(d.m_crLine, 0x030201u);
    EXPECT_EQ(d.m_crFill, 0x030201u);
}
