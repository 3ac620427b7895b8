// PNG through libpng. A palette picture without transparency keeps its palette (2-bit
// indices widen to 4), a grey one stays grey (1-bit as black and white); anything with
// transparency is put over white as true colour.
#include "nvtool/imagekit/DecodeCommon.h"
#include <cstring>
#include <png.h>
#include <vector>

namespace {
// Decodes a PNG in two stages: Read runs every libpng call that may long-jump and leaves unpacked
// rows in Work, then DecodePng copies those rows into the CxImage. The Out value chosen in Read
// ties the stages together, since it fixes the libpng transforms, the picture's depth and the
// meaning of a row's bytes. Work and Source live in DecodePng's frame, so a jump back into Read
// loses none of their memory.
enum class Out { Palette, Bilevel, Grey, Rgba };

struct Source {
    const BYTE* p;
    size_t n;
    size_t pos;
};

struct Work {
    std::vector<BYTE> pixels;
    std::vector<png_bytep> rows;
    Out out = Out::Rgba;
    png_uint_32 w = 0, h = 0;
    int bitDepth = 0;
};

void ReadFn(png_structp png, png_bytep data, size_t length)
{
    Source* s = static_cast<Source*>(png_get_io_ptr(png));
    // pos never passes n, so the subtraction cannot wrap. A short read has to go through
    // png_error, as this callback has no return value to report it.
    if (length > s->n - s->pos)
        png_error(png, "unexpected end of data");
    std::memcpy(data, s->p + s->pos, length);
    s->pos += length;
}

void ErrorFn(png_structp png, png_const_charp)
{
    // An error handler must not return to libpng, so it jumps to the setjmp in Read.
    png_longjmp(png, 1);
}

void WarningFn(png_structp, png_const_charp) {}

// Everything that libpng may leave by its long jump; no C++ object lives in this frame.
bool Read(png_structp png, png_infop info, Work* work, CxImage* img)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // Lifts libpng's own width and height limits; ImageSizeAllowed decides below instead.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(png, info);
    int interlace, colorType;
    png_get_IHDR(png, info, &work->w, &work->h, &work->bitDepth, &colorType, &interlace, nullptr, nullptr);
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE && !trns) {
        work->out = Out::Palette;
        // Packing spreads 1, 2 and 4-bit pixels to one byte each without scaling them, so the
        // bytes remain palette indices.
        png_set_packing(png);
    } else if (colorType == PNG_COLOR_TYPE_GRAY && !trns && work->bitDepth == 1) {
        work->out = Out::Bilevel;
        png_set_packing(png);
    } else if (colorType == PNG_COLOR_TYPE_GRAY && !trns) {
        work->out = Out::Grey;
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_strip_16(png);
    } else {
        work->out = Out::Rgba;
        // Expands palettes, low-depth grey and tRNS into full samples, with tRNS becoming alpha.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        // Adds an opaque alpha only where there is none, so each pixel has 4 bytes.
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    // Needed before png_read_update_info, so that png_read_image makes all the passes of an
    // interlaced file.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    WORD bpp = 24;
    // bitDepth is the file's own depth, read before the transforms: 1 stays 1, 2 and 4 give 4, and
    // 8 gives 8.
    if (work->out == Out::Palette)
        bpp = work->bitDepth == 1 ? 1 : (work->bitDepth <= 4 ? 4 : 8);
    else if (work->out == Out::Bilevel)
        bpp = 1;
    else if (work->out == Out::Grey)
        bpp = 8;
    if (!ImageSizeAllowed(work->w, work->h, bpp))
        return false;
    const size_t rowBytes = png_get_rowbytes(png, info);
    const size_t need = work->out == Out::Rgba ? size_t(work->w) * 4 : size_t(work->w);
    // The copy loop relies on exactly 1 or 4 bytes a pixel, so the row size is compared with that.
    if (rowBytes != need)
        return false;
    // The whole picture is read at once (interlaced files need every row).
    work->pixels.resize(rowBytes * work->h);
    work->rows.resize(work->h);
    for (png_uint_32 y = 0; y < work->h; ++y)
        work->rows[y] = work->pixels.data() + size_t(y) * rowBytes;
    png_read_image(png, work->rows.data());

    if (!img->Create(work->w, work->h, bpp))
        return false;
    // The palette is copied here because pal points into info, which DecodePng destroys before it
    // copies the pixels.
    if (work->out == Out::Palette) {
        png_colorp pal = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &pal, &count) && pal) {
            for (int k = 0; k < count && k < (1 << bpp); ++k)
                img->SetPaletteColor(BYTE(k), pal[k].red, pal[k].green, pal[k].blue);
        }
    } else if (work->out == Out::Bilevel) {
        img->SetPaletteColor(0, 0, 0, 0);
        img->SetPaletteColor(1, 255, 255, 255);
    } else if (work->out == Out::Grey) {
        SetGreyPalette(*img);
    }
    return true;
}
} // namespace

bool DecodePng(const BYTE* p, size_t n, CxImage& img)
{
    if (n < 8 || png_sig_cmp(p, 0, 8) != 0)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    Source src{p, n, 0};
    png_set_read_fn(png, &src, ReadFn);
    Work work;
    bool ok = false;
    try {
        ok = Read(png, info, &work, &img);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        img.Clear();
        return false;
    }
    for (png_uint_32 y = 0; y < work.h; ++y) {
        // rows points into work.pixels, which png_destroy_read_struct does not touch.
        const BYTE* s = work.rows[y];
        for (png_uint_32 x = 0; x < work.w; ++x) {
            if (work.out == Out::Rgba) {
                const BYTE* q = s + size_t(x) * 4;
                img.SetPixelColor(long(x), long(y), MakeColorRef(OverWhite(q[0], q[3]), OverWhite(q[1], q[3]), OverWhite(q[2], q[3])));
            } else {
                img.SetPixelIndex(long(x), long(y), s[x]);
            }
        }
    }
    return true;
}
