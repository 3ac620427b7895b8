#include "NVTool_Print_770Dlg.h"
#include "NVToolDlg.h"
#include "NVTool_DownDlg.h"
#include "NVTool_Down_770Dlg.h"
#include "app/core/PrinterInfo.h"
#include "link/PortMng.h"
#include "link/ReplyReader.h"
#include "link/Sleeper.h"
#include "res/Messages.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
const BYTE kEscInit[2] = {0x1B, 0x40};
// GS ( L function 64 "KC": send the key-code list.
const BYTE kKeyCodeQuery[9] = {0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x40, 0x4B, 0x43};
// GS ( L function 65 "CLR": delete all NV graphics.
const BYTE kDeleteAll[10] = {0x1D, 0x28, 0x4C, 0x05, 0x00, 0x30, 0x41, 0x43, 0x4C, 0x52};
} // namespace

namespace nvprint {

QByteArray CollectByteKeyCodeReply()
{
    QByteArray collected;
    int misses = 0;
    while (collected.size() < kByteReplyBytes) {
        BYTE b = 0;
        // Control bytes ahead of the reply (status bytes, leftovers) are misses; once
        // the reply has begun every byte belongs to it, its closing 00 included.
        if (ReplyReader::ReadOnce(&b, 1) != 1 || (collected.isEmpty() && b < 0x20)) {
            if (++misses >= kByteReplyMisses)
                break;
            continue;
        }
        collected.append(char(b));
        if (b == 0x00)
            break;
    }
    return collected;
}

bool IsKeyCodeListReply(const QByteArray& reply)
{
    const auto* b = reinterpret_cast<const BYTE*>(reply.constData());
    return reply.size() >= 4 && b[0] == 0x37 && b[1] == 0x72 && (b[2] == 0x40 || b[2] == 0x41);
}

QStringList KeyCodesOfReply(const QByteArray& reply)
{
    QStringList codes;
    const auto* b = reinterpret_cast<const BYTE*>(reply.constData());
    // A 00 ends the list: it would make an entry that is no key code.
    for (qsizetype i = 3; i + 1 < reply.size() && b[i] != 0x00; i += 2)
        codes << QString(QChar(QLatin1Char(char(b[i])))) + QChar(QLatin1Char(char(b[i + 1])));
    return codes;
}

void KeyCodeBytes(const QString& code, BYTE& c1, BYTE& c2)
{
    c1 = code.size() > 0 ? BYTE(code[0].unicode() & 0xFF) : 0;
    c2 = code.size() > 1 ? BYTE(code[1].unicode() & 0xFF) : 0;
}

} // namespace nvprint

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
    if (m_bInitDone)
        return;
    m_bInitDone = true;
    m_editCustom->setText(QStringLiteral("00"));
    setWindowTitle(g_strModelName);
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
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!nvdown::WriteBlock(kEscInit, sizeof kEscInit)) {
            TsyMessageBox(524, MB_ICONWARNING);
            return;
        }
        TsySleep(20);
        if (!nvdown::WriteBlock(kKeyCodeQuery, sizeof kKeyCodeQuery)) {
            TsyMessageBox(524, MB_ICONWARNING);
            return;
        }
        TsySleep(1000);
        // In blocks, as the download dialog reads it, but an empty read ends it.
        const QByteArray reply = nvdown::CollectKeyCodeReply(0);
        m_lstCodes->clear();
        if (nvprint::IsKeyCodeListReply(reply)) {
            if (reply[3] == '\0') {
                TsyMessageBox(191, MB_ICONWARNING);
                EnableListButtons(FALSE);
                return;
            }
            m_lstCodes->addItems(nvprint::KeyCodesOfReply(reply));
            EnableListButtons(TRUE);
            return;
        }
        if (attempt == 0)
            TsySleep(1000);
    }
    TsyMessageBox(189, MB_ICONWARNING);
    EnableListButtons(FALSE);
}

void CNVTool_Print_770Dlg::GetAddressListBytes()
{
    if (!nvdown::WriteBlock(kEscInit, sizeof kEscInit) || !nvdown::WriteBlock(kKeyCodeQuery, sizeof kKeyCodeQuery)) {
        TsyMessageBox(524, MB_ICONWARNING);
        return;
    }
    TsySleep(1000);
    const QByteArray reply = nvprint::CollectByteKeyCodeReply();
    m_lstCodes->clear();
    if (!nvprint::IsKeyCodeListReply(reply)) {
        TsyMessageBox(189, MB_ICONWARNING);
        EnableListButtons(FALSE);
        return;
    }
    if (reply[3] == '\0') {
        EnableListButtons(FALSE);
        return;
    }
    m_lstCodes->addItems(nvprint::KeyCodesOfReply(reply));
    EnableListButtons(TRUE);
}

void CNVTool_Print_770Dlg::OnRemove()
{
    QListWidgetItem* item = m_lstCodes->currentItem();
    if (!item || !item->isSelected()) {
        TsyMessageBox(190, MB_ICONINFORMATION);
        return;
    }
    BYTE c1 = 0;
    BYTE c2 = 0;
    nvprint::KeyCodeBytes(item->text(), c1, c2);
    const BYTE cmd[9] = {0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x42, c1, c2};
    if (!nvdown::WriteBlock(cmd, sizeof cmd)) {
        TsyMessageBox(524, MB_ICONWARNING);
        return;
    }
    delete m_lstCodes->takeItem(m_lstCodes->row(item));
    if (m_lstCodes->count() == 0)
        EnableListButtons(FALSE);
}

void CNVTool_Print_770Dlg::OnRemoveAll()
{
    if (!nvdown::WriteBlock(kDeleteAll, sizeof kDeleteAll)) {
        TsyMessageBox(524, MB_ICONWARNING);
        return;
    }
    m_lstCodes->clear();
    EnableListButtons(FALSE);
}

BOOL CNVTool_Print_770Dlg::PrintKeyCode(BYTE c1, BYTE c2)
{
    const BYTE cmd[11] = {0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, c1, c2, 0x01, 0x01};
    if (!nvdown::WriteBlock(cmd, sizeof cmd)) {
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
    const QString code = m_editCustom->text();
    if (code.isEmpty())
        return;
    BYTE c1 = 0;
    BYTE c2 = 0;
    nvprint::KeyCodeBytes(code, c1, c2);
    PrintKeyCode(c1, c2);
}
