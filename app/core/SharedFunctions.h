#pragma once
// Small functions several subsystems share.
#include "link/WinTypes.h"
#include <QString>

class QComboBox;

// Full path of the running executable (empty when it cannot be found).
QString GetExecutablePath();
// Folder part of a file path: everything before its last separator ("/" or "\"), no
// trailing separator; empty for a name without a separator.
QString FolderOfPath(const QString& path);
// Folder of the executable, without a trailing separator; also stored in folder.
QString& GetExeDirectory(QString& folder);
// Always FALSE here: there is no Windows 95 family.
BOOL IsWin9x();
// Conversions between the system code page (UTF-8 here) and wide text. The whole output
// is cleared first. Return the characters/bytes written, 0 for empty input, -1 when the
// output is too small (it then stays cleared). The output is terminated only when the
// conversion is shorter than the output.
int AnsiToWide(wchar_t* pOut, const char* pIn, int nOutChars);
int WideToAnsi(char* pOut, const wchar_t* pIn, int nOutBytes);
// Fills combo from the ";"-separated string-table text id (at most nMost items when > 0);
// the text is loaded into g_strMessage.
void FillComboFromString(UINT nID, QComboBox* pCombo, int nMost);
// The same from a ready text.
void FillComboFromText(const QString& text, QComboBox* pCombo, int nMost);
// Grows *ppBuffer (malloc'd, or NULL) by nAdd bytes keeping its contents; *pSize gets the
// new size. On failure (no memory, or a size that overflows or is negative) frees the old
// block: *ppBuffer NULL, *pSize 0, FALSE.
BOOL GrowBuffer(int nAdd, BYTE** ppBuffer, int* pSize);
