// The page container: adding pages before it opens, creating a page once when it is
// first shown, and who frees which page.
#include "cmdtest/PageContainer.h"

#include <QFrame>
#include <QPointer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class CountingView : public CPageView {
public:
    int m_nInitialUpdates = 0;
    void OnInitialUpdate() override { ++m_nInitialUpdates; }
};

class PlainDialogPage : public CPageDialog {};

// A container that opens as the status check does: page rectangle from a frame, every
// page created hidden, page 0 shown.
class TestContainer : public CPageContainerDlg {
public:
    TestContainer()
    {
        auto* layout = new QVBoxLayout(this);
        m_frame = new QFrame(this);
        m_frame->setMinimumSize(200, 120);
        layout->addWidget(m_frame);
    }
    QFrame* m_frame = nullptr;
    bool m_bCreateAll = true;

protected:
    void OnInitDialog() override
    {
        layout()->activate();
        SetPageRectFrom(m_frame, 2);
        if (m_bCreateAll)
            for (const auto& page : m_arrPages)
                ShowPage(page.get(), SW_HIDE);
        ShowPage(PageAt(0), SW_SHOW);
    }
};

TEST(PageContainer, PagesAreAddedOnlyBeforeTheContainerOpens)
{
    TestContainer c;
    CPageWnd* view = c.AddPage(PageClass<CountingView>(), 7);
    CPageWnd* dialog = c.AddPage(PageClass<PlainDialogPage>(), 141);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(c.GetPageCount(), 2);
    EXPECT_EQ(c.PageAt(0)->m_bAutoDelete, 1);
    EXPECT_EQ(c.PageAt(0)->m_nTemplateID, 7u);
    EXPECT_EQ(c.PageAt(0)->m_pPageWnd, view);
    EXPECT_EQ(c.PageAt(1)->m_bAutoDelete, 0);
    EXPECT_EQ(c.PageAt(1)->m_nTemplateID, 141u);
    EXPECT_TRUE(c.PageAt(1)->m_strPageTitle.isEmpty());
    EXPECT_EQ(c.PageAt(2), nullptr);
    EXPECT_EQ(c.PageAt(-1), nullptr);
    // Objects exist, windows not yet.
    EXPECT_FALSE(view->IsWindowCreated());

    // No class: no object, the record is kept all the same.
    EXPECT_EQ(c.AddPage(CPageClass(), 3), nullptr);
    EXPECT_EQ(c.GetPageCount(), 3);
    EXPECT_EQ(c.PageAt(2)->m_pPageWnd, nullptr);

    c.show();
    EXPECT_TRUE(c.IsOpen());
    EXPECT_EQ(c.AddPage(PageClass<CountingView>(), 0), nullptr);
    EXPECT_EQ(c.GetPageCount(), 3);
}

TEST(PageContainer, FirstShowCreatesPlacesAndUpdatesOnce)
{
    TestContainer c;
    c.m_bCreateAll = false;
    auto* first = static_cast<CountingView*>(c.AddPage(PageClass<CountingView>(), 0));
    auto* second = static_cast<CountingView*>(c.AddPage(PageClass<CountingView>(), 0));
    c.show();

    ASSERT_FALSE(c.m_rcPage.isEmpty());
    EXPECT_EQ(c.m_rcPage, QRect(c.m_frame->geometry()).adjusted(2, 2, -2, -2));
    EXPECT_TRUE(first->IsWindowCreated());
    EXPECT_EQ(first->parentWidget(), &c);
    EXPECT_EQ(first->geometry(), c.m_rcPage);
    EXPECT_EQ(first->m_nInitialUpdates, 1);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(c.focusWidget(), first);
    // The page not shown yet has no window.
    EXPECT_FALSE(second->IsWindowCreated());
    EXPECT_EQ(second->m_nInitialUpdates, 0);

    c.ShowPage(c.PageAt(0), SW_HIDE);
    c.ShowPage(c.PageAt(1), SW_SHOW);
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->geometry(), c.m_rcPage);
    EXPECT_EQ(second->m_nInitialUpdates, 1);
    c.ShowPage(c.PageAt(1), SW_HIDE);
    c.ShowPage(c.PageAt(0), SW_SHOW);
    c.ShowPage(c.PageAt(1), SW_SHOW);
    EXPECT_EQ(first->m_nInitialUpdates, 1);
    EXPECT_EQ(second->m_nInitialUpdates, 1);

    // Missing records and objects are passed over.
    c.ShowPage(nullptr, SW_SHOW);
    c.ShowPage(c.PageAt(5), SW_SHOW);
}

TEST(PageContainer, CreatePageRefusesWhatItCannotCreate)
{
    TestContainer c;
    c.AddPage(PageClass<CountingView>(), 0);
    c.AddPage(CPageClass(), 0);
    c.AddPage(PageClass<PlainDialogPage>(), 141);
    EXPECT_FALSE(c.CreatePage(nullptr));
    EXPECT_FALSE(c.CreatePage(c.PageAt(1)));
    EXPECT_TRUE(c.CreatePage(c.PageAt(0)));
    EXPECT_FALSE(c.CreatePage(c.PageAt(0)));
    // A view created on its own stays hidden with an empty rectangle.
    EXPECT_FALSE(c.PageAt(0)->m_pPageWnd->isVisibleTo(&c));
    EXPECT_TRUE(c.PageAt(0)->m_pPageWnd->geometry().isEmpty());
    EXPECT_TRUE(c.CreatePage(c.PageAt(2)));
    EXPECT_EQ(static_cast<PlainDialogPage*>(c.PageAt(2)->m_pPageWnd.data())->m_nIDTemplate, 141u);
}

TEST(PageContainer, DialogPagesAreDeletedByTheContainerAndViewsGoWithIt)
{
    QPointer<CPageWnd> view;
    QPointer<CPageWnd> shownDialog;
    QPointer<CPageWnd> unshownView;
    QPointer<CPageWnd> unshownDialog;
    {
        auto c = std::make_unique<TestContainer>();
        c->m_bCreateAll = false;
        view = c->AddPage(PageClass<CountingView>(), 0);
        shownDialog = c->AddPage(PageClass<PlainDialogPage>(), 141);
        unshownView = c->AddPage(PageClass<CountingView>(), 0);
        unshownDialog = c->AddPage(PageClass<PlainDialogPage>(), 141);
        c->show();
        c->ShowPage(c->PageAt(1), SW_HIDE);

        EXPECT_TRUE(c->DestroyPages());
        EXPECT_TRUE(shownDialog.isNull());
        EXPECT_EQ(c->PageAt(1)->m_pPageWnd, nullptr);
        EXPECT_FALSE(view.isNull());
        EXPECT_TRUE(view->IsWindowCreated());
        // A dialog page without a window is left to the container's end.
        EXPECT_FALSE(unshownDialog.isNull());
        c->close();
    }
    // Whatever the container made is gone with it, pages never shown included.
    EXPECT_TRUE(view.isNull());
    EXPECT_TRUE(unshownView.isNull());
    EXPECT_TRUE(unshownDialog.isNull());
}

} // namespace
