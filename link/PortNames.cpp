/*
 * Maps printer port names to Linux device paths, and opens or examines the character devices
 * behind such paths. A mutex-guarded route table shared by SetPortRoute and PortDevicePath
 * overrides the built-in COM and LPT mapping. OpenCharDevice and IsTerminalDevice take finished
 * paths and do not consult the table.
 */
#include "PortNames.h"
#include <QMap>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
std::mutex g_routeLock;
QMap<QString, QString>& Routes()
{
    // Built on first use; callers hold g_routeLock for as long as they use the returned reference.
    static QMap<QString, QString> routes;
    return routes;
}

// "COM12" from "\\.\COM12"; other names unchanged.
QString StripDevicePrefix(const QString& name)
{
    static const QString prefix = QStringLiteral("\\\\.\\");
    return name.startsWith(prefix) ? name.mid(prefix.size()) : name;
}
} // namespace

QString PortDevicePath(const QString& strPortName)
{
    const QString name = StripDevicePrefix(strPortName);
    {
        std::lock_guard<std::mutex> lock(g_routeLock);
        // A route wins over every built-in rule, and its key has no prefix, so "\\.\COM3" and
        // "COM3" share one entry.
        auto it = Routes().constFind(name);
        if (it != Routes().constEnd())
            return it.value();
    }
    static const QRegularExpression com(QStringLiteral("^COM([1-9][0-9]?)$"));
    static const QRegularExpression lpt(QStringLiteral("^LPT([1-5])$"));
    QRegularExpressionMatch m = com.match(name);
    if (m.hasMatch()) {
        int n = m.captured(1).toInt();
        // COM1 gives /dev/ttyS0 and COM15 gives /dev/ttyS14; COM16 to COM99 give an empty path
        // unless routed.
        return n <= 15 ? QStringLiteral("/dev/ttyS%1").arg(n - 1) : QString();
    }
    m = lpt.match(name);
    if (m.hasMatch())
        return QStringLiteral("/dev/lp%1").arg(m.captured(1).toInt() - 1);
    if (strPortName.startsWith(QLatin1Char('/')))
        return strPortName;
    return QString();
}

int OpenCharDevice(const QString& path, int flags)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    const QByteArray native = path.toLocal8Bit();
    // Look before opening: a regular file or a FIFO is never opened at all.
    struct stat st {};
    if (stat(native.constData(), &st) != 0)
        return -1;
    if (!S_ISCHR(st.st_mode)) {
        errno = ENODEV;
        return -1;
    }
    // The caller's flags must not create or empty a file if the name changes after the check.
    flags &= ~(O_CREAT | O_TRUNC | O_EXCL);
    // O_NOCTTY keeps a serial line from becoming the controlling terminal; O_CLOEXEC keeps the
    // descriptor out of programs started later.
    int fd = open(native.constData(), flags | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The name may have been swapped between the look and the open.
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        close(fd);
        // Set after close, which may change errno itself.
        errno = ENODEV;
        return -1;
    }
    return fd;
}

bool IsTerminalDevice(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    struct stat st {};
    if (stat(path.toLocal8Bit().constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    // Opening a real serial line raises its modem lines: ask sysfs first.
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/char/%u:%u/subsystem", major(st.st_rdev), minor(st.st_rdev));
    char target[256];
    // readlink adds no terminator, so one byte is kept free for it. A target ending in
    // "/class/tty" yields "tty".
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 0) {
        target[n] = '\0';
        const char* slash = std::strrchr(target, '/');
        return std::strcmp(slash ? slash + 1 : target, "tty") == 0;
    }
    // Reached only when sysfs gives no answer; O_NONBLOCK keeps the open from waiting for a
    // carrier signal.
    const int fd = OpenCharDevice(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool terminal = isatty(fd) == 1;
    close(fd);
    return terminal;
}

void SetPortRoute(const QString& strPortName, const QString& path)
{
    std::lock_guard<std::mutex> lock(g_routeLock);
    const QString name = StripDevicePrefix(strPortName);
    // An empty path drops the route, so the name follows the built-in mapping again.
    if (path.isEmpty())
        Routes().remove(name);
    else
        Routes().insert(name, path);
}
