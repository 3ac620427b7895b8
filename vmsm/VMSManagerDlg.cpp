/*
 * Runs the printer status manager: a frameless dialog whose tab pages share one status record,
 * read from the printer, edited in place and sent back. The first show builds the pages and arms a
 * timer; the printer check runs when it fires, and Get Status becomes usable after that. Get fills
 * m_Status and keeps a copy in m_StatusBase, Set sends m_Status, and EndOfSet compares the two or
 * starts a font download. The download runs as a chain of one-shot timers, each step arming the
 * next, until it ends in done or failed. Save, Load and Initialize work on the record, so what
 * they change reaches the printer with the next Set.
 */
#include "VMSManagerDlg.h"
#include "VMSMPrinterCheck.h"
#include "VMSMTabCtrl.h"
#include "VMSM_AutoCutDlg.h"
#include "VMSM_BluetoothDlg.h"
#include "VMSM_ComsetDlg.h"
#include "VMSM_MemSwitchDlg.h"
#include "VMSM_PaperSaveDlg.h"
#include "VMSM_PrinterSetDlg.h"
#include "VMSMWidgets.h"
#include "WaitingMsgDlg.h"
#include "app/core/PrefsStatic.h"
#include "app/core/PrinterInfo.h"
#include "link/PortMng.h"
#include "link/ReplyReader.h"
#include "link/Sleeper.h"
#include "link/Transfer.h"
#include "res/FileChooser.h"
#include "res/Messages.h"
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

namespace {
// Messages of our own, beyond the program's original table.
constexpr unsigned IDS_GET_INCOMPLETE = 9124;
constexpr unsigned IDS_SET_FAILED = 9126;
} // namespace

// Builds the frame only. The tab pages do not exist yet, because InitTabs runs on the first show,
// so nothing here may reach for a page. Widgets are registered in m_items under their numeric ids,
// and the rest of the dialog finds and enables buttons through that table.
CVMSManagerDlg::CVMSManagerDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(LoadStringId(119));
    auto* outer = new QVBoxLayout(this);
    m_Banner = new CPrefsStatic(this);
    m_Banner->setMinimumHeight(32);
    m_items.insert(1036, m_Banner);
    outer->addWidget(m_Banner);

    auto* body = new QHBoxLayout;
    m_TabCtrl = new CVMSMTabCtrl(this);
    m_items.insert(907, m_TabCtrl);
    body->addWidget(m_TabCtrl, 1);

    auto makeButton = [this](int id, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QStringLiteral("id%1").arg(id));
        // A QPushButton inside a dialog is auto-default unless told otherwise, and would take over
        // the default role when focused. With it off, Get Status stays the default button.
        b->setAutoDefault(false);
        m_items.insert(id, b);
        return b;
    };
    auto* side = new QVBoxLayout;
    auto* gSetup = new QGroupBox(QStringLiteral("Setup Status"), this);
    auto* lSetup = new QVBoxLayout(gSetup);
    QPushButton* get = makeButton(IDC_GET_STATUS, "Get Status");
    get->setDefault(true);
    lSetup->addWidget(get);
    lSetup->addWidget(makeButton(IDC_SET_STATUS, "Set Status"));
    side->addWidget(gSetup);
    auto* gUser = new QGroupBox(QStringLiteral("User Status Setting"), this);
    auto* lUser = new QVBoxLayout(gUser);
    lUser->addWidget(makeButton(IDC_SAVE_STATUS, "Save Status"));
    lUser->addWidget(makeButton(IDC_LOAD_STATUS, "Load Status"));
    lUser->addWidget(makeButton(IDC_INITIALIZE_STATUS, "Initialize Status"));
    side->addWidget(gUser);
    side->addWidget(makeButton(IDC_PRINT_STATUS, "Print Status"));
    side->addWidget(makeButton(IDC_PRINT_CODEPAGE, "Print Codepage"));
    side->addStretch(1);
    body->addLayout(side);
    outer->addLayout(body, 1);

    auto* bottom = new QHBoxLayout;
    m_Progress = new QProgressBar(this);
    m_Progress->setTextVisible(false);
    m_Progress->setObjectName(QStringLiteral("id1080"));
    m_items.insert(1080, m_Progress);
    bottom->addWidget(m_Progress, 1);
    bottom->addWidget(makeButton(IDC_CLOSE, "Close"));
    outer->addLayout(bottom);

    // There is no status to send, save or print before a Get. Get and Close are left enabled here,
    // but OnInitDialog disables them too until the printer check has run.
    SetButtonsEnabled({IDC_PRINT_STATUS, IDC_PRINT_CODEPAGE, IDC_SET_STATUS, IDC_SAVE_STATUS, IDC_LOAD_STATUS,
                       IDC_INITIALIZE_STATUS},
                      false);

    // The cast is unchecked, so the id must already have been registered by makeButton; connecting
    // before the button is created would pass a null sender.
    auto on = [this](int id, void (CVMSManagerDlg::*fn)()) {
        connect(static_cast<QPushButton*>(m_items.value(id)), &QPushButton::clicked, this, fn);
    };
    on(IDC_GET_STATUS, &CVMSManagerDlg::OnGetStatus);
    on(IDC_SET_STATUS, &CVMSManagerDlg::OnSetStatus);
    on(IDC_SAVE_STATUS, &CVMSManagerDlg::OnSaveStatus);
    on(IDC_LOAD_STATUS, &CVMSManagerDlg::OnLoadStatus);
    on(IDC_INITIALIZE_STATUS, &CVMSManagerDlg::OnInitializeStatus);
    on(IDC_PRINT_STATUS, &CVMSManagerDlg::OnPrintStatus);
    on(IDC_PRINT_CODEPAGE, &CVMSManagerDlg::OnPrintCodepage);
    connect(static_cast<QPushButton*>(m_items.value(IDC_CLOSE)), &QPushButton::clicked, this, &QDialog::reject);

    // Enter and Escape end nothing here: they are dropped before any control sees them.
    qApp->installEventFilter(this);
}

// The filter sits on the application object, which outlives this dialog, so it is removed first.
// The wait window has no parent and Qt will not delete it; it is still there if the dialog goes
// away before the startup timer fires. Deleting a null pointer does nothing, so no tests are
// needed.
CVMSManagerDlg::~CVMSManagerDlg()
{
    qApp->removeEventFilter(this);
    delete m_pWaitDlg;
    m_pWaitDlg = nullptr;
    delete[] m_pFontData;
    m_pFontData = nullptr;
}

bool CVMSManagerDlg::eventFilter(QObject* o, QEvent* e)
{
    // A key reaches a control as ShortcutOverride, KeyPress and KeyRelease, so the three are
    // stopped together. Letting one through could still trigger a shortcut or a default button.
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease || e->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            auto* w = qobject_cast<QWidget*>(o);
            // The filter sees events of the whole application. Comparing the window limits it to
            // this dialog's own controls, so message boxes and file choosers, which are windows of
            // their own, still react to Enter and Escape.
            if (w && w->window() == this)
                return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void CVMSManagerDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog can be shown more than once, but the pages and connections must be made once. The
    // flag is set before the call, so a show event arriving during the setup does not start it
    // again.
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
}

// The order matters: InitTabs creates the pages, and the layout work, the Bluetooth connection and
// the status pointers below need them.
void CVMSManagerDlg::OnInitDialog()
{
    InitBanner();
    m_TabCtrl->InitTabs();
    // The pages exist now: make room for the largest.
    m_TabCtrl->layout()->activate();
    // The outer layout may hold a size worked out while the tab control was empty. Invalidating it
    // makes sizeHint take the pages into account.
    layout()->invalidate();
    layout()->activate();
    // Grows the dialog but never shrinks it, as each dimension takes the larger value: a hint of
    // 700 by 500 on a window of 800 by 450 gives 800 by 500.
    resize(sizeHint().expandedTo(size()));
    connect(m_TabCtrl, &CVMSMTabCtrl::selChanged, this, &CVMSManagerDlg::OnTabSelChange);
    connect(m_TabCtrl->m_pBluetoothDlg, &CVMSM_BluetoothDlg::requestOk, this, &QDialog::accept);

    // Created without a parent, so it is a window of its own and has to be deleted by hand, either
    // when the startup timer has done its work or in the destructor.
    m_pWaitDlg = new CWaitingMsgDlg(nullptr);
    m_pWaitDlg->adjustSize();
    if (QScreen* s = m_pWaitDlg->screen())
        m_pWaitDlg->move(s->availableGeometry().center() - m_pWaitDlg->rect().center());
    m_pWaitDlg->show();
    m_pWaitDlg->raise();
    m_pWaitDlg->setFocus();

    m_Progress->setRange(0, 100);
    m_nProgressStep = 0;
    SetButtonsEnabled({IDC_GET_STATUS, IDC_PRINT_STATUS, IDC_PRINT_CODEPAGE, IDC_SET_STATUS, IDC_SAVE_STATUS,
                       IDC_LOAD_STATUS, IDC_INITIALIZE_STATUS, IDC_CLOSE},
                      false);

    // Pages that write status get a pointer to the dialog's own record, not a copy. What they
    // change is therefore already in m_Status when Set or Save uses it.
    for (CVMSMPage* page : m_TabCtrl->PagesInStatusOrder())
        if (page->WritesStatus())
            page->m_pStatus = &m_Status;

    // The check talks to the printer and keeps the event loop busy. Starting it from a timer a
    // second later gives the dialog and the wait window time to be painted.
    m_nStartupTimer = startTimer(1000);
}

void CVMSManagerDlg::InitBanner()
{
    m_Banner->setText(LoadStringId(119));
    m_Banner->UseToolLook();
    m_Banner->update();
}

void CVMSManagerDlg::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == m_nStartupTimer) {
        OnTimer(TIMER_STARTUP);
        return;
    }
    // m_nFontTimer is indexed by the timer constant itself, and zero marks a slot that is not
    // armed. The Qt timer id is translated back to that constant before OnTimer sees it.
    for (UINT id = TIMER_FONT_BLOCK; id <= TIMER_FONT_FAILED; ++id) {
        if (m_nFontTimer[id] != 0 && e->timerId() == m_nFontTimer[id]) {
            OnTimer(id);
            return;
        }
    }
    QDialog::timerEvent(e);
}

void CVMSManagerDlg::OnTimer(UINT nIDEvent)
{
    if (nIDEvent >= TIMER_FONT_BLOCK && nIDEvent <= TIMER_FONT_FAILED) {
        // Each font step runs once: its timer is killed as soon as it fires.
        if (m_nFontTimer[nIDEvent]) {
            // Killing the timer and clearing the slot come before the step runs. The step may open
            // a message box, whose event loop would let a live timer fire again, and SetFontTimer
            // arms a slot only when it is zero, so a step could not schedule its successor
            // otherwise.
            killTimer(m_nFontTimer[nIDEvent]);
            m_nFontTimer[nIDEvent] = 0;
        }
        if (nIDEvent == TIMER_FONT_BLOCK)
            OnFontBlock();
        else if (nIDEvent == TIMER_FONT_DONE)
            OnFontDone();
        else
            OnFontFailed();
        return;
    }
    if (nIDEvent != TIMER_STARTUP)
        return;
    CWaitCursor wait;
    if (m_nStartupTimer) {
        killTimer(m_nStartupTimer);
        m_nStartupTimer = 0;
    }
    SetProgressPos(0);
    if (!CheckPrinter()) {
        SetProgressPos(100);
        reject(); // the connection stays open
    }
    SetProgressPos(100);
    m_TabCtrl->m_pMemSwitchDlg->update();
    m_TabCtrl->m_pPrinterSetDlg->update();
    SetButtonsEnabled({IDC_GET_STATUS, IDC_CLOSE}, true);
    // The wait window is removed before the manager is activated. The pointer is cleared because
    // the destructor deletes it as well.
    delete m_pWaitDlg;
    m_pWaitDlg = nullptr;
    activateWindow();
    SetProgressPos(0);
}

// --- progress ------------------------------------------------------------------

void CVMSManagerDlg::SetProgressPos(int nPos)
{
    m_Progress->setValue(nPos);
}

// Moves the bar by m_nProgressStep. The step is 0 after startup, which makes calls do nothing
// until Set makes it 10 or a font download makes it 1; the value then stays for later operations.
// With range 0 to 100, position 98 and step 10 give 108, which wraps to 8, while exactly 100 is
// kept.
void CVMSManagerDlg::StepIt()
{
    if (m_nProgressStep == 0)
        return;
    const int lo = m_Progress->minimum(), hi = m_Progress->maximum();
    int pos = m_Progress->value() + m_nProgressStep;
    if (pos > hi && hi > lo)
        pos = lo + (pos - lo) % (hi - lo); // the bar starts over, as a stepping bar does
    m_Progress->setValue(pos);
}

// --- buttons -------------------------------------------------------------------

void CVMSManagerDlg::SetButtonsEnabled(std::initializer_list<int> ids, bool bEnable)
{
    // An id without a registered widget yields null and is skipped.
    for (int id : ids)
        if (QWidget* w = m_items.value(id))
            w->setEnabled(bEnable);
}

void CVMSManagerDlg::EnableAllButtons()
{
    SetButtonsEnabled({IDC_GET_STATUS, IDC_PRINT_STATUS, IDC_PRINT_CODEPAGE, IDC_SET_STATUS, IDC_SAVE_STATUS,
                       IDC_LOAD_STATUS, IDC_INITIALIZE_STATUS, IDC_CLOSE},
                      true);
}

bool CVMSManagerDlg::CurrentTabIsMemSwitch() const
{
    const int cur = m_TabCtrl->m_nCurTab;
    // The bounds test comes first because the current tab is used as an index into six template
    // ids, and no tab may be selected.
    return cur >= 0 && cur < 6 && m_TabCtrl->m_nTemplateID[cur] == UINT(CVMSM_MemSwitchDlg::IDD);
}

// Sets the buttons to match the status state and, with bTabs, makes each listed page show or clear
// the record. Save, Load and Initialize additionally need the memory switch tab in front. Close is
// not touched, so it keeps its state.
void CVMSManagerDlg::EnableControls(BOOL bEnable, BOOL bTabs)
{
    const bool on = bEnable != FALSE;
    SetButtonsEnabled({IDC_GET_STATUS, IDC_PRINT_STATUS, IDC_PRINT_CODEPAGE, IDC_SET_STATUS}, on);
    SetButtonsEnabled({IDC_SAVE_STATUS, IDC_LOAD_STATUS, IDC_INITIALIZE_STATUS}, on && CurrentTabIsMemSwitch());
    if (bTabs)
        for (CVMSMPage* page : m_TabCtrl->PagesInStatusOrder())
            page->ShowStatus(bEnable);
}

// Keeps the buttons in step with the new page. A page that does not use the status buttons turns
// them off. Before the first Get only Get itself can be enabled; afterwards the other pages get
// the full set, with the file buttons again tied to the memory switch tab.
void CVMSManagerDlg::OnTabSelChange()
{
    CVMSMPage* page = m_TabCtrl->PageAt(m_TabCtrl->m_nCurTab);
    const bool ownButtons = page && !page->UsesStatusButtons();
    if (!m_bStatusGot) {
        SetButtonsEnabled({IDC_PRINT_STATUS, IDC_PRINT_CODEPAGE, IDC_SET_STATUS}, false);
        SetButtonsEnabled({IDC_GET_STATUS}, !ownButtons);
        return;
    }
    if (ownButtons) {
        SetButtonsEnabled({IDC_GET_STATUS, IDC_PRINT_STATUS, IDC_PRINT_CODEPAGE, IDC_SET_STATUS, IDC_SAVE_STATUS,
                           IDC_LOAD_STATUS, IDC_INITIALIZE_STATUS},
                          false);
        return;
    }
    SetButtonsEnabled({IDC_GET_STATUS, IDC_PRINT_STATUS, IDC_PRINT_CODEPAGE, IDC_SET_STATUS}, true);
    SetButtonsEnabled({IDC_SAVE_STATUS, IDC_LOAD_STATUS, IDC_INITIALIZE_STATUS}, CurrentTabIsMemSwitch());
    if (page)
        page->Selected();
}

// --- printer check and labels --------------------------------------------------

BOOL CVMSManagerDlg::CheckPrinter()
{
    // The check reports back through these two hooks. Labels are read only while the firmware
    // label is empty, so once it has been filled, later checks before Get, Set or Print do not
    // query them again.
    VmsmCheckHooks hooks;
    hooks.progress = [this](int pos) { SetProgressPos(pos); };
    hooks.labels = [this] {
        if (m_TabCtrl->m_pPrinterSetDlg->GetFirmwareLabel().isEmpty())
            ReadModelLabel();
    };
    if (CheckPrinterType(CurrentPrinterInfo(), hooks).bMatch)
        return TRUE;
    TsyMessageBox(138, MB_ICONWARNING);
    SetProgressPos(0);
    return FALSE;
}

// Fills the version labels first, then the model name. The name arrives in one of two ways: byte
// by byte, with the second callback redrawing the growing text, or as one block, which is put in
// the label after the call returns.
void CVMSManagerDlg::ReadModelLabel()
{
    CVMSM_PrinterSetDlg* ps = m_TabCtrl->m_pPrinterSetDlg;
    ReadVersionLabels();
    // The leading colons are needed: inside the class the plain name would find this method
    // instead of the free function that talks to the printer.
    const VmsmModelLabel label = ::ReadModelLabel(
        [this, ps] {
            SetProgressPos(10);
            ps->SetModelLabel(QString());
        },
        // The label grows with every byte.
        [this, ps](const QByteArray& name) {
            ps->SetModelLabel(QString::fromLocal8Bit(name));
            StepIt();
        });
    if (label.bBlock)
        ps->SetModelLabelA(label.name.constData());
    SetProgressPos(30);
    ps->update();
}

void CVMSManagerDlg::ReadVersionLabels()
{
    const VmsmVersionLabels labels = ::ReadVersionLabels();
    m_TabCtrl->m_pPrinterSetDlg->SetFirmwareLabel(labels.strFirmware);
    m_TabCtrl->m_pPrinterSetDlg->SetFontsLabel(labels.strFonts);
}

// --- Get -----------------------------------------------------------------------

void CVMSManagerDlg::OnGetStatus()
{
    CWaitCursor wait;
    // The pages are cleared before the record is overwritten, so old values are not shown or
    // edited while the read is going on.
    EnableControls(FALSE, TRUE);
    if (!CheckPrinter()) {
        reject();
        return;
    }
    const _PRINTER_INFO* info = CurrentPrinterInfo();
    SetProgressPos(0);
    const bool allAnswered = ReadListedSwitches(info, m_Status, [this] { StepIt(); });
    if (info && info->bAutoCutTab) {
        m_TabCtrl->m_pAutoCutDlg->ReadKeyCodes();
        m_TabCtrl->m_pAutoCutDlg->ReadSettings();
    }
    StepIt();
    if (info && info->bPowerSave == 1) {
        bool enabled = false;
        int seconds = 0;
        // Without a usable reply the power-save controls keep what they show.
        if (QueryPowerSave(&enabled, &seconds))
            m_TabCtrl->m_pPrinterSetDlg->ShowPowerSave(enabled, seconds);
    }
    StepIt();
    DrainAfterPowerSave();
    StepIt();
    WriteAll(g_cmdSelectPrinter, sizeof g_cmdSelectPrinter);
    StepIt();
    // Keeps the record as the printer reported it. Later edits, Load and Initialize change
    // m_Status only, which lets EndOfSet tell what differs from the last Get.
    m_StatusBase = m_Status;
    SetProgressPos(100);
    if (allAnswered)
        TsyMessageBox(124, MB_ICONINFORMATION);
    else
        TsyMessageBox(IDS_GET_INCOMPLETE, MB_ICONWARNING);
    // Set even when some switches gave no answer: the user has been warned, and the pages and
    // buttons become usable with what the record holds. OnTabSelChange relies on this flag.
    m_bStatusGot = 1;
    EnableControls(TRUE, TRUE);
    SetProgressPos(0);
}

// --- Set -----------------------------------------------------------------------

void CVMSManagerDlg::DisableForSet()
{
    SetButtonsEnabled({IDC_GET_STATUS, IDC_PRINT_STATUS, IDC_SET_STATUS, IDC_SAVE_STATUS, IDC_LOAD_STATUS,
                       IDC_INITIALIZE_STATUS, IDC_PRINT_CODEPAGE, IDC_CLOSE},
                      false);
    CVMSM_PrinterSetDlg* ps = m_TabCtrl->m_pPrinterSetDlg;
    // These are controls of the printer-setting page: code page, speed, density, emulation, font,
    // entrance time and double-byte set. They must not change while the record is being sent.
    for (int id : {11, 1045, 1044, 1049, 1051, 1083, 13})
        if (QWidget* w = ps->GetDlgItem(id))
            w->setEnabled(false);
    ps->EnablePowerSave(FALSE);
    // Ids are looked up within one page. On the printer-setting page 1073 and 1078 name the
    // double-byte check box and the power-save Disable button; here the range means controls of
    // the other page.
    for (int id = 1073; id <= 1078; ++id)
        if (QWidget* w = m_TabCtrl->m_pComsetDlg->GetDlgItem(id))
            w->setEnabled(false);
}

// Checks the printer and the entrance time, locks the controls, sends the switches as one frame,
// then shows the record again. Failure ends here with the controls back; success continues in
// EndOfSet, which decides whether a font follows or the dialog closes.
void CVMSManagerDlg::OnSetStatus()
{
    CWaitCursor wait;
    if (!CheckPrinter()) {
        SetButtonsEnabled({IDC_GET_STATUS, IDC_PRINT_STATUS, IDC_PRINT_CODEPAGE, IDC_SET_STATUS, IDC_SAVE_STATUS,
                           IDC_LOAD_STATUS, IDC_INITIALIZE_STATUS},
                          false);
        return;
    }
    const _PRINTER_INFO* info = CurrentPrinterInfo();
    const bool powerSave = info && info->bPowerSave;
    CVMSM_PrinterSetDlg* ps = m_TabCtrl->m_pPrinterSetDlg;
    const int seconds = ps->GetEntranceTime();
    const bool psEnable = ps->IsPowerSaveEnabledChecked();
    // The time must be 6 to 255 seconds, and it matters only for printers with power save. 5 and
    // 256 are both refused, and so is an empty edit, which reads as 0. The edit is put back to 20
    // and nothing has been sent or disabled yet.
    if (powerSave && (seconds < 6 || seconds > 255)) {
        SetProgressPos(0);
        TsyMessageBox(125, MB_ICONWARNING);
        ps->SetEntranceTime(20);
        return;
    }

    DisableForSet();
    SetProgressPos(0);
    m_nProgressStep = 10;

    // The switches go out as one transfer; the user setting mode is left also after a failure.
    VmsmPowerSaveChoice choice;
    choice.bEnable = psEnable;
    choice.nSeconds = seconds;
    // The printer's acknowledgement of the frame is waited for after the two seconds.
    const bool ok = WriteSwitchFrame(info, m_Status, powerSave ? &choice : nullptr, [this] { StepIt(); }, [this] {
        for (int i = 0; i < 2; ++i) {
            StepIt();
            TsySleep(1000);
            StepIt();
        }
    });
    // The auto-cut settings travel separately from the switch frame and follow only when that
    // frame went through.
    if (ok) {
        if (info && info->bAutoCutTab)
            m_TabCtrl->m_pAutoCutDlg->WriteSettings();
    }

    CVMSM_MemSwitchDlg* ms = m_TabCtrl->m_pMemSwitchDlg;
    ms->ShowSwitch(TRUE, ms->GetCurrentSwitch());
    m_TabCtrl->m_pComsetDlg->ShowStatus(TRUE);
    SetProgressPos(100);

    if (!ok) {
        ps->ShowStatus(TRUE);
        TsyMessageBox(IDS_SET_FAILED, MB_ICONWARNING);
        SetProgressPos(0);
        EnableAllButtons();
        return;
    }
    EndOfSet();
}

// Ends a successful Set in one of three ways. A chosen double-byte set starts the font download
// and takes precedence; on the YT303 family a change in certain pins closes the manager; otherwise
// the labels and controls are refreshed. The first way returns with the buttons still disabled,
// and OnFontDone or OnFontFailed enables them again.
void CVMSManagerDlg::EndOfSet()
{
    CVMSM_PrinterSetDlg* ps = m_TabCtrl->m_pPrinterSetDlg;
    const _PRINTER_INFO* info = CurrentPrinterInfo();
    int type = 0;
    if (ps->GetDoubleByteFont(&type)) {
        ps->DoubleByteCombo()->setEnabled(false);
        ps->CodePageCombo()->setEnabled(false);
        TsyMessageBox(127, MB_ICONINFORMATION);
        SetProgressPos(0);
        StartFontDownload(type);
        return;
    }
    if (info && info->nModelFamily == MODEL_FAMILY_YT303) {
        bool changed = false;
        // Only pins 5 to 7 of nPin[3] count, compared with the last Get. If pin 6 was 0 then and
        // is 1 now, the dialog closes with accept; a change in pin 4 alone does not lead there.
        for (int p = 5; p <= 7; ++p)
            changed = changed || m_Status.nPin[3][p] != m_StatusBase.nPin[3][p];
        if (changed) {
            TsyMessageBox(259, MB_ICONINFORMATION);
            accept();
            return;
        }
    }
    ReadVersionLabels();
    ps->update();
    ps->ShowStatus(TRUE);
    TsyMessageBox(126, MB_ICONINFORMATION);
    SetProgressPos(0);
    EnableAllButtons();
}

// --- Double-byte font download ------------------------------------------------

int CVMSManagerDlg::FontResourceId(int nType)
{
    // The result 0 means there is nothing to load: type 3, for example, falls to the default, and
    // StartFontDownload then goes straight to the failed step.
    switch (nType) {
    case 1: return 146; // KS5601
    case 2: return 142; // GB2312
    case 4: return 141; // BIG5
    case 5: return 144; // SHIFT-JIS
    default: return 0;  // GB18030 and anything else: no font data
    }
}

QByteArray CVMSManagerDlg::LoadFontResource(int nResourceID)
{
    // A resource that cannot be opened gives an empty array, which the caller treats the same way
    // as a type without font data.
    QFile f(QStringLiteral(":/dbcs/%1.bin").arg(nResourceID));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

DWORD CVMSManagerDlg::WriteFontBlock(const BYTE* pData, DWORD nLength)
{
    // Through the download's transfer: a block the link loses is not sent again on a new
    // one, where the printer would take it for print data.
    const std::uint64_t before = m_pFontTransfer->Delivered();
    m_pFontTransfer->Write(pData, nLength);
    // Delivered is a running total for the whole transfer, so the difference is what this one
    // write got through. It can be less than nLength, and callers must compare the two.
    return DWORD(m_pFontTransfer->Delivered() - before);
}

// Arms one step of the download to run from the event loop after about 10 ms. A step that is
// already armed is left as it is, so a second call does not queue it twice.
void CVMSManagerDlg::SetFontTimer(UINT nIDEvent)
{
    if (m_nFontTimer[nIDEvent] == 0)
        m_nFontTimer[nIDEvent] = startTimer(10);
}

// Prepares the download state and sends the first block; the rest is sent one block per timer tick
// by OnFontBlock, which keeps the event loop running in between. Any buffer from an earlier run is
// freed first.
void CVMSManagerDlg::StartFontDownload(int nType)
{
    delete[] m_pFontData;
    m_pFontData = nullptr;
    m_nFontRemain = 0;
    m_nProgressStep = 1;
    SetProgressPos(10);

    const int id = FontResourceId(nType);
    const QByteArray data = id ? LoadFontResource(id) : QByteArray();
    if (data.isEmpty()) {
        // Nothing to send for this character set: the download fails, nothing is sent
        // and the manager stays open.
        SetFontTimer(TIMER_FONT_FAILED);
        return;
    }
    // The data is used across several timer events, long after the local array is gone, so the
    // dialog keeps its own copy until the done or failed step frees it.
    m_pFontData = new BYTE[size_t(data.size())];
    std::memcpy(m_pFontData, data.constData(), size_t(data.size()));
    m_nFontRemain = int(data.size());
    // Counts the first block, sent below. From here on m_nFontSent is the offset of the next byte
    // and, together with m_nFontRemain, adds up to the font's size.
    m_nFontChunks = 1;
    m_nFontSent = 0;
    m_pFontTransfer = std::make_unique<CTransfer>();
    m_bFontWhole = true;

    // The first block's count is not looked at here: a short one fails the download,
    // which the next step finds.
    const DWORD first = DWORD(std::min<int>(FONT_FIRST_BLOCK, m_nFontRemain));
    const DWORD n = WriteFontBlock(m_pFontData, first);
    m_bFontWhole = n == first;
    m_nFontSent += int(n);
    m_nFontRemain -= int(n);
    StepIt();
    SetFontTimer(TIMER_FONT_BLOCK);
}

void CVMSManagerDlg::OnFontBlock()
{
    // A block taken short, or a link reopened since the download began: the printer did
    // not get the font whole, and what follows would reach it out of place.
    if (!m_pFontData || !m_pFontTransfer || !m_bFontWhole || !m_pFontTransfer->Intact()) {
        SetFontTimer(TIMER_FONT_FAILED);
        return;
    }
    CWaitCursor wait;
    ++m_nFontChunks;
    // The comparison is strict, so a remainder of exactly FONT_BLOCK bytes goes to the last-block
    // branch and no empty block follows it.
    if (m_nFontRemain > FONT_BLOCK) {
        const DWORD n = WriteFontBlock(m_pFontData + m_nFontSent, FONT_BLOCK);
        const bool whole = n == FONT_BLOCK && m_pFontTransfer->Intact();
        // The bar moves on every fourth block. The first block was number 1, so the third call of
        // this method, with the count at 4, is the first to step it here.
        if (m_nFontChunks % 4 == 0)
            StepIt();
        TsySleep(10);
        if (!whole) {
            SetFontTimer(TIMER_FONT_FAILED);
            return;
        }
        m_nFontSent += int(n);
        m_nFontRemain -= int(n);
        SetFontTimer(TIMER_FONT_BLOCK);
        return;
    }
    // The last block. When the first block already took everything, nothing is left
    // to write and the download is complete.
    if (m_nFontRemain > 0) {
        const DWORD len = DWORD(m_nFontRemain);
        const DWORD n = WriteFontBlock(m_pFontData + m_nFontSent, len);
        m_nFontSent += int(n);
        m_nFontRemain -= int(n);
        if (n != len || !m_pFontTransfer->Intact()) {
            // A failure in the last block gets its own message before the failed step is armed,
            // and that step then shows the general one.
            SetProgressPos(100);
            TsyMessageBox(134, MB_ICONWARNING);
            SetFontTimer(TIMER_FONT_FAILED);
            return;
        }
    }
    SetProgressPos(100);
    SetFontTimer(TIMER_FONT_DONE);
}

void CVMSManagerDlg::OnFontDone()
{
    // After the step's pause: the printer's network stack must have acknowledged every
    // block, the last one included, before success is shown.
    if (!m_pFontTransfer || !m_pFontTransfer->Ok()) {
        TsyMessageBox(134, MB_ICONWARNING);
        SetFontTimer(TIMER_FONT_FAILED);
        return;
    }
    // Input still waiting is thrown away before the version labels are queried, so leftovers from
    // the download are not mixed with the reply.
    if (!IsBlockInterface())
        ReplyReader::Discard(10, 50);
    ReadVersionLabels();
    CVMSM_PrinterSetDlg* ps = m_TabCtrl->m_pPrinterSetDlg;
    ps->update();
    ps->ShowStatus(TRUE);
    TsyMessageBox(135, MB_ICONINFORMATION);
    EnableAllButtons();
    SetProgressPos(0);
    delete[] m_pFontData;
    m_pFontData = nullptr;
    m_pFontTransfer.reset();
    accept(); // the printer restarts with its new font: the main dialog disconnects
}

// The common end of every failed download, including one that had nothing to send. It frees the
// buffer and the transfer, both of which may be null, and leaves the manager open so that another
// Set can start afresh.
void CVMSManagerDlg::OnFontFailed()
{
    TsyMessageBox(136, MB_ICONINFORMATION);
    EnableAllButtons();
    SetProgressPos(0);
    delete[] m_pFontData;
    m_pFontData = nullptr;
    m_pFontTransfer.reset();
}

// --- Save, Load, Initialize, Print -------------------------------------------

namespace {
QString StatusFileFilter() { return LoadStringId(401) + QStringLiteral(" (*.sts)"); }
} // namespace

void CVMSManagerDlg::OnSaveStatus()
{
    // A name typed without ".sts" gets it, and a file that is not there yet is confirmed
    // before it is created.
    const QString path = ChooseFile({FileChoice::Save, this, LoadStringId(436), StatusFileFilter(), QStringLiteral("sts"),
                                     QStringLiteral("Noname.sts"), true});
    // An empty path means no file was chosen, and the method ends without a message.
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveStatusFile(path, m_Status, &error)) {
        TsyMessageBoxText(QFileInfo(path).fileName() + QStringLiteral(": ") + error, MB_ICONWARNING);
        return;
    }
    TsyMessageBox(433, MB_ICONINFORMATION);
}

void CVMSManagerDlg::OnLoadStatus()
{
    const QString path = ChooseFile(
        {FileChoice::Open, this, LoadStringId(131), StatusFileFilter(), QString(), QStringLiteral("*.sts")});
    if (path.isEmpty())
        return;
    // The name is checked before the file is opened, so a file of another kind is refused without
    // touching the record.
    if (!IsStatusFileName(path)) {
        TsyMessageBox(133, MB_ICONWARNING);
        return;
    }
    QString error;
    if (!LoadStatusFile(path, m_Status, &error)) {
        TsyMessageBoxText(QFileInfo(path).fileName() + QStringLiteral(": ") + error, MB_ICONWARNING);
        return;
    }
    // Shows the loaded record in the pages. The printer still has its old settings until Set is
    // used, and m_StatusBase still holds the last Get.
    EnableControls(TRUE, TRUE);
    TsyMessageBox(132, MB_ICONINFORMATION);
}

// Puts the record back to initial values, then shows it. The record has to be changed first, since
// EnableControls makes the pages draw from it.
void CVMSManagerDlg::OnInitializeStatus()
{
    m_Status.nDoubleByteIndex = 1;
    m_TabCtrl->m_pMemSwitchDlg->InitializeSwitches();
    EnableControls(TRUE, TRUE);
    m_TabCtrl->m_pPrinterSetDlg->update();
    m_TabCtrl->m_pComsetDlg->update();
}

void CVMSManagerDlg::OnPrintStatus()
{
    // CheckPrinter has already shown its warning when it fails, so there is nothing to add here.
    // Unlike a failed check in Get, this leaves the dialog open.
    if (!CheckPrinter())
        return;
    g_PortMng.Write(g_cmdPrintStatus, sizeof g_cmdPrintStatus);
    SetProgressPos(0);
}

void CVMSManagerDlg::OnPrintCodepage()
{
    g_PortMng.Write(g_cmdPrintCodepage, sizeof g_cmdPrintCodepage);
}
