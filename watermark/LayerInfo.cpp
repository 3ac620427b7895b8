#include "LayerInfo.h"

#include "nvtool/imagekit/ImageKit.h"

#include <algorithm>
#include <cstring>

QString LayerFont::FaceName() const
{
    int n = 0;
    while (n < 32 && lfFaceName[n] != 0)
        ++n;
    return QString::fromUtf16(lfFaceName, n);
}

void LayerFont::SetFaceName(const QString& face)
{
    std::memset(lfFaceName, 0, sizeof(lfFaceName));
    // 31 characters at most: the name keeps its terminator.
    const int n = std::min<int>(int(face.size()), 31);
    for (int i = 0; i < n; ++i)
        lfFaceName[i] = face.at(i).unicode();
}

bool LayerFont::operator==(const LayerFont& o) const
{
    return lfHeight == o.lfHeight && lfWidth == o.lfWidth && lfEscapement == o.lfEscapement &&
           lfOrientation == o.lfOrientation && lfWeight == o.lfWeight && lfItalic == o.lfItalic &&
           lfUnderline == o.lfUnderline && lfStrikeOut == o.lfStrikeOut && lfCharSet == o.lfCharSet &&
           lfOutPrecision == o.lfOutPrecision && lfClipPrecision == o.lfClipPrecision &&
           lfQuality == o.lfQuality && lfPitchAndFamily == o.lfPitchAndFamily &&
           std::memcmp(lfFaceName, o.lfFaceName, sizeof(lfFaceName)) == 0;
}

QImage LoadPictureFile(const QString& strPath, int nPageWidth, int nPageHeight)
{
    // Transparent dots keep the colours they are stored with, as the page always drew them.
    CxImage img;
    if (!img.LoadToFit(strPath, CXIMAGE_FORMAT_BY_CONTENT, DWORD(std::max(nPageWidth, 0)),
            DWORD(std::max(nPageHeight, 0)), true))
        return QImage();
    return img.ToQImage();
}

BOOL _LAYER_INFO::LoadBitmap(const QString& strPath, int nPageWidth, int nPageHeight)
{
    hBitmap = QImage();
    nType = LAYER_BITMAP;
    QImage img = LoadPictureFile(strPath, nPageWidth, nPageHeight);
    if (img.isNull())
        return FALSE;
    hBitmap = img;
    strBitmapPath = strPath;
    rcPos.right = std::int32_t(std::min<std::int64_t>(std::int64_t(rcPos.left) + img.width(), INT32_MAX));
    rcPos.bottom = std::int32_t(std::min<std::int64_t>(std::int64_t(rcPos.top) + img.height(), INT32_MAX));
    return TRUE;
}

namespace {
bool IsHorizontal(int nRotate) { return nRotate == 0 || nRotate == 3; }
bool IsVertical(int nRotate) { return nRotate == 1 || nRotate == 2; }
} // namespace

BOOL _LAYER_INFO::SetText(const QString& text, const LayerFont& font, COLORREF colour, int rotate, int nCharSize)
{
    strText = text;
    lfFont = font;
    crText = colour;
    nType = LAYER_TEXT;
    const std::int64_t ns = std::int64_t(text.size()) * nCharSize;
    std::int64_t dr = 0;
    std::int64_t db = 0;
    // Only a change between the two orientations (or the first rotation given) resizes;
    // "no rotation" and unknown codes count with neither.
    if (nRotate == -1 && IsHorizontal(rotate)) {
        dr = ns;
        db = 50;
    } else if (nRotate == -1 && IsVertical(rotate)) {
        dr = 50;
        db = ns;
    } else if (IsHorizontal(nRotate) && IsVertical(rotate)) {
        dr = 50 - ns;
        db = ns - 50;
    } else if (IsVertical(nRotate) && IsHorizontal(rotate)) {
        dr = ns - 50;
        db = 50 - ns;
    }
    rcPos.right = std::int32_t(rcPos.right + dr);
    rcPos.bottom = std::int32_t(rcPos.bottom + db);
    nRotate = rotate;
    return TRUE;
}

void _LAYER_INFO::GetHandleRect(int nHandle, LayerRect* pRect) const
{
    if (!pRect)
        return;
    const int midX = int(rcPos.left + (std::int64_t(rcPos.right) - rcPos.left) / 2);
    const int midY = int(rcPos.top + (std::int64_t(rcPos.bottom) - rcPos.top) / 2);
    int x = 0;
    int y = 0;
    switch (nHandle) {
    case 1: x = rcPos.left; y = rcPos.top; break;
    case 2: x = midX; y = rcPos.top; break;
    case 3: x = rcPos.right; y = rcPos.top; break;
    case 4: x = rcPos.left; y = midY; break;
    case 5: x = rcPos.right; y = midY; break;
    case 6: x = rcPos.left; y = rcPos.bottom; break;
    case 7: x = midX; y = rcPos.bottom; break;
    case 8: x = rcPos.right; y = rcPos.bottom; break;
    default: *pRect = LayerRect{}; return;
    }
    // Handles of an object at the edge of the coordinate range stay inside it.
    auto at = [](int v, int d) { return std::int32_t(std::clamp<std::int64_t>(std::int64_t(v) + d, INT32_MIN, INT32_MAX)); };
    *pRect = LayerRect{at(x, -4), at(y, -4), at(x, 4), at(y, 4)};
}
