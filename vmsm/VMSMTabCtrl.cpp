/*
 * Shows one of six settings pages under a tab bar whose items depend on the current printer. The
 * constructor creates the pages and fixes each one's tab index; InitTabs then files them under
 * these indices, adds items for the present ones and opens the printer-setting tab. From there a
 * change in the tab bar runs OnSelChange, which swaps the page and emits selChanged. The pages sit
 * in the frame without a layout, so ShowCurrentTab and the event filter set their geometry.
 */
#include "VMSMTabCtrl.h"
#include "VMSM_AutoCutDlg.h"
#include "VMSM_BluetoothDlg.h"
#include "VMSM_ComsetDlg.h"
#include "VMSM_MemSwitchDlg.h"
#include "VMSM_PaperSaveDlg.h"
#include "VMSM_PrinterSetDlg.h"
#include "app/core/PrinterInfo.h"
#include "res/Messages.h"
#include <QFrame>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

CVMSMTabCtrl::CVMSMTabCtrl(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pTabBar = new QTabBar(this);
    m_pTabBar->setExpanding(false);
    m_pTabBar->setObjectName(QStringLiteral("id907"));
    m_pArea = new QFrame(this);
    m_pArea->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_pTabBar);
    layout->addWidget(m_pArea, 1);

    // The pages say whether the model has their tab. Fixed indices first, then the
    // optional tabs in their order; absent ones count down from 5.
    m_pMemSwitchDlg = new CVMSM_MemSwitchDlg(m_pArea);
    m_pPrinterSetDlg = new CVMSM_PrinterSetDlg(m_pArea);
    m_pPaperSaveDlg = new CVMSM_PaperSaveDlg(m_pArea);
    m_pAutoCutDlg = new CVMSM_AutoCutDlg(m_pArea);
    m_pBluetoothDlg = new CVMSM_BluetoothDlg(m_pArea);
    m_pComsetDlg = new CVMSM_ComsetDlg(m_pArea);
    // A child that is not hidden explicitly would appear together with its parent.
    for (CVMSMPage* p : PagesInStatusOrder())
        p->hide();
    const _PRINTER_INFO* info = CurrentPrinterInfo();
    int next = 2, spare = 5;
    // The four calls use up 2..5 exactly once, so no two pages share an index. With only
    // m_pAutoCutDlg and m_pComsetDlg present, they give 5, 2, 4 and 3.
    auto place = [&](const CVMSMPage* page) { return page->PresentFor(info) ? next++ : spare--; };
    m_nPaperSaveTab = place(m_pPaperSaveDlg);
    m_nAutoCutTab = place(m_pAutoCutDlg);
    m_nBluetoothTab = place(m_pBluetoothDlg);
    m_nComsetTab = place(m_pComsetDlg);
    m_nTemplateID[m_nMemSwitchTab] = CVMSM_MemSwitchDlg::IDD;
    m_nTemplateID[m_nPrinterSetTab] = CVMSM_PrinterSetDlg::IDD;
    m_nTemplateID[m_nPaperSaveTab] = CVMSM_PaperSaveDlg::IDD;
    m_nTemplateID[m_nAutoCutTab] = CVMSM_AutoCutDlg::IDD;
    m_nTemplateID[m_nBluetoothTab] = CVMSM_BluetoothDlg::IDD;
    m_nTemplateID[m_nComsetTab] = CVMSM_ComsetDlg::IDD;

    connect(m_pTabBar, &QTabBar::currentChanged, this, &CVMSMTabCtrl::OnSelChange);
}

CVMSMTabCtrl::~CVMSMTabCtrl() = default;

void CVMSMTabCtrl::CreateTabs()
{
    m_pPages[m_nMemSwitchTab] = m_pMemSwitchDlg;
    m_pPages[m_nPrinterSetTab] = m_pPrinterSetDlg;
    m_pPages[m_nPaperSaveTab] = m_pPaperSaveDlg;
    m_pPages[m_nAutoCutTab] = m_pAutoCutDlg;
    m_pPages[m_nBluetoothTab] = m_pBluetoothDlg;
    m_pPages[m_nComsetTab] = m_pComsetDlg;
    // The area fits the largest page.
    QSize most;
    for (CVMSMPage* p : m_pPages) {
        most = most.expandedTo(p->sizeHint());
        p->hide();
    }
    const QMargins m = m_pArea->contentsMargins();
    m_pArea->setMinimumSize(most.grownBy(m));
    m_pArea->installEventFilter(this);
}

bool CVMSMTabCtrl::eventFilter(QObject* o, QEvent* e)
{
    if (o == m_pArea && e->type() == QEvent::Resize) {
        const QRect rc = m_pArea->contentsRect();
        for (CVMSMPage* p : m_pPages)
            if (p)
                p->setGeometry(rc);
    }
    return QWidget::eventFilter(o, e);
}

// To be called once, as a second call would add the items again, and with the same printer current
// as in the constructor: the indices were fixed there, while the items follow PresentFor asked
// anew.
void CVMSMTabCtrl::InitTabs()
{
    CreateTabs();
    const _PRINTER_INFO* info = CurrentPrinterInfo();
    // The first addTab selects index 0 and would emit currentChanged, so without the blocker
    // selChanged would go out during set-up. This is also why the page is shown by hand below and
    // m_nCurTab stays 0.
    const QSignalBlocker block(m_pTabBar);
    // Present pages hold the first indices, in their order.
    for (CVMSMPage* p : m_pPages)
        if (p->PresentFor(info))
            m_pTabBar->addTab(LoadStringId(p->CaptionID()));
    m_pTabBar->setCurrentIndex(m_nPrinterSetTab);
    ShowCurrentTab();
}

int CVMSMTabCtrl::GetCurSel() const { return m_pTabBar->currentIndex(); }

CVMSMPage* CVMSMTabCtrl::PageAt(int nIndex) const
{
    return (nIndex >= 0 && nIndex < 6) ? m_pPages[nIndex] : nullptr;
}

std::vector<CVMSMPage*> CVMSMTabCtrl::PagesInStatusOrder() const
{
    return {m_pPrinterSetDlg, m_pMemSwitchDlg, m_pPaperSaveDlg, m_pAutoCutDlg, m_pComsetDlg, m_pBluetoothDlg};
}

void CVMSMTabCtrl::ShowCurrentTab()
{
    const QRect rc = m_pArea->contentsRect();
    for (CVMSMPage* p : m_pPages) {
        if (!p)
            continue;
        p->setGeometry(rc);
        p->hide();
    }
    // With no tab selected GetCurSel gives -1, PageAt gives nullptr and all pages stay hidden.
    if (CVMSMPage* p = PageAt(GetCurSel()))
        p->show();
}

void CVMSMTabCtrl::OnSelChange()
{
    ShowCurrentTab();
    m_nCurTab = GetCurSel();
    emit selChanged();
}
