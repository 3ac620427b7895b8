#pragma once
// A dialog that shows one of several child pages in a fixed rectangle of its client area
// and switches between them by hiding one and showing another. The status check dialog
// and the watermark dialog host their views this way.
//
// A page object exists before its window: it is made when the page is added and gets its
// window (becomes a hidden child of the container) when it is first shown. A dialog page
// is owned by the container, which destroys and deletes it; a view goes with its window,
// that is, with the container's window.
#include "link/WinTypes.h"
#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

enum { SW_HIDE = 0, SW_SHOW = 5 };

// What a view is created with; the current frame is the container.
struct CCreateContext {
    QWidget* m_pCurrentFrame = nullptr;
};

// Any page object.
class CPageWnd : public QWidget {
    Q_OBJECT
public:
    CPageWnd();
    ~CPageWnd() override;

    // TRUE while the page's window exists.
    BOOL IsWindowCreated() const { return m_bCreated ? TRUE : FALSE; }
    // Creates the window as a hidden child of pParent with an empty rectangle and the
    // control id nID. FALSE when it already exists or there is no parent.
    BOOL Create(QWidget* pParent, UINT nID, CCreateContext* pContext);
    // Hides the window and takes it from its parent; the object stays.
    void DestroyWindow();
    UINT GetDlgCtrlID() const { return m_nID; }

protected:
    // Called once the window exists; FALSE undoes the creation.
    virtual BOOL OnCreate(CCreateContext* pContext);

private:
    bool m_bCreated = false;
    UINT m_nID = 0;
};

// A dialog page: made from a template id, owned and deleted by the container.
class CPageDialog : public CPageWnd {
    Q_OBJECT
public:
    // Creates the window from template nIDTemplate as a child of pParent.
    BOOL CreateDialogPage(UINT nIDTemplate, QWidget* pParent);
    UINT m_nIDTemplate = 0;
};

// A view page (a form view): it gets its initial update when it is first shown.
class CPageView : public CPageWnd {
    Q_OBJECT
public:
    virtual void OnInitialUpdate() {}
};

// The class a page is made from: returns a new page object (nullptr: no object).
using CPageClass = std::function<CPageWnd*()>;
template <typename T>
CPageClass PageClass()
{
    return [] { return static_cast<CPageWnd*>(new T); };
}

// One page of a container.
struct _PageInfo {
    // 1 when the page object goes with its window (a view), 0 when it is a dialog page
    // that the container deletes.
    int m_bAutoDelete = 0;
    // Template of a dialog page; views ignore it.
    UINT m_nTemplateID = 0;
    // The page object (cleared when it is gone).
    QPointer<CPageWnd> m_pPageWnd;
    // Page title (the status check pages have none).
    QString m_strPageTitle;
};

class CPageContainerDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPageContainerDlg(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    // Destroys the owned pages, frees every page record, and deletes the page objects that
    // never got a window (nothing else would).
    ~CPageContainerDlg() override;

    // The pages in the order added; index 0 is the first.
    std::vector<std::unique_ptr<_PageInfo>> m_arrPages;
    // The page rectangle in client coordinates.
    QRect m_rcPage;

    // Only before the container opens: makes the page object from its class, records it
    // and returns it. Afterwards returns nullptr and adds nothing.
    CPageWnd* AddPage(const CPageClass& pageClass, UINT nTemplateID);
    // The record of page nIndex, or nullptr.
    _PageInfo* PageAt(int nIndex) const;
    int GetPageCount() const { return int(m_arrPages.size()); }

    // Creates a page's window: a dialog page from its template, any other page through
    // CreateView. FALSE for a missing record or object, or a window that already exists.
    BOOL CreatePage(_PageInfo* pInfo);
    // Creates a view's window as a hidden child of the container with control id 0;
    // without a context one whose current frame is the container is used.
    virtual BOOL CreateView(CPageWnd* pView, CCreateContext* pContext);

    // Creates the page when needed (placed at m_rcPage, a view gets its initial update
    // once), then shows or hides it; SW_SHOW also gives it the focus.
    virtual void ShowPage(_PageInfo* pInfo, int nCmdShow);
    // Destroys and deletes every dialog page that has a window; views are left alone.
    virtual BOOL DestroyPages();

    // TRUE once the container has opened (its first show).
    BOOL IsOpen() const { return m_bOpen ? TRUE : FALSE; }

protected:
    // Runs once when the container first shows, after it counts as open.
    virtual void OnInitDialog() {}
    // m_rcPage from a placeholder control: its rectangle in client coordinates shrunk by
    // nMargin on each side.
    void SetPageRectFrom(const QWidget* pPlaceholder, int nMargin);
    // The largest size hint of the page objects (for sizing the placeholder).
    QSize LargestPageHint() const;

    void showEvent(QShowEvent* e) override;

private:
    bool m_bOpen = false;
};
