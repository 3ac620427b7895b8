// The main dialog with USB printers present: a fake sysfs tree whose device nodes lead to
// the simulated printer's pseudo-terminal (or to /dev/null for a printer that only opens).
#include "MainDialogFixture.h"
#include "app/ui/UsbDiscovery.h"
#include "link/PortUsb.h"
#include "sim/SimPrinter.h"

#include <QDir>
#include <QFile>
#include <QTest>

using C = CTessalyDlg;
using tsysim::B;
using tsysim::Bytes;
using tsysim::HexDiff;

namespace {
// The exact bytes the dialog must send when Connect is clicked. The test waits for this many
// bytes, 14, and then compares the whole stream, so a missing, extra or reordered byte fails.
const Bytes kIdentification = B({0x1B, 0x40, 0x1B, 0x3D, 0x01, 0x1D, 0x61, 0x00, 0x1D, 0x49, 0x43, 0x1D, 0x49, 0x03});
} // namespace

// Each test gets its own temporary folder holding both a sysfs and a dev tree. Plug() adds
// printers to it, and the dialog then finds them through the same EnumUsbPrinters() that Plug()
// uses to look up the entry it returns.
class MainDialogUsbTest : public MainDialogTest {
protected:
    void SetUp() override
    {
        MainDialogTest::SetUp();
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(Sys()).mkpath("class/usbmisc"));
        ASSERT_TRUE(QDir(Dev()).mkpath("usb"));
        // Must come before the first Plug() or MakeDialog(), since the enumeration looks under
        // these roots.
        SetUsbDeviceRoots(Sys(), Dev());
    }
    void TearDown() override
    {
        // The base goes first, so whatever it takes down still sees the fake roots. They are
        // replaced afterwards because the setting outlives this fixture, while m_root deletes its
        // folder with it.
        MainDialogTest::TearDown();
        SetUsbDeviceRoots(QString(), QString());
    }

    QString Sys() const { return m_root.path() + "/sys"; }
    QString Dev() const { return m_root.path() + "/dev"; }

    // A usblp printer lpN of the maker with the target's product id; its node leads to
    // target. Returns the port list entry the dialog shows for it.
    QString Plug(int n, const QString& target, const QString& serial)
    {
        const QString lp = QString("lp%1").arg(n);
        // USB port numbers start at 1, so lp0 sits at 1-1 and lp1 at 1-2. Different n therefore
        // never share a device folder.
        const QString bus = QString("1-%1").arg(n + 1);
        const QString usbDev = Sys() + "/devices/usb1/" + bus;
        const QString iface = usbDev + "/" + bus + ":1.0";
        QDir().mkpath(iface + "/usbmisc/" + lp);
        // sysfs holds the bare id, so the four characters in front of it are cut off.
        Write(usbDev + "/idVendor", UsbVendorIdText().mid(4));
        Write(usbDev + "/idProduct", g_mapPrinterInfo.Find("HW-460C")->strModelID.toLower());
        Write(usbDev + "/serial", serial);
        // A relative link resolves from the folder it lies in: from usbmisc/lpN, "../.." is the
        // interface folder. Its parent is the USB device folder with the id and serial files, as
        // in a real sysfs.
        QFile::link("../..", iface + "/usbmisc/" + lp + "/device");
        QFile::link(iface + "/usbmisc/" + lp, Sys() + "/class/usbmisc/" + lp);
        QFile::link(target, Dev() + "/usb/" + lp);
        const QStringList entries = EnumUsbPrinters().split('^');
        for (const QString& e : entries)
            if (e.contains(Dev() + "/usb/" + lp))
                return e;
        // The ASSERT macros return without a value and cannot be used in a function returning
        // QString, so the failure is recorded here and an empty entry goes back.
        ADD_FAILURE() << "lp" << n << " is not listed: " << entries.join(' ').toStdString();
        return QString();
    }

    // Returns void so that ASSERT_TRUE compiles. A failed open ends only this call and Plug()
    // carries on. The added newline matches how sysfs attributes read.
    static void Write(const QString& path, const QString& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((text + "\n").toUtf8());
    }

    QTemporaryDir m_root;
};

TEST_F(MainDialogUsbTest, StoredUsbInterfaceStartsWithThePrintersListed)
{
    const QString first = Plug(0, "/dev/null", "A1");
    const QString second = Plug(1, "/dev/null", "B2");
    ASSERT_TRUE(first.startsWith("HW-460C:")) << first.toStdString();
    // Stored before MakeDialog() because the dialog takes its start settings from the profile. The
    // port index counts from 0, so 1 selects the second printer.
    WriteProfileInt("CurrentSettings", "Interface", INTERFACE_USB);
    WriteProfileInt("CurrentSettings", "PortNum", 1);

    auto& dlg = MakeDialog();
    EXPECT_EQ(dlg.m_nInterface, INTERFACE_USB);
    EXPECT_TRUE(Button(C::IDC_RADIO_USB)->isChecked());
    EXPECT_EQ(Items(dlg.m_cbPort), QStringList({first, second}));
    EXPECT_EQ(dlg.m_cbPort->currentText(), second) << "the stored port index";
    EXPECT_TRUE(Enabled(C::IDC_PORT));
    for (int id : {C::IDC_BAUDRATE, C::IDC_DATABITS, C::IDC_PARITY, C::IDC_STOPBITS, C::IDC_FLOWCONTROL,
                   C::IDC_IPADDRESS, C::IDC_NETPORT})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(m_messages.Messages().empty());
}

TEST_F(MainDialogUsbTest, ClickingUsbWithAPrinterPresentListsIt)
{
    const QString entry = Plug(0, "/dev/null", "A1");
    auto& dlg = MakeDialog();
    // Nothing was stored here, so the dialog starts on serial and the click is a real change of
    // interface.
    ASSERT_EQ(dlg.m_nInterface, INTERFACE_SERIAL);
    QTest::mouseClick(Button(C::IDC_RADIO_USB), Qt::LeftButton);
    EXPECT_TRUE(m_messages.Messages().empty());
    EXPECT_EQ(dlg.m_nInterface, INTERFACE_USB);
    EXPECT_TRUE(Button(C::IDC_RADIO_USB)->isChecked());
    EXPECT_EQ(Items(dlg.m_cbPort), QStringList({entry}));
    EXPECT_TRUE(Enabled(C::IDC_PORT));
    EXPECT_FALSE(Enabled(C::IDC_BAUDRATE));
}

TEST_F(MainDialogUsbTest, UsbPrinterIsIdentifiedWithBlockReads)
{
    tsysim::SimPrinter sim(tsysim::SimPrinter::Pty);
    ASSERT_TRUE(sim.Start());
    // The USB read tries wait only real fractions of their pauses: the reply is there first.
    tsysim::ScopedBeforeWait answered(m_sleeper, [&sim] { sim.WaitIdle(); });
    const QString entry = Plug(0, sim.DevicePath(), "E2E1");
    WriteProfileInt("CurrentSettings", "Interface", INTERFACE_USB);
    auto& dlg = MakeDialog();
    ASSERT_EQ(dlg.m_cbPort->currentText(), entry);
    // Drops the pauses recorded while the dialog was being made, so the counts below cover the
    // connection alone.
    m_sleeper.Clear();

    QTest::mouseClick(dlg.GetDlgItem(C::IDC_CONNECT), Qt::LeftButton);

    ASSERT_TRUE(sim.WaitForBytes(kIdentification.size(), 2000));
    EXPECT_EQ(sim.Received(), kIdentification) << HexDiff(sim.Received(), kIdentification);
    ASSERT_EQ(m_messages.Ids(), std::vector<unsigned>{114});
    EXPECT_EQ(g_PortMng.m_nInterface, INTERFACE_USB);
    // The device path is the entry after the model name and its colon.
    const QString path = entry.mid(QString("HW-460C:").size());
    EXPECT_EQ(g_PortMng.m_PortSettings.strPortName, path);
    // Queues held from before are restored first, and only then are those of the new device
    // redirected.
    EXPECT_EQ(m_queueCalls, (std::vector<std::string>{"restore", "redirect " + path.toStdString()}));
    // Block reads: 200 ms after each question, never the byte-wise 100 ms.
    const std::vector<DWORD> pauses = m_sleeper.Pauses();
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), DWORD(200)), 2);
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), DWORD(100)), 0);
    EXPECT_EQ(GetProfileInt("CurrentSettings", "Interface", -1), INTERFACE_USB);
    EXPECT_EQ(GetProfileInt("CurrentSettings", "PortNum", -1), 0);
    // Getting the default back shows that a USB connection stores no network port.
    EXPECT_EQ(GetProfileString("CurrentSettings", "Net_PortNumber", "none"), "none");
    EXPECT_FALSE(Enabled(C::IDC_PORT));
    EXPECT_TRUE(Enabled(C::IDC_DISCONNECT));
}
