// Every dialog of the NV image tool: labels tied to their fields, nothing cut off.
#include "NVDlgTestSupport.h"
#include "common/DialogSweep.h"
#include "nvtool/NVToolDlg.h"
#include "nvtool/NVTool_DownDlg.h"
#include "nvtool/NVTool_Down_770Dlg.h"
#include "nvtool/NVTool_Down_AddrdefDlg.h"
#include "nvtool/NVTool_PrintDlg.h"
#include "nvtool/NVTool_Print_770Dlg.h"
#include "nvtool/NVTool_Print_NFColorDlg.h"
#include "nvtool/NVTool_ResolutionDlg.h"

namespace {

class DialogSweepTest : public nvdlgtest::NVToolFixture {
protected:
    static void ExpectClean(QWidget* dlg, const char* what)
    {
        dlg->show();
        const QStringList faults = dialogsweep::Faults(dlg);
        EXPECT_TRUE(faults.isEmpty()) << what << ":\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
    }
};

} // namespace

TEST_F(DialogSweepTest, ToolAndItsDialogs)
{
    CNVToolDlg tool;
    ExpectClean(&tool, "NV image tool");
    CNVTool_DownDlg down;
    ExpectClean(&down, "download");
    CNVTool_Down_770Dlg down770;
    ExpectClean(&down770, "graphics download");
    CNVTool_Down_AddrdefDlg addr;
    ExpectClean(&addr, "key code");
    CNVTool_PrintDlg print;
    ExpectClean(&print, "print");
    CNVTool_Print_770Dlg print770;
    print770.OnInitDialog();
    ExpectClean(&print770, "graphics print");
    CNVTool_Print_NFColorDlg colour;
    colour.OnInitDialog();
    ExpectClean(&colour, "two-colour print");
    CNVTool_ResolutionDlg resolution;
    ExpectClean(&resolution, "resolution");
}
