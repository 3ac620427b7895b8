/*
 * Prints and deletes two-colour images, and opens only when the firmware check succeeds. exec
 * first calls OnInitDialog, which keeps the result of CheckFirmware. PrintImage is the step
 * OnPrint and OnPrintAll share: it sends one image with its optional header line. A failed write
 * shows message 524 and ends the running print or delete.
 */
#include "NVTool_Print_NFColorDlg.h"
#include "NVToolDlg.h"
#include "NVTool_DownDlg.h"
#include "NVTool_PrintDlg.h"
#include "res/Messages.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CNVTool_Print_NFColorDlg::CNVTool_Print_NFColorDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("VQ-770 Printer"));
    m_lstImages = new QListWidget(this);
    m_btnRemoveAll = new QPushButton(tr("Remove All"), this);
    m_btnPrint = new QPushButton(tr("Print"), this);
    m_btnPrintAll = new QPushButton(tr("Print All"), this);
    m_radioNoHeader = new QRadioButton(tr("None Header"), this);
    m_radioAddHeader = new QRadioButton(tr("Add Header"), this);
    m_btnClose = new QPushButton(tr("Close"), this);
    for (QPushButton* b : {m_btnRemoveAll, m_btnPrint, m_btnPrintAll})
        b->setAutoDefault(false);
    m_btnClose->setDefault(true);

    auto* images = new QGroupBox(tr("NV Image List"), this);
    auto* imagesLayout = new QVBoxLayout(images);
    imagesLayout->addWidget(m_lstImages);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_btnRemoveAll, m_btnPrint, m_btnPrintAll})
        buttons->addWidget(b);
    buttons->addWidget(m_radioNoHeader);
    buttons->addWidget(m_radioAddHeader);
    buttons->addStretch();
    buttons->addWidget(m_btnClose);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(images, 1);
    layout->addLayout(buttons);

    connect(m_btnRemoveAll, &QPushButton::clicked, this, &CNVTool_Print_NFColorDlg::OnRemoveAll);
    connect(m_btnPrint, &QPushButton::clicked, this, &CNVTool_Print_NFColorDlg::OnPrint);
    connect(m_btnPrintAll, &QPushButton::clicked, this, &CNVTool_Print_NFColorDlg::OnPrintAll);
    connect(m_btnClose, &QPushButton::clicked, this, [this] { done(IDOK); });
}

BOOL CNVTool_Print_NFColorDlg::OnInitDialog()
{
    // The check runs once per object and its result is kept, so after a failure later exec calls
    // return at once without a new check.
    if (m_bInitDone)
        return m_bInitResult;
    m_bInitDone = true;
    m_radioNoHeader->setChecked(true);
    m_bInitResult = CheckFirmware() != FALSE;
    return m_bInitResult;
}

int CNVTool_Print_NFColorDlg::exec()
{
    // IDOK comes back without the window being shown, so a caller cannot tell this from Close by
    // the result.
    if (!OnInitDialog())
        return IDOK;
    return RunNVModal(*this);
}

BOOL CNVTool_Print_NFColorDlg::CheckFirmware()
{
    return nvdown::CheckTwoColorFirmware();
}

BOOL CNVTool_Print_NFColorDlg::PrintImage(int n)
{
    const QByteArray header = m_radioAddHeader->isChecked() ? nvprint::HeaderLine(n) : QByteArray();
    if (!nvprinter::PrintTwoColorImage(n, header)) {
        TsyMessageBox(524, MB_ICONWARNING);
        return FALSE;
    }
    return TRUE;
}

void CNVTool_Print_NFColorDlg::OnPrint()
{
    QListWidgetItem* item = m_lstImages->currentItem();
    if (!item || !item->isSelected()) {
        TsyMessageBox(190, MB_ICONINFORMATION);
        return;
    }
    // The row serves as the image number and counts from 0: the third entry prints image 2.
    PrintImage(m_lstImages->row(item));
}

void CNVTool_Print_NFColorDlg::OnPrintAll()
{
    // Runs over the fixed numbers 0 to 77, which makes 78 images, whatever the list box shows; the
    // first failed write ends it.
    for (int n = 0; n <= kLastImage; ++n) {
        if (!PrintImage(n))
            return;
    }
}

void CNVTool_Print_NFColorDlg::OnRemoveAll()
{
    if (!nvprinter::DeleteAllTwoColor()) {
        TsyMessageBox(524, MB_ICONWARNING);
        return;
    }
    // The list is emptied only once the delete command was written, so a failure keeps the
    // entries.
    m_lstImages->clear();
}
