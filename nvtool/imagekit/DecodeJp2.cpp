// JPEG-2000 (JP2 file format or a bare code stream) through OpenJPEG. One or two
// components give a grey picture, three or more a colour one; samples of any precision
// are brought to 8 bits.
#include "nvtool/imagekit/DecodeCommon.h"
#include <cstring>
#include <openjpeg.h>

namespace {
// Turns a JPEG-2000 buffer into a picture by letting OpenJPEG pull bytes through callbacks over
// one shared cursor, which ReadFn, SkipFn and SeekFn keep within 0..n. DecodeJpeg2000 picks the
// codec from the first bytes, reads the header, tests the sizes and only then decodes. Sample and
// Clip bring the component values to 8-bit pixels. Once the stream exists, success and failure
// alike run through the cleanup at the end of the function.
struct MemStream {
    const BYTE* p;
    OPJ_UINT64 n;
    OPJ_UINT64 pos;
};

// A read that overlaps the end is cut short: 100 bytes asked with 30 left give 30. At the end the
// result is -1, OpenJPEG's end-of-stream mark, rather than 0.
OPJ_SIZE_T ReadFn(void* buf, OPJ_SIZE_T size, void* user)
{
    MemStream* s = static_cast<MemStream*>(user);
    if (s->pos >= s->n)
        return OPJ_SIZE_T(-1);
    OPJ_UINT64 left = s->n - s->pos;
    OPJ_SIZE_T count = OPJ_UINT64(size) < left ? size : OPJ_SIZE_T(left);
    std::memcpy(buf, s->p + s->pos, count);
    s->pos += count;
    return count;
}

// The result is the distance really moved. Forward skips stop at the end (25 asked with 10 left
// returns 10), while a backward skip past the start fails and leaves pos alone.
OPJ_OFF_T SkipFn(OPJ_OFF_T off, void* user)
{
    MemStream* s = static_cast<MemStream*>(user);
    if (off < 0) {
        if (OPJ_UINT64(-off) > s->pos)
            return -1;
        s->pos -= OPJ_UINT64(-off);
        return off;
    }
    OPJ_UINT64 left = s->n - s->pos;
    OPJ_UINT64 step = OPJ_UINT64(off) < left ? OPJ_UINT64(off) : left;
    s->pos += step;
    return OPJ_OFF_T(step);
}

OPJ_BOOL SeekFn(OPJ_OFF_T off, void* user)
{
    MemStream* s = static_cast<MemStream*>(user);
    // off equal to n is accepted: the cursor then stands at the end and the next ReadFn reports
    // it.
    if (off < 0 || OPJ_UINT64(off) > s->n)
        return OPJ_FALSE;
    s->pos = OPJ_UINT64(off);
    return OPJ_TRUE;
}

void Quiet(const char*, void*) {}

// One sample brought to 0..255.
BYTE Sample(const opj_image_comp_t& c, OPJ_INT32 v)
{
    long long x = v;
    // Signed samples are centred on zero, so half the range is added: at 8 bits -128 becomes 0 and
    // 127 becomes 255.
    if (c.sgnd)
        x += 1LL << (c.prec - 1);
    // prec must be 1 to 31, which DecodeJpeg2000 checks first; a prec of 0 would make max 0 and
    // the division below fail.
    long long max = (1LL << c.prec) - 1;
    if (x < 0)
        x = 0;
    if (x > max)
        x = max;
    // Adding max / 2 rounds to nearest: 2048 at 12 bits gives (522240 + 2047) / 4095 = 128.
    return BYTE((x * 255 + max / 2) / max);
}

BYTE Clip(double v)
{
    // The range is cut before the cast; adding 0.5 rounds, and 255 + 0.5 still truncates to 255.
    return BYTE(v < 0 ? 0 : (v > 255 ? 255 : v + 0.5));
}
} // namespace

bool DecodeJpeg2000(const BYTE* p, size_t n, CxImage& img)
{
    static const BYTE kJp2Sig[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    OPJ_CODEC_FORMAT format;
    // A JP2 file opens with the 12-byte signature box, a bare code stream with the SOC and SIZ
    // markers. The length is tested first so that no byte past n is read.
    if (n >= 12 && std::memcmp(p, kJp2Sig, 12) == 0)
        format = OPJ_CODEC_JP2;
    else if (n >= 4 && p[0] == 0xFF && p[1] == 0x4F && p[2] == 0xFF && p[3] == 0x51)
        format = OPJ_CODEC_J2K;
    else
        return false;

    MemStream ms{p, OPJ_UINT64(n), 0};
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    if (!stream)
        return false;
    // No free function is given because ms lives on this stack frame; it has to outlast the
    // stream.
    opj_stream_set_user_data(stream, &ms, nullptr);
    // OpenJPEG works out from this length how many bytes are left in the stream.
    opj_stream_set_user_data_length(stream, OPJ_UINT64(n));
    opj_stream_set_read_function(stream, ReadFn);
    opj_stream_set_skip_function(stream, SkipFn);
    opj_stream_set_seek_function(stream, SeekFn);

    opj_codec_t* codec = opj_create_decompress(format);
    opj_image_t* image = nullptr;
    bool ok = false;
    if (codec) {
        opj_set_info_handler(codec, Quiet, nullptr);
        opj_set_warning_handler(codec, Quiet, nullptr);
        opj_set_error_handler(codec, Quiet, nullptr);
        opj_dparameters_t params;
        opj_set_default_decoder_parameters(&params);
        if (opj_setup_decoder(codec, &params) && opj_read_header(stream, codec, &image) && image) {
            const OPJ_UINT32 w = image->x1 > image->x0 ? image->x1 - image->x0 : 0;
            const OPJ_UINT32 h = image->y1 > image->y0 ? image->y1 - image->y0 : 0;
            const bool colour = image->numcomps >= 3;
            // The decoder holds every component as 32-bit samples: keep that within the limit too.
            const unsigned long long decoded = (unsigned long long)w * h * 4ULL * (image->numcomps ? image->numcomps : 1);
            // The order matters: opj_decode allocates the sample arrays, so both limits have to
            // pass before it runs.
            if (image->numcomps >= 1 && ImageSizeAllowed(w, h, colour ? 24 : 8) && decoded <= CXIMAGE_MAX_MEMORY
                && opj_decode(codec, stream, image) && opj_end_decompress(codec, stream)) {
                ok = true;
                const OPJ_UINT32 used = colour ? 3 : 1;
                // Only the components used for pixels are checked; the second of two, or a fourth,
                // is ignored.
                for (OPJ_UINT32 k = 0; k < used && ok; ++k) {
                    const opj_image_comp_t& c = image->comps[k];
                    if (!c.data || c.w == 0 || c.h == 0 || c.prec < 1 || c.prec > 31)
                        ok = false;
                }
                if (ok && img.Create(w, h, colour ? 24 : 8)) {
                    if (!colour)
                        SetGreyPalette(img);
                    const bool ycc = colour && image->color_space == OPJ_CLRSPC_SYCC;
                    for (OPJ_UINT32 y = 0; y < h; ++y)
                        for (OPJ_UINT32 x = 0; x < w; ++x) {
                            BYTE v[3] = {0, 0, 0};
                            for (OPJ_UINT32 k = 0; k < used; ++k) {
                                // Since x < w, the scaled column stays below c.w: with w 640 and
                                // c.w 320, x 639 reads column 319. The products are taken in 64
                                // bits.
                                const opj_image_comp_t& c = image->comps[k];
                                // Sub-sampled components are stretched to the picture's size.
                                OPJ_UINT64 cx = OPJ_UINT64(x) * c.w / w, cy = OPJ_UINT64(y) * c.h / h;
                                v[k] = Sample(c, c.data[cy * c.w + cx]);
                            }
                            if (!colour) {
                                img.SetPixelIndex(long(x), long(y), v[0]);
                            } else if (ycc) {
                                // Sample has already put chroma on 0..255 with its centre at 128,
                                // signed or not. Y 100 with cr 100 above the centre gives red 240.
                                double Y = v[0], cb = v[1] - 128.0, cr = v[2] - 128.0;
                                img.SetPixelColor(long(x), long(y), MakeColorRef(Clip(Y + 1.402 * cr),
                                    Clip(Y - 0.344136 * cb - 0.714136 * cr), Clip(Y + 1.772 * cb)));
                            } else {
                                img.SetPixelColor(long(x), long(y), MakeColorRef(v[0], v[1], v[2]));
                            }
                        }
                } else {
                    ok = false;
                }
            }
        }
    }
    // opj_read_header may have allocated the image even when a later step failed.
    if (image)
        opj_image_destroy(image);
    if (codec)
        opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    if (!ok)
        img.Clear();
    return ok;
}
