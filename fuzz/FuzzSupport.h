#pragma once
// What every fuzz target shares: a Qt core application (no display), messages answered
// silently, a private temporary folder, and a check that stops the run with a message.
#include "res/Messages.h"
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace tsyfuzz {

// A broken promise of the code under test: a crash for libFuzzer, with the reason.
#define TSY_FUZZ_CHECK(cond, what)                                                                 \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, __FILE__, __LINE__);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// The private folder of this run, created on first use and removed at exit.
inline const QString& TempFolder()
{
    struct Folder {
        QString path;
        Folder()
        {
            QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/tsyfuzz-XXXXXX";
            if (mkdtemp(pattern.data()))
                path = QString::fromLocal8Bit(pattern);
            TSY_FUZZ_CHECK(!path.isEmpty(), "temporary folder");
        }
        ~Folder() { QDir(path).removeRecursively(); }
    };
    static Folder folder;
    return folder.path;
}

// Writes data to name inside the temporary folder; returns the full path.
inline QString WriteTempFile(const QString& name, const std::uint8_t* data, std::size_t size)
{
    const QString path = TempFolder() + QLatin1Char('/') + name;
    QFile f(path);
    TSY_FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "temporary file open");
    TSY_FUZZ_CHECK(f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size), "temporary file write");
    f.close();
    return path;
}

inline QByteArray Bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Start-up of a target: the application object (a widget one on the offscreen platform
// when bWidgets) and quiet messages. The application object lives until the process
// ends: Qt's own clean-up at exit must not run before it.
inline void Init(int* argc, char*** argv, bool bWidgets = false)
{
    static QCoreApplication* app = nullptr;
    if (!app && bWidgets) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QApplication(*argc, *argv);
    } else if (!app) {
        app = new QCoreApplication(*argc, *argv);
    }
    SetMessageHandler([](unsigned, const QString&, unsigned type, const QString&) -> int {
        const unsigned buttons = type & 0x0F;
        return (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? IDYES : IDOK;
    });
}

} // namespace tsyfuzz

// Every target defines LLVMFuzzerTestOneInput; the start-up above runs from here.
#define TSY_FUZZ_INIT()                                                                            \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)                                   \
    {                                                                                              \
        tsyfuzz::Init(argc, argv);                                                                 \
        return 0;                                                                                  \
    }
