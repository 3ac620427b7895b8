// The command test's status check: the input is the printer's status bytes, first the
// five DLE EOT replies, then what one read of automatic status back brings. They are
// shown on the two pages as the dialog shows them; no pair of indicators may show both.
#include "FuzzSupport.h"
#include "app/core/PrinterInfo.h"
#include "cmdtest/CheckStatusViews.h"
#include <QCheckBox>
#include <algorithm>
#include <vector>

namespace {
CCheckStauts_DLE_VIEW* g_dle = nullptr;
CCheckStatus_CSB_View* g_csb = nullptr;

void CheckPairs(const CStatusIndicatorView* view)
{
    for (int id = 1074; id <= 1101; id += 2) {
        const QCheckBox* first = view->GetDlgItem(id);
        const QCheckBox* second = view->GetDlgItem(id + 1);
        if (first && second)
            TSY_FUZZ_CHECK(!(first->isChecked() && second->isChecked()), "one state a pair");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tsyfuzz::Init(argc, argv, true);
    InitPrinterInfo(QStringLiteral("HW-460C"));
    g_dle = new CCheckStauts_DLE_VIEW;
    g_csb = new CCheckStatus_CSB_View;
    g_csb->OnInitialUpdate();
    // Every status-back byte is shown.
    for (int& shown : g_csb->m_bShowByte)
        shown = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::size_t pos = 0;
    for (int n = 0; n <= 6 && pos < size; ++n, ++pos)
        g_dle->ShowDleEotStatus(n, data[pos]);
    CheckPairs(g_dle);

    // One read of status back: at most the 256 bytes the view asks for.
    const std::size_t count = std::min<std::size_t>(size - pos, 256);
    const std::vector<BYTE> read(data + pos, data + pos + count);
    BYTE group[4] = {};
    if (NewestStatusBackGroup(read.data(), read.size(), group)) {
        const std::size_t start = (count / 4 - 1) * 4;
        TSY_FUZZ_CHECK(std::equal(group, group + 4, read.begin() + std::ptrdiff_t(start)), "the newest whole group");
        for (int i = 1; i <= 4; ++i)
            g_csb->ShowStatusBackByte(i, group[i - 1]);
        CheckPairs(g_csb);
    } else {
        TSY_FUZZ_CHECK(count < 4, "four bytes make a group");
    }
    return 0;
}
