#pragma once
// The maker's USB printers that are present and can be opened.
#include "link/WinTypes.h"
#include <QString>

// Entries "<model name>:<device path>" joined by "^"; empty when none was found. Every
// usblp printer in sysfs is looked at (SetUsbDeviceRoots in link/PortUsb.h moves sysfs
// for tests); a printer is listed when its path carries the maker's vendor id, it opens,
// and a model record matches its product id: the record of g_strModelName, or, when
// that name is empty, the first record in the table's order that matches.
QString EnumUsbPrinters();
// TRUE when devicePath names productId or one of the comma-listed alias ids
// ("pid_" and the id, compared in lower case).
BOOL MatchProductId(const QString& devicePath, const QString& productId, const QString& aliasIds);
// "vid_" and the maker's vendor id of the build, in lower case.
QString UsbVendorIdText();
