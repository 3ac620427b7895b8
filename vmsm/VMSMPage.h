#pragma once
// Base of the settings manager's tab pages: a child widget whose controls can be
// reached by their dialog ids, as the manager and the other pages address them, and
// the little the manager asks of every page.
#include "link/WinTypes.h"
#include <QHash>
#include <QWidget>

struct _PRINTER_INFO;
struct _VMSM_STATUS;

class CVMSMPage : public QWidget {
    Q_OBJECT
public:
    explicit CVMSMPage(int nTemplateID, QWidget* parent = nullptr)
        : QWidget(parent), m_nTemplateID(nTemplateID)
    {
    }
    // The dialog template this page stands for.
    int TemplateID() const { return m_nTemplateID; }
    // The control with dialog id nID, or nullptr.
    QWidget* GetDlgItem(int nID) const { return m_items.value(nID, nullptr); }

    // The status record the page shows and writes its choices into; only pages whose
    // WritesStatus() is true look at it.
    _VMSM_STATUS* m_pStatus = nullptr;
    virtual bool WritesStatus() const { return false; }
    // Whether a model has this page's tab.
    virtual bool PresentFor(const _PRINTER_INFO* pInfo) const = 0;
    // The string id of the tab's caption.
    virtual unsigned CaptionID() const = 0;
    // Shows the status record with the controls enabled, or disables them.
    virtual void ShowStatus(BOOL bEnable) { (void)bEnable; }
    // The page was selected while a status read from the printer is at hand.
    virtual void Selected() { ShowStatus(TRUE); }
    // Whether the manager's status buttons act on this page (a page that talks to the
    // printer on its own has them all disabled).
    virtual bool UsesStatusButtons() const { return true; }

protected:
    // Registers w under its dialog id and returns it.
    template <class W>
    W* Item(int nID, W* w)
    {
        m_items.insert(nID, w);
        w->setObjectName(QStringLiteral("id%1").arg(nID));
        return w;
    }

private:
    int m_nTemplateID;
    QHash<int, QWidget*> m_items;
};
