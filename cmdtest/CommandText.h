#pragma once
// The command test editor's text rules, free of widgets: hexadecimal text to bytes (the
// token rule of "Write Command" and the pair rule of command files), bytes back to text,
// the ready-made command texts and the fixed print streams.
#include "link/WinTypes.h"
#include <QByteArray>
#include <QString>

// Texts the append buttons add; each ends with one space.
extern const char* const CMD_TEXT_FONT_A;
extern const char* const CMD_TEXT_FONT_B;
extern const char* const CMD_TEXT_BOLD_ON;
extern const char* const CMD_TEXT_BOLD_OFF;
extern const char* const CMD_TEXT_UNDERLINE_ON;
extern const char* const CMD_TEXT_UNDERLINE_OFF;
extern const char* const CMD_TEXT_ALIGN_LEFT;
extern const char* const CMD_TEXT_ALIGN_CENTER;
extern const char* const CMD_TEXT_ALIGN_RIGHT;
extern const char* const CMD_TEXT_PAPER_CUT;
extern const char* const CMD_TEXT_FEED;
extern const char* const CMD_TEXT_DRAWER1;
extern const char* const CMD_TEXT_DRAWER2;

// Number of entries of the code page list (string 107) and of its code table.
constexpr int CMD_CODEPAGE_COUNT = 38;

// The bytes "Write Command" sends for the editor text (line breaks as CR LF): tokens
// split at spaces, one or two bytes a token, from its first four characters.
QByteArray CommandTextToBytes(const QString& strText);

// Command file pair parser: reads nLength narrow characters of pText, stores the bytes
// into pOut (room for at least 2 * nLength + 1 bytes) and a 0 byte behind them. Returns
// the number of bytes stored (0 for a text of separators only).
int ParseHexText(BYTE* pOut, int nLength, const char* pText);

// The editor text as the narrow text a command file is parsed from: one byte for each
// character, characters outside 7-bit ASCII as '?' (they are no hexadecimal digits).
QByteArray CommandTextToNarrow(const QString& strText);

// The bytes a saved command file holds for the editor text.
QByteArray CommandTextToFileBytes(const QString& strText);

// The editor text for loaded bytes: "%.2x " for each byte.
QString BytesToCommandText(const QByteArray& data);

// Line spacing text: "1b 32 " for the default, else "1b 33 " and the value as two
// lower-case hexadecimal digits and a space.
QString LineSpacingText(BOOL bDefault, int nLineSpacing);

// "1b 74 " and the code of list index nIndex; empty for an index outside the table.
QString CodepageText(int nIndex);
// The printer's code table number for list index nIndex (-1 outside the table).
int CodepageCode(int nIndex);

// The test print: "Command test string : Line %d\n" for 1 to 5 (145 bytes).
QByteArray TestStringBytes();

// GS V 66 0: feed and cut, written after the test print.
extern const BYTE CMD_BYTES_CUT[4];
// GS ( A with n 1 and m 2: the printer's self-test print.
extern const BYTE CMD_BYTES_SELF_TEST[7];
