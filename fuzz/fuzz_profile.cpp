// The profile as the program reads it at start-up: the input is the profile file (INI).
// The start-up runs as the program's main runs it (language, model table), with the
// main dialog replaced by the reads its start-up makes (interface, port, network
// values, the printer queue journal) and those of the NV image tool ("ModelType", the
// stored image list).
#include "FuzzSupport.h"
#include "app/core/PrinterInfo.h"
#include "app/core/Profile.h"
#include "app/core/TessalyApp.h"
#include "app/ui/QueueRedirect.h"
#include "nvtool/NVImageList.h"
#include <QDialog>
#include <QFileInfo>
#include <QSettings>

namespace {
QString g_profileName; // the profile file's path below a root

// Every value the main dialog and the NV image tool read when they start.
int ReadStartupValues()
{
    const QString section = QStringLiteral("CurrentSettings");
    int sum = 0;
    for (const char* key : {"Interface", "PortNum", "Baudrate", "Databits", "Stopbits", "Parity", "Flowcontrol",
                            "Net_IP1", "Net_IP2", "Net_IP3", "Net_IP4", "ModelType"})
        sum += GetProfileInt(section, QLatin1String(key), 0) & 0xFF;
    sum += int(GetProfileString(section, QStringLiteral("Net_PortNumber"), QStringLiteral("9100")).size());
    sum += int(QueueJournal().size());
    const QStringList values = LoadImageListValues();
    TSY_FUZZ_CHECK(values.size() <= NV_IMAGELIST_MAX_VALUES, "bounded image list");
    for (const QString& v : values)
        sum += ParseImageListValue(v).nBrightness;
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tsyfuzz::Init(argc, argv);
    // Every translation file is there (empty ones that do not load), so the language
    // value is read and used as at a real start.
    const QString langs = tsyfuzz::TempFolder() + QStringLiteral("/lang");
    QDir().mkpath(langs + QStringLiteral("/MultiLang"));
    for (int i = 0; i < TSY_LANGUAGE_COUNT; ++i) {
        const QString path = LanguageFilePath(i);
        if (!path.isEmpty()) {
            QFile f(langs + QStringLiteral("/MultiLang/") + QFileInfo(path).fileName());
            TSY_FUZZ_CHECK(f.open(QIODevice::WriteOnly), "translation file");
        }
    }
    SetLanguageRoot(langs);
    SetProfileRoot(QStringLiteral("/root-of-profile"));
    g_profileName = OpenProfile()->fileName().mid(int(qstrlen("/root-of-profile")));
    SetProfileRoot(QString());
    theApp.m_pfnStartProcess = [](const QString&, const QString&) { return false; };
    theApp.m_pfnRunMainDialog = [] {
        ReadStartupValues();
        return int(QDialog::Rejected);
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A fresh folder for every input: the profile's reader caches by path and time.
    static unsigned run = 0;
    const QString root = tsyfuzz::TempFolder() + QStringLiteral("/p%1").arg(++run);
    const QString path = root + g_profileName;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    TSY_FUZZ_CHECK(f.open(QIODevice::WriteOnly), "profile file");
    f.write(reinterpret_cast<const char*>(data), qint64(size));
    f.close();

    SetProfileRoot(root);
    theApp.InitInstance();
    TSY_FUZZ_CHECK(g_wLangID == TSY_LANGID_ENGLISH, "English while no translation loads");
    theApp.ExitInstance();
    SetProfileRoot(QString());
    QDir(root).removeRecursively();
    return 0;
}
