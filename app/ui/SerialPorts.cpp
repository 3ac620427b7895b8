/*
 * Finds USB serial device nodes in one folder and returns their paths in a fixed order. The folder
 * is a mutex-guarded global that another thread may replace, so it is copied out under the lock.
 */
#include "app/ui/SerialPorts.h"
#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {
std::mutex g_rootLock;
QString g_root;

QString DeviceRoot()
{
    std::lock_guard<std::mutex> lock(g_rootLock);
    return g_root.isEmpty() ? QStringLiteral("/dev") : g_root;
}

bool IsCharDevice(const QString& path)
{
    // stat follows links, so a link to a character device passes, while a plain file or a dangling
    // link fails.
    struct stat st {};
    return stat(path.toLocal8Bit().constData(), &st) == 0 && S_ISCHR(st.st_mode);
}
} // namespace

QStringList EnumUsbSerialPorts()
{
    const QDir dir(DeviceRoot());
    static const QRegularExpression name(QStringLiteral("^tty(USB|ACM)([0-9]{1,6})$"));
    // (ACM after USB, number, path)
    std::vector<std::pair<std::pair<int, int>, QString>> found;
    for (const QString& entry : dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = name.match(entry);
        if (!m.hasMatch())
            continue;
        const QString path = dir.filePath(entry);
        if (!IsCharDevice(path))
            continue;
        // Comparing numbers puts ttyUSB2 before ttyUSB10, which a text sort would reverse, and the
        // leading 0 or 1 keeps ttyACM0 behind both.
        found.push_back({{m.captured(1) == QLatin1String("ACM") ? 1 : 0, m.captured(2).toInt()}, path});
    }
    std::sort(found.begin(), found.end());
    QStringList ports;
    for (const auto& f : found)
        ports.append(f.second);
    return ports;
}

void SetSerialDeviceRoot(const QString& folder)
{
    std::lock_guard<std::mutex> lock(g_rootLock);
    g_root = folder;
}
