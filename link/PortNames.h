#pragma once
// Port names as the operator knows them and the device nodes behind them.
//   "COM1".."COM15" (also behind the "\\.\" prefix) -> /dev/ttyS0..
//   "LPT1".."LPT5"                                 -> /dev/lp0..
//   an absolute path                                -> itself (must be a character device)
#include <QString>

// Device path of a port name; empty when the name is none of the forms above.
QString PortDevicePath(const QString& strPortName);

// Opens path as a character device with flags (O_NOCTTY | O_CLOEXEC are added, O_CREAT
// and O_TRUNC are never used). Returns the descriptor, or -1 with errno set: ENOENT for
// an empty path, ENODEV when the path is not a character device (nothing is opened then).
int OpenCharDevice(const QString& path, int flags);

// True when path is absolute and names a terminal character device (a serial line, a
// pseudo-terminal), also through links. sysfs tells for the devices it knows, without
// opening them; any other character device is opened for a moment (non-blocking, never
// as controlling terminal) and asked. Anything that is not a character device is never
// opened.
bool IsTerminalDevice(const QString& path);

// Routes a COM or LPT name to another device node (tests route "COM1" to a
// pseudo-terminal); an empty path removes the route. Names compare without the "\\.\".
void SetPortRoute(const QString& strPortName, const QString& path);
