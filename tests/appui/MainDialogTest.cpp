// The main dialog without a printer: panel, profile, states, keys, layout.
#include "MainDialogFixture.h"
#include "app/core/Language.h"
#include "app/core/TessalyApp.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using C = CTessalyDlg;

// The fixture puts the profile in a new temporary folder, so nothing is stored when the dialog
// opens and the values below are the program's own defaults.
TEST_F(MainDialogTest, StartsDisconnectedWithTheDefaultsOfAnEmptyProfile)
{
    auto& dlg = MakeDialog();
    EXPECT_EQ(dlg.windowTitle(), "Tessaly (Version 1.1.0)");
    EXPECT_EQ(dlg.m_stcBanner->text(), dlg.windowTitle());
    EXPECT_TRUE(dlg.m_stcBanner->m_strRightText.isEmpty());
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);

    EXPECT_TRUE(Button(C::IDC_RADIO_SERIAL)->isChecked());
    EXPECT_EQ(dlg.m_nInterface, INTERFACE_SERIAL);
    EXPECT_EQ(Items(dlg.m_cbPort), g_strComPorts);
    // The order counts as much as the texts, because the profile stores indexes: a stored parity
    // of 4 means Space. Reordering a list would change the meaning of settings already saved.
    EXPECT_EQ(Items(dlg.m_cbParity), QStringList({"Even", "Odd", "None", "Mark", "Space"}));
    EXPECT_EQ(Items(dlg.m_cbFlowControl), QStringList({"Hardware", "Xon/Xoff", "None"}));
    EXPECT_EQ(Items(dlg.m_cbStopBits), QStringList({"1", "1.5", "2"}));
    EXPECT_EQ(dlg.m_cbPort->currentText(), "COM1");
    EXPECT_EQ(dlg.m_cbBaudRate->currentText(), "9600");
    EXPECT_EQ(dlg.m_cbDataBits->currentText(), "8");
    EXPECT_EQ(dlg.m_cbStopBits->currentText(), "1");
    EXPECT_EQ(dlg.m_cbParity->currentText(), "None");
    EXPECT_EQ(dlg.m_cbFlowControl->currentText(), "Hardware");
    EXPECT_EQ(dlg.m_edtNetPort->text(), "9100");
    BYTE b[4];
    dlg.m_ipAddress->GetAddress(b[0], b[1], b[2], b[3]);
    EXPECT_EQ(QString("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]), "192.168.0.1");

    // Disconnected: serial panel, radios, Connect usable; tools and Disconnect not.
    for (int id : {C::IDC_RADIO_SERIAL, C::IDC_RADIO_PARALLEL, C::IDC_RADIO_USB, C::IDC_RADIO_LAN, C::IDC_RADIO_WLAN,
                   C::IDC_PORT, C::IDC_BAUDRATE, C::IDC_DATABITS, C::IDC_PARITY, C::IDC_STOPBITS,
                   C::IDC_FLOWCONTROL, C::IDC_CONNECT, C::IDC_EXIT})
        EXPECT_TRUE(Enabled(id)) << id;
    for (int id : {C::IDC_IPADDRESS, C::IDC_NETPORT, C::IDC_DISCONNECT, C::IDC_VMSM, C::IDC_NVTOOL,
                   C::IDC_COMMANDTEST, C::IDC_WATERMARK, C::IDC_FONTARTIST})
        EXPECT_FALSE(Enabled(id)) << id;
    // Hidden and disabled are separate states: these two tools are both, while VMSM is disabled
    // but shown. The check means something only because MakeDialog() shows the dialog; in a hidden
    // dialog no control is visible.
    EXPECT_FALSE(dlg.GetDlgItem(C::IDC_WATERMARK)->isVisible());
    EXPECT_FALSE(dlg.GetDlgItem(C::IDC_FONTARTIST)->isVisible());
    EXPECT_TRUE(dlg.GetDlgItem(C::IDC_VMSM)->isVisible());
    // Without every translation file the language list is hidden.
    EXPECT_FALSE(dlg.GetDlgItem(C::IDC_LANGUAGE)->isVisible());
    EXPECT_FALSE(dlg.GetDlgItem(C::IDC_LANGUAGE_LABEL)->isVisible());
    EXPECT_EQ(qobject_cast<QPushButton*>(dlg.GetDlgItem(C::IDC_VMSM))->text(),
              "VMSM\n(Virtual Memory Setting Manager)");
    EXPECT_TRUE(m_messages.Messages().empty());
    EXPECT_TRUE(Profile().empty()) << "opening the dialog writes nothing";
}

// One index stored under CurrentSettings, and the text its list should then show.
struct StoredIndexCase {
    const char* entry;
    int value;
    int comboId;
    const char* expected;
};

class MainDialogStoredIndex : public MainDialogTest, public ::testing::WithParamInterface<StoredIndexCase> {};

TEST_P(MainDialogStoredIndex, SelectsTheStoredItemOrTheFirst)
{
    const auto& c = GetParam();
    // Written before the dialog is made, because the dialog takes its settings from the profile as
    // it opens.
    WriteProfileInt("CurrentSettings", c.entry, c.value);
    MakeDialog();
    EXPECT_EQ(Combo(c.comboId)->currentText(), c.expected);
}

// An index outside the list selects the first item, not the default of an empty profile. The baud
// rates end at index 7 with 230400, so 8 and -1 both give 2400, whereas a missing entry gives
// 9600. In the same way port 15 wraps to COM1, and parity 5 gives Even although the default is
// None.
INSTANTIATE_TEST_SUITE_P(Profile, MainDialogStoredIndex, ::testing::Values(
    StoredIndexCase{"Baudrate", 8, C::IDC_BAUDRATE, "2400"},
    StoredIndexCase{"Baudrate", 7, C::IDC_BAUDRATE, "230400"},
    StoredIndexCase{"Baudrate", 0, C::IDC_BAUDRATE, "2400"},
    StoredIndexCase{"Baudrate", -1, C::IDC_BAUDRATE, "2400"},
    StoredIndexCase{"PortNum", 14, C::IDC_PORT, "COM15"},
    StoredIndexCase{"PortNum", 15, C::IDC_PORT, "COM1"},
    StoredIndexCase{"Databits", 0, C::IDC_DATABITS, "5"},
    StoredIndexCase{"Stopbits", 1, C::IDC_STOPBITS, "1.5"},
    StoredIndexCase{"Parity", 4, C::IDC_PARITY, "Space"},
    StoredIndexCase{"Parity", 5, C::IDC_PARITY, "Even"},
    StoredIndexCase{"Flowcontrol", 2, C::IDC_FLOWCONTROL, "None"}));

// The stored number, and the radio button, m_nInterface and first port entry it should lead to.
// The first entry tells which port list was loaded.
struct StoredInterfaceCase {
    int stored;
    int radioId;
    int expected;
    const char* firstPort;
};

class MainDialogStoredInterface : public MainDialogTest, public ::testing::WithParamInterface<StoredInterfaceCase> {};

TEST_P(MainDialogStoredInterface, SetsTheRadioAndEnablesOnlyItsControls)
{
    const auto& c = GetParam();
    WriteProfileInt("CurrentSettings", "Interface", c.stored);
    auto& dlg = MakeDialog();
    EXPECT_EQ(dlg.m_nInterface, c.expected);
    EXPECT_TRUE(Button(c.radioId)->isChecked());
    EXPECT_EQ(dlg.m_cbPort->itemText(0), c.firstPort);
    // Three groups of controls follow from the interface: the port list is usable except on the
    // network, the five line settings only on serial, address and network port only on LAN and
    // WLAN.
    const bool serial = c.expected == INTERFACE_SERIAL;
    const bool net = c.expected == INTERFACE_LAN || c.expected == INTERFACE_WLAN;
    EXPECT_EQ(Enabled(C::IDC_PORT), !net);
    for (int id : {C::IDC_BAUDRATE, C::IDC_DATABITS, C::IDC_PARITY, C::IDC_STOPBITS, C::IDC_FLOWCONTROL})
        EXPECT_EQ(Enabled(id), serial) << id;
    EXPECT_EQ(Enabled(C::IDC_IPADDRESS), net);
    EXPECT_EQ(Enabled(C::IDC_NETPORT), net);
    // No USB printer at start-up falls back to serial without a message.
    EXPECT_TRUE(m_messages.Messages().empty());
}

// 7 and -1 match no interface and end at serial, as does 2 when no USB printer is found. LAN and
// WLAN still hold the COM list, although it is disabled there.
INSTANTIATE_TEST_SUITE_P(Profile, MainDialogStoredInterface, ::testing::Values(
    StoredInterfaceCase{0, C::IDC_RADIO_SERIAL, INTERFACE_SERIAL, "COM1"},
    StoredInterfaceCase{1, C::IDC_RADIO_PARALLEL, INTERFACE_PARALLEL, "LPT1"},
    StoredInterfaceCase{2, C::IDC_RADIO_SERIAL, INTERFACE_SERIAL, "COM1"},
    StoredInterfaceCase{3, C::IDC_RADIO_LAN, INTERFACE_LAN, "COM1"},
    StoredInterfaceCase{4, C::IDC_RADIO_WLAN, INTERFACE_WLAN, "COM1"},
    StoredInterfaceCase{7, C::IDC_RADIO_SERIAL, INTERFACE_SERIAL, "COM1"},
    StoredInterfaceCase{-1, C::IDC_RADIO_SERIAL, INTERFACE_SERIAL, "COM1"}));

// Each address part is cut to a byte: 266 is 256 + 10 and shows 10, 552 is 512 + 40 and shows 40.
// The network port is stored as text, unlike the parts of the address.
TEST_F(MainDialogTest, StoredNetworkAddressUsesTheLowBytes)
{
    WriteProfileInt("CurrentSettings", "Net_IP1", 10 + 256);
    WriteProfileInt("CurrentSettings", "Net_IP2", 20);
    WriteProfileInt("CurrentSettings", "Net_IP3", 30);
    WriteProfileInt("CurrentSettings", "Net_IP4", 40 + 512);
    WriteProfileString("CurrentSettings", "Net_PortNumber", "9101");
    auto& dlg = MakeDialog();
    EXPECT_EQ(dlg.m_ipAddress->Field(0)->text(), "10");
    EXPECT_EQ(dlg.m_ipAddress->Field(3)->text(), "40");
    EXPECT_EQ(dlg.m_edtNetPort->text(), "9101");
}

TEST_F(MainDialogTest, InterfaceRadiosSwitchThePanel)
{
    auto& dlg = MakeDialog();
    QTest::mouseClick(Button(C::IDC_RADIO_PARALLEL), Qt::LeftButton);
    EXPECT_EQ(dlg.m_nInterface, INTERFACE_PARALLEL);
    EXPECT_EQ(Items(dlg.m_cbPort), g_strLptPorts);
    EXPECT_TRUE(Enabled(C::IDC_PORT));
    EXPECT_FALSE(Enabled(C::IDC_BAUDRATE));

    QTest::mouseClick(Button(C::IDC_RADIO_WLAN), Qt::LeftButton);
    EXPECT_EQ(dlg.m_nInterface, INTERFACE_WLAN);
    EXPECT_FALSE(Enabled(C::IDC_PORT));
    EXPECT_TRUE(Enabled(C::IDC_IPADDRESS));
    EXPECT_TRUE(Enabled(C::IDC_NETPORT));

    // Going back to serial must also bring back the COM list, which the parallel step replaced
    // with the LPT ports.
    QTest::mouseClick(Button(C::IDC_RADIO_SERIAL), Qt::LeftButton);
    EXPECT_EQ(dlg.m_nInterface, INTERFACE_SERIAL);
    EXPECT_EQ(Items(dlg.m_cbPort), g_strComPorts);
    EXPECT_TRUE(Enabled(C::IDC_FLOWCONTROL));
    EXPECT_FALSE(Enabled(C::IDC_IPADDRESS));
    EXPECT_TRUE(m_messages.Messages().empty());
}

TEST_F(MainDialogTest, UsbWithoutPrinterWarnsAndKeepsTheInterface)
{
    // Starting from LAN instead of the default makes the outcome clear: a fall back to serial
    // would look different from keeping the interface.
    WriteProfileInt("CurrentSettings", "Interface", INTERFACE_LAN);
    auto& dlg = MakeDialog();
    QTest::mouseClick(Button(C::IDC_RADIO_USB), Qt::LeftButton);
    // An ASSERT, because the next lines read the first message and need it to exist.
    ASSERT_EQ(m_messages.Ids(), std::vector<unsigned>{109});
    EXPECT_EQ(m_messages.Messages()[0].type, unsigned(MB_ICONWARNING));
    EXPECT_EQ(m_messages.Messages()[0].text, "Printer is not connected by USB.\nPlease, turn on the printer!!");
    EXPECT_TRUE(Button(C::IDC_RADIO_LAN)->isChecked());
    EXPECT_FALSE(Button(C::IDC_RADIO_USB)->isChecked());
    EXPECT_EQ(dlg.m_nInterface, INTERFACE_LAN);
    EXPECT_TRUE(Enabled(C::IDC_IPADDRESS));
    EXPECT_FALSE(Enabled(C::IDC_PORT));
}

TEST_F(MainDialogTest, UsbListGoneWhileUsbIsSelectedFallsBackToSerial)
{
    auto& dlg = MakeDialog();
    // As if USB had been chosen while a printer was there.
    dlg.FillUsbPortList("HW-460C:/dev/usb/lp0 vid_0000&pid_f008", INTERFACE_SERIAL);
    // setChecked() emits no clicked signal, unlike the mouse click further down, so the rest of
    // the USB state is set by hand in the next two lines.
    Button(C::IDC_RADIO_USB)->setChecked(true);
    dlg.m_nInterface = INTERFACE_USB;
    dlg.EnableInterfaceControls(INTERFACE_USB, TRUE);
    EXPECT_EQ(dlg.m_cbPort->currentText(), "HW-460C:/dev/usb/lp0 vid_0000&pid_f008");

    // Clicking a radio button that is already checked still emits clicked. The interface in use is
    // USB itself this time, so there is no other one to keep, and serial takes over.
    QTest::mouseClick(Button(C::IDC_RADIO_USB), Qt::LeftButton);
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{109});
    EXPECT_EQ(dlg.m_nInterface, INTERFACE_SERIAL);
    EXPECT_TRUE(Button(C::IDC_RADIO_SERIAL)->isChecked());
    EXPECT_EQ(Items(dlg.m_cbPort), g_strComPorts);
    EXPECT_TRUE(Enabled(C::IDC_BAUDRATE));
}

TEST_F(MainDialogTest, UsbEntryListFillsThePortList)
{
    auto& dlg = MakeDialog();
    // A caret separates the entries, so this one string gives two items, with the first selected.
    dlg.FillUsbPortList("HW-460C:/dev/a^HW-460C:/dev/b", INTERFACE_SERIAL);
    EXPECT_EQ(Items(dlg.m_cbPort), QStringList({"HW-460C:/dev/a", "HW-460C:/dev/b"}));
    EXPECT_EQ(dlg.m_cbPort->currentIndex(), 0);
}

// The two indexes chosen on the panel, and the port name and parity constant they should turn
// into.
struct PortSettingsCase {
    int portIndex;
    int parityIndex;
    const char* portName;
    int parity;
};

class MainDialogPortSettings : public MainDialogTest, public ::testing::WithParamInterface<PortSettingsCase> {};

TEST_P(MainDialogPortSettings, FollowThePanel)
{
    const auto& c = GetParam();
    auto& dlg = MakeDialog();
    dlg.m_cbPort->setCurrentIndex(c.portIndex);
    dlg.m_cbParity->setCurrentIndex(c.parityIndex);
    // These indexes stay the same for all cases: baud rate 6 is 115200, the entry before 230400;
    // data bits 2 is 7 in a list that starts at 5; stop bits 2 is two; flow control 1 is Xon/Xoff.
    dlg.m_cbBaudRate->setCurrentIndex(6);
    dlg.m_cbDataBits->setCurrentIndex(2);
    dlg.m_cbStopBits->setCurrentIndex(2);
    dlg.m_cbFlowControl->setCurrentIndex(1);
    _PORT_SETTINGS s;
    dlg.FillPortSettings(s);
    EXPECT_EQ(s.strPortName, c.portName);
    EXPECT_EQ(s.nParity, c.parity);
    EXPECT_EQ(s.dwBaudRate, 115200u);
    EXPECT_EQ(s.nDataBits, 7);
    EXPECT_EQ(s.nStopBits, TWOSTOPBITS);
    EXPECT_EQ(s.nFlowControl, FLOW_XONXOFF);
    // Buffer sizes and timeouts come from none of the controls set above. The network port is 0
    // because serial is selected, although its field shows 9100.
    EXPECT_EQ(s.dwInBufferSize, 8149u);
    EXPECT_EQ(s.dwOutBufferSize, 8149u);
    EXPECT_EQ(s.nNetPort, 0);
    EXPECT_EQ(s.Timeouts.ReadIntervalTimeout, 10u);
    EXPECT_EQ(s.Timeouts.ReadTotalTimeoutConstant, 10u);
}

// Index 8 gives the plain name COM9, while index 9 gives COM10 with the device prefix that Windows
// needs for port numbers above 9. Parity has to be mapped, not copied: the list begins with Even,
// but in the Win32 numbering none is 0 and even is 2.
INSTANTIATE_TEST_SUITE_P(Panel, MainDialogPortSettings, ::testing::Values(
    PortSettingsCase{8, 0, "COM9", EVENPARITY},
    PortSettingsCase{9, 1, "\\\\.\\COM10", ODDPARITY},
    PortSettingsCase{14, 2, "\\\\.\\COM15", NOPARITY},
    PortSettingsCase{0, 3, "COM1", MARKPARITY},
    PortSettingsCase{0, 4, "COM1", SPACEPARITY}));

TEST_F(MainDialogTest, UsbEntryGivesItsDevicePath)
{
    auto& dlg = MakeDialog();
    dlg.FillUsbPortList("HW-460C:/dev/usb/lp3 vid_0000&pid_f008", INTERFACE_SERIAL);
    Button(C::IDC_RADIO_USB)->setChecked(true);
    _PORT_SETTINGS s;
    dlg.FillPortSettings(s);
    // Only the model name and its colon are removed; the ids after the path remain part of the
    // port name.
    EXPECT_EQ(s.strPortName, "/dev/usb/lp3 vid_0000&pid_f008");
}

TEST_F(MainDialogTest, EscapeIsIgnoredAndEnterEndsWithOkUnlessOnAButton)
{
    auto& dlg = MakeDialog();
    Button(C::IDC_RADIO_SERIAL)->setFocus();
    QTest::keyClick(Button(C::IDC_RADIO_SERIAL), Qt::Key_Escape);
    // Visibility is the telling check here. QDialog::Rejected is 0 as well, so result() alone
    // could not tell an ignored key from a cancelled dialog.
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), 0);

    // Enter on a push button presses that button: Exit ends with Cancel.
    QWidget* exitButton = dlg.GetDlgItem(C::IDC_EXIT);
    exitButton->setFocus();
    QTest::keyClick(exitButton, Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), int(QDialog::Rejected));

    // Enter elsewhere ends with OK.
    dlg.show();
    // show() does not reset the result, so it is cleared by hand before each round; otherwise an
    // earlier Accepted would let a later check pass without the key having worked.
    dlg.setResult(0);
    dlg.m_cbBaudRate->setFocus();
    QTest::keyClick(dlg.m_cbBaudRate, Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));

    dlg.show();
    dlg.setResult(0);
    Button(C::IDC_RADIO_SERIAL)->setFocus();
    // Key_Enter is the key on the number pad and Key_Return the main one; both must end the
    // dialog.
    QTest::keyClick(Button(C::IDC_RADIO_SERIAL), Qt::Key_Enter);
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));

    // Also from the network fields.
    QTest::mouseClick(Button(C::IDC_RADIO_LAN), Qt::LeftButton);
    // LAN was chosen first because these fields are disabled on serial. Field(2) is an edit inside
    // the address control, so this also covers a key press that starts one level deeper.
    for (QWidget* edit : {static_cast<QWidget*>(dlg.m_edtNetPort), static_cast<QWidget*>(dlg.m_ipAddress->Field(2))}) {
        dlg.show();
        dlg.setResult(0);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    }
}

TEST_F(MainDialogTest, LayoutKeepsTheTemplateProportions)
{
    auto& dlg = MakeDialog();
    const double ratio = double(dlg.width()) / dlg.height();
    // The expected ratio is 625.5 / 516.75, about 1.21, so anything from about 0.96 to 1.46
    // passes. Only the proportions are checked, not a size in pixels.
    EXPECT_NEAR(ratio, (417.0 * 1.5) / (318.0 * 1.625), 0.25);
    const QRect banner = dlg.m_stcBanner->geometry();
    EXPECT_EQ(banner.topLeft(), QPoint(0, 0));
    EXPECT_EQ(banner.width(), dlg.width());
    // Tools sit to the right of the panel, Connect below it, the model name at the bottom.
    EXPECT_GT(dlg.GetDlgItem(C::IDC_VMSM)->x(), dlg.m_cbPort->geometry().right());
    EXPECT_GT(dlg.GetDlgItem(C::IDC_CONNECT)->y(), dlg.m_edtNetPort->geometry().bottom());
    EXPECT_GT(dlg.ModelNameRect().top(), dlg.GetDlgItem(C::IDC_EXIT)->geometry().bottom());
    EXPECT_TRUE(dlg.rect().contains(dlg.ModelNameRect()));
}

TEST_F(MainDialogTest, ModelNameIsDrawnBelowTheBanner)
{
    auto& dlg = MakeDialog();
    // Renders the dialog anew on each call and counts the nearly black pixels, grey below 64 of
    // 255, in the name's rectangle. bottom() and right() of a QRect are the last pixels inside it,
    // hence the <= in both loops.
    auto darkPixels = [&] {
        const QImage img = dlg.grab().toImage();
        const QRect r = dlg.ModelNameRect();
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(img.pixel(x, y)) < 64)
                    ++n;
        return n;
    };
    EXPECT_GT(darkPixels(), 20) << "the target's name after start-up";
    g_strModelName.clear();
    // The counter-check: with no name the area holds no dark pixel, so those counted before came
    // from the name and not from a frame or background.
    EXPECT_EQ(darkPixels(), 0);
    // Optional output: when the variable names a file, a picture of the dialog is saved there. It
    // comes after the checks and has no effect on them.
    if (!qEnvironmentVariableIsEmpty("TSY_SCREENSHOT")) {
        g_strModelName = "HW-460C";
        dlg.grab().save(qEnvironmentVariable("TSY_SCREENSHOT"));
    }
}

TEST_F(MainDialogTest, LanguageListSelectsTheLanguageInUseAndRestartsOnAChange)
{
    QTemporaryDir langRoot;
    SetLanguageRoot(langRoot.path());
    theApp.m_bMultiLanguage = TRUE;
    // Puts the global language settings back however the test ends. Declared after langRoot, it is
    // destroyed first, so the language root is reset while the folder still exists.
    struct Restore {
        ~Restore()
        {
            theApp.m_bMultiLanguage = FALSE;
            g_wLangID = TSY_LANGID_ENGLISH;
            SetLanguageRoot(QString());
        }
    } restore;

    // Pairs of language id and the item that should be selected. Two ids may lead to one item:
    // 0x09 and 0x13 both show English.
    for (auto [langId, expected] : {std::pair<int, const char*>{0x07, "German"}, {0x7C04, "Chinese - Traditional"},
                                    {0x09, "English"}, {0x13, "English"}}) {
        g_wLangID = langId;
        // Each round replaces the fixture's dialog and destroys the one before, so a reference
        // from an earlier round must not be used again.
        auto& dlg = MakeDialog();
        EXPECT_TRUE(dlg.GetDlgItem(C::IDC_LANGUAGE)->isVisible());
        EXPECT_TRUE(dlg.GetDlgItem(C::IDC_LANGUAGE_LABEL)->isVisible());
        EXPECT_EQ(dlg.m_cbLanguage->count(), 12);
        EXPECT_EQ(dlg.m_cbLanguage->currentText(), expected) << langId;
    }

    g_wLangID = 0x07;
    auto& dlg = MakeDialog();
    dlg.m_cbLanguage->setFocus();
    // A key press changes the list as a user would and emits activated, which setCurrentIndex()
    // does not do.
    QTest::keyClick(dlg.m_cbLanguage, Qt::Key_Down);
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted)) << "a new language restarts the program";
    // The default of -1 makes a missing entry fail the check, so this proves that the choice was
    // stored before the dialog ended.
    EXPECT_EQ(GetProfileInt("CurrentSettings", "Language", -1), 5);
}
