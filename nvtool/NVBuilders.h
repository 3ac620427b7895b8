#pragma once
// The command data that the printer stores in its NV memory, built from rendered
// pictures: FS q column data, ESC * bands, GS 8 L NV graphics and two-colour blocks,
// and the download items of each NV function. Widget-free.
#include "link/WinTypes.h"
#include "nvtool/ImageConvert.h"
#include <QString>
#include <memory>
#include <vector>

// NV functions (_PRINTER_INFO::nNVType).
enum {
    NV_TYPE_OLD_BIT_IMAGE = 0, // ESC g, ESC * bands
    NV_TYPE_BIT_IMAGE = 1,     // FS q
    NV_TYPE_GRAPHICS = 2,      // GS 8 L / GS ( L
    NV_TYPE_GRAYSCALE = 4,     // an item's type: four tone planes
    NV_TYPE_TWO_COLOR = 6,
};

// Densities of the old NV bit image (the resolution dialog's radios).
enum { NV_DENSITY_SINGLE = 0, NV_DENSITY_DOUBLE = 1, NV_DENSITY_QUAD = 2 };

// One picture of the NV image list.
struct _NV_IMAGE_ITEM {
    BYTE byNumber = 0;   // 1-based place in the list (mod 256)
    DWORD dwSize = 0;    // NV bytes at one bit a dot: height * ceil(width / 8) after the width limit
    QString strFileName; // text after the last path separator
    QString strPath;
    int nDither = -1;    // -1 none, 0, 1, 7, 8
    BYTE byReserved1 = 0;
    BYTE byReserved2 = 0;
    int nReserved1 = 0;
    int nReserved2 = 0;
    int nBrightness = 0; // -30..30
    int nType = 1;       // nNVType when set, or NV_TYPE_GRAYSCALE
};

// NV bytes an item counts against the memory: dwSize, four times that for grayscale.
DWORD NVImageItemMemory(const _NV_IMAGE_ITEM& item);

// One unit of download data. The item owns its block.
struct _NV_DOWNLOAD_ITEM {
    QString strName;               // the picture's file name, or "HeadCommnad" for the size table
    int nImageSize = 0;            // the picture's dwSize (NV graphics and two-colour items)
    std::unique_ptr<BYTE[]> pData; // the data block (nullptr when empty)
    int nLength = 0;               // bytes in pData
};

// The name of the size-table item of the old NV bit image.
extern const char* const NV_HEAD_ITEM_NAME; // "HeadCommnad"

// The block builders. Each reads the picture through GetPixel (white outside) and
// returns a new block the caller owns; nullptr when a size limit is exceeded.
class CJImage3 {
public:
    virtual ~CJImage3() = default;

    // FS q definition data of one picture: 4-byte header, column data, filler columns.
    // nullptr (length unchanged) when w * ceil(h / 8) + 4 exceeds 250,000.
    std::unique_ptr<BYTE[]> MakeNVBitImage(const CNVPixelSource* pSrc, UINT w, UINT h, int* pnLength);
    // ESC * bands (black pass, colour pass) at single (m 0) / double (m 1) density;
    // the block length is added to *pnLength. nullptr when w > 7989 or h gives no band.
    std::unique_ptr<BYTE[]> MakeBitImageSingle(int* pnLength, const CNVPixelSource* pSrc, UINT w, UINT h);
    std::unique_ptr<BYTE[]> MakeBitImageDouble(int* pnLength, const CNVPixelSource* pSrc, UINT w, UINT h);
    // Quad density: passes in pairs sampling every second row over 16 rows, fed 1 then
    // 7 units; the passes start at rows 0, 1, 9, 10, 18, 19, ...
    std::unique_ptr<BYTE[]> MakeBitImageQuad(const CNVPixelSource* pSrc, UINT w, UINT h, int* pnLength);
    // Fills nColors planes of ceil(w / 8) * h bytes each (the caller zeroes them);
    // returns the bytes per plane.
    int MakeRasterPlanes(BYTE* const* planes, const CNVPixelSource* pSrc, UINT w, UINT h, int nColors);
    // One GS 8 L function 67 command; nColors 1 or 4. *pnLength set (0 and nullptr when
    // ceil(w / 8) * h + 17 exceeds 256,000).
    std::unique_ptr<BYTE[]> MakeNVGraphics(int* pnLength, const CNVPixelSource* pSrc, UINT w, UINT h,
        const BYTE keyCode[2], int nColors);
    // One two-colour image block, w first limited to nMaxWidth. *pnLength set (0 and
    // nullptr when ceil(w / 8) * h + 5 exceeds 256,000).
    std::unique_ptr<BYTE[]> MakeTwoColorImage(UINT nMaxWidth, int* pnLength, const CNVPixelSource* pSrc,
        UINT w, UINT h);
};

// Pixel classes the builders share.
bool NVIsDark(COLORREF c);    // at least one channel 240 or less
int NVGreyLevelCode(int luma); // 0, 5..12 by the four-tone table
int NVLuma(COLORREF c);        // int(0.299 R + 0.587 G + 0.114 B)

// What an item builder hands to a download dialog.
struct NVDownloadBuild {
    // Download order; for the old NV bit image the "HeadCommnad" size table first.
    std::vector<std::unique_ptr<_NV_DOWNLOAD_ITEM>> items;
    int nImageCount = 0;  // pictures that gave an item (the header counts)
    int nTotalLength = 0; // sum of nLength of every item
};

// The item builders of each NV function, over the pictures in list order. A picture
// that does not render is left out with message 169, one whose block is over a size
// limit with message 174; the others go on. An empty list shows message 171
// (information). The result is FALSE when no item was built (then no download dialog
// opens), else TRUE.
BOOL NVBuildOldBitImageItems(const std::vector<_NV_IMAGE_ITEM*>& images, int nDensity, UINT nMaxWidth,
    NVDownloadBuild& out);
// Also sets every picture's nType to 1, as the list then stores it.
BOOL NVBuildNVBitImageItems(const std::vector<_NV_IMAGE_ITEM*>& images, UINT nMaxWidth, NVDownloadBuild& out);
// Key codes 00 00 in each block (the dialog writes the real ones); four tones for a
// grayscale item.
BOOL NVBuildNVGraphicsItems(const std::vector<_NV_IMAGE_ITEM*>& images, UINT nMaxWidth, NVDownloadBuild& out);
BOOL NVBuildTwoColorItems(const std::vector<_NV_IMAGE_ITEM*>& images, UINT nMaxWidth, NVDownloadBuild& out);
