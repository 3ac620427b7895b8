/*
 * Does the pixel work on one picture held in memory: storage, bounds-checked access, resizing,
 * brightness, reduction to grey or to black and white, and handing it to Qt. Operations that
 * change size or depth fill a second picture, made by Create, and move it over this one at the
 * end, so their loops still read the old pixels; Light changes channels in place. Dither first
 * runs GrayScale and then reads its one-byte levels directly. A width or height of zero marks the
 * empty picture, which these operations refuse.
 */
#include "nvtool/imagekit/ImageKit.h"
#include <QImage>
#include <algorithm>
#include <climits>

namespace {
// Limits before narrowing: a plain cast to BYTE would wrap 260 to 4 instead of giving 255.
BYTE Clamp255(long v)
{
    return BYTE(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The weights add up to 1024, so the shift by 10 divides by their sum: white gives 255 * 1024 >>
// 10 = 255 and the result cannot exceed a byte.
BYTE GreyOf(BYTE r, BYTE g, BYTE b)
{
    return BYTE((306u * r + 601u * g + 117u * b) >> 10);
}

// The 4 x 4 matrix of the ordered method and the Bayer matrices.
const BYTE kOrdered4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
const BYTE kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
};

// Fills an 8-bit picture's palette with the grey ramp.
void SetGreyPalette(CxImage& img)
{
    // Entry i is grey level i, so in such a picture an index can be read as the level itself.
    for (int i = 0; i < 256; ++i)
        img.SetPaletteColor(BYTE(i), BYTE(i), BYTE(i), BYTE(i));
}
} // namespace

unsigned long long CxImageBitmapBytes(unsigned long long width, unsigned long long height, unsigned bpp)
{
    // With both sides within 32 bits, width * bpp + 31 cannot overflow 64 bits. The all-ones
    // result stands for "too large" and fails the comparison with the limit.
    if (width > 0xFFFFFFFFULL || height > 0xFFFFFFFFULL)
        return ~0ULL;
    // Rounds the row up to whole 32-bit words: 10 pixels at 24 bits are 240 bits, so (240 + 31) /
    // 32 = 8 words, 32 bytes. The kit's own rows take 30, so the limit never counts less than is
    // stored.
    unsigned long long row = ((width * bpp + 31) / 32) * 4;
    if (height != 0 && row > (~0ULL) / height)
        return ~0ULL;
    return row * height;
}

bool ImageSizeAllowed(unsigned long long w, unsigned long long h, unsigned bpp)
{
    return w > 0 && h > 0 && CxImageBitmapBytes(w, h, bpp) <= CXIMAGE_MAX_MEMORY;
}

void CxImage::Clear()
{
    m_nWidth = m_nHeight = 0;
    m_nBpp = 0;
    m_palette.clear();
    m_bits.clear();
    // clear() alone keeps the capacity; this asks for the pixel memory to be given back.
    m_bits.shrink_to_fit();
}

bool CxImage::Create(DWORD width, DWORD height, WORD bpp)
{
    // The old picture goes first, so every failure below leaves an empty one.
    Clear();
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24)
        return false;
    if (!ImageSizeAllowed(width, height, bpp))
        return false;
    try {
        // Zero bytes make every pixel index 0, or black in true colour. Callers rely on this and
        // write only the pixels that differ.
        m_bits.assign(RowBytesOf(width, bpp) * height, 0);
        if (bpp <= 8)
            m_palette.assign(size_t(1) << bpp, TsyRGBQuad());
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
    // The size is set only after both allocations succeeded, because IsValid looks at nothing
    // else.
    m_nWidth = width;
    m_nHeight = height;
    m_nBpp = bpp;
    return true;
}

void CxImage::SetPaletteColor(BYTE idx, BYTE r, BYTE g, BYTE b)
{
    if (idx >= m_palette.size())
        return;
    m_palette[idx].rgbRed = r;
    m_palette[idx].rgbGreen = g;
    m_palette[idx].rgbBlue = b;
}

// Pixels are packed from the high bits down. At 4 bits, x = 5 is the low half of byte 2; at 1 bit,
// x = 10 is byte 1 shifted right by 5.
BYTE CxImage::GetPixelIndex(long x, long y) const
{
    if (m_nBpp > 8 || x < 0 || y < 0 || DWORD(x) >= m_nWidth || DWORD(y) >= m_nHeight)
        return 0;
    const BYTE* row = m_bits.data() + RowBytesOf(m_nWidth, m_nBpp) * size_t(y);
    switch (m_nBpp) {
    case 8: return row[x];
    case 4: return BYTE((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F);
    default: return BYTE((row[x >> 3] >> (7 - (x & 7))) & 1);
    }
}

void CxImage::SetPixelIndex(long x, long y, BYTE idx)
{
    if (m_nBpp > 8 || x < 0 || y < 0 || DWORD(x) >= m_nWidth || DWORD(y) >= m_nHeight)
        return;
    BYTE* row = m_bits.data() + RowBytesOf(m_nWidth, m_nBpp) * size_t(y);
    switch (m_nBpp) {
    case 8: row[x] = idx; break;
    case 4: {
        int shift = (x & 1) ? 0 : 4;
        // Clears the pixel's own four bits before setting them, so the neighbour in the same byte
        // survives. An index above 15 is cut to its low four bits.
        row[x >> 1] = BYTE((row[x >> 1] & ~(0x0F << shift)) | ((idx & 0x0F) << shift));
        break;
    }
    default: {
        int shift = 7 - (x & 7);
        row[x >> 3] = BYTE((row[x >> 3] & ~(1 << shift)) | ((idx & 1) << shift));
        break;
    }
    }
}

COLORREF CxImage::GetPixelColor(long x, long y) const
{
    if (x < 0 || y < 0 || DWORD(x) >= m_nWidth || DWORD(y) >= m_nHeight)
        return CLR_INVALID;
    if (m_nBpp == 24) {
        const BYTE* p = m_bits.data() + RowBytesOf(m_nWidth, 24) * size_t(y) + size_t(x) * 3;
        return MakeColorRef(p[0], p[1], p[2]);
    }
    BYTE i = GetPixelIndex(x, y);
    if (i >= m_palette.size())
        return 0;
    const TsyRGBQuad& q = m_palette[i];
    return MakeColorRef(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

void CxImage::SetPixelColor(long x, long y, COLORREF c)
{
    if (m_nBpp != 24 || x < 0 || y < 0 || DWORD(x) >= m_nWidth || DWORD(y) >= m_nHeight)
        return;
    BYTE* p = m_bits.data() + RowBytesOf(m_nWidth, 24) * size_t(y) + size_t(x) * 3;
    p[0] = ColorRefR(c);
    p[1] = ColorRefG(c);
    p[2] = ColorRefB(c);
}

bool CxImage::Resample(long newx, long newy, int mode)
{
    // Tested before the casts to DWORD below, which would turn a negative size into a huge one.
    if (!IsValid() || newx <= 0 || newy <= 0 || mode != 1)
        return false;
    if (DWORD(newx) == m_nWidth && DWORD(newy) == m_nHeight)
        return true;
    CxImage out;
    if (!out.Create(DWORD(newx), DWORD(newy), m_nBpp))
        return false;
    out.m_palette = m_palette;
    // Nearest pixel with the scale factors in single precision.
    const float fx = float(m_nWidth) / float(newx);
    const float fy = float(m_nHeight) / float(newy);
    for (long y = 0; y < newy; ++y) {
        // The product is truncated: from 100 rows to 30, row 29 reads 29 * 3.33 = 96. The cap
        // keeps a product rounded up in single precision from reaching past the last row.
        long sy = std::min(long(float(y) * fy), long(m_nHeight) - 1);
        for (long x = 0; x < newx; ++x) {
            long sx = std::min(long(float(x) * fx), long(m_nWidth) - 1);
            if (m_nBpp == 24)
                out.SetPixelColor(x, y, GetPixelColor(sx, sy));
            else
                out.SetPixelIndex(x, y, GetPixelIndex(sx, sy));
        }
    }
    *this = std::move(out);
    return true;
}

bool CxImage::Light(long brightness, long contrast)
{
    if (!IsValid() || contrast != 0)
        return false;
    if (brightness == 0)
        return true;
    // Palette pictures change colour through their entries alone; the stored indexes stay as they
    // are.
    if (m_nBpp <= 8) {
        for (TsyRGBQuad& q : m_palette) {
            q.rgbRed = Clamp255(long(q.rgbRed) + brightness);
            q.rgbGreen = Clamp255(long(q.rgbGreen) + brightness);
            q.rgbBlue = Clamp255(long(q.rgbBlue) + brightness);
        }
    } else {
        // Every byte here is a colour channel, since true-colour rows carry no padding.
        for (BYTE& b : m_bits)
            b = Clamp255(long(b) + brightness);
    }
    return true;
}

bool CxImage::GrayScale()
{
    if (!IsValid())
        return false;
    CxImage out;
    if (!out.Create(m_nWidth, m_nHeight, 8))
        return false;
    SetGreyPalette(out);
    if (m_nBpp <= 8) {
        // The grey of each palette entry is worked out once, then looked up per pixel.
        std::vector<BYTE> grey(m_palette.size());
        for (size_t i = 0; i < m_palette.size(); ++i)
            grey[i] = GreyOf(m_palette[i].rgbRed, m_palette[i].rgbGreen, m_palette[i].rgbBlue);
        for (DWORD y = 0; y < m_nHeight; ++y)
            for (DWORD x = 0; x < m_nWidth; ++x) {
                BYTE i = GetPixelIndex(long(x), long(y));
                out.m_bits[size_t(y) * m_nWidth + x] = i < grey.size() ? grey[i] : 0;
            }
    } else {
        // One pointer can run through all rows because they follow each other without gaps.
        const BYTE* p = m_bits.data();
        for (size_t i = 0, n = size_t(m_nWidth) * m_nHeight; i < n; ++i, p += 3)
            out.m_bits[i] = GreyOf(p[0], p[1], p[2]);
    }
    *this = std::move(out);
    return true;
}

bool CxImage::Dither(long method)
{
    // An unknown method is refused before GrayScale, so the picture is still untouched then.
    if (!IsValid() || (method != 0 && method != 1 && method != 7 && method != 8))
        return false;
    // From here m_bits holds one byte a pixel, w bytes a row, and the byte is the grey level.
    if (!GrayScale())
        return false;
    CxImage out;
    if (!out.Create(m_nWidth, m_nHeight, 1))
        return false;
    out.SetPaletteColor(0, 0, 0, 0);
    out.SetPaletteColor(1, 255, 255, 255);
    const long w = long(m_nWidth), h = long(m_nHeight);
    if (method == 0) {
        // Floyd-Steinberg on a working copy of the grey levels; each neighbour is kept
        // within 0..255 after it takes its share of the error.
        std::vector<BYTE>& g = m_bits;
        // Adds a share of the error to a pixel not yet visited; shares falling outside the picture
        // are dropped. It writes into this picture's own bytes, which out replaces at the end.
        auto add = [&](long x, long y, int share) {
            if (x < 0 || x >= w || y >= h)
                return;
            BYTE& v = g[size_t(y) * size_t(w) + size_t(x)];
            v = Clamp255(long(v) + share);
        };
        // The order matters: left to right and top to bottom, so a pixel has received all its
        // shares before it is judged.
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) {
                int level = g[size_t(y) * size_t(w) + size_t(x)];
                int error;
                if (level > 128) {
                    out.SetPixelIndex(x, y, 1);
                    error = level - 255;
                } else {
                    // Level 100 turns black with error 100, and the neighbours get 43, 18, 31 and
                    // 6; the divisions drop the remaining 2. Level 200 turns white with error -55,
                    // which darkens them.
                    error = level;
                }
                add(x + 1, y, error * 7 / 16);
                add(x - 1, y + 1, error * 3 / 16);
                add(x, y + 1, error * 5 / 16);
                add(x + 1, y + 1, error * 1 / 16);
            }
    } else {
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) {
                int level = m_bits[size_t(y) * size_t(w) + size_t(x)];
                bool white;
                // The matrix repeats over the picture as a tile of thresholds. At x = 5, y = 2 the
                // entry is 11: method 1 compares with 176 and method 7 with 184, so level 180 is
                // white in the first and black in the second. In all three methods level 0 stays
                // black and 255 becomes white.
                if (method == 1)
                    white = level > 16 * kOrdered4[y & 3][x & 3];
                else if (method == 7)
                    white = level > 16 * kOrdered4[y & 3][x & 3] + 8;
                else
                    white = level > 4 * kBayer8[y & 7][x & 7] + 2;
                if (white)
                    out.SetPixelIndex(x, y, 1);
            }
    }
    *this = std::move(out);
    return true;
}

bool CxImage::DecreaseBpp(DWORD nbit, bool errordiffusion, const TsyRGBQuad* ppal, DWORD clrimportant)
{
    (void)clrimportant;
    if (!IsValid() || nbit != 1 || errordiffusion || ppal)
        return false;
    auto nearestWhite = [](BYTE r, BYTE g, BYTE b) {
        // The squares cancel out, so white wins exactly when r + g + b is at least 383: three
        // channels of 127 give black, three of 128 give white.
        long dBlack = long(r) * r + long(g) * g + long(b) * b;
        long dWhite = long(255 - r) * (255 - r) + long(255 - g) * (255 - g) + long(255 - b) * (255 - b);
        return dWhite < dBlack; // a tie gives black
    };
    CxImage out;
    if (!out.Create(m_nWidth, m_nHeight, 1))
        return false;
    out.SetPaletteColor(0, 0, 0, 0);
    out.SetPaletteColor(1, 255, 255, 255);
    if (m_nBpp <= 8) {
        // The choice depends on colour alone, so it is made once per palette entry. A 1-bit
        // picture whose entry 0 is white comes out with its indexes swapped to match the new
        // palette.
        std::vector<BYTE> map(m_palette.size());
        for (size_t i = 0; i < m_palette.size(); ++i)
            map[i] = nearestWhite(m_palette[i].rgbRed, m_palette[i].rgbGreen, m_palette[i].rgbBlue) ? 1 : 0;
        for (DWORD y = 0; y < m_nHeight; ++y)
            for (DWORD x = 0; x < m_nWidth; ++x) {
                BYTE i = GetPixelIndex(long(x), long(y));
                if (i < map.size() && map[i])
                    out.SetPixelIndex(long(x), long(y), 1);
            }
    } else {
        for (DWORD y = 0; y < m_nHeight; ++y)
            for (DWORD x = 0; x < m_nWidth; ++x) {
                const BYTE* p = m_bits.data() + (size_t(y) * m_nWidth + x) * 3;
                if (nearestWhite(p[0], p[1], p[2]))
                    out.SetPixelIndex(long(x), long(y), 1);
            }
    }
    *this = std::move(out);
    return true;
}

// The picture for Qt, over the kit's own rows without a copy: 1 bit as Format_Mono, 8
// bits as Format_Indexed8 (both with the palette), 24 bits as Format_RGB888. A 4-bit
// picture, which Qt has no format for, comes widened to 8 bits (a copy). Valid only while
// this picture lives unchanged.
QImage CxImage::QtView() const
{
    // QImage takes its sides as int, so larger ones are refused before the casts.
    if (!IsValid() || m_nWidth > DWORD(INT_MAX) || m_nHeight > DWORD(INT_MAX))
        return QImage();
    QList<QRgb> table;
    table.reserve(qsizetype(m_palette.size()));
    for (const TsyRGBQuad& q : m_palette)
        table.append(qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue));
    const int w = int(m_nWidth);
    const int h = int(m_nHeight);
    if (m_nBpp == 4) {
        QImage wide(w, h, QImage::Format_Indexed8);
        if (wide.isNull())
            return wide;
        wide.setColorTable(table);
        const size_t rowBytes = RowBytesOf(m_nWidth, 4);
        for (int y = 0; y < h; ++y) {
            const BYTE* in = m_bits.data() + rowBytes * size_t(y);
            // The target row is asked of Qt each time, since its rows are aligned to 4 bytes while
            // the kit's are not.
            uchar* out = wide.scanLine(y);
            for (int x = 0; x < w; ++x)
                out[x] = (x & 1) ? (in[x >> 1] & 0x0F) : (in[x >> 1] >> 4);
        }
        return wide;
    }
    // Format_Mono keeps the first pixel in the high bit, as the kit does. The row length is passed
    // along with the format because Qt would otherwise assume padded rows.
    const QImage::Format format = m_nBpp == 24 ? QImage::Format_RGB888
                                : m_nBpp == 8  ? QImage::Format_Indexed8
                                               : QImage::Format_Mono;
    // Read-only over the kit's rows: nothing Qt does to it writes them.
    QImage view(m_bits.data(), w, h, qsizetype(RowBytesOf(m_nWidth, m_nBpp)), format);
    if (m_nBpp <= 8)
        view.setColorTable(table);
    return view;
}

QImage CxImage::ToQImage() const
{
    // QtView never returns RGB32, so the conversion has to make new pixels, and the result
    // outlives this picture and later changes to it. An empty picture stays a null image.
    return QtView().convertToFormat(QImage::Format_RGB32);
}
