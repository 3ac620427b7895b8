#pragma once
// Base of the settings manager's tab pages: a child widget whose controls can be
// reached by their dialog ids, as the manager and the other pages address them.
#include <QHash>
#include <QWidget>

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
