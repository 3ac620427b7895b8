/*
 * Hosts child pages in one rectangle of a dialog and makes a page's window on demand. AddPage
 * records page objects while the dialog is still closed; ShowPage later sends a page without a
 * window through CreatePage to CPageWnd::Create, which turns it into a hidden child. The
 * m_bCreated flag of a page drives the teardown: it tells pages that are already children of the
 * dialog from loose objects that must be deleted by hand.
 */
#include "PageContainer.h"
#include <QLayout>
#include <QShowEvent>
#include <algorithm>

CPageWnd::CPageWnd() : QWidget(nullptr) {}

CPageWnd::~CPageWnd() = default;

BOOL CPageWnd::Create(QWidget* pParent, UINT nID, CCreateContext* pContext)
{
    if (m_bCreated || !pParent)
        return FALSE;
    setParent(pParent);
    // Explicitly hidden: a child shows only when its container shows it.
    hide();
    setGeometry(QRect());
    m_nID = nID;
    // Set before OnCreate runs: DestroyWindow returns at once for a page not marked as created, so
    // a refused creation could not be undone otherwise.
    m_bCreated = true;
    if (!OnCreate(pContext)) {
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

void CPageWnd::DestroyWindow()
{
    if (!m_bCreated)
        return;
    hide();
    setParent(nullptr);
    m_bCreated = false;
}

BOOL CPageWnd::OnCreate(CCreateContext*)
{
    return TRUE;
}

BOOL CPageDialog::CreateDialogPage(UINT nIDTemplate, QWidget* pParent)
{
    m_nIDTemplate = nIDTemplate;
    return Create(pParent, 0, nullptr);
}

CPageContainerDlg::CPageContainerDlg(QWidget* parent, Qt::WindowFlags f) : QDialog(parent, f) {}

CPageContainerDlg::~CPageContainerDlg()
{
    // Goes first: it deletes the dialog pages that have a window, which clears their QPointers, so
    // the loop below does not meet them again.
    DestroyPages();
    for (auto& info : m_arrPages) {
        // A page that never got a window is nobody's child: free it here. Pages with a
        // window go with the container's children.
        if (info->m_pPageWnd && !info->m_pPageWnd->IsWindowCreated())
            delete info->m_pPageWnd.data();
    }
    m_arrPages.clear();
}

CPageWnd* CPageContainerDlg::AddPage(const CPageClass& pageClass, UINT nTemplateID)
{
    if (m_bOpen)
        return nullptr;
    CPageWnd* page = pageClass ? pageClass() : nullptr;
    auto info = std::make_unique<_PageInfo>();
    // A null object counts as a view here. Its record is still added, so the pages after it keep
    // their index.
    info->m_bAutoDelete = dynamic_cast<CPageDialog*>(page) ? 0 : 1;
    info->m_nTemplateID = nTemplateID;
    info->m_pPageWnd = page;
    m_arrPages.push_back(std::move(info));
    return page;
}

_PageInfo* CPageContainerDlg::PageAt(int nIndex) const
{
    if (nIndex < 0 || nIndex >= int(m_arrPages.size()))
        return nullptr;
    return m_arrPages[size_t(nIndex)].get();
}

BOOL CPageContainerDlg::CreatePage(_PageInfo* pInfo)
{
    if (!pInfo || !pInfo->m_pPageWnd || pInfo->m_pPageWnd->IsWindowCreated())
        return FALSE;
    CPageWnd* page = pInfo->m_pPageWnd;
    if (auto* dlg = dynamic_cast<CPageDialog*>(page))
        return dlg->CreateDialogPage(pInfo->m_nTemplateID, this);
    return CreateView(page, nullptr);
}

BOOL CPageContainerDlg::CreateView(CPageWnd* pView, CCreateContext* pContext)
{
    if (!pView)
        return FALSE;
    CCreateContext local;
    if (!pContext) {
        local.m_pCurrentFrame = this;
        pContext = &local;
    }
    return pView->Create(this, 0, pContext);
}

void CPageContainerDlg::ShowPage(_PageInfo* pInfo, int nCmdShow)
{
    if (!pInfo || !pInfo->m_pPageWnd)
        return;
    CPageWnd* page = pInfo->m_pPageWnd;
    // A page without a window gets one even for SW_HIDE. If the creation fails, the page stays
    // unmarked and the next call tries again.
    if (!page->IsWindowCreated()) {
        if (!CreatePage(pInfo))
            return;
        page->setGeometry(m_rcPage);
        page->update();
        if (auto* view = dynamic_cast<CPageView*>(page))
            view->OnInitialUpdate();
    }
    page->setVisible(nCmdShow != SW_HIDE);
    if (nCmdShow == SW_SHOW)
        page->setFocus();
}

BOOL CPageContainerDlg::DestroyPages()
{
    for (auto& info : m_arrPages) {
        CPageWnd* page = info->m_pPageWnd;
        if (info->m_bAutoDelete == 0 && page && page->IsWindowCreated()) {
            page->DestroyWindow();
            delete page;
        }
    }
    return TRUE;
}

void CPageContainerDlg::SetPageRectFrom(const QWidget* pPlaceholder, int nMargin)
{
    if (!pPlaceholder)
        return;
    const QRect r(pPlaceholder->mapTo(this, QPoint(0, 0)), pPlaceholder->size());
    // A placeholder at (10, 20) of 100 x 50 with margin 2 gives (12, 22) and 96 x 46.
    m_rcPage = r.adjusted(nMargin, nMargin, -nMargin, -nMargin);
}

QSize CPageContainerDlg::LargestPageHint() const
{
    QSize largest(0, 0);
    for (const auto& info : m_arrPages)
        if (info->m_pPageWnd)
            largest = largest.expandedTo(info->m_pPageWnd->sizeHint());
    return largest;
}

void CPageContainerDlg::showEvent(QShowEvent* e)
{
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored, and do not count as opening.
    if (!m_bOpen && !e->spontaneous()) {
        m_bOpen = true;
        OnInitDialog();
    }
    QDialog::showEvent(e);
}
