// TIFF through libtiff (first page). One-sample pictures of 1 bit stay black and white
// and of 8 bits stay grey; the rest become true colour, transparency put over white.
#include "nvtool/imagekit/DecodeCommon.h"
#include <cstring>
#include <mutex>
#include <tiffio.h>

namespace {
// Lets libtiff read a buffer as if it were a file and render the page to 32-bit RGBA, from which
// the CxImage is filled. MemFile is the cursor shared by ReadProc, SeekProc and SizeProc.
// DecodeTiff chooses the depth from the tags, but takes the pixels from the rendered raster for
// every kind of picture. TiffCloser ends the libtiff session on each return path.
struct MemFile {
    const BYTE* p;
    toff_t n;
    toff_t pos;
};

tsize_t ReadProc(thandle_t h, tdata_t buf, tsize_t size)
{
    MemFile* f = static_cast<MemFile*>(h);
    // SeekProc may leave pos beyond the end, so this test also keeps the subtraction below from
    // wrapping.
    if (size <= 0 || f->pos >= f->n)
        return 0;
    toff_t left = f->n - f->pos;
    toff_t count = toff_t(size) < left ? toff_t(size) : left;
    std::memcpy(buf, f->p + f->pos, size_t(count));
    f->pos += count;
    return tsize_t(count);
}

tsize_t WriteProc(thandle_t, tdata_t, tsize_t) { return 0; }

toff_t SeekProc(thandle_t h, toff_t off, int whence)
{
    MemFile* f = static_cast<MemFile*>(h);
    toff_t base = whence == SEEK_CUR ? f->pos : (whence == SEEK_END ? f->n : 0);
    // Refuses a sum that toff_t cannot hold. A position past the end is accepted, and reads there
    // give 0 bytes.
    if (off > ~toff_t(0) - base)
        return toff_t(-1);
    f->pos = base + off;
    return f->pos;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<MemFile*>(h)->n; }
// Returning 0 says that mapping is not available, so libtiff goes through ReadProc.
int MapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
void UnmapProc(thandle_t, tdata_t, toff_t) {}

struct TiffCloser {
    TIFF* t;
    ~TiffCloser()
    {
        if (t)
            TIFFClose(t);
    }
};
} // namespace

bool DecodeTiff(const BYTE* p, size_t n, CxImage& img)
{
    static std::once_flag quiet;
    // The handlers are global to the process, so they are set only once, even when several threads
    // decode.
    std::call_once(quiet, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
    if (n < 8)
        return false;
    MemFile f{p, toff_t(n), 0};
    // f is declared before tif, so it still exists when the destructor calls TIFFClose.
    TiffCloser tif{TIFFClientOpen("picture", "rm", &f, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
        MapProc, UnmapProc)};
    if (!tif.t)
        return false;
    uint32_t w = 0, h = 0;
    uint16_t spp = 1, bps = 1, photometric = PHOTOMETRIC_MINISWHITE;
    if (!TIFFGetField(tif.t, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif.t, TIFFTAG_IMAGELENGTH, &h))
        return false;
    TIFFGetFieldDefaulted(tif.t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif.t, TIFFTAG_BITSPERSAMPLE, &bps);
    // libtiff has no default for this tag, so the initial value stands when the file lacks it.
    TIFFGetField(tif.t, TIFFTAG_PHOTOMETRIC, &photometric);
    const bool single = spp == 1 && (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);
    const WORD bpp = single && bps == 1 ? 1 : (single && bps == 8 ? 8 : 24);
    // The RGBA buffer below is 4 bytes a pixel; both it and the picture must fit.
    if (!ImageSizeAllowed(w, h, bpp) || !ImageSizeAllowed(w, h, 32))
        return false;
    std::vector<uint32_t> raster;
    try {
        raster.resize(size_t(w) * h);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Rows come top first, matching y below. The last 0 lets libtiff go on after a damaged part;
    // pixels it never wrote remain 0, which is transparent and so turns white.
    if (!TIFFReadRGBAImageOriented(tif.t, w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
        return false;
    if (!img.Create(w, h, bpp))
        return false;
    // The rendering has already applied the photometric tag, so 0 is black here even for files
    // where 0 means white.
    if (bpp == 1) {
        img.SetPaletteColor(0, 0, 0, 0);
        img.SetPaletteColor(1, 255, 255, 255);
    } else if (bpp == 8) {
        SetGreyPalette(img);
    }
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t px = raster[size_t(y) * w + x];
            // libtiff hands out premultiplied samples: over white adds the uncovered part.
            unsigned a = TIFFGetA(px), add = 255 - a;
            // Value 100 at alpha 128 gives 100 + 127 = 227. The cut at 255 matters when a sample
            // is larger than its alpha.
            auto over = [add](unsigned c) { return BYTE(c + add > 255 ? 255 : c + add); };
            BYTE r = over(TIFFGetR(px)), g = over(TIFFGetG(px)), b = over(TIFFGetB(px));
            // One-sample pictures render with equal red, green and blue, so red alone gives the
            // index.
            if (bpp == 1)
                img.SetPixelIndex(long(x), long(y), BYTE(r >= 128 ? 1 : 0));
            else if (bpp == 8)
                img.SetPixelIndex(long(x), long(y), r);
            else
                img.SetPixelColor(long(x), long(y), MakeColorRef(r, g, b));
        }
    return true;
}
