#pragma once
// One object of a watermark page and the helpers that give it its content.
#include "link/WinTypes.h"
#include "nvtool/imagekit/ImageKit.h"
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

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

// Page height and width in dots, each 0..kMaxPageDots: a larger page could not be
// drawn or rastered in memory (and a negative one not at all).
constexpr int kMaxPageDots = 4096;

// A picture file as stat sees it; two equal stamps mean the file has not changed (a write
// in place moves the change time even when the modification time is put back).
struct PictureStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0; // nanoseconds
    std::int64_t changed = 0;  // nanoseconds
    bool operator==(const PictureStamp& o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size
            && modified == o.modified && changed == o.changed;
    }
    bool operator!=(const PictureStamp& o) const { return !(*this == o); }
};
// The stamp of the file at strPath now (exists false when stat fails).
PictureStamp StampPictureFile(const QString& strPath);

// What an object keeps of its picture file. A page copies a picture unscaled from its
// top left corner into the object's rectangle, so at any page size it shows at most
// kMaxPageDots x kMaxPageDots dots of it, from where the rectangle crosses the page's
// top left corner (ShownPictureDots): only those are kept, and more is read from the
// file when the rectangle moves or grows past them (CLayerPictures). Objects that show
// dots close together share one.
struct LayerPicture {
    QSize size;   // the whole picture, as its file gives it
    QRect rcKept; // the dots held, in the picture's coordinates; empty when none are shown
    QImage dots;  // those dots in a form Qt draws (CxPictureFile::TakePart), rcKept's top left corner at (0, 0)
    PictureStamp stamp; // the file as it was just before the read these came from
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
    std::shared_ptr<const LayerPicture> hBitmap; // null when the object has no picture
    QString strBitmapPath;
    QString strText;
    LayerFont lfFont;
    COLORREF crText = 0;
    int nRotate = -1;
    int nLineWidth = 1;
    COLORREF crLine = CLR_NONE_WM;
    COLORREF crFill = CLR_NONE_WM;

    // Makes this a bitmap object from a picture file (BMP, JPEG, GIF or PNG); the
    // rectangle takes the picture's own width and height. FALSE when the file cannot be
    // read or decoded: the object is then left without a picture and its path and
    // rectangle stay as they were.
    BOOL LoadBitmap(const QString& strPath);
    // Makes this a text object and adapts the rectangle to a change of orientation.
    BOOL SetText(const QString& strText, const LayerFont& lfFont, COLORREF crText, int nRotate, int nCharSize);
    // The 8 x 8 square of resize handle 1..8 (an empty rectangle for any other number).
    void GetHandleRect(int nHandle, LayerRect* pRect) const;
};

using LayerList = std::vector<std::unique_ptr<_LAYER_INFO>>; // index 0 = head (topmost)

// The dots of its picture that a page of any size can show of an object with rectangle
// rc, in the picture's coordinates (not clipped to the picture): at most kMaxPageDots
// either way from where the rectangle crosses the page's top left corner, and no further
// than the rectangle reaches. Empty when nothing can show.
QRect ShownPictureDots(const LayerRect& rc);
// An object given a picture of that size takes it as its rectangle from its top left
// corner (stopping at the end of the coordinate range).
void TakePictureSize(LayerRect& rc, const QSize& size);
// Decodes a picture file through the imaging kit, its format told by its content, once,
// and keeps of it each of parts (picture coordinates; see LayerPicture). Transparent dots
// keep the colours they are stored with, as the page always drew them. Each picture
// carries the file's stamp from just before the read. Empty when the file cannot be read
// or decoded.
std::vector<std::shared_ptr<const LayerPicture>> LoadPictureFile(const QString& strPath, const std::vector<QRect>& parts);

// A COLORREF (0x00BBGGRR) as an opaque Qt colour.
inline QRgb ColorRefToRgb(COLORREF c)
{
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
inline COLORREF RgbToColorRef(QRgb c)
{
    return COLORREF(qRed(c)) | (COLORREF(qGreen(c)) << 8) | (COLORREF(qBlue(c)) << 16);
}
