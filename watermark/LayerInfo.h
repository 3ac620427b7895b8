#pragma once
// One object of a watermark page and the helpers that give it its content.
#include "link/WinTypes.h"
#include <QImage>
#include <QString>
#include <cstdint>

using COLORREF = DWORD;
// "No colour": no pen, no fill, no text.
constexpr COLORREF CLR_NONE_WM = 0xFFFFFFFFu;

// A page rectangle in dots, with the Windows meaning: right and bottom are exclusive.
struct LayerRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const LayerRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// The font of a text object, field for field as the watermark file stores it (92 bytes).
struct LayerFont {
    std::int32_t lfHeight = 0;
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = 400;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 1;        // DEFAULT_CHARSET
    BYTE lfOutPrecision = 2;   // OUT_CHARACTER_PRECIS
    BYTE lfClipPrecision = 1;  // CLIP_CHARACTER_PRECIS
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char16_t lfFaceName[32] = {u'A', u'r', u'i', u'a', u'l'};

    QString FaceName() const;
    void SetFaceName(const QString& face);
    bool operator==(const LayerFont& o) const;
};

enum {
    LAYER_BITMAP = 0,
    LAYER_TEXT = 1,
    LAYER_LINE = 2,
    LAYER_RECTANGLE = 3,
    LAYER_ELLIPSE = 4,
};

struct _LAYER_INFO {
    int nState = 0; // 0 idle, 1 selected, 2 being resized
    int nType = 0;
    LayerRect rcPos{0, 0, 100, 100};
    QImage hBitmap; // null when the object has no picture
    QString strBitmapPath;
    QString strText;
    LayerFont lfFont;
    COLORREF crText = 0;
    int nRotate = -1;
    int nLineWidth = 1;
    COLORREF crLine = CLR_NONE_WM;
    COLORREF crFill = CLR_NONE_WM;

    // Makes this a bitmap object from a picture file (BMP, JPEG, GIF or PNG), kept at
    // most at the page's size (see LoadPictureFile); the rectangle takes the kept size.
    // FALSE when the file cannot be read or decoded: the object is then left without a
    // picture and its path and rectangle stay as they were.
    BOOL LoadBitmap(const QString& strPath, int nPageWidth, int nPageHeight);
    // Makes this a text object and adapts the rectangle to a change of orientation.
    BOOL SetText(const QString& strText, const LayerFont& lfFont, COLORREF crText, int nRotate, int nCharSize);
    // The 8 x 8 square of resize handle 1..8 (an empty rectangle for any other number).
    void GetHandleRect(int nHandle, LayerRect* pRect) const;
};

// Decodes a picture file through the imaging kit, its format told by its content, and
// keeps it at most at nPageWidth x nPageHeight: a larger picture is scaled down when it
// is read (nearest pixel, proportions kept, at least one dot), one that fits is kept as
// it is. A null image when it cannot be read.
QImage LoadPictureFile(const QString& strPath, int nPageWidth, int nPageHeight);

// A COLORREF (0x00BBGGRR) as an opaque Qt colour.
inline QRgb ColorRefToRgb(COLORREF c)
{
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
inline COLORREF RgbToColorRef(QRgb c)
{
    return COLORREF(qRed(c)) | (COLORREF(qGreen(c)) << 8) | (COLORREF(qBlue(c)) << 16);
}
