/*
 * Helpers for paths, text conversion, combo boxes and malloc'd buffers. Two of them build on
 * others: the executable's folder is cut from its path, and filling a combo by string id loads the
 * text and passes it to the function that splits it. The converters and GrowBuffer report failure
 * by their return value and leave no partial result behind.
 */
#include "app/core/SharedFunctions.h"
#include "res/Messages.h"
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

QString GetExecutablePath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Before the application object exists (or without one).
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString FolderOfPath(const QString& path)
{
    const int cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (cut < 0)
        return QString();
    return path.left(cut);
}

QString& GetExeDirectory(QString& folder)
{
    folder = FolderOfPath(GetExecutablePath());
    return folder;
}

BOOL IsWin9x()
{
    return FALSE;
}

int AnsiToWide(wchar_t* pOut, const char* pIn, int nOutChars)
{
    if (pOut && nOutChars > 0)
        std::memset(pOut, 0, sizeof(wchar_t) * size_t(nOutChars));
    if (!pIn || !*pIn)
        return 0;
    const std::wstring wide = QString::fromUtf8(pIn).toStdWString();
    if (wide.empty())
        return 0;
    // Compared in wide characters after decoding, with no room asked for a terminator: "abc" fits
    // into 3 and is then unterminated, while 4 leaves a zero at the end.
    if (!pOut || wide.size() > size_t(std::max(nOutChars, 0)))
        return -1;
    std::memcpy(pOut, wide.data(), sizeof(wchar_t) * wide.size());
    return int(wide.size());
}

int WideToAnsi(char* pOut, const wchar_t* pIn, int nOutBytes)
{
    if (pOut && nOutBytes > 0)
        std::memset(pOut, 0, size_t(nOutBytes));
    if (!pIn || !*pIn)
        return 0;
    const QByteArray bytes = QString::fromStdWString(std::wstring(pIn)).toUtf8();
    if (bytes.isEmpty())
        return 0;
    // Counted in UTF-8 bytes: a single "é" needs 2, so an output of 1 gives -1 rather than half a
    // character.
    if (!pOut || bytes.size() > qsizetype(std::max(nOutBytes, 0)))
        return -1;
    std::memcpy(pOut, bytes.constData(), size_t(bytes.size()));
    return int(bytes.size());
}

void FillComboFromText(const QString& text, QComboBox* pCombo, int nMost)
{
    if (!pCombo)
        return;
    pCombo->clear();
    pCombo->clearEditText();
    const QStringList pieces = text.split(QLatin1Char(';'));
    for (const QString& piece : pieces) {
        // Counts inserted items, so blank pieces do not use up the limit: "A;;B;C" with nMost 2
        // gives A and B.
        if (nMost > 0 && pCombo->count() >= nMost)
            break;
        const QString item = piece.trimmed();
        if (!item.isEmpty())
            pCombo->insertItem(pCombo->count(), item);
    }
}

void FillComboFromString(UINT nID, QComboBox* pCombo, int nMost)
{
    if (!pCombo)
        return;
    g_strMessage = LoadStringId(nID);
    FillComboFromText(g_strMessage, pCombo, nMost);
}

BOOL GrowBuffer(int nAdd, BYTE** ppBuffer, int* pSize)
{
    if (!ppBuffer || !pSize)
        return FALSE;
    // Computed in long long so that the sum cannot overflow before the range check; a NULL buffer
    // counts as 0 bytes whatever *pSize holds.
    const long long oldSize = *ppBuffer ? std::max(*pSize, 0) : 0;
    const long long newSize = oldSize + nAdd;
    BYTE* pNew = nullptr;
    // A new size of 0 still asks for 1 byte, so that a null pNew means failure alone.
    if (newSize >= 0 && newSize <= INT_MAX)
        pNew = static_cast<BYTE*>(std::malloc(newSize > 0 ? size_t(newSize) : 1));
    if (!pNew) {
        std::free(*ppBuffer);
        *ppBuffer = nullptr;
        *pSize = 0;
        return FALSE;
    }
    // A negative growth keeps only what fits.
    if (*ppBuffer && oldSize > 0)
        std::memcpy(pNew, *ppBuffer, size_t(std::min(oldSize, newSize)));
    std::free(*ppBuffer);
    *ppBuffer = pNew;
    *pSize = int(newSize);
    return TRUE;
}
