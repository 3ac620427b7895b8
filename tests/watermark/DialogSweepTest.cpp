// Every dialog of the watermark tool: labels tied to their fields, nothing cut off.
#include "common/DialogSweep.h"
#include "common/MessageRecorder.h"
#include "watermark/WatermarkDialogs.h"
#include "watermark/WatermarkDlg.h"
#include "watermark/WriteProgressDlg.h"

#include <gtest/gtest.h>

namespace {
void ExpectClean(QWidget* dlg)
{
    // Qt brings a dialog's layout up to date when it is shown, so the labels and fields have their
    // real sizes before the sweep looks at them.
    dlg->show();
    const QStringList faults = dialogsweep::Faults(dlg);
    // A fault is recorded without ending the test, so one run reports the faults of all the
    // dialogs that follow as well.
    EXPECT_TRUE(faults.isEmpty()) << dlg->windowTitle().toStdString() << ":\n  "
                                  << faults.join(QStringLiteral("\n  ")).toStdString();
}
} // namespace

TEST(DialogSweep, WatermarkDialogs)
{
    MessageRecorder rec;
    CWatermarkDlg main;
    main.AddPage(QStringLiteral("Watermark Tool"));
    ExpectClean(&main);
    ASSERT_NE(main.m_pAttrDlg, nullptr);
    ExpectClean(main.m_pAttrDlg);
    CWatermark_LayerDlg layer;
    ExpectClean(&layer);
    CWatermark_FigureDlg figure;
    // The figure, text and paper size dialogs get an explicit OnInitDialog before the sweep; the
    // layer and progress dialogs are swept as constructed.
    figure.OnInitDialog();
    ExpectClean(&figure);
    CWatermark_TextDlg text;
    text.OnInitDialog();
    ExpectClean(&text);
    CWatermark_PaperSizeDlg size;
    size.OnInitDialog();
    ExpectClean(&size);
    CWriteProgressDlg progress;
    ExpectClean(&progress);
}
