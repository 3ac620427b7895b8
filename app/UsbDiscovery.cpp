#include "UsbDiscovery.h"

// Placeholder until USB discovery lands: finds nothing.
QString EnumUsbPrinters() { return QString(); }
BOOL MatchProductId(const QString&, const QString&, const QString&) { return FALSE; }
