/*
 * Checks how settings are kept in one INI file per executable, below a profile root that the tests
 * move into temporary folders. Two interfaces share that file: the profile functions, with a
 * section and a key, and CRegistry, which stores registry-style paths as groups under the name of
 * its root. A lone write goes to the file at once and reports whether it got there; a
 * CRegistry::Batch holds writes back until the outermost one ends. Changes made by others are
 * taken in at a sync.
 */
#include "AppTestSupport.h"
#include "app/core/Registry.h"
#include "common/FileWriteWatch.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

TEST(Profile, LivesUnderVALMOAndTheExecutableName)
{
    TempProfile profile;
    ASSERT_TRUE(WriteProfileInt("CurrentSettings", "Language", 4));
    // Drops only the last suffix, so a name with further dots keeps them.
    const QString exeName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QString file = profile.Path() + "/VALMO/" + exeName + ".ini";
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    QSettings raw(file, QSettings::IniFormat);
    // Read as text, because an INI file does not record that the value was written as an int.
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
    // A comma, a semicolon and an equals sign all have a meaning in an INI file. Unquoted, the
    // comma would make QSettings read the text back as a list.
    ASSERT_TRUE(WriteProfileString("CurrentSettings", "Text", "a, b; c=d"));
    EXPECT_EQ(QString("a, b; c=d"), GetProfileString("CurrentSettings", "Text"));
    // A value that is not a number reads as the default.
    ASSERT_TRUE(WriteProfileString("CurrentSettings", "Port", "abc"));
    // The text is there but cannot be converted, and the caller gets the default, not 0.
    EXPECT_EQ(9100, GetProfileInt("CurrentSettings", "Port", 9100));
    // Sections are apart.
    EXPECT_EQ(7, GetProfileInt("Other", "Interface", 7));
}

QString ProfileFileName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".ini";
}

// Returns a marker text when the file cannot be opened, so that a failing check prints the reason
// and not an empty string.
QByteArray FileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

TEST(Profile, EveryWriteIsInTheFileAtOnceAndOutsideChangesAreTakenInAtASync)
{
    TempProfile profile;
    const QString file = profile.Path() + "/VALMO/" + ProfileFileName();
    // The file itself, not a QSettings: those of one process share what they hold.
    ASSERT_TRUE(WriteProfileInt("CurrentSettings", "Baudrate", 6));
    // The newline is part of the search so that 6 does not also match a value such as 60.
    EXPECT_TRUE(FileText(file).contains("Baudrate=6\n")) << FileText(file).toStdString();
    ASSERT_TRUE(WriteProfileString("CurrentSettings", "Net_PortNumber", "9101"));
    EXPECT_TRUE(FileText(file).contains("Net_PortNumber=9101\n")) << FileText(file).toStdString();
    ASSERT_TRUE(WriteProfileInt("CurrentSettings", "Baudrate", 7));
    EXPECT_TRUE(FileText(file).contains("Baudrate=7\n")) << FileText(file).toStdString();
    EXPECT_EQ(7, GetProfileInt("CurrentSettings", "Baudrate", 2));

    // Another copy of the program writes the file.
    {
        // Written past QSettings so that the program's own copy knows nothing of it. The block
        // closes the file, which flushes it before the sync.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[CurrentSettings]\nBaudrate=3\nNet_PortNumber=9102\nLanguage=4\n");
    }
    ASSERT_TRUE(SyncProfile());
    EXPECT_EQ(3, GetProfileInt("CurrentSettings", "Baudrate", 2));
    EXPECT_EQ(QString("9102"), GetProfileString("CurrentSettings", "Net_PortNumber"));
    EXPECT_EQ(4, GetProfileInt("CurrentSettings", "Language", -1));
}

// Uses its own folder, as the obstacle must be in place before the root points there. Once it is
// removed, the next write has to create the folder and succeed with no further call.
TEST(Profile, AWriteThatFailsIsReportedAndTheNextOneTriesAfresh)
{
    QTemporaryDir dir;
    // A plain file where the profile's folder belongs: nothing can be written there.
    QFile blocker(dir.filePath("VALMO"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SetProfileRoot(dir.path());
    EXPECT_FALSE(WriteProfileInt("CurrentSettings", "Baudrate", 6));
    EXPECT_FALSE(WriteProfileString("CurrentSettings", "Net_PortNumber", "9101"));
    ASSERT_TRUE(QFile::remove(dir.filePath("VALMO")));
    EXPECT_TRUE(WriteProfileInt("CurrentSettings", "Parity", 1));
    const QByteArray text = FileText(dir.filePath("VALMO/" + ProfileFileName()));
    EXPECT_TRUE(text.contains("Parity=1\n")) << text.toStdString();
    // The temporary folder goes away with the test, so the root must not be left pointing into it.
    SetProfileRoot(QString());
}

// Members are built in the order declared, so the profile root is already in the temporary folder
// when m_reg is made, and it stays there until m_reg is gone.
class RegistryTest : public ::testing::Test {
protected:
    QString Folder() const { return m_profile.Path() + "/VALMO"; }
    QString File() const { return Folder() + "/" + ProfileFileName(); }

    TempProfile m_profile;
    CRegistry m_reg{"HKEY_LOCAL_MACHINE"};
};

TEST_F(RegistryTest, StringsRoundTripUnderTheirSubKey)
{
    // Backslashes, blanks and commas in the value have to survive both the INI format and the path
    // handling, which treats backslashes in the subkey as separators.
    ASSERT_EQ(TRUE, m_reg.SetString("Software\\VALMO\\NVImage", "Item0", "C:\\pics\\a b.bmp,1,-7,0"));
    QString v;
    ASSERT_EQ(TRUE, m_reg.GetString("Software\\VALMO\\NVImage", "Item0", v));
    EXPECT_EQ(QString("C:\\pics\\a b.bmp,1,-7,0"), v);
    // Another root does not see it.
    CRegistry other("HKEY_CURRENT_USER");
    QString w = "keep";
    EXPECT_EQ(FALSE, other.GetString("Software\\VALMO\\NVImage", "Item0", w));
    // A failed read must not touch the caller's string, so callers can fill in a default
    // beforehand.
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

// The keys use slashes here and backslashes below, and both name the same entry.
TEST_F(RegistryTest, NonTextValueFailsAndLeavesTheText)
{
    {
        auto s = OpenProfile();
        // The explicit length stores exactly these two bytes. A value that is not plain text is
        // refused, not converted.
        s->setValue("HKEY_LOCAL_MACHINE/Software/Some/Bin", QByteArray("\x01\x02", 2));
        s->setValue("HKEY_LOCAL_MACHINE/Software/Some/List", QStringList{"a", "b"});
    }
    QString v = "previous";
    EXPECT_EQ(FALSE, m_reg.GetString("Software\\Some", "Bin", v));
    EXPECT_EQ(FALSE, m_reg.GetString("Software\\Some", "List", v));
    EXPECT_EQ(QString("previous"), v);
}

// An empty value counts as present: the read succeeds and overwrites the old text, unlike the read
// of a missing value.
TEST_F(RegistryTest, EmptyTextIsAnEmptyValueAndTextEndsAtNul)
{
    ASSERT_EQ(TRUE, m_reg.SetString("K", "Empty", QString()));
    QString v = "previous";
    ASSERT_EQ(TRUE, m_reg.GetString("K", "Empty", v));
    EXPECT_TRUE(v.isEmpty());
    // Five characters with a NUL in the middle, of which only the two before it come back.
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
    // The key is already gone, and deleting it again still reports success.
    EXPECT_EQ(TRUE, m_reg.DeleteKey("Software\\List"));
}

// Counts the saves: two lone writes make 2, and the whole batch adds one more to make 3, for a
// deletion and 21 values.
TEST_F(RegistryTest, LoneWritesReachTheFileEachABatchOnce)
{
    // The folder must exist before it can be watched, and nothing has been written yet that would
    // create it.
    ASSERT_TRUE(QDir().mkpath(Folder()));
    FileWriteWatch watch(Folder(), ProfileFileName());
    ASSERT_TRUE(watch.IsValid());
    ASSERT_EQ(TRUE, m_reg.SetString("Software\\List", "a", "1"));
    ASSERT_EQ(TRUE, m_reg.SetString("Software\\List", "b", "2"));
    EXPECT_EQ(2, watch.Writes());
    {
        CRegistry::Batch batch;
        EXPECT_EQ(TRUE, m_reg.DeleteKey("Software\\List"));
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(TRUE, m_reg.SetString("Software\\List", QString::number(i), QString("v%1").arg(i)));
        {
            CRegistry::Batch inner;
            ASSERT_EQ(TRUE, m_reg.SetString("Software\\List", "inner", "x"));
            // Ending the inner batch succeeds but saves nothing, because the outer one is still
            // open.
            EXPECT_EQ(TRUE, inner.End());
        }
        EXPECT_EQ(2, watch.Writes());
        // Within the program the changes show at once.
        QString v;
        // The deletion is held back from the file, yet reads already see it, just as they see the
        // new values.
        EXPECT_EQ(FALSE, m_reg.GetString("Software\\List", "a", v));
        ASSERT_EQ(TRUE, m_reg.GetString("Software\\List", "19", v));
        EXPECT_EQ(QString("v19"), v);
        EXPECT_EQ(TRUE, batch.End());
        EXPECT_EQ(3, watch.Writes());
    }
    // The batch has been destroyed by now. Having been ended explicitly, it does not save a second
    // time.
    EXPECT_EQ(3, watch.Writes());
    // The file is always replaced whole, never written in place: a save cut short
    // leaves the previous file.
    EXPECT_EQ(0, watch.InPlaceWrites());
    QSettings raw(File(), QSettings::IniFormat);
    raw.beginGroup("HKEY_LOCAL_MACHINE/Software/List");
    // Keys come sorted as text, so "10" stands before "2". The earlier "a" and "b" are missing
    // because the batch deleted them.
    EXPECT_EQ((QStringList{"0", "1", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "2", "3", "4", "5",
                  "6", "7", "8", "9", "inner"}),
        raw.childKeys());
    EXPECT_EQ(QString("v7"), raw.value("7").toString());
}

TEST_F(RegistryTest, ChangesMadeOutsideAreTakenInAtTheNextSync)
{
    ASSERT_EQ(TRUE, m_reg.SetString("K", "A", "old"));
    {
        // Destroying this object at the end of the block writes its change out, so the file is up
        // to date before the sync.
        QSettings other(File(), QSettings::IniFormat);
        other.setValue("HKEY_LOCAL_MACHINE/K/A", "new");
    }
    ASSERT_EQ(TRUE, CRegistry::Sync());
    QString v;
    ASSERT_EQ(TRUE, m_reg.GetString("K", "A", v));
    EXPECT_EQ(QString("new"), v);
}

// The registry object is made before any root is set and outlives each change of it, so it must
// look up the current folder at every call.
TEST(Registry, FollowsTheProfileFolder)
{
    QTemporaryDir a, b;
    CRegistry reg("HKEY_LOCAL_MACHINE");
    SetProfileRoot(a.path());
    ASSERT_EQ(TRUE, reg.SetString("K", "V", "in a"));
    {
        // A change still held back when the folder changes goes to the old folder.
        CRegistry::Batch batch;
        ASSERT_EQ(TRUE, reg.SetString("K", "Held", "held in a"));
        // Moving the root in the middle of a batch saves what is held to the old folder first. The
        // batch goes on, and what follows belongs to the new folder.
        SetProfileRoot(b.path());
        QString v = "none";
        EXPECT_EQ(FALSE, reg.GetString("K", "V", v));
        EXPECT_EQ(FALSE, reg.GetString("K", "Held", v));
        // Held until the batch goes out of scope; its destructor saves without a call to End.
        ASSERT_EQ(TRUE, reg.SetString("K", "V", "in b"));
    }
    const QString name = "/VALMO/" + ProfileFileName();
    EXPECT_EQ(QString("in a"), QSettings(a.path() + name, QSettings::IniFormat).value("HKEY_LOCAL_MACHINE/K/V").toString());
    EXPECT_EQ(QString("held in a"),
        QSettings(a.path() + name, QSettings::IniFormat).value("HKEY_LOCAL_MACHINE/K/Held").toString());
    EXPECT_EQ(QString("in b"), QSettings(b.path() + name, QSettings::IniFormat).value("HKEY_LOCAL_MACHINE/K/V").toString());
    // Back in the first folder its own value shows again, untouched by the write of the same key
    // in the other.
    SetProfileRoot(a.path());
    QString v;
    ASSERT_EQ(TRUE, reg.GetString("K", "V", v));
    EXPECT_EQ(QString("in a"), v);
    SetProfileRoot(QString());
}

TEST(Registry, AWriteThatFailsIsReportedAndTheNextOneTriesAfresh)
{
    QTemporaryDir dir;
    // A plain file where the profile's folder belongs: nothing can be written there.
    QFile blocker(dir.filePath("VALMO"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SetProfileRoot(dir.path());
    CRegistry reg("HKEY_LOCAL_MACHINE");
    // Outside a batch the write itself reports the failure, as the save is part of the call.
    EXPECT_EQ(FALSE, reg.SetString("K", "V", "x"));
    {
        CRegistry::Batch batch;
        EXPECT_EQ(TRUE, reg.SetString("K", "V", "y")); // taken in; the end tells
        EXPECT_EQ(FALSE, batch.End());
    }
    ASSERT_TRUE(QFile::remove(dir.filePath("VALMO")));
    // Neither failed attempt may block this one: with the obstacle gone, a plain write is enough
    // to recover.
    EXPECT_EQ(TRUE, reg.SetString("K", "V", "z"));
    QString v;
    ASSERT_EQ(TRUE, reg.GetString("K", "V", v));
    EXPECT_EQ(QString("z"), v);
    SetProfileRoot(QString());
}

} // namespace
