#pragma once
// The conversion a picture of the NV image list goes through before it becomes
// printer data or is shown: decode, limit to the printable width, brightness, and
// the reduction to black and white (or grey). Widget-free.
#include "nvtool/imagekit/ImageKit.h"
#include <QString>
#include <memory>
#include <vector>

// The dither method that skips every conversion step (the source view).
constexpr int NV_DITHER_SOURCE_VIEW = -7;

// A rendered picture that the builders read pixel by pixel; every position outside
// the picture reads as white (CLR_INVALID).
class CNVPixelSource {
public:
    CNVPixelSource() = default;
    // A white picture of width x height (0 x 0 when either is 0).
    CNVPixelSource(UINT width, UINT height);

    UINT GetWidth() const { return m_nWidth; }
    UINT GetHeight() const { return m_nHeight; }
    COLORREF GetPixel(long x, long y) const
    {
        if (x < 0 || y < 0 || UINT(x) >= m_nWidth || UINT(y) >= m_nHeight)
            return CLR_INVALID;
        return m_pixels[size_t(y) * m_nWidth + size_t(x)];
    }
    void SetPixel(long x, long y, COLORREF c)
    {
        if (x < 0 || y < 0 || UINT(x) >= m_nWidth || UINT(y) >= m_nHeight)
            return;
        m_pixels[size_t(y) * m_nWidth + size_t(x)] = c & 0x00FFFFFF;
    }

    // Copy of every pixel of a decoded picture (its colours, palette resolved).
    static CNVPixelSource FromImage(const CxImage& img);

    // Shrinks (or stretches) into dstW x dstH the way a monochrome stretch keeps black
    // dots: each target pixel is the AND of the source pixels that fall onto it.
    CNVPixelSource StretchKeepBlack(UINT dstW, UINT dstH) const;

private:
    UINT m_nWidth = 0;
    UINT m_nHeight = 0;
    std::vector<COLORREF> m_pixels;
};

// Text after the last "." of the path; empty when there is none.
QString GetFileExtension(const QString& strPath);

// Width and height after the width limit: a picture wider than nMaxWidth becomes
// nMaxWidth wide and h * nMaxWidth / w high (32-bit unsigned product, integer division).
void LimitImageSize(UINT nMaxWidth, UINT* pnWidth, UINT* pnHeight);

// Decodes strPath by its extension and limits the width (nearest-pixel resample when
// wider). false, with img invalid, when the path has no extension or does not decode.
bool LoadLimitedImage(const QString& strPath, UINT nMaxWidth, CxImage& img);

// The view's conversion of a picture that LoadLimitedImage gave, in place (see
// ConvertImageForView); nDither NV_DITHER_SOURCE_VIEW leaves it as it is.
void ConvertDecodedImage(CxImage& img, int nDither, int nBrightness, BOOL bGrayscale);

// The picture a view shows: nDither NV_DITHER_SOURCE_VIEW keeps it as decoded (width
// limited); otherwise brightness, then grey (bGrayscale), Dither (nDither >= 0) or the
// reduction to black and white. A 1-bit picture is reduced to black and white again
// after a brightness change. false when it does not load.
bool ConvertImageForView(const QString& strPath, int nDither, int nBrightness, BOOL bGrayscale,
    UINT nMaxWidth, CxImage& img);

// The picture as the builders print it: width limited, brightness, then (unless
// nType is 4, which keeps the colours for the four-tone planes) Dither (nDither >= 0)
// or the reduction to black and white. Null when the file does not decode.
std::unique_ptr<CNVPixelSource> RenderImage(const QString& strPath, int nDither, int nBrightness,
    int nType, UINT nMaxWidth);
