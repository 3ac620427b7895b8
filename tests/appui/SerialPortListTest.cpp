// USB serial adapters and USB-CDC ports in the serial port list: which device entries are
// offered, how the profile remembers one, and Connect through one to the simulated printer.
#include "MainDialogFixture.h"
#include "link/PortNames.h"
#include "sim/SimPrinter.h"

#include <QFile>
#include <QTest>
#include <termios.h>

using C = CTessalyDlg;
using tsysim::Bytes;
using tsysim::HexDiff;

namespace {

class SerialPortListTest : public MainDialogTest {
protected:
    // A device entry in the test's device folder: a link to a character device.
    QString AddDevice(const QString& name, const QString& target = "/dev/null")
    {
        const QString path = DevFolder() + "/" + name;
        EXPECT_TRUE(QFile::link(target, path)) << path.toStdString();
        return path;
    }
    QStringList ComPortsAnd(const QStringList& names) const
    {
        QStringList l = g_strComPorts;
        for (const QString& n : names)
            l << DevFolder() + "/" + n;
        return l;
    }
};

TEST_F(SerialPortListTest, OffersTheUsbSerialDevicesAfterTheComPorts)
{
    for (const char* name : {"ttyACM0", "ttyUSB10", "ttyUSB2", "ttyUSB0"})
        AddDevice(name);
    // Not offered: other names, a link to nothing, a regular file.
    for (const char* name : {"ttyUSB", "ttyS0", "ttyACM1x", "xttyUSB1", "lp0"})
        AddDevice(name);
    AddDevice("ttyUSB5", DevFolder() + "/missing");
    QFile plain(DevFolder() + "/ttyUSB6");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    const QStringList expected = ComPortsAnd({"ttyUSB0", "ttyUSB2", "ttyUSB10", "ttyACM0"});
    EXPECT_EQ(QStringList(g_strComPorts) + EnumUsbSerialPorts(), expected);
    auto& dlg = MakeDialog();
    EXPECT_EQ(Items(dlg.m_cbPort), expected);
    EXPECT_EQ(dlg.m_cbPort->currentText(), "COM1");

    // The list is read again when the serial interface is chosen; parallel shows none.
    QTest::mouseClick(Button(C::IDC_RADIO_PARALLEL), Qt::LeftButton);
    EXPECT_EQ(Items(dlg.m_cbPort), g_strLptPorts);
    ASSERT_TRUE(QFile::remove(DevFolder() + "/ttyUSB2"));
    QTest::mouseClick(Button(C::IDC_RADIO_SERIAL), Qt::LeftButton);
    EXPECT_EQ(Items(dlg.m_cbPort), ComPortsAnd({"ttyUSB0", "ttyUSB10", "ttyACM0"}));
}

struct StoredPortCase {
    const char* name;
    int nInterface;
    QStringList present; // device entries, in the folder
    int nPortNum;
    const char* path; // stored path, relative to the folder; nullptr: none stored
    const char* expected; // relative to the folder when it starts with "tty"
};

class StoredSerialPort : public SerialPortListTest, public ::testing::WithParamInterface<StoredPortCase> {};

TEST_P(StoredSerialPort, SelectsTheRememberedDeviceOrTheFirstItem)
{
    const StoredPortCase& c = GetParam();
    for (const QString& n : c.present)
        AddDevice(n);
    WriteProfileInt("CurrentSettings", "Interface", c.nInterface);
    WriteProfileInt("CurrentSettings", "PortNum", c.nPortNum);
    if (c.path)
        WriteProfileString("CurrentSettings", "PortPath", DevFolder() + "/" + c.path);
    auto& dlg = MakeDialog();
    const QString expected = QString(c.expected).startsWith("tty") ? DevFolder() + "/" + c.expected : c.expected;
    EXPECT_EQ(dlg.m_cbPort->currentText(), expected);
}

INSTANTIATE_TEST_SUITE_P(Profile, StoredSerialPort, ::testing::Values(
    // ttyUSB0 is gone: the stored index 16 now names ttyACM0.
    StoredPortCase{"MovedUp", INTERFACE_SERIAL, {"ttyUSB1", "ttyACM0"}, 16, "ttyUSB1", "ttyUSB1"},
    // A new device before it: the stored index 15 now names ttyUSB0.
    StoredPortCase{"MovedDown", INTERFACE_SERIAL, {"ttyUSB0", "ttyACM0"}, 15, "ttyACM0", "ttyACM0"},
    // Absent: the first item, not the device now at its index.
    StoredPortCase{"Absent", INTERFACE_SERIAL, {"ttyACM0"}, 15, "ttyUSB1", "COM1"},
    // An index beyond COM15 without a path names no device.
    StoredPortCase{"IndexWithoutPath", INTERFACE_SERIAL, {"ttyUSB0"}, 15, nullptr, "COM1"},
    StoredPortCase{"ComPortByIndex", INTERFACE_SERIAL, {"ttyUSB0"}, 4, nullptr, "COM5"},
    StoredPortCase{"ParallelIgnoresThePath", INTERFACE_PARALLEL, {"ttyUSB0"}, 2, "ttyUSB0", "LPT3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialPortListTest, SavedSettingsRememberTheDevicePathOnlyForADevice)
{
    AddDevice("ttyUSB0");
    const QString acm = AddDevice("ttyACM3");
    auto& dlg = MakeDialog();
    dlg.m_cbPort->setCurrentIndex(16);
    ASSERT_EQ(dlg.m_cbPort->currentText(), acm);
    dlg.SaveSettings();
    ProfileSnapshot p = Profile();
    EXPECT_EQ(p["CurrentSettings/PortNum"], "16");
    EXPECT_EQ(p["CurrentSettings/PortPath"], acm.toStdString());

    // A COM port is stored by its index as before, and the path goes.
    dlg.m_cbPort->setCurrentIndex(1);
    dlg.SaveSettings();
    p = Profile();
    EXPECT_EQ(p["CurrentSettings/PortNum"], "1");
    EXPECT_EQ(p.count("CurrentSettings/PortPath"), 0u);
}

TEST_F(SerialPortListTest, ConnectsThroughAUsbSerialDeviceAsASerialLine)
{
    tsysim::SimPrinter sim{tsysim::SimPrinter::Pty};
    ASSERT_TRUE(sim.Start());
    m_sleeper.SetDivisor(2);
    tsysim::ScopedBeforeWait answered(m_sleeper, [&sim] { sim.WaitIdle(); });
    AddDevice("ttyUSB0");
    const QString device = AddDevice("ttyACM0", sim.DevicePath());

    auto& dlg = MakeDialog();
    dlg.m_cbPort->setCurrentIndex(dlg.m_cbPort->findText(device));
    ASSERT_EQ(dlg.m_cbPort->currentIndex(), 16);
    dlg.m_cbBaudRate->setCurrentText("19200");
    QTest::mouseClick(dlg.GetDlgItem(C::IDC_CONNECT), Qt::LeftButton);

    // ESC @, ESC = 1, GS a 0, GS I C, GS I 3.
    const Bytes expected = tsysim::B({0x1B, 0x40, 0x1B, 0x3D, 0x01, 0x1D, 0x61, 0x00, 0x1D, 0x49, 0x43, 0x1D, 0x49,
                                      0x03});
    ASSERT_TRUE(sim.WaitForBytes(expected.size(), 2000));
    EXPECT_EQ(sim.Received(), expected) << HexDiff(sim.Received(), expected);
    EXPECT_EQ(m_messages.Ids(), std::vector<unsigned>{114});
    // A serial line with the panel's settings, under the device's own path; the print
    // system's queues on the device are held by that path. No COM name stands in for it.
    EXPECT_EQ(g_PortMng.m_nInterface, INTERFACE_SERIAL);
    EXPECT_EQ(g_PortMng.m_PortSettings.strPortName, device);
    EXPECT_EQ(g_PortMng.m_PortSettings.dwBaudRate, 19200u);
    EXPECT_TRUE(PortDevicePath("COM16").isEmpty());
    EXPECT_TRUE(PortDevicePath("COM17").isEmpty());
    EXPECT_TRUE(QueueUsesPort("serial:" + device + "?baud=19200", g_PortMng.m_PortSettings.strPortName));
    EXPECT_TRUE(QueueUsesPort("serial:" + sim.DevicePath(), g_PortMng.m_PortSettings.strPortName));
    EXPECT_FALSE(QueueUsesPort("serial:" + DevFolder() + "/ttyUSB0", g_PortMng.m_PortSettings.strPortName));
    termios t{};
    ASSERT_TRUE(sim.LineSettings(t));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    EXPECT_EQ(m_queueCalls, (std::vector<std::string>{"restore", "redirect " + device.toStdString()}));
    EXPECT_EQ(Profile()["CurrentSettings/PortPath"], device.toStdString());

    // The next start finds it again although a device now comes before it.
    QTest::mouseClick(dlg.GetDlgItem(C::IDC_DISCONNECT), Qt::LeftButton);
    AddDevice("ttyUSB1");
    auto& next = MakeDialog();
    EXPECT_EQ(next.m_cbPort->currentText(), device);
    EXPECT_EQ(next.m_cbPort->currentIndex(), 17);
}

} // namespace
