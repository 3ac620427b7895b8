// JPEG through libjpeg: grey pictures stay 8-bit grey, the others become true colour.
#include "nvtool/imagekit/DecodeCommon.h"
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace {
// Decodes a JPEG row by row into a CxImage, with libjpeg's fatal errors turned into a long jump
// back into Run. DecodeJpeg owns the decompressor, the error manager and the row buffer, while Run
// does the work and reports only success or failure. That split lets the caller release everything
// after either outcome.
struct ErrorMgr {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void OnError(j_common_ptr cinfo)
{
    // The cast holds because pub is the first member of ErrorMgr, so both share one address.
    std::longjmp(reinterpret_cast<ErrorMgr*>(cinfo->err)->jump, 1);
}

void OnMessage(j_common_ptr, int) {}

// The parts of the decode that must not hold C++ objects across the long jump.
bool Run(jpeg_decompress_struct* cinfo, ErrorMgr* err, const BYTE* p, size_t n, CxImage* img, JSAMPLE** row)
{
    if (setjmp(err->jump))
        return false;
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, const_cast<unsigned char*>(p), static_cast<unsigned long>(n));
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    const bool grey = cinfo->jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    // This has to be set after the header is read and before decompression starts. libjpeg turns
    // YCCK into CMYK but not into RGB, so the last step is done by hand below.
    cinfo->out_color_space = grey ? JCS_GRAYSCALE : (cmyk ? JCS_CMYK : JCS_RGB);
    const WORD bpp = grey ? 8 : 24;
    if (!ImageSizeAllowed(cinfo->image_width, cinfo->image_height, bpp))
        return false;
    // Keep libjpeg's own working memory within the kit's limit too.
    cinfo->mem->max_memory_to_use = long(CXIMAGE_MAX_MEMORY);
    jpeg_start_decompress(cinfo);
    const JDIMENSION w = cinfo->output_width, h = cinfo->output_height;
    const int comps = cinfo->output_components;
    // The pixel loop indexes s by these counts, so any other layout is refused.
    if ((grey && comps != 1) || (!grey && comps != (cmyk ? 4 : 3)))
        return false;
    if (!img->Create(w, h, bpp))
        return false;
    if (grey)
        SetGreyPalette(*img);
    *row = static_cast<JSAMPLE*>(std::malloc(size_t(w) * size_t(comps)));
    if (!*row)
        return false;
    const bool inverted = cmyk && cinfo->saw_Adobe_marker;
    while (cinfo->output_scanline < h) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        JDIMENSION y = cinfo->output_scanline;
        JSAMPROW rows[1] = {*row};
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1)
            return false;
        for (JDIMENSION x = 0; x < w; ++x) {
            const JSAMPLE* s = *row + size_t(x) * size_t(comps);
            if (grey) {
                img->SetPixelIndex(long(x), long(y), s[0]);
            } else if (cmyk) {
                unsigned c = s[0], m = s[1], ye = s[2], k = s[3];
                // The product below needs 255 to mean no ink. Files with the Adobe marker are
                // taken as stored that way; others are flipped. Then c 255 with k 128 gives red
                // 128.
                if (!inverted) {
                    c = 255 - c; m = 255 - m; ye = 255 - ye; k = 255 - k;
                }
                img->SetPixelColor(long(x), long(y),
                    MakeColorRef(BYTE(c * k / 255), BYTE(m * k / 255), BYTE(ye * k / 255)));
            } else {
                img->SetPixelColor(long(x), long(y), MakeColorRef(s[0], s[1], s[2]));
            }
        }
    }
    jpeg_finish_decompress(cinfo);
    return true;
}
} // namespace

bool DecodeJpeg(const BYTE* p, size_t n, CxImage& img)
{
    jpeg_decompress_struct cinfo;
    ErrorMgr err;
    cinfo.err = jpeg_std_error(&err.pub);
    // These overrides must follow jpeg_std_error, which fills in the whole table.
    err.pub.error_exit = OnError;
    err.pub.emit_message = OnMessage;
    JSAMPLE* row = nullptr;
    bool ok = Run(&cinfo, &err, p, n, &img, &row);
    // row is still null if Run stopped before its malloc, and free accepts that.
    std::free(row);
    jpeg_destroy_decompress(&cinfo);
    if (!ok)
        img.Clear();
    return ok;
}
