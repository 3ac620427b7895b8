#pragma once
// The imaging kit of the NV image tool: loads a picture file by the type its
// extension names, keeping its palette and bit depth, and performs the few image
// operations the conversion needs. Every decoder treats the file as untrusted.
#include "link/WinTypes.h"
#include <QString>
#include <vector>

class QImage;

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
    CXIMAGE_FORMAT_TIF,
    CXIMAGE_FORMAT_MNG,
    CXIMAGE_FORMAT_JNG,
    CXIMAGE_FORMAT_JP2, // JPEG-2000 file format (boxes)
    CXIMAGE_FORMAT_J2K, // JPEG-2000 code stream
    CXIMAGE_FORMAT_PNM,
    CXIMAGE_FORMAT_RAS, // Sun raster
};

// The largest picture the kit accepts, in bytes of its bitmap (rows padded to 4 bytes).
constexpr unsigned long long CXIMAGE_MAX_MEMORY = 268435456ULL;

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

    // Nearest-pixel resize (mode 1, the only one there is); false on a bad size.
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

    // The picture as a display surface (RGB32). Only for showing it.
    QImage ToQImage() const;

    // Building a picture by hand (decoders and tests). bpp 1, 4, 8 or 24; the palette
    // gets 2^bpp grey-free zero entries that the caller fills. false on a bad size.
    bool Create(DWORD width, DWORD height, WORD bpp);
    void SetPaletteColor(BYTE idx, BYTE r, BYTE g, BYTE b);
    void SetPixelIndex(long x, long y, BYTE idx);
    void SetPixelColor(long x, long y, COLORREF c);
    void Clear();

private:
    DWORD m_nWidth = 0;
    DWORD m_nHeight = 0;
    WORD m_nBpp = 0;
    std::vector<TsyRGBQuad> m_palette;
    // Palette pictures: one index byte a pixel; true colour: R, G, B bytes a pixel.
    // Rows top to bottom, no padding.
    std::vector<BYTE> m_bits;
    long m_nEscape = 0;
};

// Bytes of a bitmap of that size at bpp with rows padded to 4 bytes (64-bit, no overflow).
unsigned long long CxImageBitmapBytes(unsigned long long width, unsigned long long height, unsigned bpp);

// Reads only the size of a BMP file (the whole file is checked as the decoder would).
// FALSE when it is not a BMP picture that decodes.
BOOL GetBitmapFileSize(const QString& strPath, UINT* pnWidth, UINT* pnHeight);
