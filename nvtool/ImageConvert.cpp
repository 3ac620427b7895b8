#include "nvtool/ImageConvert.h"

CNVPixelSource::CNVPixelSource(UINT width, UINT height)
{
    if (width == 0 || height == 0)
        return;
    m_pixels.assign(size_t(width) * height, 0x00FFFFFF);
    m_nWidth = width;
    m_nHeight = height;
}

CNVPixelSource CNVPixelSource::FromImage(const CxImage& img)
{
    CNVPixelSource out(img.GetWidth(), img.GetHeight());
    for (UINT y = 0; y < out.m_nHeight; ++y)
        for (UINT x = 0; x < out.m_nWidth; ++x)
            out.m_pixels[size_t(y) * out.m_nWidth + x] = img.GetPixelColor(long(x), long(y)) & 0x00FFFFFF;
    return out;
}

CNVPixelSource CNVPixelSource::StretchKeepBlack(UINT dstW, UINT dstH) const
{
    CNVPixelSource out(dstW, dstH);
    if (out.m_nWidth == 0 || m_nWidth == 0)
        return out;
    for (UINT dy = 0; dy < dstH; ++dy) {
        // The source rows that fall onto this target row (at least one).
        UINT y0 = UINT((unsigned long long)dy * m_nHeight / dstH);
        UINT y1 = UINT((unsigned long long)(dy + 1) * m_nHeight / dstH);
        if (y1 <= y0)
            y1 = y0 + 1;
        for (UINT dx = 0; dx < dstW; ++dx) {
            UINT x0 = UINT((unsigned long long)dx * m_nWidth / dstW);
            UINT x1 = UINT((unsigned long long)(dx + 1) * m_nWidth / dstW);
            if (x1 <= x0)
                x1 = x0 + 1;
            COLORREF c = 0x00FFFFFF;
            for (UINT y = y0; y < y1 && y < m_nHeight; ++y)
                for (UINT x = x0; x < x1 && x < m_nWidth; ++x)
                    c &= m_pixels[size_t(y) * m_nWidth + x];
            out.m_pixels[size_t(dy) * dstW + dx] = c;
        }
    }
    return out;
}

QString GetFileExtension(const QString& strPath)
{
    int dot = strPath.lastIndexOf('.');
    return dot < 0 ? QString() : strPath.mid(dot + 1);
}

void LimitImageSize(UINT nMaxWidth, UINT* pnWidth, UINT* pnHeight)
{
    CxLimitWidth(nMaxWidth, pnWidth, pnHeight);
}

bool LoadLimitedImage(const QString& strPath, UINT nMaxWidth, CxImage& img)
{
    img.Clear();
    const QString ext = GetFileExtension(strPath).toLower();
    if (ext.isEmpty())
        return false;
    // Resampled while it is taken in (a limit of 0, or a picture that would lose all its
    // rows, has nothing to show).
    return img.Load(strPath, CxImage::GetTypeIdFromName(ext), nMaxWidth);
}

namespace {
bool IsBlackAndWhite(const CxImage& img)
{
    if (img.GetBpp() != 1)
        return false;
    for (const TsyRGBQuad& q : img.GetPalette()) {
        bool black = q.rgbRed == 0 && q.rgbGreen == 0 && q.rgbBlue == 0;
        bool white = q.rgbRed == 255 && q.rgbGreen == 255 && q.rgbBlue == 255;
        if (!black && !white)
            return false;
    }
    return true;
}

// Brightness; a black-and-white picture is brought back to black and white, since
// shifting its two palette entries would only turn the paper grey (or, for the
// builders' dark test, the whole logo into one black block).
void ApplyBrightness(CxImage& img, int nBrightness)
{
    if (nBrightness == 0)
        return;
    const bool bilevel = IsBlackAndWhite(img);
    img.Light(nBrightness, 0);
    if (bilevel)
        img.DecreaseBpp(1, false, nullptr, 2);
}

// Dither, or the reduction to black and white of a picture with more than one bit.
void ReduceToOneBit(CxImage& img, int nDither)
{
    if (nDither >= 0)
        img.Dither(nDither);
    else if (img.GetBpp() > 1)
        img.DecreaseBpp(1, false, nullptr, 2);
}
} // namespace

void ConvertDecodedImage(CxImage& img, int nDither, int nBrightness, BOOL bGrayscale)
{
    if (nDither == NV_DITHER_SOURCE_VIEW)
        return;
    ApplyBrightness(img, nBrightness);
    if (bGrayscale)
        img.GrayScale();
    else
        ReduceToOneBit(img, nDither);
}

bool ConvertImageForView(const QString& strPath, int nDither, int nBrightness, BOOL bGrayscale, UINT nMaxWidth,
    CxImage& img)
{
    if (!LoadLimitedImage(strPath, nMaxWidth, img))
        return false;
    ConvertDecodedImage(img, nDither, nBrightness, bGrayscale);
    return true;
}

std::unique_ptr<CNVPixelSource> RenderImage(const QString& strPath, int nDither, int nBrightness, int nType,
    UINT nMaxWidth)
{
    CxImage img;
    if (!LoadLimitedImage(strPath, nMaxWidth, img))
        return nullptr;
    ApplyBrightness(img, nBrightness);
    if (nType != 4)
        ReduceToOneBit(img, nDither);
    try {
        return std::make_unique<CNVPixelSource>(CNVPixelSource::FromImage(img));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
