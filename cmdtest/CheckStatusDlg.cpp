/*
 * Checks the printer's status in one of two modes chosen by radio buttons. With status back
 * disabled, the check button turns it off in the printer, then sends the listed DLE EOT queries
 * one by one and shows a reply byte for each on page 0. With it enabled, the same button starts
 * and stops polling on page 1, and m_bStatusBackOn decides which of the two a press does.
 * AddStatusPages has to run before OnInitDialog, which sizes the frame to the largest page and
 * shows page 0.
 */
#include "CheckStatusDlg.h"
#include "CheckStatusViews.h"
#include "app/core/WaitCursor.h"
#include "cmdtest/CmdMessages.h"
#include "app/core/PrinterInfo.h"
#include "link/PortMng.h"
#include "link/ReplyReader.h"
#include "link/Sleeper.h"
#include "res/Messages.h"
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {
const BYTE kCmdStatusBackOff[3] = {0x1D, 0x61, 0x00};
const BYTE kCmdStatusBackOn[3] = {0x1D, 0x61, 0x01};
} // namespace

CCheckStatusDlg::CCheckStatusDlg(QWidget* parent) : CPageContainerDlg(parent)
{
    setWindowTitle(QStringLiteral("Printer status check"));
    auto* outer = new QHBoxLayout(this);
    // The dialog is held at the size its layout asks for, so it follows the frame's minimum size
    // and the controls hidden in OnInitDialog.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    m_stcPageFrame = new QFrame(this);
    m_stcPageFrame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_items.insert(IDC_PAGE_FRAME, m_stcPageFrame);
    outer->addWidget(m_stcPageFrame, 1);

    auto* side = new QVBoxLayout;
    m_btnCheck = new QPushButton(QStringLiteral("Status check"), this);
    m_items.insert(IDC_STATUS_CHECK, m_btnCheck);
    side->addWidget(m_btnCheck);

    auto* group = new QGroupBox(QStringLiteral("CSB"), this);
    m_items.insert(IDC_GROUP_CSB, group);
    auto* grid = new QGridLayout(group);
    m_radioEnable = new QRadioButton(QStringLiteral("Enable"), group);
    m_radioDisable = new QRadioButton(QStringLiteral("Disable"), group);
    m_items.insert(IDC_RADIO_ENABLE, m_radioEnable);
    m_items.insert(IDC_RADIO_DISABLE, m_radioDisable);
    grid->addWidget(m_radioEnable, 0, 0);
    grid->addWidget(m_radioDisable, 0, 1);
    side->addWidget(group);

    auto* interval = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Interval"), this);
    m_items.insert(IDC_STATIC_INTERVAL, label);
    m_edtInterval = new QLineEdit(this);
    label->setBuddy(m_edtInterval);
    m_edtInterval->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    m_items.insert(IDC_INTERVAL, m_edtInterval);
    interval->addWidget(label);
    interval->addWidget(m_edtInterval);
    side->addLayout(interval);
    side->addStretch(1);

    m_btnClose = new QPushButton(QStringLiteral("Close"), this);
    m_btnClose->setDefault(true);
    m_items.insert(IDC_CLOSE, m_btnClose);
    side->addWidget(m_btnClose);
    outer->addLayout(side);

    connect(m_btnCheck, &QPushButton::clicked, this, &CCheckStatusDlg::OnStatusCheck);
    connect(m_radioEnable, &QRadioButton::clicked, this, &CCheckStatusDlg::OnRadioMode);
    connect(m_radioDisable, &QRadioButton::clicked, this, &CCheckStatusDlg::OnRadioMode);
    connect(m_btnClose, &QPushButton::clicked, this, &CCheckStatusDlg::OnOK);
}

CCheckStatusDlg::~CCheckStatusDlg() = default;

void CCheckStatusDlg::AddStatusPages()
{
    // The indexes are fixed: DleView looks up page 0 and CsbView page 1. Without a record, or with
    // its flag clear, page 1 is not added.
    AddPage(PageClass<CCheckStauts_DLE_VIEW>(), 0);
    const _PRINTER_INFO* info = CurrentPrinterInfo();
    if (info && info->bStatusBack)
        AddPage(PageClass<CCheckStatus_CSB_View>(), 1);
}

CCheckStauts_DLE_VIEW* CCheckStatusDlg::DleView() const
{
    const _PageInfo* page = PageAt(0);
    return page ? qobject_cast<CCheckStauts_DLE_VIEW*>(page->m_pPageWnd.data()) : nullptr;
}

CCheckStatus_CSB_View* CCheckStatusDlg::CsbView() const
{
    const _PageInfo* page = PageAt(1);
    // The cast gives null for a null window or one of another class, so callers test the result
    // before they use it.
    return page ? qobject_cast<CCheckStatus_CSB_View*>(page->m_pPageWnd.data()) : nullptr;
}

void CCheckStatusDlg::OnInitDialog()
{
    // The frame marks the page rectangle: make it hold the largest page.
    m_stcPageFrame->setMinimumSize(LargestPageHint() + QSize(4, 4));
    // Activating applies the new minimum size at once; otherwise the frame could keep its old
    // geometry until a later layout pass, and the next line works from the frame. The 4 added
    // above is the 2 passed there, once for each side.
    layout()->activate();
    SetPageRectFrom(m_stcPageFrame, 2);
    ShowOnly(0);

    m_radioDisable->setChecked(true);
    m_edtInterval->setEnabled(false);
    const _PRINTER_INFO* info = CurrentPrinterInfo();
    // With Enable hidden, Disable stays checked, so the check button can only take the real-time
    // branch.
    if (!info || info->bStatusBack != 1) {
        for (int id : {IDC_GROUP_CSB, IDC_STATIC_INTERVAL, IDC_INTERVAL, IDC_RADIO_ENABLE, IDC_RADIO_DISABLE})
            m_items.value(id)->hide();
    }
    UpdateData(FALSE);
}

void CCheckStatusDlg::ShowOnly(int nIndex)
{
    // Hiding all pages first leaves page nIndex as the only one visible.
    for (const auto& page : m_arrPages)
        ShowPage(page.get(), SW_HIDE);
    ShowPage(PageAt(nIndex), SW_SHOW);
}

BOOL CCheckStatusDlg::UpdateData(BOOL bSaveAndValidate)
{
    if (!bSaveAndValidate) {
        m_edtInterval->setText(QString::number(m_nInterval));
        return TRUE;
    }
    bool ok = false;
    const qulonglong value = m_edtInterval->text().trimmed().toULongLong(&ok);
    // Parsing in 64 bits lets a number too large for UINT be refused instead of cut: 4294967295
    // passes, 4294967296 gets the message. Empty text fails the parse and gets it too.
    if (!ok || value > 0xFFFFFFFFull) {
        TsyMessageBox(IDS_CMD_PARSE_UINT, MB_ICONWARNING);
        m_edtInterval->setFocus();
        return FALSE;
    }
    m_nInterval = UINT(value);
    return TRUE;
}

void CCheckStatusDlg::OnRadioMode()
{
    // The result can be ignored: when the text is refused, m_nInterval keeps its value and the
    // closing UpdateData(FALSE) writes that back into the edit.
    UpdateData(TRUE);
    const bool enable = m_radioEnable->isChecked();
    m_edtInterval->setEnabled(enable);
    m_btnCheck->setText(enable ? QStringLiteral("Check start") : QStringLiteral("Check status"));
    ShowOnly(enable ? 1 : 0);
    UpdateData(FALSE);
}

void CCheckStatusDlg::BuildDleEotList(BYTE list[5])
{
    for (int i = 0; i < 5; ++i)
        list[i] = 0;
    const _PRINTER_INFO* info = CurrentPrinterInfo();
    if (!info || info->strDLEEOTList.isEmpty()) {
        for (int i = 0; i < 4; ++i)
            list[i] = BYTE(i + 1);
        return;
    }
    const QStringList items = info->strDLEEOTList.split(QLatin1Char(','));
    // The number picks its own slot, so order and repeats do not matter: "4,2,2" gives 0, 2, 0, 4,
    // 0. Numbers outside 1 to 5 are dropped; if none is left, all slots stay 0 and OnStatusCheck
    // sends no query.
    for (const QString& item : items) {
        const int n = LeadingDecimal(item);
        if (n >= 1 && n <= 5)
            list[n - 1] = BYTE(n);
    }
}

void CCheckStatusDlg::OnStatusCheck()
{
    UpdateData(TRUE);
    CWaitCursor wait;
    BYTE list[5];
    BuildDleEotList(list);

    if (m_radioDisable->isChecked()) {
        CCheckStauts_DLE_VIEW* view = DleView();
        // Status back is switched off before the queries, so that bytes the printer sends unasked
        // are not taken for a reply.
        g_PortMng.Write(kCmdStatusBackOff, sizeof kCmdStatusBackOff);
        TsySleep(10);
        if (view)
            view->setFocus();
        // A query without a reply shows the byte of the one before.
        BYTE reply = 0;
        for (BYTE n : list) {
            // A 0 marks a slot that the record does not request.
            if (n < 1 || n > 5)
                continue;
            const BYTE query[3] = {0x10, 0x04, n};
            g_PortMng.Write(query, sizeof query);
            ReplyReader::ReadBlock(&reply, 1, ReplyReader::After(10));
            if (view)
                view->ShowDleEotStatus(n, reply);
            TsySleep(10);
        }
        return;
    }

    CCheckStatus_CSB_View* view = CsbView();
    // Leaving before the button and the other controls change keeps them as they were when there
    // is no page 1.
    if (!view)
        return;
    // The flag still holds the state before this press: 1 means polling runs and this press ends
    // it.
    const bool stopping = m_bStatusBackOn == 1;
    m_btnCheck->setText(stopping ? QStringLiteral("Check start") : QStringLiteral("Check stop"));
    // The interval, both radios and Close are locked while polling runs, so the mode cannot be
    // switched under it; stopping unlocks them.
    for (int id : {IDC_INTERVAL, IDC_RADIO_ENABLE, IDC_RADIO_DISABLE, IDC_CLOSE})
        m_items.value(id)->setEnabled(stopping);
    // Shows the interval really in use, in place of any text that was refused at the start of this
    // method.
    UpdateData(FALSE);
    if (stopping) {
        view->StopStatusBack();
        m_bStatusBackOn = 0;
    } else {
        m_bStatusBackOn = 1;
        g_PortMng.Write(kCmdStatusBackOn, sizeof kCmdStatusBackOn);
        // The printer is told to send status and given a pause before the view begins to poll for
        // it.
        TsySleep(100);
        view->setFocus();
        view->StartStatusBack(m_nInterval);
    }
}

void CCheckStatusDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    accept();
}

// Escape and the window's close box arrive here through reject() even while the Close button is
// locked, so the timer has to be ended here and not in OnOK.
void CCheckStatusDlg::done(int r)
{
    // Closing while status back runs: polling ends, the printer is told nothing.
    if (CCheckStatus_CSB_View* view = CsbView())
        view->KillStatusTimer();
    CPageContainerDlg::done(r);
}
