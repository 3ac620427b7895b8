// MNG and JNG through libmng: the first frame, put over white, as true colour.
#include "nvtool/imagekit/DecodeCommon.h"
#include <cstdlib>
#include <cstring>
#include <libmng.h>
#include <vector>

namespace {
// Plays an MNG or JNG into an RGBA canvas held in memory and copies that canvas into a CxImage.
// libmng drives the work through callbacks, which find their shared MngState through the handle's
// user data. DecodeMng registers them, then mng_read parses the stream and ProcessHeader sizes the
// canvas, and mng_display draws through CanvasLine. The canvas belongs to MngState, so it outlives
// mng_cleanup.
struct MngState {
    const BYTE* p = nullptr;
    size_t n = 0;
    size_t pos = 0;
    mng_uint32 w = 0, h = 0;
    bool tooLarge = false;
    std::vector<BYTE> canvas; // RGBA rows
};

MngState* State(mng_handle h)
{
    return static_cast<MngState*>(mng_get_userdata(h));
}

mng_ptr MNG_DECL Alloc(mng_size_t len)
{
    if (len == 0 || len > CXIMAGE_MAX_MEMORY)
        return nullptr;
    // libmng expects the memory it gets to be zeroed, hence calloc.
    return std::calloc(1, len);
}

void MNG_DECL Free(mng_ptr ptr, mng_size_t)
{
    std::free(ptr);
}

mng_bool MNG_DECL OpenStream(mng_handle) { return MNG_TRUE; }
mng_bool MNG_DECL CloseStream(mng_handle) { return MNG_TRUE; }

mng_bool MNG_DECL ReadData(mng_handle h, mng_ptr buf, mng_uint32 len, mng_uint32p pRead)
{
    MngState* s = State(h);
    size_t left = s->n - s->pos;
    // A short count with MNG_TRUE tells libmng that the data have ended; pos never passes n.
    size_t count = len < left ? len : left;
    std::memcpy(buf, s->p + s->pos, count);
    s->pos += count;
    *pRead = mng_uint32(count);
    return MNG_TRUE;
}

mng_bool MNG_DECL ProcessHeader(mng_handle h, mng_uint32 w, mng_uint32 ht)
{
    MngState* s = State(h);
    // Two limits apply: 24 bits for the final picture and 32 for the canvas.
    if (!ImageSizeAllowed(w, ht, 24) || !ImageSizeAllowed(w, ht, 32)) {
        s->tooLarge = true;
        return MNG_FALSE;
    }
    try {
        // Zero bytes are fully transparent, so pixels that are never drawn come out white.
        s->canvas.assign(size_t(w) * ht * 4, 0);
    } catch (const std::bad_alloc&) {
        // The exception is caught here so that it does not travel through libmng's C frames.
        s->tooLarge = true;
        return MNG_FALSE;
    }
    // The size is set only once the canvas exists, so CanvasLine never offers a row without memory
    // behind it.
    s->w = w;
    s->h = ht;
    return mng_set_canvasstyle(h, MNG_CANVAS_RGBA8) == MNG_NOERROR ? MNG_TRUE : MNG_FALSE;
}

mng_ptr MNG_DECL CanvasLine(mng_handle h, mng_uint32 line)
{
    MngState* s = State(h);
    if (line >= s->h || s->canvas.empty())
        return nullptr;
    return s->canvas.data() + size_t(line) * s->w * 4;
}

mng_bool MNG_DECL Refresh(mng_handle, mng_uint32, mng_uint32, mng_uint32, mng_uint32) { return MNG_TRUE; }
// The clock stands still and SetTimer starts nothing, as no playback is wanted.
mng_uint32 MNG_DECL TickCount(mng_handle) { return 0; }
mng_bool MNG_DECL SetTimer(mng_handle, mng_uint32) { return MNG_TRUE; }
mng_bool MNG_DECL ErrorProc(mng_handle, mng_int32, mng_int8, mng_chunkid, mng_uint32, mng_int32, mng_int32, mng_pchar)
{
    return MNG_FALSE;
}
} // namespace

bool DecodeMng(const BYTE* p, size_t n, CxImage& img)
{
    static const BYTE kMng[8] = {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static const BYTE kJng[8] = {0x8B, 'J', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n < 8 || (std::memcmp(p, kMng, 8) != 0 && std::memcmp(p, kJng, 8) != 0))
        return false;
    MngState s;
    s.p = p;
    s.n = n;
    mng_handle h = mng_initialize(&s, Alloc, Free, MNG_NULL);
    if (h == MNG_NULL)
        return false;
    bool ok = mng_setcb_openstream(h, OpenStream) == MNG_NOERROR
        && mng_setcb_closestream(h, CloseStream) == MNG_NOERROR
        && mng_setcb_readdata(h, ReadData) == MNG_NOERROR
        && mng_setcb_processheader(h, ProcessHeader) == MNG_NOERROR
        && mng_setcb_getcanvasline(h, CanvasLine) == MNG_NOERROR
        && mng_setcb_refresh(h, Refresh) == MNG_NOERROR
        && mng_setcb_gettickcount(h, TickCount) == MNG_NOERROR
        && mng_setcb_settimer(h, SetTimer) == MNG_NOERROR
        && mng_setcb_errorproc(h, ErrorProc) == MNG_NOERROR;
    // A stream that never led to ProcessHeader leaves w and h at 0 and is refused here.
    if (ok)
        ok = mng_read(h) == MNG_NOERROR && !s.tooLarge && s.w && s.h;
    if (ok) {
        mng_retcode rc = mng_display(h);
        // MNG_NEEDTIMERWAIT means that libmng wants to pause before going on. For an animation
        // this is the normal stop, and what is on the canvas by then is the result.
        ok = rc == MNG_NOERROR || rc == MNG_NEEDTIMERWAIT;
    }
    mng_cleanup(&h);
    if (!ok || !img.Create(s.w, s.h, 24)) {
        img.Clear();
        return false;
    }
    for (mng_uint32 y = 0; y < s.h; ++y)
        for (mng_uint32 x = 0; x < s.w; ++x) {
            // OverWhite works per channel: value 200 at alpha 128 gives (25600 + 32385 + 127) /
            // 255 = 227.
            const BYTE* q = s.canvas.data() + (size_t(y) * s.w + x) * 4;
            img.SetPixelColor(long(x), long(y), MakeColorRef(OverWhite(q[0], q[3]), OverWhite(q[1], q[3]), OverWhite(q[2], q[3])));
        }
    return true;
}
