#pragma once
// Printer identification after the port settings are in place: the port is opened, the
// printer reset, and its model name and type byte asked for and checked against the
// model table. No widgets: the main dialog turns the result into its messages.
#include "app/core/PrinterInfo.h"
#include "link/WinTypes.h"
#include <QString>

namespace Identify {

enum class Outcome {
    Connected,     // the record is the printer's
    OpenFailed,    // the port did not open
    ResetRefused,  // ESC @ was not taken whole
    UnknownName,   // GS I C named no accepted model
    WrongTypeByte, // GS I 3 brought none of the record's type bytes
};

struct Result {
    Outcome outcome = Outcome::OpenFailed;
    // The accepted record (Connected, and the named record on WrongTypeByte).
    _PRINTER_INFO* pInfo = nullptr;
    // The name the printer reported (empty before it was asked).
    QString strReported;
    // WrongTypeByte: the model name shown must be cleared (the table has other models).
    bool bClearModelName = false;
};

// Runs the sequence on g_PortMng, whose settings are already set for nInterface. The port
// stays as it is: on a failure the caller closes it.
Result Run(int nInterface, const QString& strTarget);

// The accepted record for a reported name, or nullptr.
_PRINTER_INFO* ResolveModel(const QString& strTarget, const QString& strReported);
// True when a GS I 3 type byte is one of the record's (an FF entry matches nothing).
bool TypeByteAccepted(const _PRINTER_INFO* pInfo, BYTE b);

} // namespace Identify
