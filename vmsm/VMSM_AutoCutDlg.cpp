/*
 * Lets the user choose the logos the printer adds around a paper cut, reads and writes these
 * settings, and draws a preview. The controls start disabled until ShowStatus releases them.
 * ReadKeyCodes fills the two key combos and must run before ReadSettings, which can only select
 * keys already listed; WriteSettings turns the controls back into one command. These exchanges use
 * WriteOrWarn to send and ReadReply to receive. A change of radio or combo ends in Repaint, after
 * which the preview frame has RenderPreview draw the picture from the controls' current state.
 */
#include "VMSM_AutoCutDlg.h"
#include "VMSMTabCommands.h"
#include "VMSMWidgets.h"
#include "app/core/PrinterInfo.h"
#include "app/core/SharedFunctions.h"
#include "link/PortMng.h"
#include "link/ReplyReader.h"
#include "link/Sleeper.h"
#include "res/Messages.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

namespace {
// A reply read single byte by single byte gives up after this many empty reads.
constexpr int kMaxFailedReads = 20;
const QColor kLogoText(242, 242, 242);
} // namespace

// The preview frame: shows the picture the tab draws for the current choices.
class CAutoCutPreview : public QFrame {
public:
    CAutoCutPreview(CVMSM_AutoCutDlg* owner, QWidget* parent) : QFrame(parent), m_owner(owner)
    {
        setFrameShape(QFrame::Box);
        setFrameShadow(QFrame::Sunken);
        setMinimumSize(160, 160);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QFrame::paintEvent(e);
        // Kept in the tab's coordinates, while the logo rectangles RenderPreview stores count from
        // the picture's own corner. mapTo needs m_owner to be an ancestor of this frame, which it
        // is through the Preview group box.
        m_owner->m_rcPreview = QRect(mapTo(m_owner, QPoint(0, 0)), size()).normalized();
        QPainter p(this);
        p.drawImage(0, 0, m_owner->RenderPreview(size()));
    }

private:
    CVMSM_AutoCutDlg* m_owner;
};

CVMSM_AutoCutDlg::CVMSM_AutoCutDlg(QWidget* parent)
    : CVMSMPage(IDD, parent)
{
    auto* outer = new QGridLayout(this);
    auto* gSettings = new QGroupBox(QStringLiteral("Automatic Paper Cut Settings"), this);
    auto* lSettings = new QGridLayout(gSettings);
    m_rdoEnable = Item(1042, new QRadioButton(QStringLiteral("Enable"), gSettings));
    m_rdoDisable = Item(1043, new QRadioButton(QStringLiteral("Disable"), gSettings));
    lSettings->addWidget(m_rdoEnable, 0, 0);
    lSettings->addWidget(m_rdoDisable, 0, 1);
    lSettings->addWidget(new QLabel(QStringLiteral("Address"), gSettings), 1, 1);
    lSettings->addWidget(new QLabel(QStringLiteral("Alignment"), gSettings), 1, 2);
    auto* topLabel = new QLabel(QStringLiteral("Top Logo"), gSettings);
    lSettings->addWidget(topLabel, 2, 0);
    m_cbTopKey = Item(900, new QComboBox(gSettings));
    topLabel->setBuddy(m_cbTopKey);
    m_cbTopAlign = Item(906, new QComboBox(gSettings));
    lSettings->addWidget(m_cbTopKey, 2, 1);
    lSettings->addWidget(m_cbTopAlign, 2, 2);
    auto* bottomLabel = new QLabel(QStringLiteral("Bottom Logo"), gSettings);
    lSettings->addWidget(bottomLabel, 3, 0);
    m_cbBottomKey = Item(908, new QComboBox(gSettings));
    bottomLabel->setBuddy(m_cbBottomKey);
    m_cbBottomAlign = Item(910, new QComboBox(gSettings));
    lSettings->addWidget(m_cbBottomKey, 3, 1);
    lSettings->addWidget(m_cbBottomAlign, 3, 2);
    outer->addWidget(gSettings, 0, 0);

    auto* gCondition = new QGroupBox(QStringLiteral("Condition"), this);
    auto* lCondition = new QVBoxLayout(gCondition);
    m_chkAfterCut = Item(1030, new QCheckBox(QStringLiteral("Print the logo after cutting"), gCondition));
    m_chkCover = Item(1031, new QCheckBox(QStringLiteral("Print the logo when the printer's cover is closed."), gCondition));
    m_chkPowerOn = Item(1032, new QCheckBox(QStringLiteral("Print the logo at power-on"), gCondition));
    lCondition->addWidget(m_chkAfterCut);
    lCondition->addWidget(m_chkCover);
    lCondition->addWidget(m_chkPowerOn);
    outer->addWidget(gCondition, 1, 0);

    auto* gPreview = new QGroupBox(QStringLiteral("Preview"), this);
    auto* lPreview = new QVBoxLayout(gPreview);
    m_frmPreview = Item(887, new CAutoCutPreview(this, gPreview));
    lPreview->addWidget(m_frmPreview, 1);
    m_btnTestPrint = Item(1033, new QPushButton(QStringLiteral("Test Print"), gPreview));
    // As an auto-default button it could be pressed by Enter in a surrounding dialog and start a
    // print.
    m_btnTestPrint->setAutoDefault(false);
    lPreview->addWidget(m_btnTestPrint);
    outer->addWidget(gPreview, 0, 1, 2, 1);

    // Choices of older layouts: never shown, their clicks count as the radios' own.
    const struct {
        int id;
        const char* text;
    } hidden[3] = {{883, "Not use this fuction"},
                   {891, "Cut paper when the cover is closed."},
                   {895, "Print log when paper is cut."}};
    for (const auto& h : hidden) {
        // The parent is the page, not the settings group, so checking one of these leaves the
        // Enable and Disable pair alone: auto-exclusive radios affect only their siblings.
        auto* r = Item(h.id, new QRadioButton(QString::fromLatin1(h.text), this));
        r->hide();
        connect(r, &QRadioButton::clicked, this, &CVMSM_AutoCutDlg::OnRadio);
    }

    // Initialisation.
    m_chkAfterCut->setChecked(true);
    // Fixed on: EnableControls leaves this box out, so it stays checked and disabled, and
    // WriteSettings adds AUTOLOGO_AFTER_CUT to the settings it sends.
    m_chkAfterCut->setEnabled(false);
    m_cbTopKey->clear();
    m_cbBottomKey->clear();
    for (QComboBox* c : {m_cbTopAlign, m_cbBottomAlign}) {
        // An entry's index is the alignment byte exchanged with the printer, so the order of the
        // entries matters: the preview draws 0 at the left, 1 in the middle and 2 at the right.
        FillComboFromString(164, c, 0);
        if (c->count() > 0)
            c->setCurrentIndex(0);
    }
    m_rdoEnable->setEnabled(false);
    m_rdoDisable->setEnabled(false);
    EnableControls(FALSE);

    connect(m_rdoEnable, &QRadioButton::clicked, this, &CVMSM_AutoCutDlg::OnRadio);
    connect(m_rdoDisable, &QRadioButton::clicked, this, &CVMSM_AutoCutDlg::OnRadio);
    for (QComboBox* c : {m_cbTopKey, m_cbTopAlign, m_cbBottomKey, m_cbBottomAlign})
        connect(c, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { Repaint(); });
    connect(m_btnTestPrint, &QPushButton::clicked, this, &CVMSM_AutoCutDlg::OnTestPrint);
}

CVMSM_AutoCutDlg::~CVMSM_AutoCutDlg() = default;

// TRUE is only a request: the controls are released if Enable is also selected. The two radios are
// left to ShowStatus, since disabling them here would leave the user no way back from Disable.
void CVMSM_AutoCutDlg::EnableControls(BOOL bEnable)
{
    if (bEnable)
        bEnable = m_rdoEnable->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_cbTopKey), static_cast<QWidget*>(m_cbTopAlign),
                       static_cast<QWidget*>(m_cbBottomKey), static_cast<QWidget*>(m_cbBottomAlign),
                       static_cast<QWidget*>(m_chkCover), static_cast<QWidget*>(m_chkPowerOn),
                       static_cast<QWidget*>(m_btnTestPrint)})
        w->setEnabled(bEnable != FALSE);
}

void CVMSM_AutoCutDlg::ShowStatus(BOOL bEnable)
{
    m_rdoEnable->setEnabled(bEnable != FALSE);
    m_rdoDisable->setEnabled(bEnable != FALSE);
    EnableControls(bEnable);
}

void CVMSM_AutoCutDlg::Repaint()
{
    update();
    m_frmPreview->update();
}

void CVMSM_AutoCutDlg::OnRadio()
{
    EnableControls(m_rdoEnable->isChecked());
    Repaint();
}

bool CVMSM_AutoCutDlg::WriteOrWarn(const BYTE* pData, DWORD nLength)
{
    if (g_PortMng.Write(pData, nLength) == nLength)
        return true;
    TsyMessageBox(524, MB_ICONWARNING);
    return false;
}

// nStopCount and bStopAtNul apply only off USB. A reply whose data may hold 00 must pass false for
// bStopAtNul, as ReadSettings does, or it would end at the first zero, such as a left alignment.
int CVMSM_AutoCutDlg::ReadReply(BYTE* pBuffer, int nSize, int nStopCount, bool bStopAtNul)
{
    // USB: blocks up to the one that ends with a NUL; the other interfaces byte by byte.
    if (g_PortMng.m_nInterface == INTERFACE_USB)
        return int(ReplyReader::ReadBlocksToNul(pBuffer, DWORD(nSize), AUTOLOGO_KEY_BUFFER));
    return int(ReplyReader::ReadBytes(pBuffer, DWORD(std::min(nSize, nStopCount)), kMaxFailedReads, bStopAtNul));
}

// Entry 0 of both key combos stands for no logo, which WriteSettings and RenderPreview rely on by
// testing for an index above 0. Only printers with nNVType 2 are asked for their keys; for others
// the lists keep just this entry and the result is still TRUE.
BOOL CVMSM_AutoCutDlg::ReadKeyCodes()
{
    const _PRINTER_INFO* info = CurrentPrinterInfo();
    if (!info)
        return FALSE;
    m_cbTopKey->clear();
    m_cbBottomKey->clear();
    const QString none = LoadStringId(563);
    m_cbTopKey->addItem(none);
    m_cbBottomKey->addItem(none);
    if (info->nNVType == 2) {
        if (!WriteOrWarn(g_cmdReset, sizeof g_cmdReset) || !WriteOrWarn(g_cmdKeyCodeList, sizeof g_cmdKeyCodeList))
            return FALSE;
        BYTE reply[AUTOLOGO_KEY_BUFFER];
        std::memset(reply, 0xFF, sizeof reply);
        TsySleep(1000);
        const int got = ReadReply(reply, AUTOLOGO_KEY_BUFFER, AUTOLOGO_KEY_BUFFER, true);
        QStringList keys;
        if (!ParseKeyCodeReply(reply, got, &keys)) {
            m_cbTopKey->setCurrentIndex(0);
            m_cbBottomKey->setCurrentIndex(0);
            return FALSE;
        }
        m_cbTopKey->addItems(keys);
        m_cbBottomKey->addItems(keys);
    }
    for (QComboBox* c : {m_cbTopKey, m_cbBottomKey})
        if (c->count() > 0)
            c->setCurrentIndex(0);
    Repaint();
    return TRUE;
}

BOOL CVMSM_AutoCutDlg::ReadSettings()
{
    if (!CurrentPrinterInfo())
        return FALSE;
    if (!WriteOrWarn(g_cmdReadLogo, sizeof g_cmdReadLogo))
        return FALSE;
    BYTE reply[AUTOLOGO_SETTINGS_BUFFER] = {};
    TsySleep(1000);
    const int got = ReadReply(reply, AUTOLOGO_SETTINGS_BUFFER, 9, false);
    _AUTOLOGO_SETTINGS s;
    if (!ParseLogoSettingsReply(reply, got, &s))
        return FALSE;

    bool found = false;
    // A key missing from the combo leaves its selection alone, but the alignment is applied all
    // the same. A logo whose flag is clear is skipped entirely, so its key stays at entry 0 if
    // ReadKeyCodes has just run.
    auto applyLogo = [&found](const BYTE key[2], BYTE align, QComboBox* keyCombo, QComboBox* alignCombo) {
        if (key[0] != 0 && key[1] != 0) {
            const QString text = QString(QChar(key[0])) + QChar(key[1]);
            // Case matters, since "a1" and "A1" are different key codes.
            const int i = keyCombo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (i >= 0) {
                keyCombo->setCurrentIndex(i);
                found = true;
            }
        }
        SelectIndexOrNone(alignCombo, align);
    };
    if (s.byFlags & AUTOLOGO_TOP)
        applyLogo(s.byTopKey, s.byTopAlign, m_cbTopKey, m_cbTopAlign);
    if (s.byFlags & AUTOLOGO_BOTTOM)
        applyLogo(s.byBottomKey, s.byBottomAlign, m_cbBottomKey, m_cbBottomAlign);
    m_chkPowerOn->setChecked((s.byFlags & AUTOLOGO_POWER_ON) != 0);
    m_chkCover->setChecked((s.byFlags & AUTOLOGO_COVER_CLOSED) != 0);
    // Flags 05h with a listed top key choose Enable, as do flags 0Ch for power-on without a logo;
    // 05h with an unlisted key, or 04h alone, choose Disable. AUTOLOGO_AFTER_CUT has no say,
    // because its box is fixed on.
    if (found || (s.byFlags & (AUTOLOGO_POWER_ON | AUTOLOGO_COVER_CLOSED))) {
        m_rdoEnable->setChecked(true);
        UncheckButton(m_rdoDisable);
    } else {
        m_rdoDisable->setChecked(true);
        UncheckButton(m_rdoEnable);
    }
    // setChecked emits no clicked, so OnRadio has not run: the preview is redrawn here, but the
    // other controls follow the new radio state only at the next ShowStatus or EnableControls
    // call.
    Repaint();
    return TRUE;
}

BOOL CVMSM_AutoCutDlg::WriteSettings()
{
    if (!CurrentPrinterInfo())
        return FALSE;
    // The stored settings are cleared in both cases. For Disable that is the whole job; for Enable
    // the new ones follow, and if that write fails the printer is left cleared.
    if (!WriteOrWarn(g_cmdClearLogo, sizeof g_cmdClearLogo))
        return FALSE;
    if (m_rdoDisable->isChecked())
        return TRUE; // the printer's settings stay cleared

    _AUTOLOGO_SETTINGS s;
    // An alignment without a selection is sent as left, as the preview shows it.
    auto take = [](QComboBox* keyCombo, QComboBox* alignCombo, BYTE key[2], BYTE* align) {
        // Entry 0 and no selection (-1) both mean no logo: the flag stays off and the key and
        // alignment bytes stay 0.
        if (keyCombo->currentIndex() <= 0)
            return false;
        const QString text = keyCombo->currentText();
        key[0] = text.size() > 0 ? BYTE(text[0].unicode() & 0xFF) : 0;
        key[1] = text.size() > 1 ? BYTE(text[1].unicode() & 0xFF) : 0;
        *align = BYTE(std::max(0, alignCombo->currentIndex()));
        return true;
    };
    if (take(m_cbTopKey, m_cbTopAlign, s.byTopKey, &s.byTopAlign))
        s.byFlags |= AUTOLOGO_TOP;
    if (take(m_cbBottomKey, m_cbBottomAlign, s.byBottomKey, &s.byBottomAlign))
        s.byFlags |= AUTOLOGO_BOTTOM;
    if (m_chkAfterCut->isChecked())
        s.byFlags |= AUTOLOGO_AFTER_CUT;
    if (m_chkPowerOn->isChecked())
        s.byFlags |= AUTOLOGO_POWER_ON;
    if (m_chkCover->isChecked())
        s.byFlags |= AUTOLOGO_COVER_CLOSED;
    TsySleep(1000);
    // Example: top key "A1", alignment index 1, no bottom logo and only power-on added give flags
    // 01h + 04h + 08h = 0Dh and the command 08 41 57 07 00 41 31 01 00 00 00 0D.
    const QByteArray cmd = MakeLogoWriteCommand(s);
    return WriteOrWarn(reinterpret_cast<const BYTE*>(cmd.constData()), DWORD(cmd.size())) ? TRUE : FALSE;
}

void CVMSM_AutoCutDlg::OnTestPrint()
{
    // Sends fixed bytes and nothing from the controls, so choices not yet written have no part in
    // the print.
    g_PortMng.Write(g_cmdTestPrintBanner, sizeof g_cmdTestPrintBanner);
    g_PortMng.Write(g_cmdTestPrintCut, sizeof g_cmdTestPrintCut);
}

QImage CVMSM_AutoCutDlg::RenderPreview(const QSize& size)
{
    const int W = size.width(), H = size.height();
    // At least 1 by 1, because a painter cannot begin on an empty image.
    QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    img.fill(Qt::white);
    m_rcTopLogo = QRect();
    m_rcBottomLogo = QRect();
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(0, 0, W - 1, H - 1);
    if (m_rdoEnable->isChecked()) {
        const QPen dotted(Qt::black, 1, Qt::DotLine);
        p.setPen(dotted);
        p.drawLine(0, 10, W, 10); // the cut
        // Blocks are 40 narrower than the picture, so these offsets put them at the left, middle
        // and right. At W = 160 a block is 120 wide and spans 0 to 120, 20 to 140 or 40 to 160. No
        // selection counts as left.
        auto blockLeft = [](QComboBox* align) {
            switch (align->currentIndex()) {
            case 1: return 20;
            case 2: return 40;
            default: return 0;
            }
        };
        QFont logoFont(QStringLiteral("Verdana"));
        logoFont.setPixelSize(18);
        logoFont.setWeight(QFont::Thin);
        if (m_cbTopKey->currentIndex() > 0) {
            m_rcTopLogo = QRect(blockLeft(m_cbTopAlign), 20, W - 40, 30);
            p.fillRect(m_rcTopLogo, Qt::black);
            p.setFont(logoFont);
            p.setPen(kLogoText);
            p.drawText(m_rcTopLogo, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("TOP LOGO"));
            p.setPen(QPen(kLogoText, 1, Qt::SolidLine));
            p.drawLine(0, 35, W, 35);
        }
        if (m_cbBottomKey->currentIndex() > 0) {
            m_rcBottomLogo = QRect(blockLeft(m_cbBottomAlign), H - 50, W - 40, 30);
            p.fillRect(m_rcBottomLogo, Qt::black);
            p.setFont(logoFont);
            p.setPen(kLogoText);
            p.drawText(m_rcBottomLogo, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("BOTTOM LOGO"));
        }
        QFont textFont(QStringLiteral("Verdana"));
        textFont.setPixelSize(14);
        textFont.setWeight(QFont::Thin);
        p.setFont(textFont);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, W, H), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("KORVANT POS PRINTER"));
        p.setPen(dotted);
        p.drawLine(0, H - 10, W, H - 10);
    }
    // The image is returned while p still exists, so the painter must let go of it first.
    p.end();
    return img;
}

// Without printer information the tab counts as absent, and the tab control then gives the page an
// index counted down from 5.
bool CVMSM_AutoCutDlg::PresentFor(const _PRINTER_INFO* pInfo) const
{
    return pInfo && pInfo->bAutoCutTab;
}
