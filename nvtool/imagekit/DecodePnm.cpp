// Portable any-map (P1-P6) and Sun raster files, decoded by hand with every size checked.
#include "nvtool/imagekit/DecodeCommon.h"
#include <cstdint>

namespace {
// Decodes two simple families of files without a library. DecodePnm parses its text header through
// a Reader, a cursor that stays within the buffer, then takes the samples either straight from the
// bytes or, in the plain kinds, through the same Reader. DecodeSunRaster reads a fixed 32-byte
// big-endian header, an optional colour map and rows that may be run-length encoded. Both settle
// sizes and limits before creating the picture, so their raw pixel loops index without further
// tests.
class Reader {
public:
    Reader(const BYTE* p, size_t n) : m_p(p), m_n(n) {}
    size_t pos = 0;

    void SkipSpaceAndComments()
    {
        while (pos < m_n) {
            BYTE c = m_p[pos];
            if (c == '#') {
                // Stops on the line end itself, which the outer loop then skips as white space.
                while (pos < m_n && m_p[pos] != '\n' && m_p[pos] != '\r')
                    ++pos;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                ++pos;
            } else {
                break;
            }
        }
    }
    // A decimal number of at most 10 digits below limit; false when there is none.
    bool Number(uint32_t limit, uint32_t& v)
    {
        SkipSpaceAndComments();
        uint64_t x = 0;
        int digits = 0;
        while (pos < m_n && m_p[pos] >= '0' && m_p[pos] <= '9') {
            x = x * 10 + uint64_t(m_p[pos] - '0');
            // The limit itself passes: 65535 is accepted under limit 65535. Testing after each
            // digit keeps x far from overflow, and an 11th digit fails even if the number has
            // leading zeros.
            if (++digits > 10 || x > limit)
                return false;
            ++pos;
        }
        // No digit at all is a failure, whether the data ended or another character stands here.
        if (!digits)
            return false;
        v = uint32_t(x);
        return true;
    }
    // One "0" or "1" of a plain bitmap (digits need not be separated).
    bool Bit(BYTE& b)
    {
        SkipSpaceAndComments();
        if (pos >= m_n || (m_p[pos] != '0' && m_p[pos] != '1'))
            return false;
        b = BYTE(m_p[pos++] - '0');
        return true;
    }
    size_t Left() const { return m_n - pos; }
    const BYTE* Here() const { return m_p + pos; }

private:
    const BYTE* m_p;
    size_t m_n;
};

// Brings 0..maxval to 0..255, rounded to nearest: 3 of 31 gives (765 + 15) / 31 = 25, where plain
// division would give 24. maxval must not be 0, and larger samples are cut to it.
BYTE Scale(uint32_t v, uint32_t maxval)
{
    if (v > maxval)
        v = maxval;
    return BYTE((uint64_t(v) * 255 + maxval / 2) / maxval);
}

uint32_t BE32(const BYTE* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
} // namespace

bool DecodePnm(const BYTE* p, size_t n, CxImage& img)
{
    if (n < 3 || p[0] != 'P' || p[1] < '1' || p[1] > '6')
        return false;
    const int kind = p[1] - '0';
    Reader r(p, n);
    r.pos = 2;
    uint32_t w, h, maxval = 1;
    if (!r.Number(0x7FFFFFFF, w) || !r.Number(0x7FFFFFFF, h) || w == 0 || h == 0)
        return false;
    // Bitmaps have no maxval in their header, so the initial 1 stands for them.
    const bool bitmap = kind == 1 || kind == 4;
    if (!bitmap && (!r.Number(65535, maxval) || maxval == 0))
        return false;
    const bool colour = kind == 3 || kind == 6;
    const WORD bpp = bitmap ? 1 : (colour ? 24 : 8);
    if (!ImageSizeAllowed(w, h, bpp))
        return false;
    const bool raw = kind >= 4;
    if (raw) { // exactly one white-space character before the samples
        if (r.pos >= n)
            return false;
        // Skipping more than one byte would eat samples, since a first sample of 0x0A or 0x20
        // looks like white space.
        ++r.pos;
    }
    const size_t channels = colour ? 3 : 1;
    const size_t sampleBytes = maxval > 255 ? 2 : 1;
    if (raw) {
        size_t rowBytes = bitmap ? (size_t(w) + 7) / 8 : size_t(w) * channels * sampleBytes;
        // Dividing the bytes left, instead of multiplying up the size, cannot overflow. A raw
        // bitmap 10 wide takes 2 bytes a row, so 7 bytes hold only 3 rows.
        if (r.Left() / rowBytes < h)
            return false;
    } else {
        // Each plain sample takes at least one character.
        if (r.Left() / channels / w < h)
            return false;
    }
    // For plain kinds the test above is only a lower bound, so the pixel loop can still run out of
    // data and then clears the picture.
    if (!img.Create(w, h, bpp))
        return false;
    if (bitmap) {
        img.SetPaletteColor(0, 255, 255, 255); // 0 is white, 1 is black
        img.SetPaletteColor(1, 0, 0, 0);
    } else if (!colour) {
        SetGreyPalette(img);
    }
    const BYTE* data = r.Here();
    size_t k = 0;
    // Samples of two bytes come high byte first: 0x01 0x02 gives 258.
    auto rawSample = [&]() -> uint32_t {
        uint32_t v = data[k++];
        if (sampleBytes == 2)
            v = (v << 8) | data[k++];
        return v;
    };
    for (uint32_t y = 0; y < h; ++y) {
        // Every raw bitmap row starts on a whole byte, so k is reset to the row's first byte; the
        // bits left over in the last byte are passed by.
        if (raw && bitmap)
            k = size_t(y) * ((size_t(w) + 7) / 8);
        for (uint32_t x = 0; x < w; ++x) {
            if (bitmap) {
                BYTE b;
                // The leftmost pixel is the highest bit: x 10 reads byte 1 shifted right by 5.
                if (raw)
                    b = BYTE((data[k + x / 8] >> (7 - (x & 7))) & 1);
                else if (!r.Bit(b)) {
                    img.Clear();
                    return false;
                }
                img.SetPixelIndex(long(x), long(y), b);
                continue;
            }
            uint32_t s[3] = {0, 0, 0};
            for (size_t c = 0; c < channels; ++c) {
                if (raw)
                    s[c] = rawSample();
                else if (!r.Number(65535, s[c])) {
                    img.Clear();
                    return false;
                }
            }
            if (colour)
                img.SetPixelColor(long(x), long(y), MakeColorRef(Scale(s[0], maxval), Scale(s[1], maxval), Scale(s[2], maxval)));
            else
                img.SetPixelIndex(long(x), long(y), Scale(s[0], maxval));
        }
    }
    return true;
}

bool DecodeSunRaster(const BYTE* p, size_t n, CxImage& img)
{
    enum { kOld = 0, kStandard = 1, kEncoded = 2, kRgb = 3 };
    if (n < 32 || BE32(p) != 0x59A66A95)
        return false;
    // The word at offset 16 is not used; the data size is worked out from width, height and depth.
    const uint32_t w = BE32(p + 4), h = BE32(p + 8), depth = BE32(p + 12);
    const uint32_t type = BE32(p + 20), mapType = BE32(p + 24), mapLength = BE32(p + 28);
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
        return false;
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32)
        return false;
    if (type != kOld && type != kStandard && type != kEncoded && type != kRgb)
        return false;
    // n is at least 32 here, so the subtraction cannot wrap, and passing this test keeps dataPos
    // within n.
    if (mapType > 1 || mapLength > n - 32)
        return false;
    const WORD bpp = depth <= 8 ? WORD(depth) : WORD(24);
    if (!ImageSizeAllowed(w, h, bpp))
        return false;
    const BYTE* map = p + 32;
    // The map holds all reds, then all greens, then all blues. A length of 6 gives 2 entries, with
    // reds at 0 and 1, greens at 2 and 3, blues at 4 and 5.
    const size_t mapEntries = mapType == 1 ? mapLength / 3 : 0;
    const size_t dataPos = 32 + size_t(mapLength);
    const size_t bytesPerPixel = depth / 8;
    const size_t lineBytes = depth == 1 ? (size_t(w) + 7) / 8 : size_t(w) * bytesPerPixel;
    // An 8-bit row 3 wide takes 4 bytes; the padding is part of the encoded data as well.
    const size_t stride = lineBytes + (lineBytes & 1); // rows are padded to 16 bits
    const size_t total = stride * h;

    // The pixel data, unpacked from the byte-run encoding when the file uses it.
    std::vector<BYTE> unpacked;
    const BYTE* data = p + dataPos;
    if (type == kEncoded) {
        try {
            // The loop never grows past total, so this one allocation is enough and no push_back
            // has to move the data.
            unpacked.reserve(total);
        } catch (const std::bad_alloc&) {
            return false;
        }
        size_t i = dataPos;
        while (unpacked.size() < total && i < n) {
            BYTE c = p[i++];
            // 0x80 is the escape byte. Followed by 0 it stands for a single 0x80; followed by a
            // count and a value it gives count + 1 copies, so 80 03 FF unpacks to four FF bytes.
            if (c != 0x80) {
                unpacked.push_back(c);
                continue;
            }
            if (i >= n)
                break;
            BYTE count = p[i++];
            if (count == 0) {
                unpacked.push_back(0x80);
                continue;
            }
            if (i >= n)
                break;
            BYTE v = p[i++];
            // A run that reaches beyond the picture is cut at total.
            for (unsigned k = 0; k <= count && unpacked.size() < total; ++k)
                unpacked.push_back(v);
        }
        // Data that end early, even inside a run, leave too few bytes and are refused.
        if (unpacked.size() < total)
            return false;
        // unpacked is declared outside this block because data points into it until the last row.
        data = unpacked.data();
    } else if ((n - dataPos) / stride < h) {
        return false;
    }

    if (!img.Create(w, h, bpp))
        return false;
    if (depth == 1) {
        if (mapEntries >= 2) {
            for (int k = 0; k < 2; ++k)
                img.SetPaletteColor(BYTE(k), map[k], map[mapEntries + k], map[2 * mapEntries + k]);
        } else {
            img.SetPaletteColor(0, 255, 255, 255); // 0 is white, 1 is black
            img.SetPaletteColor(1, 0, 0, 0);
        }
    } else if (depth == 8) {
        if (mapEntries) {
            for (size_t k = 0; k < 256; ++k) {
                // Map entries beyond 256 are not used; with a shorter map the other colours stay
                // as Create left them.
                if (k < mapEntries)
                    img.SetPaletteColor(BYTE(k), map[k], map[mapEntries + k], map[2 * mapEntries + k]);
            }
        } else {
            SetGreyPalette(img);
        }
    }
    const bool rgbOrder = type == kRgb;
    for (uint32_t y = 0; y < h; ++y) {
        const BYTE* s = data + size_t(y) * stride;
        for (uint32_t x = 0; x < w; ++x) {
            if (depth == 1) {
                img.SetPixelIndex(long(x), long(y), BYTE((s[x >> 3] >> (7 - (x & 7))) & 1));
            } else if (depth == 8) {
                img.SetPixelIndex(long(x), long(y), s[x]);
            } else {
                // A 32-bit pixel starts with a byte that is not used. Except in the kRgb type the
                // order is blue, green, red, so 00 10 20 30 has red 0x30.
                const BYTE* q = s + size_t(x) * bytesPerPixel + (depth == 32 ? 1 : 0);
                img.SetPixelColor(long(x), long(y),
                    rgbOrder ? MakeColorRef(q[0], q[1], q[2]) : MakeColorRef(q[2], q[1], q[0]));
            }
        }
    }
    return true;
}
