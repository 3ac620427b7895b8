/*
 * Turns the pictures of the image list into blocks of printer data. Each NVBuild function resets
 * the result, renders the pictures one after another, packs the pixels with a CJImage3 method and
 * lets AddItem() take the block and keep the totals. A null entry is skipped, and a picture that
 * cannot be rendered or packed is left out with a message while the others go on; the function
 * returns FALSE when no item remains. In every packed byte the highest bit is the first dot, the
 * topmost in column formats and the leftmost in raster formats.
 */
#include "nvtool/NVBuilders.h"
#include "res/Messages.h"
#include <cstring>

const char* const NV_HEAD_ITEM_NAME = "HeadCommnad";

namespace {
constexpr long kMaxNVBitImageBytes = 250000;
constexpr long kMaxPlaneBytes = 256000;
// At this width the longer pass of a band, the colour pass, takes 8 + 7989 + 3 = 8000 bytes; the 2
// * w + 20 bytes are both passes together.
constexpr UINT kMaxBandWidth = 7989; // a band of 2 * w + 20 bytes fits 8000 bytes

enum class Band { White, Black, Colour };

// Only exact white and exact black count as such; (254, 254, 254) already belongs to the colour
// pass. Positions outside the picture read as white and so print nothing in either pass.
Band BandClass(COLORREF c)
{
    BYTE r = ColorRefR(c), g = ColorRefG(c), b = ColorRefB(c);
    if (r == 255 && g == 255 && b == 255)
        return Band::White;
    if (r == 0 && g == 0 && b == 0)
        return Band::Black;
    return Band::Colour;
}

// The array does not carry its length, so the caller has to pass v.size() on separately.
std::unique_ptr<BYTE[]> Copy(const std::vector<BYTE>& v)
{
    std::unique_ptr<BYTE[]> p(new BYTE[v.size()]);
    std::memcpy(p.get(), v.data(), v.size());
    return p;
}

// One pass of a band: the black pass and the colour pass over the 8 dot rows
// rows[0..7] (bit 7 the first), ending with ESC J feed.
void AppendPass(std::vector<BYTE>& out, const CNVPixelSource* pSrc, UINT w, BYTE m, const long rows[8], BYTE feed)
{
    // The width goes out low byte first: 384 dots are sent as 0x80, 0x01. With this head and the
    // three bytes before it, the black pass takes w + 9 bytes and the colour pass w + 11.
    const BYTE head[5] = {0x1B, 0x2A, m, BYTE(w & 0xFF), BYTE((w >> 8) & 0xFF)};
    for (int pass = 0; pass < 2; ++pass) {
        const Band want = pass == 0 ? Band::Black : Band::Colour;
        out.push_back(0x1B);
        out.push_back(0x72);
        out.push_back(BYTE(pass));
        out.insert(out.end(), head, head + 5);
        for (UINT x = 0; x < w; ++x) {
            BYTE v = 0;
            // The top row lands in bit 7: if only rows[0] and rows[7] match, the byte is 0x81.
            for (int k = 0; k < 8; ++k)
                if (BandClass(pSrc->GetPixel(long(x), rows[k])) == want)
                    v |= BYTE(0x80 >> k);
            out.push_back(v);
        }
        // The black pass ends with a carriage return instead of a feed, so that the colour pass
        // falls on the same rows. Only the colour pass moves the paper.
        if (pass == 0) {
            out.push_back(0x0D);
        } else {
            out.push_back(0x1B);
            out.push_back(0x4A);
            out.push_back(feed);
        }
    }
}

// Cuts the picture into bands of 8 rows. A height of 20 gives bands at 0, 8 and 16, and rows 20 to
// 23 of the last one read as white. The length is added to *pnLength, so the caller must start it
// at 0; on failure it stays untouched.
std::unique_ptr<BYTE[]> Bands(int* pnLength, const CNVPixelSource* pSrc, UINT w, UINT h, BYTE m)
{
    if (!pSrc || w == 0 || w > kMaxBandWidth || h == 0)
        return nullptr;
    std::vector<BYTE> out;
    for (UINT y = 0; y < h; y += 8) {
        long rows[8];
        for (int k = 0; k < 8; ++k)
            rows[k] = long(y) + k;
        // The feed is 16 units for 8 rows because the item builder has halved the height
        // beforehand: each row stands for two of the picture.
        AppendPass(out, pSrc, w, m, rows, 0x10);
    }
    *pnLength += int(out.size());
    return Copy(out);
}

void SetLE16(BYTE* p, UINT v)
{
    p[0] = BYTE(v & 0xFF);
    p[1] = BYTE((v >> 8) & 0xFF);
}
} // namespace

// Types from NV_TYPE_GRAYSCALE up are sent as four planes, hence the factor. It has to agree with
// the plane count chosen in NVBuildNVGraphicsItems().
DWORD NVImageItemMemory(const _NV_IMAGE_ITEM& item)
{
    return item.nType >= NV_TYPE_GRAYSCALE ? 4 * item.dwSize : item.dwSize;
}

// One channel at 240 or below is enough, so pure yellow (255, 255, 0) is dark although it looks
// light, while (241, 241, 241) is not.
bool NVIsDark(COLORREF c)
{
    return ColorRefR(c) <= 240 || ColorRefG(c) <= 240 || ColorRefB(c) <= 240;
}

// The weighted sum is cut, not rounded: pure red gives 76.245 and so 76.
int NVLuma(COLORREF c)
{
    return int(0.299 * ColorRefR(c) + 0.587 * ColorRefG(c) + 0.114 * ColorRefB(c));
}

// The result is a pattern of four bits, one for each plane, and not an even scale, which is why it
// jumps from 0 to 5. A luma of 76 gives 9, binary 1001, which MakeRasterPlanes() puts into the
// first and the last plane. Code 0 leaves the dot blank in all four. The tests run from light to
// dark, so their order matters.
int NVGreyLevelCode(int luma)
{
    if (luma >= 255)
        return 0;
    if (luma >= 219)
        return 5;
    if (luma >= 182)
        return 6;
    if (luma >= 146)
        return 7;
    if (luma >= 91)
        return 8;
    if (luma >= 55)
        return 9;
    if (luma >= 36)
        return 10;
    if (luma >= 18)
        return 11;
    return 12;
}

// Packs the picture column by column, each column from top to bottom, behind a head of two sizes
// in bytes, low byte first. For 10 x 20 dots xBytes is 2 and yBytes 3, so the block is 4 + 16 * 3
// = 52 bytes. On failure *pnLength is left as it was.
std::unique_ptr<BYTE[]> CJImage3::MakeNVBitImage(const CNVPixelSource* pSrc, UINT w, UINT h, int* pnLength)
{
    if (!pSrc || w == 0 || h == 0)
        return nullptr;
    const UINT yBytes = (h + 7) / 8;
    const UINT xBytes = (w + 7) / 8;
    if ((unsigned long long)w * yBytes + 4 > (unsigned long long)kMaxNVBitImageBytes)
        return nullptr;
    const UINT columns = xBytes * 8; // w plus the filler columns
    const size_t length = 4 + size_t(columns) * yBytes;
    // The buffer must start zeroed: the loop below writes only the w real columns, and the filler
    // columns after them have to stay white.
    std::unique_ptr<BYTE[]> p(new BYTE[length]());
    p[0] = BYTE(xBytes & 0xFF);
    p[1] = BYTE(xBytes >> 8);
    p[2] = BYTE(yBytes & 0xFF);
    p[3] = BYTE(yBytes >> 8);
    BYTE* q = p.get() + 4;
    for (UINT x = 0; x < w; ++x)
        for (UINT k = 0; k < yBytes; ++k) {
            BYTE v = 0;
            for (UINT r = 0; r < 8; ++r)
                if (NVIsDark(pSrc->GetPixel(long(x), long(8 * k + r))))
                    v |= BYTE(0x80 >> r);
            *q++ = v;
        }
    *pnLength = int(length);
    return p;
}

std::unique_ptr<BYTE[]> CJImage3::MakeBitImageSingle(int* pnLength, const CNVPixelSource* pSrc, UINT w, UINT h)
{
    return Bands(pnLength, pSrc, w, h, 0x00);
}

std::unique_ptr<BYTE[]> CJImage3::MakeBitImageDouble(int* pnLength, const CNVPixelSource* pSrc, UINT w, UINT h)
{
    return Bands(pnLength, pSrc, w, h, 0x01);
}

std::unique_ptr<BYTE[]> CJImage3::MakeBitImageQuad(const CNVPixelSource* pSrc, UINT w, UINT h, int* pnLength)
{
    if (!pSrc || w == 0 || w > kMaxBandWidth || h == 0)
        return nullptr;
    // Each pass samples every second row over 16 rows; the passes of a pair are fed 1
    // then 7 units. The start rows run 0, 1, 9, 10, 18, ...: one row lower after the
    // feed of 1, eight rows lower after the feed of 7. A pair feeds 8 units while it
    // covers 16 rows, so pairs overlap whatever the start rows; this stream is kept as
    // it stands rather than guessing another interleave.
    std::vector<BYTE> out;
    bool first = true;
    // Here y counts in 64 bits, so the steps cannot wrap for a very large h. With h = 16 the start
    // rows are 0, 1, 9 and 10; sample rows below the picture read as white.
    for (unsigned long long y = 0; y < h;) {
        long rows[8];
        for (int k = 0; k < 8; ++k)
            rows[k] = long(y) + 2 * k;
        AppendPass(out, pSrc, w, 0x01, rows, first ? 0x01 : 0x07);
        y += first ? 1 : 8;
        first = !first;
    }
    *pnLength += int(out.size());
    return Copy(out);
}

// Only sets bits and never clears one, so the planes must come in zeroed, each with room for
// bytesPerRow * h bytes. Returns the size of one plane, or 0 for arguments it does not take.
int CJImage3::MakeRasterPlanes(BYTE* const* planes, const CNVPixelSource* pSrc, UINT w, UINT h, int nColors)
{
    const UINT bytesPerRow = (w + 7) / 8;
    if (!planes || !pSrc || (nColors != 1 && nColors != 4))
        return 0;
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            // Rows are padded to whole bytes. Dot x = 10 of a row is in its byte 1 under the mask
            // 0x20.
            const size_t at = size_t(y) * bytesPerRow + x / 8;
            const BYTE bit = BYTE(0x80 >> (x % 8));
            const COLORREF c = pSrc->GetPixel(long(x), long(y));
            if (nColors == 1) {
                if (NVIsDark(c))
                    planes[0][at] |= bit;
                continue;
            }
            const int code = NVGreyLevelCode(NVLuma(c));
            // The highest of the four code bits belongs to planes[0], the lowest to planes[3].
            for (int l = 1; l <= 4; ++l)
                if ((code >> (4 - l)) & 1)
                    planes[l - 1][at] |= bit;
        }
    return int(size_t(bytesPerRow) * h);
}

std::unique_ptr<BYTE[]> CJImage3::MakeNVGraphics(int* pnLength, const CNVPixelSource* pSrc, UINT w, UINT h,
    const BYTE keyCode[2], int nColors)
{
    *pnLength = 0;
    if (!pSrc || w == 0 || h == 0 || h > 0xFFFF || (nColors != 1 && nColors != 4))
        return nullptr;
    const UINT bytesPerRow = (w + 7) / 8;
    const unsigned long long planeSize = (unsigned long long)bytesPerRow * h;
    // The size limit is checked for one plane with the head, not for the four together. The
    // rounded width must also fit its two-byte field, as h must fit the other.
    if (planeSize + 17 > (unsigned long long)kMaxPlaneBytes || bytesPerRow * 8 > 0xFFFF)
        return nullptr;
    const size_t length = 17 + size_t(nColors) * (1 + size_t(planeSize));
    std::unique_ptr<BYTE[]> p(new BYTE[length]());
    // Counts the bytes that follow the length field, that is, the whole block less its first 7
    // bytes. For 100 x 50 dots in one plane: 13 bytes a row, 650 a plane, a block of 668 and a
    // count of 661.
    const DWORD params = DWORD(nColors) * DWORD(planeSize + 1) + 10;
    p[0] = 0x1D;
    p[1] = 0x38;
    p[2] = 0x4C;
    p[3] = BYTE(params & 0xFF);
    p[4] = BYTE((params >> 8) & 0xFF);
    p[5] = BYTE((params >> 16) & 0xFF);
    p[6] = BYTE((params >> 24) & 0xFF);
    p[7] = 0x30;
    p[8] = 0x43;
    p[9] = 0x34;
    p[10] = keyCode ? keyCode[0] : 0;
    p[11] = keyCode ? keyCode[1] : 0;
    p[12] = BYTE(nColors);
    // The width sent is the padded one, 104 for a picture of 100 dots, so that it matches the
    // bytes of each row.
    SetLE16(p.get() + 13, bytesPerRow * 8);
    SetLE16(p.get() + 15, h);
    BYTE* planes[4] = {};
    for (int i = 0; i < nColors; ++i) {
        BYTE* at = p.get() + 17 + size_t(i) * (1 + size_t(planeSize));
        // Each plane is preceded by a tag byte, 0x31 for the first and one more for each further
        // plane; the plane pointer starts behind it.
        at[0] = BYTE(0x31 + i);
        planes[i] = at + 1;
    }
    MakeRasterPlanes(planes, pSrc, w, h, nColors);
    *pnLength = int(length);
    return p;
}

std::unique_ptr<BYTE[]> CJImage3::MakeTwoColorImage(UINT nMaxWidth, int* pnLength, const CNVPixelSource* pSrc,
    UINT w, UINT h)
{
    *pnLength = 0;
    // A picture that is too wide is cropped on the right here, not scaled.
    if (w > nMaxWidth)
        w = nMaxWidth;
    if (!pSrc || w == 0 || h == 0 || h > 0xFFFF)
        return nullptr;
    const UINT bytesPerRow = (w + 7) / 8;
    const unsigned long long planeSize = (unsigned long long)bytesPerRow * h;
    if (planeSize + 5 > (unsigned long long)kMaxPlaneBytes || bytesPerRow * 8 > 0xFFFF)
        return nullptr;
    const size_t length = 5 + 2 * (1 + size_t(planeSize));
    std::unique_ptr<BYTE[]> p(new BYTE[length]());
    p[0] = 0x02;
    SetLE16(p.get() + 1, bytesPerRow * 8);
    SetLE16(p.get() + 3, h);
    BYTE* black = p.get() + 5;
    // Both pointers first stand on the tag bytes, the second one directly behind the black plane,
    // and move on to the plane data once the tags are written.
    BYTE* colour = black + 1 + planeSize;
    black[0] = 0x31;
    colour[0] = 0x32;
    ++black;
    ++colour;
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            const COLORREF c = pSrc->GetPixel(long(x), long(y));
            if (!NVIsDark(c))
                continue;
            const size_t at = size_t(y) * bytesPerRow + x / 8;
            const BYTE bit = BYTE(0x80 >> (x % 8));
            // Only exact black goes to the black plane; any other dark dot, even (1, 1, 1), goes
            // to the colour plane. A dot is never set in both.
            if (ColorRefR(c) == 0 && ColorRefG(c) == 0 && ColorRefB(c) == 0)
                black[at] |= bit;
            else
                colour[at] |= bit;
        }
    *pnLength = int(length);
    return p;
}

namespace {
// Renders one picture of the list; message 169 when it does not.
std::unique_ptr<CNVPixelSource> RenderItem(const _NV_IMAGE_ITEM& item, UINT nMaxWidth)
{
    std::unique_ptr<CNVPixelSource> src =
        RenderImage(item.strPath, item.nDither, item.nBrightness, item.nType, nMaxWidth);
    if (!src)
        TsyMessageBox(169, MB_ICONWARNING);
    return src;
}

// Takes a built block into a new item; a missing or empty block leaves the picture
// out with message 174.
bool AddItem(NVDownloadBuild& out, const _NV_IMAGE_ITEM& item, std::unique_ptr<BYTE[]> block, int nLength,
    int nImageSize)
{
    if (!block || nLength <= 0) {
        TsyMessageBox(174, MB_ICONWARNING);
        return false;
    }
    auto di = std::make_unique<_NV_DOWNLOAD_ITEM>();
    di->strName = item.strFileName;
    di->nImageSize = nImageSize;
    di->pData = std::move(block);
    di->nLength = nLength;
    out.nTotalLength += nLength;
    out.nImageCount += 1;
    out.items.push_back(std::move(di));
    return true;
}

bool CheckNotEmpty(const std::vector<_NV_IMAGE_ITEM*>& images, NVDownloadBuild& out)
{
    // The reset comes before the check, so even an empty list leaves no items of an earlier build
    // behind.
    out = NVDownloadBuild();
    if (images.empty()) {
        TsyMessageBox(171, MB_ICONINFORMATION);
        return false;
    }
    return true;
}
} // namespace

BOOL NVBuildOldBitImageItems(const std::vector<_NV_IMAGE_ITEM*>& images, int nDensity, UINT nMaxWidth,
    NVDownloadBuild& out)
{
    if (!CheckNotEmpty(images, out))
        return FALSE;
    CJImage3 builder;
    std::vector<BYTE> sizes;
    for (_NV_IMAGE_ITEM* item : images) {
        if (!item)
            continue;
        std::unique_ptr<CNVPixelSource> src = RenderItem(*item, nMaxWidth);
        if (!src)
            continue;
        const UINT w = src->GetWidth(), h = src->GetHeight();
        int nLength = 0;
        std::unique_ptr<BYTE[]> block;
        if (nDensity == NV_DENSITY_SINGLE) {
            // Single density halves the width as well as the height. A picture one dot wide or
            // high shrinks to nothing, gets no block and is left out by AddItem().
            CNVPixelSource half = src->StretchKeepBlack(w / 2, h / 2);
            block = builder.MakeBitImageSingle(&nLength, &half, w / 2, h / 2);
        } else if (nDensity == NV_DENSITY_DOUBLE) {
            CNVPixelSource half = src->StretchKeepBlack(w, h / 2);
            block = builder.MakeBitImageDouble(&nLength, &half, w, h / 2);
        } else {
            // Quad density takes the full picture, since its passes pick every second row
            // themselves.
            block = builder.MakeBitImageQuad(src.get(), w, h, &nLength);
        }
        // The size table holds two bytes a picture.
        if (nLength > 0xFFFF)
            block.reset();
        // A picture left out here must not get a table entry either, or the sizes would no longer
        // line up with the items.
        if (!AddItem(out, *item, std::move(block), nLength, 0))
            continue;
        // This table is high byte first, unlike the sizes inside the blocks: a length of 788 is
        // stored as 0x03, 0x14.
        sizes.push_back(BYTE((nLength >> 8) & 0xFF));
        sizes.push_back(BYTE(nLength & 0xFF));
    }
    if (out.items.empty())
        return FALSE;
    auto head = std::make_unique<_NV_DOWNLOAD_ITEM>();
    head->strName = QString::fromLatin1(NV_HEAD_ITEM_NAME);
    head->pData = Copy(sizes);
    head->nLength = int(sizes.size());
    out.nTotalLength += head->nLength;
    // The table can be built only when all lengths are known, yet has to stand first. It counts
    // towards nTotalLength but not nImageCount, so items holds one entry more than there are
    // pictures.
    out.items.insert(out.items.begin(), std::move(head));
    return TRUE;
}

BOOL NVBuildNVBitImageItems(const std::vector<_NV_IMAGE_ITEM*>& images, UINT nMaxWidth, NVDownloadBuild& out)
{
    if (!CheckNotEmpty(images, out))
        return FALSE;
    CJImage3 builder;
    for (_NV_IMAGE_ITEM* item : images) {
        if (!item)
            continue;
        // This changes the caller's list entry for good. It has to come before the rendering,
        // which reads nType to decide whether the picture is reduced to one bit.
        item->nType = NV_TYPE_BIT_IMAGE;
        std::unique_ptr<CNVPixelSource> src = RenderItem(*item, nMaxWidth);
        if (!src)
            continue;
        int nLength = 0;
        std::unique_ptr<BYTE[]> block = builder.MakeNVBitImage(src.get(), src->GetWidth(), src->GetHeight(), &nLength);
        AddItem(out, *item, std::move(block), nLength, 0);
    }
    return out.items.empty() ? FALSE : TRUE;
}

BOOL NVBuildNVGraphicsItems(const std::vector<_NV_IMAGE_ITEM*>& images, UINT nMaxWidth, NVDownloadBuild& out)
{
    if (!CheckNotEmpty(images, out))
        return FALSE;
    CJImage3 builder;
    const BYTE keyCode[2] = {0x00, 0x00};
    for (_NV_IMAGE_ITEM* item : images) {
        if (!item)
            continue;
        std::unique_ptr<CNVPixelSource> src = RenderItem(*item, nMaxWidth);
        if (!src)
            continue;
        int nLength = 0;
        const int nColors = item->nType >= NV_TYPE_GRAYSCALE ? 4 : 1;
        std::unique_ptr<BYTE[]> block =
            builder.MakeNVGraphics(&nLength, src.get(), src->GetWidth(), src->GetHeight(), keyCode, nColors);
        AddItem(out, *item, std::move(block), nLength, int(item->dwSize));
    }
    return out.items.empty() ? FALSE : TRUE;
}

BOOL NVBuildTwoColorItems(const std::vector<_NV_IMAGE_ITEM*>& images, UINT nMaxWidth, NVDownloadBuild& out)
{
    if (!CheckNotEmpty(images, out))
        return FALSE;
    CJImage3 builder;
    for (_NV_IMAGE_ITEM* item : images) {
        if (!item)
            continue;
        std::unique_ptr<CNVPixelSource> src = RenderItem(*item, nMaxWidth);
        if (!src)
            continue;
        int nLength = 0;
        // Rendering has already limited the width to nMaxWidth. It skips the reduction to one bit
        // only for nType 4, so other types come here already reduced.
        std::unique_ptr<BYTE[]> block =
            builder.MakeTwoColorImage(nMaxWidth, &nLength, src.get(), src->GetWidth(), src->GetHeight());
        AddItem(out, *item, std::move(block), nLength, int(item->dwSize));
    }
    return out.items.empty() ? FALSE : TRUE;
}
