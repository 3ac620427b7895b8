#pragma once
// Serial ports beyond COM1..COM15: USB serial adapters and the USB-CDC ports of
// printers, which Linux names ttyUSB<n> and ttyACM<n>.
#include <QString>
#include <QStringList>

// The USB serial devices present, by path: <folder>/ttyUSB<n> in number order, then
// <folder>/ttyACM<n>; character devices only (a link to one counts). Empty when none.
QStringList EnumUsbSerialPorts();
// Tests point the device folder elsewhere; an empty text restores "/dev".
void SetSerialDeviceRoot(const QString& folder);
