/*
 * Turns the build's version numbers and fixed names into the version block and the title text.
 * LoadVersionInfo fills the block, and MakeTitleText builds the title from it, or falls back to
 * string 105 when told that loading failed. Either way the string it loads stays in g_strMessage.
 */
#include "app/core/Version.h"
#include "res/Messages.h"

namespace {
// From the build (the project's four-part version).
constexpr int kMajor = TSY_VERSION_MAJOR + 0;
// With a macro that expands to nothing, + 0 still compiles and gives 0.
constexpr int kMinor = TSY_VERSION_MINOR + 0;
constexpr int kPatch = TSY_VERSION_PATCH + 0;
constexpr int kTweak = TSY_VERSION_TWEAK + 0;

const char kProductName[] = "Tessaly";
const char kCompanyName[] = "VALMO";
const char kLegalCopyright[] = "Copyright (C) VALMO";
} // namespace

QString FormatProductVersion(int major, int minor, int build, int fourth)
{
    if (fourth == 0)
        return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(build);
    return QStringLiteral("%1.%2.%3 Beta %4").arg(major).arg(minor).arg(build).arg(fourth);
}

QString GetProductVersionText()
{
    return FormatProductVersion(kMajor, kMinor, kPatch, kTweak);
}

BOOL LoadVersionInfo(_VERSION_INFO* pInfo)
{
    if (!pInfo)
        return FALSE;
    pInfo->strCompanyName = QString::fromLatin1(kCompanyName);
    pInfo->strFileVersion = QStringLiteral("%1.%2.%3.%4").arg(kMajor).arg(kMinor).arg(kPatch).arg(kTweak);
    pInfo->strLegalCopyright = QString::fromLatin1(kLegalCopyright);
    pInfo->strProductName = QString::fromLatin1(kProductName);
    pInfo->strVersion = GetProductVersionText();
    return pInfo->strProductName.isEmpty() ? FALSE : TRUE;
}

QString MakeTitleText(const _VERSION_INFO* pInfo, BOOL bLoaded)
{
    if (!pInfo || !bLoaded) {
        g_strMessage = LoadStringId(105);
        return g_strMessage;
    }
    g_strMessage = LoadStringId(578);
    // One arg call fills all three places in a single pass, so a %1 inside an inserted text is not
    // replaced.
    return QStringLiteral("%1 (%2 %3)").arg(pInfo->strProductName, g_strMessage, pInfo->strVersion);
}
