#include "LayerInfo.h"

#include "LayerPictures.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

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

namespace {
// One axis of ShownPictureDots: the picture dots [*from, *from + *count) from the
// rectangle's edges lo and hi.
void ShownAxis(std::int32_t lo, std::int32_t hi, int* from, int* count)
{
    // Page dot 0 lies this far into the picture; no picture is as long as 2^30 dots.
    const std::int64_t start = std::min<std::int64_t>(std::max<std::int64_t>(0, -std::int64_t(lo)), 1 << 30);
    *from = int(start);
    *count = int(std::clamp<std::int64_t>(std::int64_t(hi) - lo - start, 0, kMaxPageDots));
}
} // namespace

QRect ShownPictureDots(const LayerRect& rc)
{
    int x = 0, w = 0, y = 0, h = 0;
    ShownAxis(rc.left, rc.right, &x, &w);
    ShownAxis(rc.top, rc.bottom, &y, &h);
    return w > 0 && h > 0 ? QRect(x, y, w, h) : QRect();
}

void TakePictureSize(LayerRect& rc, const QSize& size)
{
    rc.right = std::int32_t(std::min<std::int64_t>(std::int64_t(rc.left) + size.width(), INT32_MAX));
    rc.bottom = std::int32_t(std::min<std::int64_t>(std::int64_t(rc.top) + size.height(), INT32_MAX));
}

PictureStamp StampPictureFile(const QString& strPath)
{
    PictureStamp s;
    struct stat st;
    if (::stat(QFile::encodeName(strPath).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.device = std::uint64_t(st.st_dev);
    s.inode = std::uint64_t(st.st_ino);
    s.size = std::int64_t(st.st_size);
    s.modified = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changed = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

std::vector<std::shared_ptr<const LayerPicture>> LoadPictureFile(const QString& strPath, const std::vector<QRect>& parts)
{
    // Taken before the read: a change while it runs makes the file differ from it later.
    const PictureStamp stamp = StampPictureFile(strPath);
    CxPictureFile file;
    if (!file.Load(strPath, CXIMAGE_FORMAT_BY_CONTENT))
        return {};
    std::vector<std::shared_ptr<const LayerPicture>> pictures;
    for (const QRect& part : parts) {
        auto picture = std::make_shared<LayerPicture>();
        picture->size = file.Size();
        picture->stamp = stamp;
        picture->rcKept = part & QRect(QPoint(0, 0), file.Size());
        if (!picture->rcKept.isEmpty()) {
            picture->dots = file.TakePart(picture->rcKept);
            if (picture->dots.isNull())
                return {};
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

BOOL _LAYER_INFO::LoadBitmap(const QString& strPath)
{
    hBitmap.reset();
    nType = LAYER_BITMAP;
    // The very read of a picture chosen in the tool: stamped before it, the rectangle
    // taking the picture's size, accepted though the object shows none of it.
    LayerList none;
    return CLayerPictures().Choose(none, *this, strPath, nullptr) ? TRUE : FALSE;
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
