// Windows bitmap files: 1, 4, 8 bpp with a palette (RLE8 and RLE4 as well), 16, 24 and
// 32 bpp (plain or with bit-field masks). Every offset and size of the file is checked.
#include "nvtool/imagekit/DecodeCommon.h"
#include <climits>
#include <cstdint>

namespace {
enum { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3 };

// Values are put together byte by byte, low byte first, so p needs no alignment and the host's
// byte order does not matter: 0x36 0x01 gives 0x0136.
uint32_t U16(const BYTE* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t U32(const BYTE* p) { return U16(p) | (U16(p + 2) << 16); }

// One channel of a bit-field mask: its shift and width.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit Field(uint32_t m = 0) : mask(m)
    {
        // A zero mask leaves bits at 0, and Get then returns 0. The loop below would find no set
        // bit to stop at.
        if (!m)
            return;
        while (!((m >> shift) & 1))
            ++shift;
        // 0x7C00 gives shift 10 and 5 bits. The test against 32 comes first because shifting a
        // 32-bit value by 32 is undefined.
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1))
            ++bits;
    }
    BYTE Get(uint32_t px) const
    {
        if (!bits)
            return 0;
        uint32_t v = (px & mask) >> shift;
        if (bits > 8 && bits < 32)
            v &= (1u << bits) - 1;
        uint64_t max = (bits >= 32) ? 0xFFFFFFFFULL : ((1ULL << bits) - 1);
        // Scales 0..max to 0..255, rounded to nearest by max / 2: with 5 bits, 16 gives (4080 +
        // 15) / 31 = 132 and 31 gives 255. The product is taken in 64 bits because a wide channel
        // times 255 overflows 32.
        return BYTE((uint64_t(v) * 255 + max / 2) / max);
    }
};

// Decodes RLE data into one index per pixel (bottom-up rows as in the file). Runs
// that would leave the picture are cut; the data ending early ends the picture.
void DecodeRle(const BYTE* p, size_t n, bool four, uint32_t w, uint32_t h, std::vector<BYTE>& idx)
{
    size_t i = 0;
    uint32_t x = 0, y = 0;
    // Stores inside the picture only but moves x on regardless, so the rest of an absolute run
    // that is too long is read and dropped.
    auto put = [&](BYTE v) {
        if (x < w && y < h)
            idx[size_t(y) * w + x] = v;
        ++x;
    };
    while (i + 1 < n && y < h) {
        BYTE count = p[i], val = p[i + 1];
        i += 2;
        if (count) {
            // With RLE4 val holds two pixels that alternate, high half first: count 5 and val 0x37
            // give 3, 7, 3, 7, 3.
            for (unsigned k = 0; k < count && x < w; ++k)
                put(four ? BYTE((k & 1) ? (val & 0x0F) : (val >> 4)) : val);
            continue;
        }
        if (val == 0) { // end of line
            x = 0;
            ++y;
        } else if (val == 1) { // end of bitmap
            break;
        } else if (val == 2) { // delta
            if (i + 1 >= n)
                break;
            // The jump may pass the edges: put drops pixels beyond the width, and the loop ends
            // once y reaches h.
            x += p[i];
            y += p[i + 1];
            i += 2;
        } else { // absolute run of val pixels, padded to a word
            // RLE4 packs two pixels to a byte, rounded up: 5 pixels take 3 bytes, and one pad byte
            // follows.
            size_t bytes = four ? (size_t(val) + 1) / 2 : size_t(val);
            if (i + bytes > n)
                break;
            for (unsigned k = 0; k < val; ++k) {
                BYTE b = four ? p[i + k / 2] : p[i + k];
                put(four ? BYTE((k & 1) ? (b & 0x0F) : (b >> 4)) : b);
            }
            // The pad byte is not covered by the test above; if the data ends without it, i passes
            // n and the loop condition stops the decoding.
            i += bytes + (bytes & 1);
        }
    }
}
} // namespace

bool DecodeBmp(const BYTE* p, size_t n, CxImage& img)
{
    // 14 bytes of file header and 12 of the smallest info header; the fixed reads up to offset 25
    // rest on this test.
    if (n < 14 + 12 || p[0] != 'B' || p[1] != 'M')
        return false;
    uint32_t offBits = U32(p + 10);
    uint32_t hdr = U32(p + 14);
    if (hdr > n - 14)
        return false;
    // 64 bits, because a height of -2^31 has no positive 32-bit counterpart; negated here it is
    // 2^31 and fails the range test below.
    int64_t width, height;
    uint32_t bpp, comp = kBiRgb, clrUsed = 0;
    uint32_t masks[3] = {0, 0, 0};
    size_t palPos, palEntry;
    if (hdr == 12) { // OS/2 core header
        width = U16(p + 18);
        height = int16_t(U16(p + 20));
        bpp = U16(p + 24);
        palPos = 26;
        palEntry = 3;
    } else if (hdr == 40 || hdr == 52 || hdr == 56 || hdr == 108 || hdr == 124) {
        width = int32_t(U32(p + 18));
        height = int32_t(U32(p + 22));
        bpp = U16(p + 28);
        comp = U32(p + 30);
        clrUsed = U32(p + 46);
        palPos = 14 + hdr;
        palEntry = 4;
        if (comp == kBiBitfields) {
            if (hdr == 40) { // the masks follow the header
                if (n < 54 + 12)
                    return false;
                palPos += 12;
            }
            // The masks lie at offset 54 either way: behind the 40-byte header or inside the
            // longer ones.
            for (int k = 0; k < 3; ++k)
                masks[k] = U32(p + 54 + 4 * k);
        }
    } else {
        return false;
    }
    bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    switch (comp) {
    case kBiRgb: break;
    case kBiRle8: if (bpp != 8 || topDown) return false; break;
    case kBiRle4: if (bpp != 4 || topDown) return false; break;
    case kBiBitfields: if (bpp != 16 && bpp != 32) return false; break;
    default: return false;
    }
    const uint32_t w = uint32_t(width), h = uint32_t(height);
    const WORD outBpp = bpp <= 8 ? WORD(bpp) : WORD(24);
    // The dimensions come straight from the file, so they are checked before the picture and the
    // index buffer are allocated.
    if (!ImageSizeAllowed(w, h, outBpp))
        return false;

    // Palette: clrUsed entries (all 2^bpp when 0); missing entries stay black.
    std::vector<TsyRGBQuad> pal;
    if (bpp <= 8) {
        size_t full = size_t(1) << bpp;
        size_t count = (clrUsed == 0 || clrUsed > full) ? full : clrUsed;
        // Dividing the remaining bytes avoids a product that could overflow, and palPos > n is
        // tested first so that the subtraction cannot wrap.
        if (palPos > n || count > (n - palPos) / palEntry)
            return false;
        pal.resize(full);
        for (size_t k = 0; k < count; ++k) {
            const BYTE* e = p + palPos + k * palEntry;
            pal[k].rgbBlue = e[0];
            pal[k].rgbGreen = e[1];
            pal[k].rgbRed = e[2];
        }
        if (offBits == 0)
            offBits = uint32_t(palPos + count * palEntry);
    } else if (offBits == 0) {
        offBits = uint32_t(palPos);
    }
    if (offBits >= n)
        return false;
    const BYTE* data = p + offBits;
    const size_t avail = n - offBits;

    if (!img.Create(w, h, outBpp))
        return false;
    for (size_t k = 0; k < pal.size(); ++k)
        img.SetPaletteColor(BYTE(k), pal[k].rgbRed, pal[k].rgbGreen, pal[k].rgbBlue);

    if (comp == kBiRle8 || comp == kBiRle4) {
        std::vector<BYTE> idx;
        try {
            // Pixels skipped by a delta, an early line end or missing data keep index 0.
            idx.assign(size_t(w) * h, 0);
        } catch (const std::bad_alloc&) {
            img.Clear();
            return false;
        }
        DecodeRle(data, avail, comp == kBiRle4, w, h, idx);
        // Row 0 of idx is the bottom line of the picture, so it goes to image line h - 1.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                img.SetPixelIndex(long(x), long(h - 1 - y), idx[size_t(y) * w + x]);
        return true;
    }

    // Rows are padded to 4 bytes: 33 pixels at 1 bpp give used = 5 and stride = 8.
    const size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
    const size_t used = (size_t(w) * bpp + 7) / 8;
    // The last row may lack its padding; anything shorter is a broken file.
    if (avail < used || (avail - used) / stride < size_t(h - 1))
        return false;

    Field fr, fg, fb;
    if (bpp == 16) {
        if (comp == kBiBitfields) {
            fr = Field(masks[0]); fg = Field(masks[1]); fb = Field(masks[2]);
        } else {
            // Without masks a 16 bpp pixel has 5 bits per channel, red highest, and its top bit is
            // ignored.
            fr = Field(0x7C00); fg = Field(0x03E0); fb = Field(0x001F);
        }
    } else if (bpp == 32 && comp == kBiBitfields) {
        fr = Field(masks[0]); fg = Field(masks[1]); fb = Field(masks[2]);
    }

    for (uint32_t row = 0; row < h; ++row) {
        const BYTE* s = data + size_t(row) * stride;
        long y = topDown ? long(row) : long(h - 1 - row);
        for (uint32_t x = 0; x < w; ++x) {
            switch (bpp) {
            // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
            case 1: img.SetPixelIndex(long(x), y, BYTE((s[x >> 3] >> (7 - (x & 7))) & 1)); break;
            case 4: img.SetPixelIndex(long(x), y, BYTE((x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4))); break;
            case 8: img.SetPixelIndex(long(x), y, s[x]); break;
            case 16: {
                uint32_t px = U16(s + 2 * size_t(x));
                img.SetPixelColor(long(x), y, MakeColorRef(fr.Get(px), fg.Get(px), fb.Get(px)));
                break;
            }
            case 24: {
                const BYTE* q = s + 3 * size_t(x);
                // The file stores blue, green, red, hence the reversed order of the arguments.
                img.SetPixelColor(long(x), y, MakeColorRef(q[2], q[1], q[0]));
                break;
            }
            default: {
                const BYTE* q = s + 4 * size_t(x);
                if (comp == kBiBitfields) {
                    uint32_t px = U32(q);
                    img.SetPixelColor(long(x), y, MakeColorRef(fr.Get(px), fg.Get(px), fb.Get(px)));
                } else {
                    img.SetPixelColor(long(x), y, MakeColorRef(q[2], q[1], q[0]));
                }
                break;
            }
            }
        }
    }
    return true;
}
