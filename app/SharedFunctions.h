#pragma once
// Small functions several subsystems share.
#include "link/WinTypes.h"
#include <QString>

class QComboBox;

// Folder of the executable, without a trailing separator; also stored in folder.
QString& GetExeDirectory(QString& folder);
// Always FALSE here: there is no Windows 95 family.
BOOL IsWin9x();
// Conversions between the system code page (UTF-8 here) and wide text. Return the
// characters/bytes written, 0 for empty input, -1 when the output is too small.
int AnsiToWide(wchar_t* pOut, const char* pIn, int nOutChars);
int WideToAnsi(char* pOut, const wchar_t* pIn, int nOutBytes);
// Fills combo from the ";"-separated string-table text id (at most nMost items when > 0).
void FillComboFromString(UINT nID, QComboBox* pCombo, int nMost);
// Grows *ppBuffer by nAdd bytes keeping its contents; on failure frees it: NULL, size 0, FALSE.
BOOL GrowBuffer(int nAdd, BYTE** ppBuffer, int* pSize);
