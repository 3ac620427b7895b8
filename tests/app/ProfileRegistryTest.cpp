#include "AppTestSupport.h"
#include "app/core/Registry.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

TEST(Profile, LivesUnderVALMOAndTheExecutableName)
{
    TempProfile profile;
    ASSERT_TRUE(WriteProfileInt("CurrentSettings", "Language", 4));
    const QString exeName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QString file = profile.Path() + "/VALMO/" + exeName + ".ini";
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    QSettings raw(file, QSettings::IniFormat);
    EXPECT_EQ(QString("4"), raw.value("CurrentSettings/Language").toString());
}

TEST(Profile, IntsAndStringsWithDefaults)
{
    TempProfile profile;
    EXPECT_EQ(-1, GetProfileInt("CurrentSettings", "Language", -1));
    EXPECT_EQ(QString("dflt"), GetProfileString("CurrentSettings", "IP", "dflt"));
    ASSERT_TRUE(WriteProfileInt("CurrentSettings", "Interface", -3));
    EXPECT_EQ(-3, GetProfileInt("CurrentSettings", "Interface", 0));
    ASSERT_TRUE(WriteProfileString("CurrentSettings", "IP", "192.168.0.10"));
    EXPECT_EQ(QString("192.168.0.10"), GetProfileString("CurrentSettings", "IP"));
    ASSERT_TRUE(WriteProfileString("CurrentSettings", "Text", "a, b; c=d"));
    EXPECT_EQ(QString("a, b; c=d"), GetProfileString("CurrentSettings", "Text"));
    // A value that is not a number reads as the default.
    ASSERT_TRUE(WriteProfileString("CurrentSettings", "Port", "abc"));
    EXPECT_EQ(9100, GetProfileInt("CurrentSettings", "Port", 9100));
    // Sections are apart.
    EXPECT_EQ(7, GetProfileInt("Other", "Interface", 7));
}

class RegistryTest : public ::testing::Test {
protected:
    TempProfile m_profile;
    CRegistry m_reg{"HKEY_LOCAL_MACHINE"};
};

TEST_F(RegistryTest, StringsRoundTripUnderTheirSubKey)
{
    ASSERT_EQ(TRUE, m_reg.SetString("Software\\VALMO\\NVImage", "Item0", "C:\\pics\\a b.bmp,1,-7,0"));
    QString v;
    ASSERT_EQ(TRUE, m_reg.GetString("Software\\VALMO\\NVImage", "Item0", v));
    EXPECT_EQ(QString("C:\\pics\\a b.bmp,1,-7,0"), v);
    // Another root does not see it.
    CRegistry other("HKEY_CURRENT_USER");
    QString w = "keep";
    EXPECT_EQ(FALSE, other.GetString("Software\\VALMO\\NVImage", "Item0", w));
    EXPECT_EQ(QString("keep"), w);
}

TEST_F(RegistryTest, MissingSubKeyOrValueFailsAndLeavesTheText)
{
    QString v = "previous";
    EXPECT_EQ(FALSE, m_reg.GetString("Software\\Nothing", "Item0", v));
    EXPECT_EQ(QString("previous"), v);
    ASSERT_EQ(TRUE, m_reg.SetString("Software\\Some", "A", "x"));
    EXPECT_EQ(FALSE, m_reg.GetString("Software\\Some", "B", v));
    EXPECT_EQ(QString("previous"), v);
    // The root stays usable after a failure.
    EXPECT_EQ(TRUE, m_reg.GetString("Software\\Some", "A", v));
    EXPECT_EQ(QString("x"), v);
}

TEST_F(RegistryTest, NonTextValueFailsAndLeavesTheText)
{
    {
        auto s = OpenProfile();
        s->setValue("HKEY_LOCAL_MACHINE/Software/Some/Bin", QByteArray("\x01\x02", 2));
        s->setValue("HKEY_LOCAL_MACHINE/Software/Some/List", QStringList{"a", "b"});
    }
    QString v = "previous";
    EXPECT_EQ(FALSE, m_reg.GetString("Software\\Some", "Bin", v));
    EXPECT_EQ(FALSE, m_reg.GetString("Software\\Some", "List", v));
    EXPECT_EQ(QString("previous"), v);
}

TEST_F(RegistryTest, EmptyTextIsAnEmptyValueAndTextEndsAtNul)
{
    ASSERT_EQ(TRUE, m_reg.SetString("K", "Empty", QString()));
    QString v = "previous";
    ASSERT_EQ(TRUE, m_reg.GetString("K", "Empty", v));
    EXPECT_TRUE(v.isEmpty());
    ASSERT_EQ(TRUE, m_reg.SetString("K", "Nul", QString("ab") + QChar(0) + "cd"));
    ASSERT_EQ(TRUE, m_reg.GetString("K", "Nul", v));
    EXPECT_EQ(QString("ab"), v);
}

TEST_F(RegistryTest, DeleteKeyRemovesTheValues)
{
    ASSERT_EQ(TRUE, m_reg.SetString("Software\\List", "Item0", "a"));
    EXPECT_EQ(TRUE, m_reg.DeleteKey("Software\\List"));
    QString v;
    EXPECT_EQ(FALSE, m_reg.GetString("Software\\List", "Item0", v));
    EXPECT_EQ(TRUE, m_reg.DeleteKey("Software\\List"));
}

} // namespace
