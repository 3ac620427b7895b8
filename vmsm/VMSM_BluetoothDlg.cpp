/*
 * Builds the Bluetooth tab and runs its two blocking exchanges with the printer through g_PortMng.
 * A read asks one query after another and fills each control as its reply passes the check; a
 * write sends one configuration command and one reconnection command. The name and PIN travel
 * through m_strName and m_strPIN, which UpdateData moves to and from the edits, so the order of
 * clearing, copying and enabling matters. The button handlers lock the controls before an exchange
 * and unlock them according to its result.
 */
#include "VMSM_BluetoothDlg.h"
#include "VMSMWidgets.h"
#include "app/core/PrinterInfo.h"
#include "app/core/SharedFunctions.h"
#include "link/PortMng.h"
#include "link/ReplyReader.h"
#include "link/Sleeper.h"
#include "res/Messages.h"
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <cstring>

namespace {
// The port manager's pause between closing and reopening a port.
constexpr DWORD kReopenPauseMs = 150;

// Replies carry text in the local 8-bit encoding; WriteStatus converts the other way with
// toLocal8Bit.
QString FromAnsi(const QByteArray& text) { return QString::fromLocal8Bit(text); }
} // namespace

CVMSM_BluetoothDlg::CVMSM_BluetoothDlg(QWidget* parent)
    : CVMSMPage(IDD, parent)
{
    auto* outer = new QGridLayout(this);

    // Each pair of radios has its own group box as parent. Qt makes radios with the same parent
    // exclusive, so the encryption pair and the reconnection pair do not uncheck each other.
    auto* gCrypt = new QGroupBox(QStringLiteral("Authentication && Encryption"), this);
    auto* lCrypt = new QHBoxLayout(gCrypt);
    m_rdoCryptDisable = Item(1045, new QRadioButton(QStringLiteral("Disable"), gCrypt));
    m_rdoCryptEnable = Item(1044, new QRadioButton(QStringLiteral("Enable"), gCrypt));
    lCrypt->addWidget(m_rdoCryptDisable);
    lCrypt->addWidget(m_rdoCryptEnable);
    outer->addWidget(gCrypt, 0, 0);

    auto* gMode = new QGroupBox(QStringLiteral("Connection mode"), this);
    auto* lMode = new QHBoxLayout(gMode);
    m_cbMode = Item(1054, new QComboBox(gMode));
    lMode->addWidget(m_cbMode);
    outer->addWidget(gMode, 0, 1);

    auto* gPin = new QGroupBox(QStringLiteral("PIN Code"), this);
    auto* lPin = new QHBoxLayout(gPin);
    m_editPIN = Item(896, new QLineEdit(gPin));
    m_editPIN->setEchoMode(QLineEdit::Password);
    // The limit counts characters, while the command carries bytes in the local encoding, so
    // WriteStatus still checks the length of the finished command.
    m_editPIN->setMaxLength(MAX_PIN);
    lPin->addWidget(m_editPIN);
    outer->addWidget(gPin, 1, 0);

    auto* gName = new QGroupBox(QStringLiteral("Device name"), this);
    auto* lName = new QHBoxLayout(gName);
    m_editName = Item(901, new QLineEdit(gName));
    m_editName->setMaxLength(MAX_NAME);
    lName->addWidget(m_editName);
    outer->addWidget(gName, 1, 1);

    auto* gRecon = new QGroupBox(QStringLiteral("Auto Reconnection"), this);
    gRecon->setObjectName(QStringLiteral("id1067"));
    auto* lRecon = new QGridLayout(gRecon);
    m_rdoReconDisable = Item(1042, new QRadioButton(QStringLiteral("Disable"), gRecon));
    m_rdoReconEnable = Item(1068, new QRadioButton(QStringLiteral("Enable"), gRecon));
    lRecon->addWidget(m_rdoReconDisable, 0, 0);
    lRecon->addWidget(m_rdoReconEnable, 0, 1);
    // The pattern also accepts an empty text and sets no upper limit on the number.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    auto* countLabel = new QLabel(QStringLiteral("Re-Count :"), gRecon);
    lRecon->addWidget(countLabel, 1, 0);
    m_editCount = Item(2011, new QLineEdit(gRecon));
    countLabel->setBuddy(m_editCount);
    lRecon->addWidget(m_editCount, 1, 1);
    auto* intervalLabel = new QLabel(QStringLiteral("Interval :"), gRecon);
    lRecon->addWidget(intervalLabel, 2, 0);
    m_editInterval = Item(2012, new QLineEdit(gRecon));
    intervalLabel->setBuddy(m_editInterval);
    lRecon->addWidget(m_editInterval, 2, 1);
    for (QLineEdit* e : {m_editCount, m_editInterval}) {
        e->setValidator(digits);
        e->setAlignment(Qt::AlignRight);
    }
    outer->addWidget(gRecon, 2, 0);

    auto* gMfi = new QGroupBox(QStringLiteral("MFi Information"), this);
    auto* lMfi = new QGridLayout(gMfi);
    const char* captions[5] = {"Operating mode : ", "Firmware version : ", "Hardware version : ",
                               "Protocol string : ", "Serial number : "};
    const int ids[5] = {1062, 1059, 1058, 1060, 1061};
    // Pointers to the label fields let one loop create and store all five. Captions, ids and
    // labels are matched by position, so the three arrays must keep the same order.
    QLabel** labels[5] = {&m_lblOpMode, &m_lblFirmware, &m_lblHardware, &m_lblProtocol, &m_lblSerial};
    for (int i = 0; i < 5; ++i) {
        lMfi->addWidget(new QLabel(QString::fromLatin1(captions[i]), gMfi), i, 0);
        *labels[i] = Item(ids[i], new QLabel(gMfi));
        lMfi->addWidget(*labels[i], i, 1);
    }
    lMfi->setColumnStretch(1, 1);
    outer->addWidget(gMfi, 2, 1);

    auto* buttons = new QHBoxLayout;
    m_btnGet = Item(1055, new QPushButton(QStringLiteral("Get Status"), this));
    m_btnSet = Item(1056, new QPushButton(QStringLiteral("Set Status"), this));
    for (QPushButton* b : {m_btnGet, m_btnSet}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    outer->addLayout(buttons, 3, 0, 1, 2);
    outer->setRowStretch(4, 1);

    // Initialisation.
    m_cbMode->clear();
    FillComboFromString(216, m_cbMode, 0);
    // The row number carries the meaning: ReadStatus selects row buf[3] - '1' and WriteStatus
    // passes currentIndex. The order after sorting therefore decides which mode a row stands for.
    m_cbMode->model()->sort(0); // a sorted list, also in other languages
    ClearControls();
    EnableEditable(false);
    // EnableEditable(false) has also switched off Get. Set stays off until a read succeeds, so the
    // user cannot send a configuration that was not read first.
    m_btnGet->setEnabled(true);

    connect(m_btnGet, &QPushButton::clicked, this, &CVMSM_BluetoothDlg::OnGetStatus);
    connect(m_btnSet, &QPushButton::clicked, this, &CVMSM_BluetoothDlg::OnSetStatus);
    // The clicked signal comes from the user and not from setChecked, which is why ReadStatus
    // enables the two edits itself.
    connect(m_rdoReconDisable, &QRadioButton::clicked, this, &CVMSM_BluetoothDlg::OnReconnectRadio);
    connect(m_rdoReconEnable, &QRadioButton::clicked, this, &CVMSM_BluetoothDlg::OnReconnectRadio);
}

CVMSM_BluetoothDlg::~CVMSM_BluetoothDlg() = default;

// True copies the edits into the strings, false the strings into the edits. Whichever side is
// newer must be copied before the other is used, or it gets overwritten.
void CVMSM_BluetoothDlg::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        m_strPIN = m_editPIN->text().left(MAX_PIN);
        m_strName = m_editName->text().left(MAX_NAME);
    } else {
        m_editPIN->setText(m_strPIN);
        m_editName->setText(m_strName);
    }
}

// Empties the strings first and copies them to the edits last, so that the UpdateData(true) in a
// following EnableEditable finds empty edits and not the old name and PIN.
void CVMSM_BluetoothDlg::ClearControls()
{
    m_strName.clear();
    m_strPIN.clear();
    // Qt keeps the checked radio of an exclusive group checked on a plain setChecked(false), so
    // the radios go through UncheckButton.
    for (QRadioButton* r : {m_rdoCryptDisable, m_rdoCryptEnable, m_rdoReconDisable, m_rdoReconEnable})
        UncheckButton(r);
    m_cbMode->setCurrentIndex(-1);
    for (QLabel* l : {m_lblOpMode, m_lblFirmware, m_lblHardware, m_lblProtocol, m_lblSerial})
        l->clear();
    m_editCount->clear();
    m_editInterval->clear();
    // The reconnection controls are not handled by EnableEditable. They are switched off here and
    // come back in ReadStatus, once the queries before the reconnection have succeeded.
    for (QWidget* w : {static_cast<QWidget*>(m_rdoReconDisable), static_cast<QWidget*>(m_rdoReconEnable),
                       static_cast<QWidget*>(m_editCount), static_cast<QWidget*>(m_editInterval)})
        w->setEnabled(false);
    UpdateData(false);
}

void CVMSM_BluetoothDlg::EnableEditable(bool bEnable)
{
    // The edits overwrite the strings here. ReadStatus must therefore have called
    // UpdateData(false) before a successful return, or the name and PIN just read would be
    // replaced by empty texts.
    UpdateData(true);
    for (QWidget* w : {static_cast<QWidget*>(m_rdoCryptDisable), static_cast<QWidget*>(m_rdoCryptEnable),
                       static_cast<QWidget*>(m_cbMode), static_cast<QWidget*>(m_editPIN),
                       static_cast<QWidget*>(m_editName), static_cast<QWidget*>(m_btnGet),
                       static_cast<QWidget*>(m_btnSet)})
        w->setEnabled(bEnable);
}

void CVMSM_BluetoothDlg::OnReconnectRadio()
{
    // Only the enabled state changes. The texts stay in the edits, and WriteStatus passes them on
    // even when reconnection is off.
    const bool on = m_rdoReconEnable->isChecked();
    m_editCount->setEnabled(on);
    m_editInterval->setEnabled(on);
}

void CVMSM_BluetoothDlg::OnGetStatus()
{
    // Clears before disabling, since EnableEditable copies the edits. After a failed read, what
    // the earlier queries put into labels and selections stays visible, but of the buttons only
    // Get can be used.
    ClearControls();
    EnableEditable(false);
    if (ReadStatus()) {
        EnableEditable(true);
        TsyMessageBox(235, MB_ICONINFORMATION);
    } else {
        m_btnGet->setEnabled(true);
    }
}

void CVMSM_BluetoothDlg::OnSetStatus()
{
    EnableEditable(false);
    if (WriteStatus()) {
        TsyMessageBox(236, MB_ICONINFORMATION);
        // The controls stay disabled after a success because the tab now asks for the manager to
        // be closed. After a failure they are enabled again with the user's entries intact for
        // another try.
        emit requestOk();
    } else {
        EnableEditable(true);
    }
}

int CVMSM_BluetoothDlg::ReadReply(BT_QUERY q, BYTE* pBuffer)
{
    // The caller's buffer must hold BT_REPLY_BUFFER bytes. Clearing it keeps the bytes of the
    // previous query from being taken for part of a shorter reply.
    std::memset(pBuffer, 0, BT_REPLY_BUFFER);
    const DWORD ask = DWORD(BtReplySize(q));
    // Block interfaces read once more, after another 200 ms, when nothing came.
    ReplyReader::Block how = ReplyReader::After(200);
    if (ReplyReader::Arrival() == ReplyArrival::Block)
        how = ReplyReader::AfterAgainWhenEmpty(200, 200);
    return int(ReplyReader::ReadBlock(pBuffer, ask, how));
}

bool CVMSM_BluetoothDlg::Query(BT_QUERY q, unsigned nFailID, BYTE* pBuffer, int* pnLength)
{
    // Every query command is sent as 4 bytes. The result of Write is not used here; the reply
    // alone decides whether the query succeeded.
    g_PortMng.Write(BtQueryCommand(q), 4);
    *pnLength = ReadReply(q, pBuffer);
    if (CheckBtReply(q, pBuffer, *pnLength))
        return true;
    FailRead(nFailID);
    return false;
}

BOOL CVMSM_BluetoothDlg::FailRead(unsigned nMessageID)
{
    // Returns FALSE so that ReadStatus can show the message, drop the texts and give up in one
    // statement.
    TsyMessageBox(nMessageID, MB_ICONWARNING);
    // What was read of the name and PIN is dropped; the edits keep their empty texts.
    m_strName.clear();
    m_strPIN.clear();
    return FALSE;
}

BOOL CVMSM_BluetoothDlg::ReadStatus()
{
    if (!CurrentPrinterInfo())
        return FALSE;
    CWaitCursor wait;
    TsySleep(100);
    // Reopening the port drops whatever earlier exchanges left pending (a network port
    // connects anew). Nothing is sent; the outcome shows in the replies that follow.
    g_PortMng.Close();
    TsySleep(kReopenPauseMs);
    g_PortMng.Open();
    TsySleep(100);

    BYTE buf[BT_REPLY_BUFFER];
    int n = 0;
    if (!Query(BT_OPERATING_MODE, 237, buf, &n))
        return FALSE;
    // The mode is asked first because it decides at the end whether the MFi queries are sent. Only
    // '0' counts as normal; another accepted value is shown as iOS.
    const bool normal = buf[3] == '0';
    m_lblOpMode->setText(normal ? QStringLiteral("Normal") : QStringLiteral("iOS"));

    if (!Query(BT_CONNECTION_MODE, 239, buf, &n))
        return FALSE;
    // The digit counts from 1 and the rows from 0: '1' selects row 0 and '3' row 2. A mode beyond
    // the end of the list fails with the same message as a bad reply.
    const int mode = buf[3] - '1';
    if (mode >= m_cbMode->count())
        return FailRead(239);
    m_cbMode->setCurrentIndex(mode);

    if (!Query(BT_ENCRYPTION, 240, buf, &n))
        return FALSE;
    // A character other than '0' or '1' would change neither radio.
    if (buf[3] == '0')
        m_rdoCryptDisable->setChecked(true);
    else if (buf[3] == '1')
        m_rdoCryptEnable->setChecked(true);
    TsySleep(100);

    if (!Query(BT_DEVICE_NAME, 241, buf, &n))
        return FALSE;
    // The name waits in the string, cut to what the edit accepts, and is shown only by
    // UpdateData(false) after all queries have succeeded. The same holds for the PIN.
    m_strName = FromAnsi(BtReplyText(buf, n)).left(MAX_NAME);
    TsySleep(100);

    if (!Query(BT_PIN_CODE, 242, buf, &n))
        return FALSE;
    m_strPIN = FromAnsi(BtReplyText(buf, n)).left(MAX_PIN);

    // The radios become usable before the reply is judged, so reconnection can be switched on even
    // when the printer reports none.
    m_rdoReconDisable->setEnabled(true);
    m_rdoReconEnable->setEnabled(true);
    if (!Query(BT_RECONNECTION, 243, buf, &n))
        return FALSE;
    const _BT_RECONNECT recon = ParseBtReconnect(buf, n);
    // The mode is applied before the form is checked, so a reply that is otherwise bad can still
    // set the radios.
    if (recon.bModeSeen) {
        m_editCount->setEnabled(recon.bOn);
        m_editInterval->setEnabled(recon.bOn);
        SetButtonCheck(m_rdoReconEnable, recon.bOn);
        SetButtonCheck(m_rdoReconDisable, !recon.bOn);
    }
    if (recon.form == _BT_RECONNECT::Bad)
        return FailRead(243);
    // A reply without reconnection data is shown as Disable, and count and interval get no text.
    if (recon.form == _BT_RECONNECT::None) {
        m_rdoReconDisable->setChecked(true);
        UncheckButton(m_rdoReconEnable);
    } else {
        m_editCount->setText(FromAnsi(recon.count));
        // The interval is optional: a reply with only a count leaves that edit as it was.
        if (!recon.interval.isEmpty())
            m_editInterval->setText(FromAnsi(recon.interval));
    }

    // In normal mode the four MFi queries are skipped. The strings must still reach the edits
    // before returning, because OnGetStatus then calls EnableEditable, which reads them back.
    if (normal) {
        for (QLabel* l : {m_lblFirmware, m_lblHardware, m_lblProtocol, m_lblSerial})
            l->setText(QStringLiteral("N/A"));
        UpdateData(false);
        TsySleep(1000);
        return TRUE;
    }

    // One row for each MFi query: the query, its failure message, the label to fill and the text
    // put before the value.
    const struct {
        BT_QUERY q;
        unsigned nFail;
        QLabel* label;
        const char* prefix;
    } mfi[4] = {{BT_MFI_FIRMWARE, 244, m_lblFirmware, "Ver. "},
                {BT_MFI_HARDWARE, 247, m_lblHardware, "Ver. "},
                {BT_MFI_PROTOCOL, 248, m_lblProtocol, ""},
                {BT_MFI_SERIAL, 249, m_lblSerial, ""}};
    for (const auto& m : mfi) {
        // The first failure ends the loop. Labels already filled keep their text, while the name
        // and PIN are dropped by FailRead without having been shown.
        if (!Query(m.q, m.nFail, buf, &n))
            return FALSE;
        m.label->setText(QString::fromLatin1(m.prefix) + FromAnsi(BtReplyText(buf, n)));
    }
    UpdateData(false);
    TsySleep(2000);
    return TRUE;
}

BOOL CVMSM_BluetoothDlg::WriteStatus()
{
    CWaitCursor wait;
    // Copies the edits again, so the method does not depend on the caller having called
    // EnableEditable.
    UpdateData(true);
    // Only the Enable radio is looked at, so encryption counts as off when neither radio is
    // checked. The reconnection command below treats its pair the same way.
    const QByteArray config = MakeBtConfigCommand(m_rdoCryptEnable->isChecked(), m_cbMode->currentIndex(),
                                                  m_strPIN.toLocal8Bit(), m_strName.toLocal8Bit());
    // A command that does not fit the command buffer is not sent at all.
    if (!BtCommandFits(config)
        || g_PortMng.Write(config.constData(), DWORD(config.size())) < DWORD(config.size())) {
        TsyMessageBox(250, MB_ICONWARNING);
        return FALSE;
    }
    TsySleep(1000);
    // The configuration has already been sent at this point; a failure from here on does not take
    // it back.
    const QByteArray recon = MakeBtReconnectCommand(m_rdoReconEnable->isChecked(),
                                                    m_editCount->text().trimmed().toLocal8Bit(),
                                                    m_editInterval->text().trimmed().toLocal8Bit());
    if (!BtCommandFits(recon) || g_PortMng.Write(recon.constData(), DWORD(recon.size())) < DWORD(recon.size())) {
        TsyMessageBox(251, MB_ICONWARNING);
        return FALSE;
    }
    TsySleep(2000);
    // The success is shown only once the printer has both commands.
    if (!g_PortMng.Confirm()) {
        // Message 251 covers both a reconnection command that was not taken whole and a missing
        // confirmation of the two commands.
        TsyMessageBox(251, MB_ICONWARNING);
        return FALSE;
    }
    return TRUE;
}

bool CVMSM_BluetoothDlg::PresentFor(const _PRINTER_INFO* pInfo) const
{
    // Without a model record the tab is not offered.
    return pInfo && pInfo->bBluetoothTab;
}
