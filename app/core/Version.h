#pragma once
// The program's version block and the title text built from it.
#include "link/WinTypes.h"
#include <QString>

struct _VERSION_INFO {
    QString strCompanyName;
    QString strLegalCopyright;
    QString strFileVersion;
    QString strProductName;
    QString strVersion;
};

// Fills pInfo from the version block built into the program. TRUE when it has a
// product name.
BOOL LoadVersionInfo(_VERSION_INFO* pInfo);
// The product version as shown: "1.1.0", or "1.1.0 Beta 3" when its fourth number is 3.
QString GetProductVersionText();
QString FormatProductVersion(int major, int minor, int build, int fourth);
// The main dialog's title: "<product> (Version <version>)" when the version block loaded,
// else string 105.
QString MakeTitleText(const _VERSION_INFO* pInfo, BOOL bLoaded);
