/*
 * Shows printer status bytes as pairs of check boxes. The constructors build the rows through
 * AddGroup and AddPair, which file the boxes by control id, and SetPair later finds them by the
 * same ids. The DLE EOT page is handed its reply bytes by a caller. The status back page reads its
 * own: OnInitialUpdate fills m_bShowByte, StartStatusBack takes a first group and starts the
 * timer, and OnTimer shows the newest group of a read. They belong in that order, since a byte
 * whose flag is 0 is passed over.
 */
#include "CheckStatusViews.h"
#include "app/core/PrinterInfo.h"
#include "link/PortMng.h"
#include "link/ReplyReader.h"
#include "link/Sleeper.h"
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTimerEvent>
#include <algorithm>
#include <climits>

namespace {
const BYTE kCmdStatusBackOff[3] = {0x1D, 0x61, 0x00};
const BYTE kCmdDleEot1[3] = {0x10, 0x04, 0x01};
constexpr DWORD kStatusBackReadBytes = 256;

// No record, or a flag other than exactly 1, hides the pair: SetPair then clears both boxes
// instead of showing a state.
bool DrawerShown(const _PRINTER_INFO* info) { return info && info->bDrawerStatus == 1; }
bool NearEndShown(const _PRINTER_INFO* info) { return info && info->bNearEndStatus == 1; }
} // namespace

// Reading stops at the first character that is no digit, so "3x" gives 3, "-2" gives -2, and "x"
// or an empty item gives 0.
int LeadingDecimal(const QString& strItem)
{
    const QString s = strItem.trimmed();
    int i = 0;
    bool negative = false;
    if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-'))) {
        negative = s.at(i) == QLatin1Char('-');
        ++i;
    }
    long long value = 0;
    for (; i < s.size() && s.at(i) >= QLatin1Char('0') && s.at(i) <= QLatin1Char('9'); ++i) {
        // Big numbers only need to stay big: they are out of every range anyway.
        if (value < INT_MAX)
            value = value * 10 + (s.at(i).unicode() - '0');
    }
    // The last step of the loop may overshoot INT_MAX; long long has room for that, and the value
    // is cut back here before it is narrowed to int.
    if (value > INT_MAX)
        value = INT_MAX;
    return int(negative ? -value : value);
}

bool NewestStatusBackGroup(const BYTE* pData, size_t nCount, BYTE group[4])
{
    if (!pData || nCount < 4)
        return false;
    // Groups are counted from the start of the read and leftover bytes at its end are ignored:
    // with nCount 10, start is 4 * 2 - 4 = 4, so bytes 4 to 7 are taken. Without the check above,
    // fewer than four bytes would wrap the unsigned result.
    const size_t start = 4 * (nCount / 4) - 4;
    for (size_t i = 0; i < 4; ++i)
        group[i] = pData[start + i];
    return true;
}

// ---------------------------------------------------------------------------------------

QGroupBox* CStatusIndicatorView::AddGroup(const QString& strTitle, int nRow, int nColumn)
{
    if (!m_layout)
        m_layout = new QGridLayout(this);
    auto* group = new QGroupBox(strTitle, this);
    // AddPair casts the group's layout to a grid, so it has to be given one here.
    new QGridLayout(group);
    m_layout->addWidget(group, nRow, nColumn);
    return group;
}

void CStatusIndicatorView::AddPair(QGroupBox* pGroup, const char* pszLabel, int nFirst, const char* pszFirst,
                                   int nSecond, const char* pszSecond)
{
    auto* grid = static_cast<QGridLayout*>(pGroup->layout());
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(QString::fromLatin1(pszLabel), pGroup), row, 0);
    auto make = [&](int id, const char* text, int column) {
        auto* box = new QCheckBox(QString::fromLatin1(text), pGroup);
        box->setObjectName(QStringLiteral("id%1").arg(id));
        // Disabled boxes ignore the user but still follow setChecked(), which is how SetPair
        // drives them.
        box->setEnabled(false);
        grid->addWidget(box, row, column);
        m_items.insert(id, box);
    };
    make(nFirst, pszFirst, 1);
    make(nSecond, pszSecond, 2);
}

void CStatusIndicatorView::SetPair(int nFirst, int nSecond, BYTE value, BYTE mask, bool bShown)
{
    // A mask may cover several bits, and one of them is enough: value 0x20 with mask 0x60 checks
    // the second box.
    const bool set = (value & mask) != 0;
    if (QCheckBox* first = GetDlgItem(nFirst))
        first->setChecked(bShown && !set);
    if (QCheckBox* second = GetDlgItem(nSecond))
        second->setChecked(bShown && set);
}

// ---------------------------------------------------------------------------------------

CCheckStauts_DLE_VIEW::CCheckStauts_DLE_VIEW()
{
    QGroupBox* g1 = AddGroup(QStringLiteral("DLE EOT 1"), 0, 0);
    AddPair(g1, "On/Off-Line", 1074, "On-Line", 1075, "Off-Line");
    AddPair(g1, "Drawer kick-out", 1078, "Low", 1079, "High");
    QGroupBox* g2 = AddGroup(QStringLiteral("DLE EOT 2"), 1, 0);
    AddPair(g2, "Cover Open/Close", 1082, "Close", 1083, "Open");
    AddPair(g2, "Feed button status", 1080, "Off", 1081, "On");
    AddPair(g2, "Paper empty status", 1084, "Normal", 1085, "Empty");
    QGroupBox* g3 = AddGroup(QStringLiteral("DLE EOT 3"), 2, 0);
    AddPair(g3, "Auto-cutter status", 1088, "Normal", 1089, "Error");
    QGroupBox* g4 = AddGroup(QStringLiteral("DLE EOT 4"), 0, 1);
    AddPair(g4, "Paper empty status", 1094, "Normal", 1095, "Empty");
    AddPair(g4, "Paper near end status", 1092, "Normal", 1093, "Near end");
    QGroupBox* g5 = AddGroup(QStringLiteral("DLE EOT 5"), 1, 1);
    AddPair(g5, "TPH Status", 1098, "Normal", 1099, "Overheat");
    AddPair(g5, "Battery voltage status", 1096, "Normal", 1097, "Low");
    AddPair(g5, "Power management", 1100, "Battery", 1101, "SMPS");
}

void CCheckStauts_DLE_VIEW::OnInitialUpdate()
{
    CStatusIndicatorView::OnInitialUpdate();
}

void CCheckStauts_DLE_VIEW::ShowDleEotStatus(int n, BYTE reply)
{
    // The record is looked up anew each time.
    const _PRINTER_INFO* info = CurrentPrinterInfo();
    // With n 1 and reply 0x0C both tested bits are set: Off-Line is checked, and High too if the
    // record has the drawer status.
    switch (n) {
    case 1:
        SetPair(1074, 1075, reply, 0x08);
        SetPair(1078, 1079, reply, 0x04, DrawerShown(info));
        break;
    case 2:
        SetPair(1082, 1083, reply, 0x04);
        SetPair(1080, 1081, reply, 0x08);
        SetPair(1084, 1085, reply, 0x20);
        break;
    case 3:
        SetPair(1088, 1089, reply, 0x08);
        break;
    case 4:
        SetPair(1094, 1095, reply, 0x60);
        SetPair(1092, 1093, reply, 0x0C, NearEndShown(info));
        break;
    case 5:
        SetPair(1098, 1099, reply, 0x04);
        SetPair(1096, 1097, reply, 0x20);
        SetPair(1100, 1101, reply, 0x40);
        break;
    default:
        return;
    }
    update();
}

// ---------------------------------------------------------------------------------------

CCheckStatus_CSB_View::CCheckStatus_CSB_View()
{
    QGroupBox* g1 = AddGroup(QStringLiteral("1st"), 0, 0);
    AddPair(g1, "On/Off-Line", 1074, "On-Line", 1075, "Off-Line");
    AddPair(g1, "Drawer kick-out", 1078, "Low", 1079, "High");
    AddPair(g1, "Cover Open/Close", 1082, "Close", 1083, "Open");
    AddPair(g1, "Feed button status", 1080, "Off", 1081, "On");
    QGroupBox* g2 = AddGroup(QStringLiteral("2nd"), 0, 1);
    AddPair(g2, "Auto-cutter status", 1088, "Normal", 1089, "Error");
    AddPair(g2, "TPH Status", 1098, "Normal", 1099, "Overheat");
    QGroupBox* g3 = AddGroup(QStringLiteral("3rd"), 1, 1);
    AddPair(g3, "Paper near end status", 1092, "Normal", 1093, "Near end");
    AddPair(g3, "Paper empty status", 1084, "Normal", 1085, "Empty");
}

CCheckStatus_CSB_View::~CCheckStatus_CSB_View()
{
    m_timer.stop();
}

void CCheckStatus_CSB_View::OnInitialUpdate()
{
    CStatusIndicatorView::OnInitialUpdate();
    // The flags are cleared first, so without a record no byte is shown and a second call does not
    // keep old entries.
    for (int& shown : m_bShowByte)
        shown = 0;
    const _PRINTER_INFO* info = CurrentPrinterInfo();
    if (!info)
        return;
    const QStringList items = info->strStatusBackList.split(QLatin1Char(','));
    for (const QString& item : items) {
        const int n = LeadingDecimal(item);
        // The list counts bytes from 1, the flags from 0: "1, 3" sets entries 0 and 2. Items
        // outside 1 to 4 are ignored, as is text without a number, which reads as 0.
        if (n >= 1 && n <= 4)
            m_bShowByte[n - 1] = 1;
    }
}

void CCheckStatus_CSB_View::StartStatusBack(UINT nInterval)
{
    BYTE first[4] = {0, 0, 0, 0};
    ReplyReader::ReadOnce(first, sizeof first);
    for (int i = 1; i <= 4; ++i)
        if (m_bShowByte[i - 1])
            ShowStatusBackByte(i, first[i - 1]);
    // QBasicTimer takes an int, so larger values are held at INT_MAX. Qt fires a timer of interval
    // 0 whenever the event loop has nothing else to do, so 0 becomes 1.
    m_nIntervalMs = nInterval == 0 ? 1 : (nInterval > UINT(INT_MAX) ? INT_MAX : int(nInterval));
    m_timer.start(m_nIntervalMs, this);
}

void CCheckStatus_CSB_View::KillStatusTimer()
{
    m_timer.stop();
}

void CCheckStatus_CSB_View::StopStatusBack()
{
    // The timer goes first, so that no later poll takes bytes meant for the reads below.
    KillStatusTimer();
    g_PortMng.Write(kCmdStatusBackOff, sizeof kCmdStatusBackOff);
    g_PortMng.Write(kCmdDleEot1, sizeof kCmdDleEot1);
    TsySleep(10);
    // What the printer still had on its way is read and dropped.
    BYTE rest[4] = {0, 0, 0, 0};
    // A full first read means more may be waiting, so one further read follows; a shorter one ends
    // the draining.
    if (ReplyReader::ReadOnce(rest, sizeof rest) == sizeof rest)
        ReplyReader::ReadBlock(rest, sizeof rest, ReplyReader::After(10));
}

void CCheckStatus_CSB_View::ShowStatusBackByte(int nByte, BYTE value)
{
    const _PRINTER_INFO* info = CurrentPrinterInfo();
    // Byte 4 may be flagged but has no case, so it changes no box.
    switch (nByte) {
    case 1:
        SetPair(1074, 1075, value, 0x08);
        SetPair(1078, 1079, value, 0x04, DrawerShown(info));
        SetPair(1082, 1083, value, 0x20);
        SetPair(1080, 1081, value, 0x40);
        break;
    case 2:
        SetPair(1088, 1089, value, 0x08);
        // Three bits share this pair: 0x04, 0x20 or 0x40 alone is enough for Overheat.
        SetPair(1098, 1099, value, 0x64);
        break;
    case 3:
        SetPair(1092, 1093, value, 0x03, NearEndShown(info));
        SetPair(1084, 1085, value, 0x0C);
        break;
    default:
        break;
    }
    update();
}

void CCheckStatus_CSB_View::OnTimer(UINT nIDEvent)
{
    // A message box raised inside a read (a failed reconnect) runs its own event loop,
    // in which this timer fires again: one poll at a time.
    if (nIDEvent != TIMER_STATUS_BACK || m_bInTimer)
        return;
    m_bInTimer = true;
    BYTE buffer[kStatusBackReadBytes] = {};
    // The buffer holds 64 groups, so bytes that piled up between polls can be taken in one read.
    const DWORD count = ReplyReader::ReadOnce(buffer, kStatusBackReadBytes);
    BYTE group[4];
    if (NewestStatusBackGroup(buffer, std::min<DWORD>(count, kStatusBackReadBytes), group)) {
        for (int i = 1; i <= 4; ++i)
            if (m_bShowByte[i - 1])
                ShowStatusBackByte(i, group[i - 1]);
    }
    // Reads with and without a full group both pass here; an early return added above would leave
    // the flag set and end the polling for good.
    m_bInTimer = false;
}

void CCheckStatus_CSB_View::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == m_timer.timerId())
        OnTimer(TIMER_STATUS_BACK);
    else
        CStatusIndicatorView::timerEvent(e);
}
