/*
 * Builds one text list of the USB printers that can be used now. Each node of the build's vendor
 * is opened once as a probe, and the path which that open yields is matched against the model
 * records. Nothing is kept between calls, but the result depends on the shared g_strModelName and
 * g_mapPrinterInfo.
 */
#include "app/ui/UsbDiscovery.h"
#include "app/core/PrinterInfo.h"
#include "app/core/SharedFunctions.h"
#include "link/PortUsb.h"
#include <QStringList>

QString UsbVendorIdText()
{
    return QStringLiteral("vid_") + QStringLiteral(TSY_USB_VENDOR_ID).toLower();
}

BOOL MatchProductId(const QString& devicePath, const QString& productId, const QString& aliasIds)
{
    const QString path = devicePath.toLower();
    if (path.contains(QStringLiteral("pid_") + productId.toLower()))
        return TRUE;
    // Blank pieces, as in "0a1b,,0A2C", must be skipped: a bare "pid_" would match any path that
    // holds a product id.
    for (const QString& piece : aliasIds.split(QLatin1Char(','))) {
        const QString id = piece.trimmed();
        if (!id.isEmpty() && path.contains(QStringLiteral("pid_") + id.toLower()))
            return TRUE;
    }
    return FALSE;
}

namespace {

// The record a printer's path belongs to, or nullptr.
_PRINTER_INFO* ModelOfPath(const QString& path)
{
    if (g_strModelName.isEmpty()) {
        for (_PRINTER_INFO* rec : g_mapPrinterInfo.InOrder())
            if (MatchProductId(path, rec->strModelID, rec->strAliasIDs))
                return rec;
        return nullptr;
    }
    // With a model name set, printers of other models are left out even when the table knows them.
    _PRINTER_INFO* rec = g_mapPrinterInfo.Find(g_strModelName);
    return rec && MatchProductId(path, rec->strModelID, rec->strAliasIDs) ? rec : nullptr;
}

} // namespace

QString EnumUsbPrinters()
{
    QString result;
    if (IsWin9x())
        return result;
    const QString vendor = UsbVendorIdText();
    for (const USB_PRINTER_NODE& node : EnumUsbPrinterNodes()) {
        // Other makers' printers are not even opened.
        if (QStringLiteral("vid_") + node.strVendorId != vendor)
            continue;
        QString path;
        int fd = CPortUsb::OpenDeviceInterface(node, path);
        if (fd < 0)
            continue; // absent, or held by another program
        // The descriptor is not needed further; matching uses only the path.
        PortDeviceOps().Close(fd);
        _PRINTER_INFO* rec = ModelOfPath(path);
        if (!rec)
            continue;
        // The separator goes before every entry but the first, giving "A:p1^B:p2" with no trailing
        // "^".
        if (!result.isEmpty())
            result += QLatin1Char('^');
        result += rec->strModelName + QLatin1Char(':') + path;
    }
    return result;
}
