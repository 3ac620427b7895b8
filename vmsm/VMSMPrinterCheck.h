#pragma once
// The settings manager's printer check and the labels it reads (GS I A, E, C), over
// g_PortMng and the reply reader. No widgets: the manager shows what comes back.
#include "app/core/PrinterInfo.h"
#include <QByteArray>
#include <QString>
#include <functional>

struct VmsmVersionLabels {
    QString strFirmware; // GS I A
    QString strFonts;    // GS I E
};

// Asks for the firmware and the font labels. Byte interfaces drop what waits before
// the first reply and what is left of each reply up to its NUL.
VmsmVersionLabels ReadVersionLabels();

struct VmsmModelLabel {
    QByteArray name; // as read
    bool bBlock = false; // read as one block (else byte by byte, reported as it grew)
};

// Asks for the model name (GS I C); asked runs once the command is written, and on byte
// interfaces grown runs after each byte with the name so far. Either may be empty.
VmsmModelLabel ReadModelLabel(const std::function<void()>& asked,
                              const std::function<void(const QByteArray&)>& grown);

struct VmsmCheckHooks {
    std::function<void(int nPos)> progress; // 30, 60 and 90 as the check goes on
    std::function<void()> labels;           // after the reset was taken, before GS I 3
};

struct VmsmCheckResult {
    bool bResetTaken = false; // ESC @ went out (GS I 3 is asked only then)
    bool bMatch = false;      // a type byte of the record came back
};

// ESC @, then GS I 3 and the type byte against pInfo's (none matches without a record).
// Byte interfaces listen on for further type bytes without a match, also when the reset
// was not taken.
VmsmCheckResult CheckPrinterType(const _PRINTER_INFO* pInfo, const VmsmCheckHooks& hooks);
