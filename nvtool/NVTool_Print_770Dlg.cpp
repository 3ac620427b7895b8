/*
 * Lists the key codes stored in the printer and sends print and delete commands for them.
 * OnInitDialog, run from exec, reads the list before the dialog is shown; OnGetAddressList picks
 * the read method by interface, and both methods end in ShowAddressList, which fills the list box
 * and sets the buttons. The handlers turn a code's text into its two bytes with
 * nvprint::KeyCodeBytes, and the delete handlers change the list box only after the printer
 * command was written.
 */
#include "NVTool_Print_770Dlg.h"
#include "NVToolDlg.h"
#include "NVTool_DownDlg.h"
#include "NVTool_Down_770Dlg.h"
#include "app/core/PrinterInfo.h"
#include "link/PortMng.h"
#include "link/Sleeper.h"
#include "res/Messages.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CNVTool_Print_770Dlg::CNVTool_Print_770Dlg(QWidget* parent)
    : QDialog(parent)
{
    m_lstCodes = new QListWidget(this);
    m_btnGetList = new QPushButton(tr("Get Address List"), this);
    m_btnRemove = new QPushButton(tr("Remove"), this);
    m_btnRemoveAll = new QPushButton(tr("Remove All"), this);
    m_btnPrint = new QPushButton(tr("Print"), this);
    m_btnPrintAll = new QPushButton(tr("Print All"), this);
    m_editCustom = new QLineEdit(this);
    m_btnCustomPrint = new QPushButton(tr("Print"), this);
    m_btnClose = new QPushButton(tr("Close"), this);
    for (QPushButton* b : {m_btnGetList, m_btnRemove, m_btnRemoveAll, m_btnPrint, m_btnPrintAll, m_btnCustomPrint})
        b->setAutoDefault(false);
    m_btnClose->setDefault(true);

    auto* codes = new QGroupBox(tr("NV Image Address"), this);
    auto* codesLayout = new QVBoxLayout(codes);
    codesLayout->addWidget(m_lstCodes);

    auto* custom = new QGroupBox(tr("Custom address "), this);
    auto* customLayout = new QHBoxLayout(custom);
    customLayout->addWidget(m_editCustom);
    customLayout->addWidget(m_btnCustomPrint);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_btnGetList, m_btnRemove, m_btnRemoveAll, m_btnPrint, m_btnPrintAll})
        buttons->addWidget(b);
    buttons->addWidget(custom);
    buttons->addStretch();
    buttons->addWidget(m_btnClose);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(codes, 1);
    layout->addLayout(buttons);

    connect(m_btnGetList, &QPushButton::clicked, this, &CNVTool_Print_770Dlg::OnGetAddressList);
    connect(m_btnRemove, &QPushButton::clicked, this, &CNVTool_Print_770Dlg::OnRemove);
    connect(m_btnRemoveAll, &QPushButton::clicked, this, &CNVTool_Print_770Dlg::OnRemoveAll);
    connect(m_btnPrint, &QPushButton::clicked, this, &CNVTool_Print_770Dlg::OnPrint);
    connect(m_btnPrintAll, &QPushButton::clicked, this, &CNVTool_Print_770Dlg::OnPrintAll);
    connect(m_btnCustomPrint, &QPushButton::clicked, this, &CNVTool_Print_770Dlg::OnCustomPrint);
    connect(m_btnClose, &QPushButton::clicked, this, [this] { done(IDOK); });
    // A key code needs at least one character.
    m_btnCustomPrint->setEnabled(false);
    connect(m_editCustom, &QLineEdit::textChanged, this,
        [this](const QString& text) { m_btnCustomPrint->setEnabled(!text.isEmpty()); });
}

void CNVTool_Print_770Dlg::OnInitDialog()
{
    // Runs once per object: a second exec shows the list as it was left, and Get Address List
    // reads it anew.
    if (m_bInitDone)
        return;
    m_bInitDone = true;
    // The field starts empty, so this emits textChanged, and the handler connected in the
    // constructor enables the custom Print button.
    m_editCustom->setText(QStringLiteral("00"));
    setWindowTitle(g_strModelName);
    // These four buttons act on list entries, so they stay off until a read has filled the list.
    EnableListButtons(FALSE);
    OnGetAddressList();
}

int CNVTool_Print_770Dlg::exec()
{
    OnInitDialog();
    return RunNVModal(*this);
}

void CNVTool_Print_770Dlg::EnableListButtons(BOOL bEnable)
{
    for (QPushButton* b : {m_btnRemove, m_btnRemoveAll, m_btnPrint, m_btnPrintAll})
        b->setEnabled(bEnable != FALSE);
}

void CNVTool_Print_770Dlg::OnGetAddressList()
{
    CWaitCursor wait;
    if (g_PortMng.m_nInterface == INTERFACE_USB)
        GetAddressListUsb();
    else
        GetAddressListBytes();
}

void CNVTool_Print_770Dlg::GetAddressListUsb()
{
    ShowAddressList(nvprinter::ReadKeyCodesInBlocks(), true);
}

void CNVTool_Print_770Dlg::GetAddressListBytes()
{
    ShowAddressList(nvprinter::ReadKeyCodesByteWise(), false);
}

void CNVTool_Print_770Dlg::ShowAddressList(const nvprinter::KeyCodeList& list, bool bUsb)
{
    // Without a reply the entries of the last read stay on show; once a reply has come they count
    // as outdated and go, even if the read failed later.
    if (list.nReplies > 0)
        m_lstCodes->clear();
    switch (list.failure) {
    case nvprinter::Failure::None:
        m_lstCodes->addItems(list.codes);
        EnableListButtons(TRUE);
        return;
    // The buttons keep their state here, while the failures below switch them off.
    case nvprinter::Failure::WriteFailed:
        TsyMessageBox(524, MB_ICONWARNING);
        return;
    case nvprinter::Failure::EmptyList:
        // Over USB an empty list is reported; read byte by byte it only disables.
        if (bUsb)
            TsyMessageBox(191, MB_ICONWARNING);
        EnableListButtons(FALSE);
        return;
    default:
        TsyMessageBox(189, MB_ICONWARNING);
        EnableListButtons(FALSE);
        return;
    }
}

void CNVTool_Print_770Dlg::OnRemove()
{
    QListWidgetItem* item = m_lstCodes->currentItem();
    // Qt keeps the current item apart from the selection, so an item can be current without being
    // highlighted; both are required before anything is deleted.
    if (!item || !item->isSelected()) {
        TsyMessageBox(190, MB_ICONINFORMATION);
        return;
    }
    BYTE c1 = 0;
    BYTE c2 = 0;
    nvprint::KeyCodeBytes(item->text(), c1, c2);
    if (!nvprinter::DeleteKeyCode(c1, c2)) {
        TsyMessageBox(524, MB_ICONWARNING);
        return;
    }
    // takeItem gives up ownership of the item, so it has to be deleted here, and item must not be
    // used after this.
    delete m_lstCodes->takeItem(m_lstCodes->row(item));
    if (m_lstCodes->count() == 0)
        EnableListButtons(FALSE);
}

void CNVTool_Print_770Dlg::OnRemoveAll()
{
    if (!nvprinter::DeleteAllGraphics()) {
        TsyMessageBox(524, MB_ICONWARNING);
        return;
    }
    // Reached only after a successful write, so a failure leaves the list standing for another
    // try.
    m_lstCodes->clear();
    EnableListButtons(FALSE);
}

BOOL CNVTool_Print_770Dlg::PrintKeyCode(BYTE c1, BYTE c2)
{
    if (!nvprinter::PrintKeyCode(c1, c2)) {
        TsyMessageBox(524, MB_ICONWARNING);
        return FALSE;
    }
    return TRUE;
}

void CNVTool_Print_770Dlg::OnPrint()
{
    QListWidgetItem* item = m_lstCodes->currentItem();
    if (!item || !item->isSelected()) {
        TsyMessageBox(190, MB_ICONINFORMATION);
        return;
    }
    BYTE c1 = 0;
    BYTE c2 = 0;
    nvprint::KeyCodeBytes(item->text(), c1, c2);
    PrintKeyCode(c1, c2);
}

// Prints in list order and stops at the first failed write, so message 524 appears once and not
// for each remaining entry.
void CNVTool_Print_770Dlg::OnPrintAll()
{
    for (int i = 0; i < m_lstCodes->count(); ++i) {
        BYTE c1 = 0;
        BYTE c2 = 0;
        nvprint::KeyCodeBytes(m_lstCodes->item(i)->text(), c1, c2);
        if (!PrintKeyCode(c1, c2))
            return;
    }
}

void CNVTool_Print_770Dlg::OnCustomPrint()
{
    // The typed code is not compared with the list, so a code missing from it is sent as well. The
    // test for empty text backs up the disabled button.
    const QString code = m_editCustom->text();
    if (code.isEmpty())
        return;
    BYTE c1 = 0;
    BYTE c2 = 0;
    nvprint::KeyCodeBytes(code, c1, c2);
    PrintKeyCode(c1, c2);
}
