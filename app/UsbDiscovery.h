#pragma once
// The maker's USB printers that are present and can be opened.
#include "link/WinTypes.h"
#include <QString>

// Entries "<model name>:<device path>" joined by "^"; empty when none was found.
QString EnumUsbPrinters();
// TRUE when devicePath names productId or one of the comma-listed alias ids.
BOOL MatchProductId(const QString& devicePath, const QString& productId, const QString& aliasIds);
