#pragma once
// The imaging kit: every picture file the program reads goes through it. It loads a
// picture by the type its extension names (the NV image tool) or its first bytes show
// (the watermark tool), keeping its palette and bit depth, and performs the few image
// operations the conversion needs. The files are decoded by Qt's image readers; the
// kit takes their pixels and palette into its own representation, on which its own
// exact operations run. A file is untrusted: only a regular file is opened, and what
// its header declares is checked against the file and a pixel limit before anything is
// allocated for it.
#include "link/WinTypes.h"
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

// A colour as the printer builders read it: red in the low byte, then green, then blue.
using COLORREF = DWORD;
// What a position outside a picture reads as (every channel 255: white).
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
constexpr COLORREF MakeColorRef(BYTE r, BYTE g, BYTE b)
{
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE ColorRefR(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE ColorRefG(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE ColorRefB(COLORREF c) { return BYTE((c >> 16) & 0xFF); }

// Picture formats, looked up from a file extension.
enum : DWORD {
    CXIMAGE_FORMAT_UNKNOWN = 0,
    CXIMAGE_FORMAT_BMP,
    CXIMAGE_FORMAT_JPG,
    CXIMAGE_FORMAT_PNG,
    CXIMAGE_FORMAT_GIF,
    // Not a format: the file's first bytes decide among the ones above.
    CXIMAGE_FORMAT_BY_CONTENT = 0x100,
};

// The largest picture the kit makes, in bytes of its bitmap (rows padded to 4 bytes).
constexpr unsigned long long CXIMAGE_MAX_MEMORY = 268435456ULL;
// The most pixels a picture file may declare (e.g. 8192 x 4096). Far beyond any logo;
// a damaged header that declares more is refused before anything is read.
constexpr unsigned long long CXIMAGE_MAX_PIXELS = 1ULL << 25;

struct TsyRGBQuad {
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
};

// One decoded picture. Bit depths are 1, 4 or 8 with a palette, or 24 (true colour).
class CxImage {
public:
    CxImage() = default;
    // Decodes path as format (CXIMAGE_FORMAT_*); IsValid() tells whether it worked.
    CxImage(const QString& strPath, DWORD nFormat);

    // Format number of a lower-cased extension without the dot; CXIMAGE_FORMAT_UNKNOWN
    // for one the kit does not decode.
    static DWORD GetTypeIdFromName(const QString& strExt);

    // Replaces the picture by the file's; false (and an invalid picture) on failure.
    bool Load(const QString& strPath, DWORD nFormat);
    // The same, keeping at most nMaxWidth columns: a wider picture is taken in already
    // resampled to CxLimitWidth's size, with exactly the pixels Resample would pick, so
    // no full-size copy is made. false also when that size has no pixel (a limit of 0).
    bool Load(const QString& strPath, DWORD nFormat, DWORD nMaxWidth);
    // Decodes from memory (same rules as a file).
    bool Decode(const BYTE* pData, size_t nSize, DWORD nFormat);

    bool IsValid() const { return m_nWidth > 0 && m_nHeight > 0; }
    DWORD GetWidth() const { return m_nWidth; }
    DWORD GetHeight() const { return m_nHeight; }
    WORD GetBpp() const { return m_nBpp; }
    // Palette entries (empty for true colour).
    const std::vector<TsyRGBQuad>& GetPalette() const { return m_palette; }
    // Palette index at (x, y) of a palette picture; 0 outside or for true colour.
    BYTE GetPixelIndex(long x, long y) const;
    // Colour at (x, y) (y = 0 the top row); CLR_INVALID outside.
    COLORREF GetPixelColor(long x, long y) const;

    // Nearest-pixel resize (mode 1, the only one there is): the new pixel (x, y) is the
    // old (x * oldW / newW, y * oldH / newH), factors in single precision. false on a bad size.
    bool Resample(long newx, long newy, int mode = 1);
    // Adds brightness to every channel (palette entries of a palette picture), limited
    // to 0..255. contrast is accepted for the call's shape and must be 0.
    bool Light(long brightness, long contrast = 0);
    // 8-bit grey: (306 R + 601 G + 117 B) >> 10.
    bool GrayScale();
    // Grey, then one bit per pixel (entry 0 black, 1 white): 0 Floyd-Steinberg, 1 ordered
    // 4x4, 7 Bayer 4x4, 8 Bayer 8x8. false for another method.
    bool Dither(long method = 0);
    // One bit per pixel, each pixel the nearer of black and white by squared distance
    // (a tie gives black). Only nbit 1 without error diffusion or palette is supported.
    bool DecreaseBpp(DWORD nbit, bool errordiffusion = false, const TsyRGBQuad* ppal = nullptr,
        DWORD clrimportant = 0);
    // Kept so callers read like the kit; nothing depends on it.
    void SetEscape(long i) { m_nEscape = i; }

    // The picture as an RGB32 image of its own, for a display that keeps it; Qt converts
    // the kit's rows as they are. A null image when empty.
    QImage ToQImage() const;

    // Building a picture by hand (tests). bpp 1, 4, 8 or 24; the palette gets 2^bpp
    // black entries that the caller fills. false on a bad size.
    bool Create(DWORD width, DWORD height, WORD bpp);
    void SetPaletteColor(BYTE idx, BYTE r, BYTE g, BYTE b);
    void SetPixelIndex(long x, long y, BYTE idx);
    void SetPixelColor(long x, long y, COLORREF c);
    void Clear();

private:
    QImage QtView() const;
    // Takes a decoded Qt picture in at newW x newH (nearest pixel when that differs from
    // its size). nPaletteBpp: the depth a palette picture keeps (0: its Qt depth);
    // bIgnoreAlpha takes the colours as they are, else they are put over white.
    bool TakeIn(const QImage& src, WORD nPaletteBpp, bool bIgnoreAlpha, DWORD newW, DWORD newH);
    BYTE* Row(DWORD y) { return m_bits.data() + RowBytesOf(m_nWidth, m_nBpp) * size_t(y); }
    static size_t RowBytesOf(DWORD w, WORD bpp) { return bpp == 24 ? size_t(w) * 3 : (size_t(w) * bpp + 7) / 8; }

    DWORD m_nWidth = 0;
    DWORD m_nHeight = 0;
    WORD m_nBpp = 0;
    std::vector<TsyRGBQuad> m_palette;
    // Palette pictures: indexes packed 8 / bpp a byte, the first pixel in the high bits;
    // true colour: R, G, B bytes a pixel. Rows top to bottom, no padding.
    std::vector<BYTE> m_bits;
    long m_nEscape = 0;
};

// The most dots a true-colour part keeps at 4 bytes a dot (2048 x 2048), the form Qt
// copies as it draws; a larger part keeps 3, so that ten page-size pictures fit in memory.
constexpr long long CXIMAGE_MAX_FAST_PART_DOTS = 1LL << 22;

// A picture file decoded once, from which parts are taken unscaled, in a form Qt draws
// (the watermark's pictures: an object keeps only the dots a page can show). Colours are
// taken as stored: a transparent dot keeps its colour.
class CxPictureFile {
public:
    // Decodes strPath as nFormat (CXIMAGE_FORMAT_BY_CONTENT: as its first bytes show).
    // false when it does not decode.
    bool Load(const QString& strPath, DWORD nFormat);
    // The whole picture's size; empty before a Load that worked.
    QSize Size() const;
    // The dots of part (picture coordinates, clipped to the picture), unscaled: 1-bit and
    // palette pictures as Format_Mono and Format_Indexed8 with their colour tables, grey
    // as Format_Grayscale8, true colour as Format_RGB32, or Format_RGB888 beyond
    // CXIMAGE_MAX_FAST_PART_DOTS. A null image when nothing of part lies within or there
    // is no memory for it.
    QImage TakePart(const QRect& part) const;

private:
    QImage m_img;
};

// Bytes of a bitmap of that size at bpp with rows padded to 4 bytes (64-bit, no overflow).
unsigned long long CxImageBitmapBytes(unsigned long long width, unsigned long long height, unsigned bpp);
// True when a picture of that size and depth fits CXIMAGE_MAX_MEMORY.
bool ImageSizeAllowed(unsigned long long w, unsigned long long h, unsigned bpp);
// The pixel check made on the size a file will fill, before it is decoded: both sides
// above 0 and at most CXIMAGE_MAX_PIXELS in all.
bool CxPixelsAllowed(const QSize& size);

// The size of a picture limited to nMaxWidth dots: a wider one becomes nMaxWidth wide
// and h * nMaxWidth / w high (32-bit unsigned product, integer division), but keeps at
// least one row.
void CxLimitWidth(DWORD nMaxWidth, DWORD* pnWidth, DWORD* pnHeight);

// The size a picture in memory declares as format (CXIMAGE_FORMAT_BY_CONTENT: as its
// first bytes show), read without decoding it: what the kit checks against
// CXIMAGE_MAX_PIXELS and expects the decoder to give. A GIF's is its logical screen, a
// side of 0 there taken from Qt's reader (the first frame's extent), as decoding fills it.
// An empty size for a format the kit does not read.
QSize CxDeclaredSize(const BYTE* pData, size_t nSize, DWORD nFormat);

// The size of a BMP file's picture; the whole file is decoded, as a picture that is
// listed must load. FALSE when it is not a BMP picture that decodes.
BOOL GetBitmapFileSize(const QString& strPath, UINT* pnWidth, UINT* pnHeight);
