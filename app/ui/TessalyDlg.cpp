/*
 * Runs the main window, in which the operator picks an interface and its parameters, ends a
 * connection and opens the tools that work over it. The constructor first creates the controls and
 * registers them by id, then sets the title, then fills the lists and restores the saved choices;
 * the later steps look controls up and so depend on the earlier ones. The chosen radio button ends
 * up in m_nInterface, which decides what the port list holds and which fields are enabled. Where
 * the connection is ended here, the port is closed before the printer queues are restored, and the
 * controls are switched back last.
 */
#include "app/ui/TessalyDlg.h"
#include "app/core/WaitCursor.h"

#include "app/core/Language.h"
#include "app/core/PrinterInfo.h"
#include "app/core/Profile.h"
#include "app/ui/QueueRedirect.h"
#include "app/core/SharedFunctions.h"
#include "app/core/TessalyApp.h"
#include "app/ui/SerialPorts.h"
#include "app/ui/UsbDiscovery.h"
#include "app/core/Version.h"
#include "cmdtest/CommandTestDlg.h"
#include "fontartist/FontArtistDlg.h"
#include "nvtool/NVToolDlg.h"
#include "res/Messages.h"
#include "vmsm/VMSManagerDlg.h"
#include "watermark/WatermarkDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <algorithm>

// The size of this list is also a boundary in the port combo: rows 0 to 14 are these names, and
// rows from 15 on are USB serial paths. LoadSettings and SaveSettings both test against it.
const QStringList g_strComPorts = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8",
                                   "COM9", "COM10", "COM11", "COM12", "COM13", "COM14", "COM15"};
const QStringList g_strLptPorts = {"LPT1", "LPT2", "LPT3", "LPT4", "LPT5"};
// The profile stores the row, not the text, for this list and the ones around it. Inserting or
// reordering entries changes what a stored setting means: row 2 is 9600 only as long as two
// entries stand before it.
const QStringList g_strBaudRates = {"2400", "4800", "9600", "19200", "38400", "57600", "115200", "230400"};
const QStringList g_strDataBits = {"5", "6", "7", "8"};
const QStringList g_strStopBits = {"1", "1.5", "2"};

namespace {
const char* const kSection = "CurrentSettings";
// The serial device chosen after COM1..COM15, by its path: its index changes with the
// devices present.
const char* const kPortPathEntry = "PortPath";

// ---------------------------------------------------------------------------------
// Bitmaps of the executable. Their pictures are ours to choose; they are painted here
// rather than shipped as files.

// Skin 151: the backdrop below the banner, stretched over the client area.
QImage MakeSkinBitmap()
{
    QImage img(417, 296, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, img.height());
    g.setColorAt(0.0, QColor(244, 246, 250));
    g.setColorAt(0.7, QColor(226, 231, 239));
    g.setColorAt(1.0, QColor(204, 212, 225));
    p.fillRect(img.rect(), g);
    // A soft sheen fading out towards the middle.
    QLinearGradient sheen(0, 0, 0, img.height() / 2);
    // The sheen reaches zero opacity at half the height, row 148 of 296, exactly where its
    // rectangle ends, so no edge shows there.
    sheen.setColorAt(0.0, QColor(255, 255, 255, 90));
    sheen.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(QRect(0, 0, img.width(), img.height() / 2), sheen);
    return img;
}

// Icon 128: a small receipt printer.
QIcon MakeIcon()
{
    QImage img(32, 32, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the picture must be cleared before the shapes are
    // drawn; what they leave uncovered stays transparent.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 48), 1));
    p.setBrush(QColor(250, 250, 250));
    // With antialiasing on, a one-pixel pen centred on a half coordinate covers one whole pixel.
    // On whole coordinates the outline would be smeared over two.
    p.drawRect(QRectF(9.5, 2.5, 13, 14)); // paper
    p.setPen(QPen(QColor(150, 150, 160), 1));
    for (int y = 6; y <= 12; y += 3)
        p.drawLine(12, y, 20, y);
    p.setPen(QPen(QColor(40, 40, 48), 1));
    p.setBrush(QColor(70, 86, 112));
    // Drawn after the paper on purpose: the paper reaches down to 16.5 and the body starts at
    // 13.5, so the paper seems to come out of it.
    p.drawRoundedRect(QRectF(2.5, 13.5, 27, 15), 3, 3); // body
    p.setBrush(QColor(30, 30, 36));
    p.drawRect(QRectF(8.5, 16.5, 15, 2)); // slot
    p.setBrush(QColor(120, 220, 120));
    p.drawEllipse(QRectF(23, 23, 3, 3)); // lamp
    return QIcon(QPixmap::fromImage(img));
}

// ---------------------------------------------------------------------------------
// Dialog units: the template is laid out in units of the dialog font, a quarter of its
// average character width across and an eighth of its height down.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font)
    {
        QFontMetrics fm(font);
        const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        // Rounds the average letter width to the nearest pixel. The text holds 52 letters, so
        // dividing by 26 gives twice the average: an advance of 312 gives 12, then (12 + 1) / 2 =
        // 6. The lower bound of 1 keeps the units from collapsing to zero.
        m_baseX = std::max(1, (fm.horizontalAdvance(letters) / 26 + 1) / 2);
        m_baseY = std::max(1, fm.height());
    }
    // Rounds to the nearest pixel. With a base of 6 by 13, the dialog's 417 by 318 units become
    // (2502 + 2) / 4 = 626 by (4134 + 4) / 8 = 517 pixels.
    int X(int dlu) const { return (dlu * m_baseX + 2) / 4; }
    int Y(int dlu) const { return (dlu * m_baseY + 4) / 8; }
    // Width and height are differences of converted edges, not converted lengths, so that two
    // rectangles sharing an edge in units also share it in pixels. With a base of 6, a width of 1
    // at x = 1 gives X(2) - X(1) = 3 - 2 = 1, although X(1) alone is 2.
    QRect Rect(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(x + w) - X(x), Y(y + h) - Y(y)); }

private:
    int m_baseX = 6;
    int m_baseY = 13;
};

// A drop-down list keeps its row height; the template's height is that of the open list.
void PlaceCombo(QComboBox* cb, const DialogUnits& du, int x, int y, int w, int listH)
{
    const QRect r = du.Rect(x, y, w, listH);
    const int h = cb->sizeHint().height();
    cb->setGeometry(r.x(), r.y(), r.width(), h);
    // Turns the height of the open list into a row count: what is left below the closed box,
    // divided by an estimated row height. For 229 pixels open, 24 closed and rows of 17, that is
    // 205 / 17 = 12 rows; at least one row is kept.
    const int rowH = std::max(1, QFontMetrics(cb->font()).height() + 4);
    cb->setMaxVisibleItems(std::max(1, (r.height() - h) / rowH));
}

// Small controls (radios, one-line edits) keep at least the height their style needs.
void PlaceSmall(QWidget* w, const QRect& r)
{
    // Extra height is split above and below, so the control stays centred on its place in the
    // template. A 13-pixel slot with a control that needs 21 moves the top up by 4.
    const int h = std::max(r.height(), w->sizeHint().height());
    w->setGeometry(r.x(), r.y() - (h - r.height()) / 2, r.width(), h);
}

// Texts of the template; "\r\n" breaks a button caption into lines.
QString TemplateText(const char* text)
{
    // The lookup comes before the replacement because the text with its "\r\n" is the translation
    // key. Changed first, a two-line caption would no longer match its translation.
    QString s = QCoreApplication::translate("CTessalyDlg", text);
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s;
}

void FillList(QComboBox* cb, const QStringList& items)
{
    cb->clear();
    cb->addItems(items);
}

// Selects index when it lies in the list, else the first item.
void SelectIndexOrFirst(QComboBox* cb, int index)
{
    // An index of -1, as findText returns for a missing text, takes the second branch. On an empty
    // list that branch selects nothing.
    if (index >= 0 && index < cb->count())
        cb->setCurrentIndex(index);
    else
        cb->setCurrentIndex(0);
}

} // namespace

// ===================================================================================
// CIPAddressCtrl

CIPAddressCtrl::CIPAddressCtrl(QWidget* parent)
    : QFrame(parent)
{
    // One sunken box holding four bare fields and their dots.
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // A frame does not fill its own background by default; this and the Base role make the gaps
    // around the dots look like the inside of an edit field.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(2, 0, 2, 0);
    lay->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            lay->addWidget(dot);
        }
        auto* f = new QLineEdit(this);
        f->setFrame(false);
        f->setAlignment(Qt::AlignCenter);
        f->setMaxLength(3);
        // The validator still lets a field be left empty, so GetAddress has to deal with empty
        // text.
        f->setValidator(new QIntValidator(0, 255, f));
        // Lets eventFilter see a period before the field does.
        f->installEventFilter(this);
        // Three digits move on to the next field.
        connect(f, &QLineEdit::textEdited, this, [this, i](const QString& t) {
            // The cursor must stand behind the third digit, so correcting an earlier digit does
            // not jump away. The signal is textEdited, which setText does not emit, so SetAddress
            // can fill the fields without moving the focus.
            if (t.size() == 3 && i < 3 && m_fields[i]->cursorPosition() == 3) {
                m_fields[i + 1]->setFocus();
                m_fields[i + 1]->selectAll();
            }
        });
        m_fields[i] = f;
        lay->addWidget(f, 1);
    }
    // Focus given to the control as a whole, for instance through its label's shortcut, lands in
    // the first field.
    setFocusProxy(m_fields[0]);
}

bool CIPAddressCtrl::eventFilter(QObject* o, QEvent* e)
{
    // A dot moves on to the next field, as in the system's address control.
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_Period) {
            for (int i = 0; i < 3; ++i)
                if (o == m_fields[i] && !m_fields[i]->text().isEmpty()) {
                    m_fields[i + 1]->setFocus();
                    m_fields[i + 1]->selectAll();
                }
            // The period is swallowed in the last field and in an empty one too; there the focus
            // simply stays.
            return true;
        }
    }
    return QFrame::eventFilter(o, e);
}

int CIPAddressCtrl::GetAddress(BYTE& b1, BYTE& b2, BYTE& b3, BYTE& b4) const
{
    // An empty or unreadable field yields 0 in its byte. The returned count of non-empty fields is
    // what tells an empty field from a typed 0; 4 means that the address is complete.
    BYTE* out[4] = {&b1, &b2, &b3, &b4};
    int filled = 0;
    for (int i = 0; i < 4; ++i) {
        const QString t = m_fields[i]->text().trimmed();
        bool ok = false;
        const int v = t.toInt(&ok);
        *out[i] = static_cast<BYTE>(ok ? std::clamp(v, 0, 255) : 0);
        if (!t.isEmpty())
            ++filled;
    }
    return filled;
}

void CIPAddressCtrl::SetAddress(BYTE b1, BYTE b2, BYTE b3, BYTE b4)
{
    const BYTE v[4] = {b1, b2, b3, b4};
    for (int i = 0; i < 4; ++i)
        m_fields[i]->setText(QString::number(v[i]));
}

// ===================================================================================
// CTessalyDlg

CTessalyDlg::CTessalyDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_queues(std::make_unique<CQueueRedirector>())
{
    setWindowIcon(MakeIcon());
    m_hSkin = MakeSkinBitmap();
    // Must come before the two calls below: InitTitle reads the geometry of the banner and the
    // model frame, and InitControls fills and enables controls through their pointers and ids.
    CreateControls();
    InitTitle();
    InitControls();
}

CTessalyDlg::~CTessalyDlg()
{
    // The port is closed first, so that a queue set running again does not meet a device still
    // held here. Both calls are also reached after a disconnect has already made them, so they
    // must cope with having nothing left to do.
    g_PortMng.Close();
    RestorePrinterQueues();
}

// Gives null for an id that is not registered. The callers here use the result unchecked, so an id
// they name must be inserted by CreateControls.
QWidget* CTessalyDlg::GetDlgItem(int nID) const { return m_controls.value(nID, nullptr); }

void CTessalyDlg::SetQueueRedirector(std::unique_ptr<CQueueRedirector> redirector)
{
    // Null brings back the standard redirector, so m_queues stays usable. The redirector being
    // replaced is destroyed here, and its destructor resumes the queues it still holds.
    m_queues = redirector ? std::move(redirector) : std::make_unique<CQueueRedirector>();
}

void CTessalyDlg::CreateControls()
{
    QFont dlgFont(QStringLiteral("MS Shell Dlg"));
    dlgFont.setStyleHint(QFont::SansSerif);
    dlgFont.setPointSize(8);
    setFont(dlgFont);
    // Measured only after setFont, because all the positions below derive from this font. There is
    // no layout manager, so the controls do not move to make room for longer texts.
    const DialogUnits du(font());
    setFixedSize(du.X(417), du.Y(318));

    // Group boxes and frames first so that they lie beneath the controls they enclose.
    auto* grpInterface = new QGroupBox(TemplateText("Interface Type"), this);
    grpInterface->setGeometry(du.Rect(7, 26, 223, 37));
    auto* grpComm = new QGroupBox(TemplateText("Communication Setting"), this);
    grpComm->setGeometry(du.Rect(7, 77, 223, 207));
    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setGeometry(du.Rect(3, 288, 411, 2));
    auto* toolFrame = new QFrame(this);
    toolFrame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    toolFrame->setGeometry(du.Rect(236, 31, 175, 218));

    m_stcBanner = new CPrefsStatic(this);
    m_stcBanner->setGeometry(du.Rect(0, 0, 417, 22));
    m_controls.insert(IDC_BANNER, m_stcBanner);

    m_radios = new QButtonGroup(this);
    m_radios->setExclusive(true);
    struct RadioDef {
        int id;
        const char* text;
        int x, w;
    };
    const RadioDef radios[] = {
        {IDC_RADIO_SERIAL, "SERIAL", 12, 39}, {IDC_RADIO_PARALLEL, "PARALLEL", 56, 46},
        {IDC_RADIO_USB, "USB", 107, 35},      {IDC_RADIO_LAN, "LAN", 147, 35},
        {IDC_RADIO_WLAN, "WLAN", 187, 35},
    };
    // The row number becomes the button's id in the group, and the rest of the class asks for
    // buttons by INTERFACE_ constant. The order of the rows above must therefore match the values
    // of those constants.
    int radioIndex = 0;
    for (const auto& r : radios) {
        auto* rb = new QRadioButton(TemplateText(r.text), this);
        PlaceSmall(rb, du.Rect(r.x, 43, r.w, 8));
        m_radios->addButton(rb, radioIndex++);
        m_controls.insert(r.id, rb);
        // clicked comes from the operator only. SetInterfaceRadio uses setChecked, which does not
        // emit it, so putting a radio back in code does not run OnInterfaceRadio again.
        connect(rb, &QRadioButton::clicked, this, &CTessalyDlg::OnInterfaceRadio);
    }

    struct ComboDef {
        int id;
        const char* label;
        int y, listH;
        QComboBox** member;
    };
    // Each row carries the address of the member that receives its combo, so the loop below is
    // what sets these six pointers.
    const ComboDef combos[] = {
        {IDC_PORT, "Port", 96, 141, &m_cbPort},
        {IDC_BAUDRATE, "Baud Rate", 115, 59, &m_cbBaudRate},
        {IDC_DATABITS, "Data Bits", 134, 59, &m_cbDataBits},
        {IDC_PARITY, "Parity", 153, 59, &m_cbParity},
        {IDC_STOPBITS, "Stop Bits", 172, 59, &m_cbStopBits},
        {IDC_FLOWCONTROL, "Flow Control", 191, 59, &m_cbFlowControl},
    };
    for (const auto& c : combos) {
        auto* label = new QLabel(TemplateText(c.label), this);
        PlaceSmall(label, du.Rect(24, c.y + 2, 72, 8));
        auto* cb = new QComboBox(this);
        label->setBuddy(cb);
        PlaceCombo(cb, du, 103, c.y, 110, c.listH);
        *c.member = cb;
        m_controls.insert(c.id, cb);
    }

    auto* ipLabel = new QLabel(TemplateText("IP"), this);
    PlaceSmall(ipLabel, du.Rect(24, 212, 72, 8));
    m_ipAddress = new CIPAddressCtrl(this);
    ipLabel->setBuddy(m_ipAddress);
    PlaceSmall(m_ipAddress, du.Rect(103, 210, 110, 12));
    m_controls.insert(IDC_IPADDRESS, m_ipAddress);

    // The trailing blank is part of the translation key, so this label can be translated apart
    // from the "Port" of the combo above.
    auto* portLabel = new QLabel(TemplateText("Port "), this);
    PlaceSmall(portLabel, du.Rect(24, 231, 72, 8));
    m_edtNetPort = new QLineEdit(this);
    portLabel->setBuddy(m_edtNetPort);
    // Limits typing to digits but accepts an empty field. The number is kept as text, both here
    // and in the profile.
    m_edtNetPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edtNetPort));
    PlaceSmall(m_edtNetPort, du.Rect(103, 229, 110, 12));
    m_controls.insert(IDC_NETPORT, m_edtNetPort);

    struct ButtonDef {
        int id;
        const char* text;
        int x, y, w, h;
        // The handlers take no argument, so the checked flag that clicked carries is dropped.
        void (CTessalyDlg::*handler)();
    };
    const ButtonDef buttons[] = {
        {IDC_CONNECT, "Connect", 45, 255, 68, 19, &CTessalyDlg::OnConnect},
        {IDC_DISCONNECT, "Disconnect", 135, 255, 68, 19, &CTessalyDlg::OnDisconnect},
        {IDC_VMSM, "VMSM\r\n(Virtual Memory Setting Manager)", 241, 43, 166, 26, &CTessalyDlg::OnVMSManager},
        {IDC_NVTOOL, "NV Image Tool\r\n(Non-Volatile Image Tool)", 241, 82, 166, 26, &CTessalyDlg::OnNVTool},
        {IDC_COMMANDTEST, "Command Test Editor", 241, 124, 166, 26, &CTessalyDlg::OnCommandTest},
        {IDC_WATERMARK, "Watermark Tool", 240, 160, 166, 26, &CTessalyDlg::OnWatermarkTool},
        {IDC_FONTARTIST, "Font Artist", 243, 178, 166, 26, &CTessalyDlg::OnFontArtist},
        {IDC_EXIT, "Exit", 241, 256, 166, 26, &CTessalyDlg::reject},
    };
    for (const auto& b : buttons) {
        auto* pb = new QPushButton(TemplateText(b.text), this);
        pb->setGeometry(du.Rect(b.x, b.y, b.w, b.h));
        // No default button: Enter is handled by the dialog itself.
        pb->setAutoDefault(false);
        pb->setDefault(false);
        m_controls.insert(b.id, pb);
        connect(pb, &QPushButton::clicked, this, b.handler);
    }
    // Created hidden; nothing in this layout shows them.
    m_controls.value(IDC_WATERMARK)->hide();
    // Hidden or not, both buttons stay registered, because ShowConnectState looks them up by id.
    m_controls.value(IDC_FONTARTIST)->hide();

    auto* langLabel = new QLabel(TemplateText("Select Language"), this);
    PlaceSmall(langLabel, du.Rect(245, 214, 54, 8));
    m_controls.insert(IDC_LANGUAGE_LABEL, langLabel);
    m_cbLanguage = new QComboBox(this);
    langLabel->setBuddy(m_cbLanguage);
    PlaceCombo(m_cbLanguage, du, 267, 228, 132, 182);
    m_controls.insert(IDC_LANGUAGE, m_cbLanguage);
    // activated is emitted for a choice by the operator, not for setCurrentIndex. With
    // currentIndexChanged, filling the list in InitControls could already end the dialog.
    connect(m_cbLanguage, QOverload<int>::of(&QComboBox::activated), this, &CTessalyDlg::OnSelchangeLanguage);

    // Only its rectangle is used: the model name is drawn there.
    auto* modelFrame = new QFrame(this);
    modelFrame->setGeometry(du.Rect(10, 293, 165, 22));
    modelFrame->hide();
    m_controls.insert(IDC_MODELNAME, modelFrame);

    auto* copyright = new QLabel(this);
    copyright->setGeometry(du.Rect(210, 302, 204, 10));
    m_controls.insert(IDC_COPYRIGHT, copyright);
}

void CTessalyDlg::InitTitle()
{
    _VERSION_INFO info;
    const BOOL loaded = LoadVersionInfo(&info);
    const QString title = MakeTitleText(&info, loaded);
    if (loaded)
        static_cast<QLabel*>(GetDlgItem(IDC_COPYRIGHT))->setText(info.strLegalCopyright);
    // The task bar shows the title.
    setWindowTitle(title);

    m_stcBanner->m_strFontName = QStringLiteral("MS Shell Dlg");
    m_stcBanner->m_nFontSize = 15;
    m_stcBanner->m_nFontWeight = 700;
    m_stcBanner->m_crText = QApplication::palette().color(QPalette::Active, QPalette::Button);
    m_stcBanner->m_crGradient = QColor(236, 128, 128);
    m_stcBanner->setText(title);

    // The skin is stretched from below the banner with the client size as its extent,
    // so its lower edge falls outside the client area.
    m_rcSkinLeft = 0;
    m_rcSkinTop = m_stcBanner->height();
    // This and the next value are used as a width and a height, not as edges. In a client area of
    // 626 by 517 with a banner 36 high, the picture runs from row 36 to row 553, and its last 36
    // rows are clipped.
    m_rcSkinRight = width();
    m_rcSkinBottom = height();
    // Taken once, which is enough because the dialog has a fixed size.
    m_rcModelName = GetDlgItem(IDC_MODELNAME)->geometry();
}

void CTessalyDlg::InitControls()
{
    FillList(m_cbPort, g_strComPorts);
    FillList(m_cbBaudRate, g_strBaudRates);
    FillList(m_cbDataBits, g_strDataBits);
    FillComboFromString(116, m_cbParity, 0);
    FillComboFromString(117, m_cbFlowControl, 0);
    FillList(m_cbStopBits, g_strStopBits);

    // The lists must be filled by now, since settings are restored as row numbers. It also has to
    // precede ShowConnectState, which enables the fields that belong to m_nInterface.
    LoadSettings();
    ShowConnectState(FALSE);

    m_cbLanguage->clear();
    if (theApp.m_bMultiLanguage) {
        FillComboFromString(234, m_cbLanguage, 0);
        m_cbLanguage->setCurrentIndex(LanguageIndexOfId(g_wLangID));
    } else {
        GetDlgItem(IDC_LANGUAGE_LABEL)->hide();
        m_cbLanguage->hide();
    }
}

void CTessalyDlg::SetInterfaceRadio(int nInterface)
{
    // A number without a button leaves the selection as it is.
    if (QAbstractButton* b = m_radios->button(nInterface))
        b->setChecked(true);
}

int CTessalyDlg::InterfaceFromRadios() const
{
    if (m_radios->button(INTERFACE_PARALLEL)->isChecked())
        return INTERFACE_PARALLEL;
    if (m_radios->button(INTERFACE_USB)->isChecked())
        return INTERFACE_USB;
    if (m_radios->button(INTERFACE_LAN)->isChecked())
        return INTERFACE_LAN;
    if (m_radios->button(INTERFACE_WLAN)->isChecked())
        return INTERFACE_WLAN;
    // Serial is also the answer when no radio is checked.
    return INTERFACE_SERIAL;
}

void CTessalyDlg::ReloadNetSettings()
{
    m_edtNetPort->setText(GetProfileString(kSection, "Net_PortNumber", "9100"));
    // The mask keeps the low byte of each stored number, so an out-of-range 300 shows as 44.
    m_ipAddress->SetAddress(static_cast<BYTE>(GetProfileInt(kSection, "Net_IP1", 192) & 0xFF),
                            static_cast<BYTE>(GetProfileInt(kSection, "Net_IP2", 168) & 0xFF),
                            static_cast<BYTE>(GetProfileInt(kSection, "Net_IP3", 0) & 0xFF),
                            static_cast<BYTE>(GetProfileInt(kSection, "Net_IP4", 1) & 0xFF));
}

void CTessalyDlg::LoadSettings()
{
    m_nInterface = GetProfileInt(kSection, "Interface", INTERFACE_SERIAL);
    switch (m_nInterface) {
    case INTERFACE_SERIAL:
    case INTERFACE_PARALLEL:
    case INTERFACE_LAN:
    case INTERFACE_WLAN:
        SetInterfaceRadio(m_nInterface);
        break;
    case INTERFACE_USB: {
        // At start-up a missing USB printer silently falls back to serial.
        const QString list = EnumUsbPrinters();
        // Called before a radio is set: with an empty list it selects the serial radio itself, as
        // m_nInterface is USB here; otherwise it fills the port combo.
        FillUsbPortList(list, m_nInterface);
        if (list.isEmpty()) {
            m_nInterface = INTERFACE_SERIAL;
            SetInterfaceRadio(INTERFACE_SERIAL);
        } else {
            SetInterfaceRadio(INTERFACE_USB);
        }
        break;
    }
    default:
        // An unknown stored number is treated as serial, so the code below meets only the five
        // known interfaces.
        m_nInterface = INTERFACE_SERIAL;
        SetInterfaceRadio(INTERFACE_SERIAL);
        break;
    }
    // Filling replaces the port list and selects its first row, so the saved port can only be
    // selected afterwards. For USB the entries added above are left alone.
    EnableInterfaceControls(m_nInterface, TRUE);

    // A row in the list of the saved interface: 2 means COM3 for serial but LPT3 for parallel. A
    // serial row of 15 or more that comes without a path becomes -1 and so selects COM1.
    const int nPort = GetProfileInt(kSection, "PortNum", 0);
    if (m_nInterface == INTERFACE_SERIAL) {
        // A USB serial device is found by its path; one that is gone, like an index
        // beyond COM15 without a path, selects the first item rather than another device.
        const QString path = GetProfileString(kSection, kPortPathEntry);
        if (!path.isEmpty())
            SelectIndexOrFirst(m_cbPort, m_cbPort->findText(path));
        else
            SelectIndexOrFirst(m_cbPort, nPort < static_cast<int>(g_strComPorts.size()) ? nPort : -1);
    } else {
        // For USB the row counts within the enumeration just made; if fewer printers are present
        // now and the row lies past the end, the first one is selected.
        SelectIndexOrFirst(m_cbPort, nPort);
    }
    // The defaults are rows too: 2 is 9600 baud, 3 is 8 data bits and 0 is 1 stop bit.
    SelectIndexOrFirst(m_cbBaudRate, GetProfileInt(kSection, "Baudrate", 2));
    SelectIndexOrFirst(m_cbDataBits, GetProfileInt(kSection, "Databits", 3));
    SelectIndexOrFirst(m_cbStopBits, GetProfileInt(kSection, "Stopbits", 0));
    SelectIndexOrFirst(m_cbParity, GetProfileInt(kSection, "Parity", 2));
    SelectIndexOrFirst(m_cbFlowControl, GetProfileInt(kSection, "Flowcontrol", 0));

    ReloadNetSettings();
}

void CTessalyDlg::SaveSettings()
{
    const int nInterface = InterfaceFromRadios();
    WriteProfileInt(kSection, "Interface", nInterface);
    WriteProfileInt(kSection, "PortNum", m_cbPort->currentIndex());
    // Rows from 15 on are USB serial devices, whose row can change between runs, so their path is
    // stored as well.
    if (nInterface == INTERFACE_SERIAL && m_cbPort->currentIndex() >= static_cast<int>(g_strComPorts.size())) {
        WriteProfileString(kSection, kPortPathEntry, m_cbPort->currentText());
    } else {
        // A path left from an earlier choice must go, because LoadSettings prefers it to PortNum:
        // after a switch from ttyUSB0 to COM3, the next start would look for ttyUSB0 again. The
        // check avoids a needless sync when there is nothing to remove.
        QSettings& profile = SharedProfile();
        const QString key = QString::fromLatin1(kSection) + QLatin1Char('/') + QLatin1String(kPortPathEntry);
        if (profile.contains(key)) {
            profile.remove(key);
            SyncProfile();
        }
    }
    WriteProfileInt(kSection, "Baudrate", m_cbBaudRate->currentIndex());
    WriteProfileInt(kSection, "Databits", m_cbDataBits->currentIndex());
    WriteProfileInt(kSection, "Stopbits", m_cbStopBits->currentIndex());
    WriteProfileInt(kSection, "Parity", m_cbParity->currentIndex());
    WriteProfileInt(kSection, "Flowcontrol", m_cbFlowControl->currentIndex());
    // With the other interfaces the stored address and port number stay as they were last saved.
    if (nInterface == INTERFACE_LAN || nInterface == INTERFACE_WLAN) {
        BYTE b[4] = {};
        // The count of filled fields is not used, so an empty field is stored as 0.
        m_ipAddress->GetAddress(b[0], b[1], b[2], b[3]);
        WriteProfileInt(kSection, "Net_IP1", b[0]);
        WriteProfileInt(kSection, "Net_IP2", b[1]);
        WriteProfileInt(kSection, "Net_IP3", b[2]);
        WriteProfileInt(kSection, "Net_IP4", b[3]);
        WriteProfileString(kSection, "Net_PortNumber", m_edtNetPort->text());
    }
}

// Disables the whole panel, then enables what the interface needs. With bFill the port list is
// rebuilt and its first row selected; without it the operator's choice survives, which is what
// ShowConnectState needs after a disconnect.
void CTessalyDlg::EnableInterfaceControls(int nInterface, BOOL bFill)
{
    QWidget* panel[] = {m_cbPort, m_cbBaudRate, m_cbDataBits, m_cbParity,
                        m_cbStopBits, m_cbFlowControl, m_ipAddress, m_edtNetPort};
    for (QWidget* w : panel)
        w->setEnabled(false);

    switch (nInterface) {
    case INTERFACE_SERIAL:
        for (QWidget* w : {static_cast<QWidget*>(m_cbPort), static_cast<QWidget*>(m_cbBaudRate),
                           static_cast<QWidget*>(m_cbDataBits), static_cast<QWidget*>(m_cbParity),
                           static_cast<QWidget*>(m_cbStopBits), static_cast<QWidget*>(m_cbFlowControl)})
            w->setEnabled(true);
        if (bFill) {
            // The devices are enumerated at this moment, so an adapter plugged in later appears
            // only with the next fill. The COM names must come first to keep the boundary at row
            // 15.
            FillList(m_cbPort, g_strComPorts + EnumUsbSerialPorts());
            m_cbPort->setCurrentIndex(0);
        }
        break;
    case INTERFACE_PARALLEL:
        m_cbPort->setEnabled(true);
        if (bFill) {
            FillList(m_cbPort, g_strLptPorts);
            m_cbPort->setCurrentIndex(0);
        }
        break;
    case INTERFACE_USB:
        // The entries come from the USB enumeration.
        m_cbPort->setEnabled(true);
        break;
    case INTERFACE_LAN:
    case INTERFACE_WLAN:
        // The port combo stays disabled and keeps the entries of the interface before.
        m_ipAddress->setEnabled(true);
        m_edtNetPort->setEnabled(true);
        break;
    default:
        break;
    }
}

void CTessalyDlg::ShowConnectState(BOOL bConnected)
{
    const bool off = !bConnected;
    // Switching off the connection enables the whole group here, including fields the interface
    // has no use for; the call at the end of this method narrows it again.
    for (int id : {IDC_RADIO_SERIAL, IDC_RADIO_PARALLEL, IDC_RADIO_USB, IDC_RADIO_LAN, IDC_RADIO_WLAN,
                   IDC_PORT, IDC_BAUDRATE, IDC_DATABITS, IDC_PARITY, IDC_STOPBITS, IDC_FLOWCONTROL,
                   IDC_IPADDRESS, IDC_NETPORT, IDC_CONNECT, IDC_LANGUAGE})
        GetDlgItem(id)->setEnabled(off);
    for (int id : {IDC_DISCONNECT, IDC_COMMANDTEST, IDC_VMSM, IDC_NVTOOL, IDC_WATERMARK, IDC_FONTARTIST})
        GetDlgItem(id)->setEnabled(!off);

    if (bConnected) {
        // Without a record the tools keep the enabled state set above. The settings manager and
        // the command editor are not in the table, so a record does not restrict them.
        if (const _PRINTER_INFO* rec = CurrentPrinterInfo()) {
            // A tool the record does not allow is disabled and loses its caption for good.
            const std::pair<int, int> tools[] = {
                {IDC_NVTOOL, rec->bNVImageTool},
                {IDC_WATERMARK, rec->bWatermarkTool},
                {IDC_FONTARTIST, rec->bFontArtist},
            };
            for (const auto& t : tools) {
                auto* pb = static_cast<QPushButton*>(GetDlgItem(t.first));
                pb->setEnabled(t.second != 0);
                if (t.second == 0)
                    pb->setText(QString());
            }
        }
    } else {
        // FALSE keeps the port list and its selection, so the operator can connect again with the
        // same choice.
        EnableInterfaceControls(m_nInterface, FALSE);
    }
}

void CTessalyDlg::FillUsbPortList(const QString& strList, int nPrevInterface)
{
    if (strList.isEmpty()) {
        // No printer: the radio goes back to the previous interface, or to serial when that was
        // USB itself. Only the radio changes; m_nInterface and the port list are left to the
        // caller.
        switch (nPrevInterface) {
        case INTERFACE_PARALLEL:
        case INTERFACE_LAN:
        case INTERFACE_WLAN:
            SetInterfaceRadio(nPrevInterface);
            break;
        default:
            SetInterfaceRadio(INTERFACE_SERIAL);
            break;
        }
        return;
    }
    m_cbPort->clear();
    // The names arrive joined by "^". Empty parts are skipped, so a trailing separator does not
    // add a blank row.
    m_cbPort->addItems(strList.split(QLatin1Char('^'), Qt::SkipEmptyParts));
    m_cbPort->setCurrentIndex(0);
}

void CTessalyDlg::OnInterfaceRadio()
{
    // The radios already show the new choice, while m_nInterface still holds the previous one
    // until the end of this method. That is what lets a failed switch to USB go back.
    int nInterface = INTERFACE_SERIAL;
    if (m_radios->button(INTERFACE_PARALLEL)->isChecked()) {
        nInterface = INTERFACE_PARALLEL;
    } else if (m_radios->button(INTERFACE_USB)->isChecked()) {
        const QString list = EnumUsbPrinters();
        if (list.isEmpty()) {
            TsyMessageBox(109, MB_ICONWARNING);
            FillUsbPortList(list, m_nInterface);
            // USB was already chosen and its printer has gone since. The port list still holds USB
            // names, so falling back to serial needs a refill. For another previous interface
            // nothing but the radio has changed, and restoring it was enough.
            if (m_nInterface == INTERFACE_USB) {
                m_nInterface = INTERFACE_SERIAL;
                SetInterfaceRadio(INTERFACE_SERIAL);
                EnableInterfaceControls(INTERFACE_SERIAL, TRUE);
            }
            return;
        }
        // Has to happen before EnableInterfaceControls, which enables the USB list but does not
        // fill it.
        FillUsbPortList(list, m_nInterface);
        nInterface = INTERFACE_USB;
    } else if (m_radios->button(INTERFACE_LAN)->isChecked()) {
        nInterface = INTERFACE_LAN;
    } else if (m_radios->button(INTERFACE_WLAN)->isChecked()) {
        nInterface = INTERFACE_WLAN;
    }
    m_nInterface = nInterface;
    EnableInterfaceControls(nInterface, TRUE);
}

void CTessalyDlg::OnDisconnect()
{
    // The same order as in the destructor: close, then restore the queues. The controls change
    // last, once the connection is gone.
    g_PortMng.Close();
    RestorePrinterQueues();
    ShowConnectState(FALSE);
}

void CTessalyDlg::OnVMSManager()
{
    CWaitCursor wait(this);
    int result = QDialog::Rejected;
    {
        // The inner block destroys the dialog before the code below can close the port, so the
        // tool does not outlive the connection it was opened on.
        auto dlg = std::make_unique<CVMSManagerDlg>(this);
        result = dlg->exec();
    }
    // The settings manager may have changed the printer's network settings.
    if (g_PortMng.m_nInterface == INTERFACE_LAN || g_PortMng.m_nInterface == INTERFACE_WLAN)
        ReloadNetSettings();
    // OK from the settings manager ends the connection; with another result it stays open. The
    // interface was checked above, before Close, while it still described this connection.
    if (result == QDialog::Accepted) {
        g_PortMng.Close();
        RestorePrinterQueues();
        ShowConnectState(FALSE);
    }
}

void CTessalyDlg::OnNVTool()
{
    CWaitCursor wait(this);
    int result = QDialog::Rejected;
    {
        // Destroyed at the end of the block, ahead of Close, as in OnVMSManager. The network
        // fields are not reloaded here.
        auto dlg = std::make_unique<CNVToolDlg>(this);
        result = dlg->exec();
    }
    if (result == QDialog::Accepted) {
        g_PortMng.Close();
        RestorePrinterQueues();
        ShowConnectState(FALSE);
    }
}

// The editor is made without a parent. Whatever it returns, the connection stays: it
// ends with OK only on Enter in one of its check boxes, which asks for no restart.
void CTessalyDlg::OnCommandTest()
{
    CWaitCursor wait(this);
    // Declared after the wait cursor and therefore destroyed before it, so the cursor object also
    // spans the teardown of the dialog.
    auto dlg = std::make_unique<CCommandTestDlg>(nullptr);
    dlg->exec();
}
// Whatever the watermark tool returns, the connection stays.
void CTessalyDlg::OnWatermarkTool()
{
    CWaitCursor wait(this);
    auto dlg = std::make_unique<CWatermarkDlg>(this);
    // Overwrites the shared g_strMessage with the page's text; the page has to be added before
    // exec shows the dialog.
    g_strMessage = LoadStringId(215);
    dlg->AddPage(g_strMessage);
    dlg->exec();
}
// Whatever Font Artist returns, the connection stays.
void CTessalyDlg::OnFontArtist()
{
    CWaitCursor wait(this);
    auto dlg = std::make_unique<CFontArtistDlg>(this);
    dlg->exec();
}

void CTessalyDlg::OnSelchangeLanguage(int nIndex)
{
    // The choice is handed over before the dialog ends, since the restart depends on it. activated
    // also fires when the operator picks the language already shown, so that ends the dialog as
    // well.
    CTessalyApp::SelectLanguage(nIndex);
    // Ending with OK restarts the program in the new language.
    accept();
}

void CTessalyDlg::DrawModelName(QPainter& p, const QString& text, int height, int weight, QColor colour,
                                const QRect& rc)
{
    // Saving and restoring keeps this font and pen from affecting what the caller draws next.
    p.save();
    p.setFont(MakeCellHeightFont(QStringLiteral("Verdana"), height, weight));
    p.setPen(colour);
    p.drawText(rc, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    p.restore();
}

void CTessalyDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Without a picture the background is plain, and the model name is not drawn either.
    if (m_hSkin.isNull()) {
        p.fillRect(rect(), palette().color(QPalette::Window));
        return;
    }
    // The last two arguments are a width and a height, as InitTitle sets them; the part that
    // overhangs the window is clipped.
    p.drawImage(QRect(m_rcSkinLeft, m_rcSkinTop, m_rcSkinRight, m_rcSkinBottom), m_hSkin);
    // The model name is read again at each repaint, so a changed name shows only after the window
    // has been repainted.
    DrawModelName(p, g_strModelName, 22, 22, QColor(0, 0, 0), m_rcModelName);
}

void CTessalyDlg::keyPressEvent(QKeyEvent* e)
{
    // QDialog's own handler would reject on Escape and look for a default button on Enter, so
    // these keys are dealt with here and only the others are passed on.
    switch (e->key()) {
    case Qt::Key_Escape:
        // Escape never ends this dialog.
        e->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // There is no default button: Enter on a push button presses it, anywhere else
        // it ends the dialog with OK (and so restarts the program).
        if (auto* pb = qobject_cast<QPushButton*>(focusWidget())) {
            // On a disabled or hidden button Enter does nothing; it is still consumed and does not
            // fall through to accept.
            if (pb->isEnabled() && pb->isVisible())
                pb->click();
        } else {
            // Also reached from the edit fields: a line edit leaves Enter unhandled, so it travels
            // up to the dialog.
            accept();
        }
        e->accept();
        return;
    }
    default:
        QDialog::keyPressEvent(e);
    }
}

void CTessalyDlg::keyReleaseEvent(QKeyEvent* e)
{
    // The release is consumed like the press, so a parent does not receive one without the other.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyReleaseEvent(e);
}
