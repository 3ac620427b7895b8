#pragma once
// The NV image list as it is kept between runs: one text value per picture, named
// "image001", "image002", ..., holding the picture's path followed by a fixed-width
// tail of its conversion settings. Widget-free.
#include "link/WinTypes.h"
#include <QString>
#include <QStringList>

// Root and key of the stored list (the machine-wide key of the original lives in a
// group of the user's profile here).
extern const char* const NV_IMAGELIST_ROOT;   // "HKEY_LOCAL_MACHINE"
extern const char* const NV_IMAGELIST_KEY;    // "Software\VALMO\Tessaly\NV\Imagelist"

// Characters of the tail that follows the path: ",%02d,%03d,%03d,%03d,%d,%03d,%d".
constexpr int NV_IMAGELIST_TAIL_LENGTH = 23;
// Most values read back; every record allows 256 pictures, so all of them return.
constexpr int NV_IMAGELIST_MAX_VALUES = 256;

// The dither methods of the dither combo's rows.
extern const int g_nDitherMethods[5]; // {-1, 0, 1, 7, 8}

// One stored entry.
struct NVImageListEntry {
    QString strPath;
    int nDither = 0;
    int nBrightness = 0;
    int nType = 0;
};

// Value name of position n (1-based): "image%03d".
QString NVImageListValueName(int n);

// The stored text: path, then the tail with nDither, the reserved zeros, nBrightness
// and nType.
QString FormatImageListValue(const QString& strPath, int nDither, int nReserved1, int byReserved1,
    int byReserved2, int nReserved2, int nBrightness, int nType);

// Reads a stored text. The tail has a fixed width, so it is taken from the end and a
// comma in the path is kept. A text without a well-formed tail is read the old way: the
// path ends at its first comma (all of it without one) and the numbers after that comma
// are read by position (0 where the text is too short). A dither method that the combo
// does not offer becomes -1 and the brightness is kept within -30..30.
NVImageListEntry ParseImageListValue(const QString& strValue);

// Reads values image001, image002, ... up to the first missing one (at most
// NV_IMAGELIST_MAX_VALUES).
QStringList LoadImageListValues();

// Deletes the stored list and writes values from image001 on, all in one write of the
// profile. Returns how many were written (0 when the profile could not be written); the
// first failing write ends the saving.
int SaveImageListValues(const QStringList& values);
