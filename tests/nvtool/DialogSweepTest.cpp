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

// Adds nothing to NVToolFixture; it gives the sweep a suite name of its own, while set-up and
// tear-down come from the base.
class DialogSweepTest : public nvdlgtest::NVToolFixture {
};

} // namespace

// The list is written out by hand, so a new dialog needs its own object and ExpectClean call here.
// The dialogs are locals of one body: earlier ones still exist while later ones are built and
// swept, and they are destroyed in reverse order at the end.
TEST_F(DialogSweepTest, ToolAndItsDialogs)
{
    CNVToolDlg tool;
    dialogsweep::ExpectClean(&tool, "NV image tool");
    CNVTool_DownDlg down;
    dialogsweep::ExpectClean(&down, "download");
    CNVTool_Down_770Dlg down770;
    dialogsweep::ExpectClean(&down770, "graphics download");
    CNVTool_Down_AddrdefDlg addr;
    dialogsweep::ExpectClean(&addr, "key code");
    CNVTool_PrintDlg print;
    dialogsweep::ExpectClean(&print, "print");
    CNVTool_Print_770Dlg print770;
    // Called by hand so that the sweep sees the state OnInitDialog leaves; it must come before
    // ExpectClean. Dialogs without this call are swept as their constructor left them.
    print770.OnInitDialog();
    dialogsweep::ExpectClean(&print770, "graphics print");
    CNVTool_Print_NFColorDlg colour;
    colour.OnInitDialog();
    dialogsweep::ExpectClean(&colour, "two-colour print");
    CNVTool_ResolutionDlg resolution;
    dialogsweep::ExpectClean(&resolution, "resolution");
}
