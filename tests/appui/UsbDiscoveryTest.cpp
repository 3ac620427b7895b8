// USB printer discovery over a fake sysfs tree whose device nodes are links to /dev/null
// (a missing link is a printer that does not open).
#include "app/core/PrinterInfo.h"
#include "app/ui/UsbDiscovery.h"
#include "link/PortUsb.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class UsbTree {
public:
    UsbTree()
    {
        QDir(Sys()).mkpath("class/usbmisc");
        QDir(Dev()).mkpath("usb");
        SetUsbDeviceRoots(Sys(), Dev());
    }
    ~UsbTree() { SetUsbDeviceRoots(QString(), QString()); }
    QString Sys() const { return m_dir.path() + "/sys"; }
    QString Dev() const { return m_dir.path() + "/dev"; }

    // A usblp printer lpN on USB device bus; opens unless bOpens is false.
    void Plug(int n, const QString& vid, const QString& pid, const QString& serial, bool bOpens = true)
    {
        const QString lp = QString("lp%1").arg(n);
        const QString bus = QString("1-%1").arg(n + 1);
        const QString usbDev = Sys() + "/devices/usb1/" + bus;
        const QString iface = usbDev + "/" + bus + ":1.0";
        QDir().mkpath(iface + "/usbmisc/" + lp);
        Write(usbDev + "/idVendor", vid);
        Write(usbDev + "/idProduct", pid);
        if (!serial.isEmpty())
            Write(usbDev + "/serial", serial);
        QFile::link("../..", iface + "/usbmisc/" + lp + "/device");
        QFile::link(iface + "/usbmisc/" + lp, Sys() + "/class/usbmisc/" + lp);
        if (bOpens)
            QFile::link("/dev/null", Dev() + "/usb/" + lp);
    }
    // Another device of the same sysfs class that is no printer.
    void PlugOther(const QString& name)
    {
        QDir().mkpath(Sys() + "/devices/usb1/9-9/9-9:1.0/usbmisc/" + name);
        QFile::link(Sys() + "/devices/usb1/9-9/9-9:1.0/usbmisc/" + name, Sys() + "/class/usbmisc/" + name);
    }
    QString Node(int n) const { return Dev() + QString("/usb/lp%1").arg(n); }

private:
    static void Write(const QString& path, const QString& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((text + "\n").toUtf8());
    }
    QTemporaryDir m_dir;
};

// The maker's vendor id of the build, as sysfs writes it.
QString Maker()
{
    return UsbVendorIdText().mid(4);
}

// A vendor id that no maker holds, other than the build's.
QString OtherMaker()
{
    return Maker() == "ffff" ? "fffe" : "ffff";
}

QString Pid(const char* model)
{
    _PRINTER_INFO* rec = g_mapPrinterInfo.Find(model);
    return rec ? rec->strModelID.toLower() : QString();
}

class UsbDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override { InitPrinterInfo("HW-460C"); }
    void TearDown() override { InitPrinterInfo("HW-460C"); }
    UsbTree tree;
};

TEST_F(UsbDiscoveryTest, MatchProductIdComparesInLowerCaseAndTriesTheAliases)
{
    struct Case {
        const char* path;
        const char* id;
        const char* aliases;
        BOOL match;
    } cases[] = {
        {"/dev/usb/lp0#vid_0000&pid_0e15#S1", "0E15", "", TRUE},
        {"/dev/usb/lp0#VID_0000&PID_0E15#S1", "0e15", "", TRUE},
        {"/dev/usb/lp0#vid_0000&pid_0e15#S1", "0E16", "", FALSE},
        {"/dev/usb/lp0#vid_0000&pid_0e15#S1", "0E16", "0E17, 0e15 ,", TRUE},
        {"/dev/usb/lp0#vid_0000&pid_0e15#S1", "0E16", " , ,0E17", FALSE},
        {"/dev/usb/lp0#vid_ffff&pid_0001#S1", "FFFF", "", FALSE}, // the vendor id is no product id
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchProductId(c.path, c.id, c.aliases), c.match) << c.path << " " << c.id << " " << c.aliases;
}

TEST_F(UsbDiscoveryTest, ListsTheMakersPrintersOfTheCurrentModel)
{
    ASSERT_EQ(g_strModelName, "HW-460C");
    tree.Plug(0, Maker(), Pid("HW-460C"), "A100");
    tree.Plug(1, OtherMaker(), Pid("HW-460C"), "OTHER"); // another maker, same product id
    tree.Plug(2, Maker(), Pid("VQ-611C"), "B200");     // the maker's printer of another model
    tree.Plug(3, Maker(), Pid("HW-460C"), "");         // no serial number
    tree.Plug(4, Maker(), Pid("HW-460C"), "C300", false); // does not open
    tree.PlugOther("hiddev0");
    EXPECT_EQ(EnumUsbPrinters(),
              "HW-460C:" + tree.Node(0) + "#vid_" + Maker() + "&pid_" + Pid("HW-460C") + "#A100^" +
              "HW-460C:" + tree.Node(3) + "#vid_" + Maker() + "&pid_" + Pid("HW-460C") + "#@1-4");
}

TEST_F(UsbDiscoveryTest, WithoutACurrentModelTheFirstMatchingRecordNamesThePrinter)
{
    g_strModelName.clear();
    tree.Plug(0, Maker(), Pid("HW-460C"), "A100"); // shared with VQ-610C: HW-460C comes first
    tree.Plug(1, Maker(), Pid("VQ-611C"), "B200");
    const QString alias = g_mapPrinterInfo.Find("VQ-621C")->strAliasIDs.section(',', 1, 1).toLower();
    ASSERT_FALSE(alias.isEmpty());
    tree.Plug(2, Maker(), alias, "D400"); // an alias id of VQ-621C
    tree.Plug(3, Maker(), "fffe", "E500"); // no model of the table
    const QStringList entries = EnumUsbPrinters().split('^');
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries[0].startsWith("HW-460C:" + tree.Node(0) + "#")) << entries[0].toStdString();
    EXPECT_TRUE(entries[1].startsWith("VQ-611C:" + tree.Node(1) + "#")) << entries[1].toStdString();
    EXPECT_TRUE(entries[2].startsWith("VQ-621C:" + tree.Node(2) + "#")) << entries[2].toStdString();
}

TEST_F(UsbDiscoveryTest, NothingIsListedForAnotherCurrentModelOrAnUnknownOne)
{
    tree.Plug(0, Maker(), Pid("HW-460C"), "A100");
    g_strModelName = "VQ-530";
    EXPECT_EQ(EnumUsbPrinters(), "");
    g_strModelName = "NO-SUCH";
    EXPECT_EQ(EnumUsbPrinters(), "");
}

TEST_F(UsbDiscoveryTest, EveryPrinterIsLookedAtInNodeOrder)
{
    // More than eight printers, with numbers that sort differently as text.
    for (int n = 0; n < 12; ++n)
        tree.Plug(n, Maker(), Pid("HW-460C"), QString("S%1").arg(n));
    const QStringList entries = EnumUsbPrinters().split('^');
    ASSERT_EQ(entries.size(), 12);
    for (int n = 0; n < 12; ++n)
        EXPECT_TRUE(entries[n].startsWith("HW-460C:" + tree.Node(n) + "#")) << entries[n].toStdString();
    // Every entry is a path the USB port finds again.
    for (const QString& e : entries) {
        USB_PRINTER_NODE node;
        EXPECT_TRUE(ResolveUsbPortName(e.mid(e.indexOf(':') + 1), node)) << e.toStdString();
    }
}

TEST_F(UsbDiscoveryTest, AnEmptyTreeListsNothing)
{
    EXPECT_EQ(EnumUsbPrinters(), "");
    SetUsbDeviceRoots("/nonexistent-sysfs", "/nonexistent-dev");
    EXPECT_EQ(EnumUsbPrinters(), "");
}

} // namespace
