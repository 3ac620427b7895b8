// The kit's decoders: one small picture written in every format the kit reads (by hand
// or through the format's own library), and broken files that must be refused safely.
#include "ImageTestFiles.h"
#include "nvtool/imagekit/DecodeCommon.h"
#include "nvtool/imagekit/ImageKit.h"
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>
#include <random>
#include <tiffio.h>
#include <zlib.h>

using namespace imgtest;

namespace {
const Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};
const std::vector<Rgb> kPalette = {kBlack, kWhite, kRed, kGreen, kBlue};

// The worked picture with a green and a blue dot, so that channel order shows.
Picture Sample()
{
    Picture p = WorkedPicture();
    p.at(9, 9) = kGreen;
    p.at(8, 0) = kBlue;
    return p;
}

Picture BlackAndWhite()
{
    Picture p = WorkedPicture();
    for (Rgb& c : p.px)
        if (c.r == kRed.r && c.g == kRed.g && c.b == kRed.b)
            c = kBlack;
    return p;
}

int PaletteIndex(const Rgb& c)
{
    for (size_t k = 0; k < kPalette.size(); ++k)
        if (kPalette[k].r == c.r && kPalette[k].g == c.g && kPalette[k].b == c.b)
            return int(k);
    return 0;
}

::testing::AssertionResult SamePicture(const CxImage& img, const Picture& p, int tolerance = 0)
{
    if (!img.IsValid())
        return ::testing::AssertionFailure() << "the picture did not decode";
    if (img.GetWidth() != p.w || img.GetHeight() != p.h)
        return ::testing::AssertionFailure() << "size " << img.GetWidth() << "x" << img.GetHeight();
    for (UINT y = 0; y < p.h; ++y)
        for (UINT x = 0; x < p.w; ++x) {
            COLORREF c = img.GetPixelColor(long(x), long(y));
            const Rgb& want = p.at(x, y);
            if (std::abs(int(ColorRefR(c)) - want.r) > tolerance || std::abs(int(ColorRefG(c)) - want.g) > tolerance
                || std::abs(int(ColorRefB(c)) - want.b) > tolerance)
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << ": got " << int(ColorRefR(c))
                                                     << "," << int(ColorRefG(c)) << "," << int(ColorRefB(c));
        }
    return ::testing::AssertionSuccess();
}

CxImage DecodeString(const std::string& s, DWORD format)
{
    CxImage img;
    img.Decode(reinterpret_cast<const BYTE*>(s.data()), s.size(), format);
    return img;
}

std::string ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::string();
    QByteArray b = f.readAll();
    return std::string(b.constData(), size_t(b.size()));
}

// ---- writers ----

std::string RleRow8(const std::vector<int>& idx, bool absolute)
{
    std::string s;
    if (absolute) {
        s.push_back(0);
        s.push_back(char(idx.size()));
        for (int i : idx)
            s.push_back(char(i));
        if (idx.size() & 1)
            s.push_back(0);
    } else {
        for (size_t i = 0; i < idx.size();) {
            size_t j = i;
            while (j < idx.size() && idx[j] == idx[i])
                ++j;
            s.push_back(char(j - i));
            s.push_back(char(idx[i]));
            i = j;
        }
    }
    s += std::string("\0\0", 2);
    return s;
}

std::string RleRow4(const std::vector<int>& idx, bool absolute)
{
    std::string s;
    if (absolute) {
        s.push_back(0);
        s.push_back(char(idx.size()));
        size_t bytes = (idx.size() + 1) / 2;
        for (size_t k = 0; k < bytes; ++k) {
            int hi = idx[2 * k], lo = 2 * k + 1 < idx.size() ? idx[2 * k + 1] : 0;
            s.push_back(char((hi << 4) | lo));
        }
        if (bytes & 1)
            s.push_back(0);
    } else {
        for (size_t i = 0; i < idx.size();) {
            size_t j = i;
            while (j < idx.size() && idx[j] == idx[i])
                ++j;
            s.push_back(char(j - i));
            s.push_back(char((idx[i] << 4) | idx[i]));
            i = j;
        }
    }
    s += std::string("\0\0", 2);
    return s;
}

std::string BmpRle(const Picture& p, bool four)
{
    std::string rows;
    for (UINT r = 0; r < p.h; ++r) {
        UINT y = p.h - 1 - r;
        std::vector<int> idx;
        for (UINT x = 0; x < p.w; ++x)
            idx.push_back(PaletteIndex(p.at(x, y)));
        rows += four ? RleRow4(idx, r == 0) : RleRow8(idx, r == 0);
    }
    rows += std::string("\0\1", 2);
    std::vector<Rgb> pal = kPalette;
    pal.resize(four ? 16 : 256, kBlack);
    return BmpFile(int(p.w), int(p.h), four ? 4 : 8, pal, rows, four ? 2 : 1);
}

std::string Bmp32(const Picture& p, bool bitfields)
{
    std::string rows;
    for (UINT r = 0; r < p.h; ++r) {
        UINT y = p.h - 1 - r;
        for (UINT x = 0; x < p.w; ++x) {
            rows.push_back(char(p.at(x, y).b));
            rows.push_back(char(p.at(x, y).g));
            rows.push_back(char(p.at(x, y).r));
            rows.push_back(char(0x5A));
        }
    }
    // The three masks sit where a palette would; stored as b, g, r, 0 they read as
    // 0x00FF0000, 0x0000FF00 and 0x000000FF.
    std::vector<Rgb> masks;
    if (bitfields)
        masks = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    return BmpFile(int(p.w), int(p.h), 32, masks, rows, bitfields ? 3 : 0);
}

std::string Bmp16(const Picture& p)
{
    std::string rows;
    const size_t stride = (size_t(p.w) * 2 + 3) & ~size_t(3);
    for (UINT r = 0; r < p.h; ++r) {
        UINT y = p.h - 1 - r;
        std::string row;
        for (UINT x = 0; x < p.w; ++x)
            Put16(row, unsigned((p.at(x, y).r >> 3) << 10 | (p.at(x, y).g >> 3) << 5 | (p.at(x, y).b >> 3)));
        row.resize(stride, '\0');
        rows += row;
    }
    return BmpFile(int(p.w), int(p.h), 16, {}, rows);
}

std::string Bmp24TopDown(const Picture& p)
{
    Picture flipped(p.w, p.h);
    for (UINT y = 0; y < p.h; ++y)
        for (UINT x = 0; x < p.w; ++x)
            flipped.at(x, y) = p.at(x, p.h - 1 - y);
    std::string s = Bmp24(flipped);
    int h = -int(p.h);
    std::memcpy(&s[22], &h, 4);
    return s;
}

void PngWrite(png_structp png, png_bytep data, size_t n)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}

// color type RGB (8-bit), palette (4-bit), grey (1-bit) or RGBA with a transparent dot.
std::string Png(const Picture& p, int colorType, int bitDepth)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::string();
    }
    png_set_write_fn(png, &out, PngWrite, nullptr);
    png_set_IHDR(png, info, p.w, p.h, bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color pal[5];
        for (int k = 0; k < 5; ++k)
            pal[k] = {kPalette[k].r, kPalette[k].g, kPalette[k].b};
        png_set_PLTE(png, info, pal, 5);
    }
    png_write_info(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE || colorType == PNG_COLOR_TYPE_GRAY)
        png_set_packing(png);
    const int channels = colorType == PNG_COLOR_TYPE_RGB ? 3 : (colorType == PNG_COLOR_TYPE_RGBA ? 4 : 1);
    std::vector<BYTE> row(size_t(p.w) * channels);
    for (UINT y = 0; y < p.h; ++y) {
        for (UINT x = 0; x < p.w; ++x) {
            const Rgb& c = p.at(x, y);
            BYTE* q = row.data() + size_t(x) * channels;
            if (colorType == PNG_COLOR_TYPE_PALETTE)
                q[0] = BYTE(PaletteIndex(c));
            else if (colorType == PNG_COLOR_TYPE_GRAY)
                q[0] = c.r ? 1 : 0;
            else {
                q[0] = c.r;
                q[1] = c.g;
                q[2] = c.b;
                if (channels == 4)
                    q[3] = (x == 0 && y == 9) ? 0 : 255;
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string Jpeg(const Picture& p)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = p.w;
    c.image_height = p.h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    for (int k = 0; k < c.num_components; ++k)
        c.comp_info[k].h_samp_factor = c.comp_info[k].v_samp_factor = 1;
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(p.w) * 3);
    while (c.next_scanline < c.image_height) {
        for (UINT x = 0; x < p.w; ++x) {
            const Rgb& px = p.at(x, c.next_scanline);
            row[3 * x] = px.r;
            row[3 * x + 1] = px.g;
            row[3 * x + 2] = px.b;
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string out(reinterpret_cast<char*>(buf), size);
    std::free(buf);
    return out;
}

bool Tiff(const QString& path, const Picture& p, bool bilevel)
{
    TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, bilevel ? 1 : 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.h);
    for (UINT y = 0; y < p.h; ++y) {
        std::vector<BYTE> row(bilevel ? (p.w + 7) / 8 : size_t(p.w) * 3, 0);
        for (UINT x = 0; x < p.w; ++x) {
            const Rgb& c = p.at(x, y);
            if (bilevel) {
                if (c.r == 0)
                    row[x / 8] |= BYTE(0x80 >> (x % 8)); // min-is-white: 1 is black
            } else {
                row[3 * x] = c.r;
                row[3 * x + 1] = c.g;
                row[3 * x + 2] = c.b;
            }
        }
        if (TIFFWriteScanline(t, row.data(), y, 0) < 0) {
            TIFFClose(t);
            return false;
        }
    }
    TIFFClose(t);
    return true;
}

bool Jpeg2000(const QString& path, const Picture& p, OPJ_CODEC_FORMAT format)
{
    opj_image_cmptparm_t parms[3];
    std::memset(parms, 0, sizeof parms);
    for (auto& c : parms) {
        c.dx = c.dy = 1;
        c.w = p.w;
        c.h = p.h;
        c.prec = 8;
        c.sgnd = 0;
    }
    opj_image_t* image = opj_image_create(3, parms, OPJ_CLRSPC_SRGB);
    if (!image)
        return false;
    image->x1 = p.w;
    image->y1 = p.h;
    for (UINT y = 0; y < p.h; ++y)
        for (UINT x = 0; x < p.w; ++x) {
            image->comps[0].data[y * p.w + x] = p.at(x, y).r;
            image->comps[1].data[y * p.w + x] = p.at(x, y).g;
            image->comps[2].data[y * p.w + x] = p.at(x, y).b;
        }
    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    cp.numresolution = 2; // a 10 x 10 picture has room for one decomposition
    cp.tcp_numlayers = 1;  // one lossless layer
    cp.tcp_rates[0] = 0;
    cp.cp_disto_alloc = 1;
    opj_codec_t* codec = opj_create_compress(format);
    bool ok = codec && opj_setup_encoder(codec, &cp, image);
    opj_stream_t* stream = ok ? opj_stream_create_default_file_stream(path.toLocal8Bit().constData(), OPJ_FALSE) : nullptr;
    ok = ok && stream && opj_start_compress(codec, image, stream) && opj_encode(codec, stream)
        && opj_end_compress(codec, stream);
    if (stream)
        opj_stream_destroy(stream);
    if (codec)
        opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok;
}

void PutBE32(std::string& s, uint32_t v)
{
    for (int k = 3; k >= 0; --k)
        s.push_back(char((v >> (8 * k)) & 0xFF));
}

std::string SunRaster(const Picture& p, uint32_t depth, uint32_t type)
{
    std::string body;
    std::string map;
    for (UINT y = 0; y < p.h; ++y) {
        std::string row;
        if (depth == 1) {
            row.assign((p.w + 7) / 8, '\0');
            for (UINT x = 0; x < p.w; ++x)
                if (p.at(x, y).r == 0)
                    row[x / 8] = char(BYTE(row[x / 8]) | (0x80 >> (x % 8)));
        } else if (depth == 8) {
            for (UINT x = 0; x < p.w; ++x)
                row.push_back(char(PaletteIndex(p.at(x, y))));
        } else {
            for (UINT x = 0; x < p.w; ++x) {
                const Rgb& c = p.at(x, y);
                if (depth == 32)
                    row.push_back(0);
                if (type == 3) {
                    row += char(c.r);
                    row += char(c.g);
                    row += char(c.b);
                } else {
                    row += char(c.b);
                    row += char(c.g);
                    row += char(c.r);
                }
            }
        }
        if (row.size() & 1)
            row.push_back(0);
        body += row;
    }
    if (depth == 8) {
        for (int ch = 0; ch < 3; ++ch)
            for (const Rgb& c : kPalette)
                map.push_back(char(ch == 0 ? c.r : (ch == 1 ? c.g : c.b)));
    }
    if (type == 2) { // byte runs: 80 n v repeats v n + 1 times; 80 00 is one 80
        std::string enc;
        for (size_t i = 0; i < body.size();) {
            size_t j = i;
            while (j < body.size() && body[j] == body[i] && j - i < 256)
                ++j;
            size_t run = j - i;
            if (BYTE(body[i]) == 0x80 && run == 1) {
                enc += std::string("\x80\x00", 2);
            } else if (run >= 3 || BYTE(body[i]) == 0x80) {
                enc.push_back(char(0x80));
                enc.push_back(char(run - 1));
                enc.push_back(body[i]);
            } else {
                enc.append(run, body[i]);
            }
            i = j;
        }
        body = enc;
    }
    std::string s;
    PutBE32(s, 0x59A66A95);
    PutBE32(s, p.w);
    PutBE32(s, p.h);
    PutBE32(s, depth);
    PutBE32(s, uint32_t(body.size()));
    PutBE32(s, type);
    PutBE32(s, map.empty() ? 0 : 1);
    PutBE32(s, uint32_t(map.size()));
    return s + map + body;
}

std::string Chunk(const char* type, const std::string& data)
{
    std::string s;
    PutBE32(s, uint32_t(data.size()));
    std::string td = std::string(type, 4) + data;
    s += td;
    PutBE32(s, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(td.data()), uInt(td.size()))));
    return s;
}

// A one-frame MNG: MHDR, the picture as an embedded PNG (IHDR, IDAT, IEND), MEND.
std::string Mng(const Picture& p)
{
    std::string mhdr;
    PutBE32(mhdr, p.w);
    PutBE32(mhdr, p.h);
    PutBE32(mhdr, 1); // ticks per second
    PutBE32(mhdr, 0);
    PutBE32(mhdr, 0);
    PutBE32(mhdr, 0);
    PutBE32(mhdr, 0); // simplicity profile: not stated
    std::string ihdr;
    PutBE32(ihdr, p.w);
    PutBE32(ihdr, p.h);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    std::string raw;
    for (UINT y = 0; y < p.h; ++y) {
        raw.push_back(0);
        for (UINT x = 0; x < p.w; ++x) {
            raw += char(p.at(x, y).r);
            raw += char(p.at(x, y).g);
            raw += char(p.at(x, y).b);
        }
    }
    uLongf zlen = compressBound(uLong(raw.size()));
    std::string z(zlen, '\0');
    compress(reinterpret_cast<Bytef*>(&z[0]), &zlen, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
    z.resize(zlen);
    return std::string("\x8AMNG\r\n\x1A\n", 8) + Chunk("MHDR", mhdr) + Chunk("IHDR", ihdr) + Chunk("IDAT", z)
        + Chunk("IEND", "") + Chunk("MEND", "");
}

std::string PnmAscii(const Picture& p, int kind)
{
    std::string s = "P" + std::to_string(kind) + "\n# made in the test\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n";
    if (kind != 1)
        s += "255\n";
    for (UINT y = 0; y < p.h; ++y)
        for (UINT x = 0; x < p.w; ++x) {
            const Rgb& c = p.at(x, y);
            if (kind == 1)
                s += c.r ? "0" : "1"; // digits may run together
            else if (kind == 2)
                s += std::to_string(c.r) + " ";
            else
                s += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\n";
        }
    return s;
}

std::string PnmRaw(const Picture& p, int kind, int maxval = 255)
{
    std::string s = "P" + std::to_string(kind) + " " + std::to_string(p.w) + " " + std::to_string(p.h);
    s += kind == 4 ? "\n" : " " + std::to_string(maxval) + "\n";
    for (UINT y = 0; y < p.h; ++y) {
        std::string bits((p.w + 7) / 8, '\0');
        for (UINT x = 0; x < p.w; ++x) {
            const Rgb& c = p.at(x, y);
            if (kind == 4) {
                if (!c.r)
                    bits[x / 8] = char(BYTE(bits[x / 8]) | (0x80 >> (x % 8)));
                continue;
            }
            auto put = [&](BYTE v) {
                unsigned scaled = unsigned(v) * unsigned(maxval) / 255;
                if (maxval > 255)
                    s.push_back(char(scaled >> 8));
                s.push_back(char(scaled & 0xFF));
            };
            put(c.r);
            if (kind == 6) {
                put(c.g);
                put(c.b);
            }
        }
        if (kind == 4)
            s += bits;
    }
    return s;
}

Picture GreyPicture()
{
    Picture p = Sample();
    for (Rgb& c : p.px) {
        BYTE g = c.r == 255 && c.g == 255 ? 255 : (c.r || c.g || c.b ? 128 : 0);
        c = {g, g, g};
    }
    return p;
}
} // namespace

TEST(DecodeBmp, EveryDepthAndEncoding)
{
    const Picture p = Sample();
    struct Case {
        const char* name;
        std::string data;
        WORD bpp;
        Picture want;
        int tolerance;
    };
    const Case cases[] = {
        {"24", Bmp24(p), 24, p, 0},
        {"24 top-down", Bmp24TopDown(p), 24, p, 0},
        {"32", Bmp32(p, false), 24, p, 0},
        {"32 bit fields", Bmp32(p, true), 24, p, 0},
        {"16", Bmp16(p), 24, p, 0},
        {"8", BmpIndexed(p, 8, kPalette), 8, p, 0},
        {"4", BmpIndexed(p, 4, kPalette), 4, p, 0},
        {"1", BmpIndexed(BlackAndWhite(), 1, {kBlack, kWhite}), 1, BlackAndWhite(), 0},
        {"RLE8", BmpRle(p, false), 8, p, 0},
        {"RLE4", BmpRle(p, true), 4, p, 0},
    };
    for (const Case& c : cases) {
        CxImage img = DecodeString(c.data, CXIMAGE_FORMAT_BMP);
        EXPECT_TRUE(SamePicture(img, c.want, c.tolerance)) << c.name;
        EXPECT_EQ(c.bpp, img.GetBpp()) << c.name;
    }
}

TEST(DecodeBmp, FromDiskByExtensionAndSizeOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("logo.BMP");
    ASSERT_TRUE(WriteFile(path, Bmp24(Sample())));
    EXPECT_EQ(DWORD(CXIMAGE_FORMAT_BMP), CxImage::GetTypeIdFromName("bmp"));
    EXPECT_EQ(DWORD(CXIMAGE_FORMAT_UNKNOWN), CxImage::GetTypeIdFromName("gif"));
    CxImage img(path, CxImage::GetTypeIdFromName("bmp"));
    EXPECT_TRUE(SamePicture(img, Sample()));
    UINT w = 0, h = 0;
    EXPECT_TRUE(GetBitmapFileSize(path, &w, &h));
    EXPECT_EQ(10u, w);
    EXPECT_EQ(10u, h);
    // A PNG named .bmp is not a bitmap; a missing file neither.
    const QString png = dir.filePath("fake.bmp");
    ASSERT_TRUE(WriteFile(png, Png(Sample(), PNG_COLOR_TYPE_RGB, 8)));
    EXPECT_FALSE(GetBitmapFileSize(png, &w, &h));
    EXPECT_FALSE(GetBitmapFileSize(dir.filePath("none.bmp"), &w, &h));
}

TEST(DecodeFormats, SamePictureFromEveryLibrary)
{
    QTemporaryDir dir;
    const Picture p = Sample();
    struct Case {
        const char* name;
        std::string data;
        DWORD format;
        WORD bpp;
        Picture want;
        int tolerance;
    };
    std::vector<Case> cases = {
        {"png rgb", Png(p, PNG_COLOR_TYPE_RGB, 8), CXIMAGE_FORMAT_PNG, 24, p, 0},
        {"png palette", Png(p, PNG_COLOR_TYPE_PALETTE, 4), CXIMAGE_FORMAT_PNG, 4, p, 0},
        {"png bilevel", Png(BlackAndWhite(), PNG_COLOR_TYPE_GRAY, 1), CXIMAGE_FORMAT_PNG, 1, BlackAndWhite(), 0},
        {"jpeg", Jpeg(p), CXIMAGE_FORMAT_JPG, 24, p, 24},
        {"mng", Mng(p), CXIMAGE_FORMAT_MNG, 24, p, 0},
        {"sun 24", SunRaster(p, 24, 1), CXIMAGE_FORMAT_RAS, 24, p, 0},
        {"sun 24 rgb", SunRaster(p, 24, 3), CXIMAGE_FORMAT_RAS, 24, p, 0},
        {"sun 32 runs", SunRaster(p, 32, 2), CXIMAGE_FORMAT_RAS, 24, p, 0},
        {"sun 8 map", SunRaster(p, 8, 1), CXIMAGE_FORMAT_RAS, 8, p, 0},
        {"sun 1", SunRaster(BlackAndWhite(), 1, 1), CXIMAGE_FORMAT_RAS, 1, BlackAndWhite(), 0},
        {"P6", PnmRaw(p, 6), CXIMAGE_FORMAT_PNM, 24, p, 0},
        {"P6 16-bit", PnmRaw(p, 6, 65535), CXIMAGE_FORMAT_PNM, 24, p, 0},
        {"P3", PnmAscii(p, 3), CXIMAGE_FORMAT_PNM, 24, p, 0},
        {"P5", PnmRaw(GreyPicture(), 5), CXIMAGE_FORMAT_PNM, 8, GreyPicture(), 0},
        {"P2", PnmAscii(GreyPicture(), 2), CXIMAGE_FORMAT_PNM, 8, GreyPicture(), 0},
        {"P4", PnmRaw(BlackAndWhite(), 4), CXIMAGE_FORMAT_PNM, 1, BlackAndWhite(), 0},
        {"P1", PnmAscii(BlackAndWhite(), 1), CXIMAGE_FORMAT_PNM, 1, BlackAndWhite(), 0},
    };
    const QString tif = dir.filePath("p.tif"), tif1 = dir.filePath("p1.tif");
    const QString jp2 = dir.filePath("p.jp2"), j2k = dir.filePath("p.j2k");
    ASSERT_TRUE(Tiff(tif, p, false));
    ASSERT_TRUE(Tiff(tif1, BlackAndWhite(), true));
    ASSERT_TRUE(Jpeg2000(jp2, p, OPJ_CODEC_JP2));
    ASSERT_TRUE(Jpeg2000(j2k, p, OPJ_CODEC_J2K));
    cases.push_back({"tiff", ReadAll(tif), CXIMAGE_FORMAT_TIF, 24, p, 0});
    cases.push_back({"tiff bilevel", ReadAll(tif1), CXIMAGE_FORMAT_TIF, 1, BlackAndWhite(), 0});
    cases.push_back({"jp2", ReadAll(jp2), CXIMAGE_FORMAT_JP2, 24, p, 0});
    cases.push_back({"j2k", ReadAll(j2k), CXIMAGE_FORMAT_J2K, 24, p, 0});
    for (const Case& c : cases) {
        ASSERT_FALSE(c.data.empty()) << c.name;
        CxImage img = DecodeString(c.data, c.format);
        EXPECT_TRUE(SamePicture(img, c.want, c.tolerance)) << c.name;
        EXPECT_EQ(c.bpp, img.GetBpp()) << c.name;
    }

    // The file names pick the decoders.
    const std::pair<const char*, DWORD> names[] = {{"png", CXIMAGE_FORMAT_PNG}, {"jpg", CXIMAGE_FORMAT_JPG},
        {"jpeg", CXIMAGE_FORMAT_JPG}, {"tif", CXIMAGE_FORMAT_TIF}, {"tiff", CXIMAGE_FORMAT_TIF},
        {"jp2", CXIMAGE_FORMAT_JP2}, {"j2k", CXIMAGE_FORMAT_J2K}, {"mng", CXIMAGE_FORMAT_MNG},
        {"jng", CXIMAGE_FORMAT_JNG}, {"ppm", CXIMAGE_FORMAT_PNM}, {"pgm", CXIMAGE_FORMAT_PNM},
        {"pbm", CXIMAGE_FORMAT_PNM}, {"pnm", CXIMAGE_FORMAT_PNM}, {"ras", CXIMAGE_FORMAT_RAS}};
    for (auto [ext, format] : names)
        EXPECT_EQ(format, CxImage::GetTypeIdFromName(ext)) << ext;
    CxImage fromDisk(jp2, CxImage::GetTypeIdFromName("jp2"));
    EXPECT_TRUE(SamePicture(fromDisk, p));
}

TEST(DecodeFormats, TransparencyIsPutOverWhite)
{
    Picture p = Sample();
    CxImage img = DecodeString(Png(p, PNG_COLOR_TYPE_RGBA, 8), CXIMAGE_FORMAT_PNG);
    p.at(0, 9) = kWhite; // the one transparent dot
    EXPECT_TRUE(SamePicture(img, p));
    EXPECT_EQ(24, img.GetBpp());
}

TEST(DecodeSafety, SizeLimit)
{
    EXPECT_EQ(268435456ULL, CxImageBitmapBytes(32768, 65536, 1));
    EXPECT_TRUE(ImageSizeAllowed(32768, 65536, 1));
    EXPECT_FALSE(ImageSizeAllowed(32768, 65537, 1));
    EXPECT_TRUE(ImageSizeAllowed(5461, 16384, 24)); // rows of 16,384 bytes
    EXPECT_FALSE(ImageSizeAllowed(5461, 16385, 24));
    EXPECT_FALSE(ImageSizeAllowed(0, 10, 24));
    EXPECT_EQ(~0ULL, CxImageBitmapBytes(1ULL << 40, 1, 24));

    // Headers that promise huge pictures are refused before anything is allocated.
    std::string bmp = Bmp24(Picture(2, 2));
    int big = 100000;
    std::memcpy(&bmp[18], &big, 4);
    std::memcpy(&bmp[22], &big, 4);
    EXPECT_FALSE(DecodeString(bmp, CXIMAGE_FORMAT_BMP).IsValid());
    EXPECT_FALSE(DecodeString("P6 100000 100000 255\n", CXIMAGE_FORMAT_PNM).IsValid());
    std::string ras = SunRaster(Picture(2, 2), 24, 1);
    ras.replace(4, 8, std::string("\x00\x01\x86\xA0\x00\x01\x86\xA0", 8));
    EXPECT_FALSE(DecodeString(ras, CXIMAGE_FORMAT_RAS).IsValid());
    std::string png = Png(Picture(2, 2), PNG_COLOR_TYPE_RGB, 8);
    std::string ihdr;
    PutBE32(ihdr, 100000);
    PutBE32(ihdr, 100000);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    png.replace(8, 25, Chunk("IHDR", ihdr));
    EXPECT_FALSE(DecodeString(png, CXIMAGE_FORMAT_PNG).IsValid());
}

TEST(DecodeSafety, BrokenBitmapHeaders)
{
    const std::string good = BmpIndexed(Sample(), 8, kPalette);
    auto with = [&](size_t at, uint32_t v) {
        std::string s = good;
        std::memcpy(&s[at], &v, 4);
        return s;
    };
    struct Case {
        const char* name;
        std::string data;
    };
    const Case cases[] = {
        {"offset past the end", with(10, 0x7FFFFFF0)},
        {"header size past the end", with(14, 0x7FFFFFF0)},
        {"unknown header size", with(14, 20)},
        {"palette count past the end", with(46, 0xFFFFFFFF)},
        {"bits per pixel 3", with(28, 3)},
        {"embedded JPEG", with(30, 4)},
        {"RLE8 with 24 bits", Bmp24(Sample()).replace(30, 4, std::string("\x01\0\0\0", 4))},
        {"zero width", with(18, 0)},
        {"most negative height", with(22, 0x80000000)},
        {"rows cut short", good.substr(0, good.size() - 20)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(DecodeString(c.data, CXIMAGE_FORMAT_BMP).IsValid()) << c.name;
    EXPECT_TRUE(DecodeString(good, CXIMAGE_FORMAT_BMP).IsValid());

    // Runs that overshoot the row, deltas past the picture and a missing end are cut.
    std::string rle = "\x7F\x01\x00\x02\xFF\xFF\x05\x02\x00\x00\x00\xFE\x01";
    std::vector<Rgb> pal(256, kBlack);
    pal[1] = kWhite;
    CxImage img = DecodeString(BmpFile(4, 3, 8, pal, rle, 1), CXIMAGE_FORMAT_BMP);
    ASSERT_TRUE(img.IsValid());
    EXPECT_EQ(MakeColorRef(255, 255, 255), img.GetPixelColor(3, 2)); // bottom row: four white dots
    EXPECT_EQ(MakeColorRef(0, 0, 0), img.GetPixelColor(0, 0));
}

TEST(DecodeSafety, EveryCutAndScrambledFileIsHandled)
{
    QTemporaryDir dir;
    const Picture p = Sample();
    const QString tif = dir.filePath("p.tif"), jp2 = dir.filePath("p.jp2");
    ASSERT_TRUE(Tiff(tif, p, false));
    ASSERT_TRUE(Jpeg2000(jp2, p, OPJ_CODEC_JP2));
    struct Case {
        const char* name;
        std::string data;
        DWORD format;
        bool scramble;
        size_t from = 0; // first byte scrambled
    };
    const Case cases[] = {
        {"bmp 24", Bmp24(p), CXIMAGE_FORMAT_BMP, true},
        // The run data only: a scrambled size would just make a large empty picture.
        {"bmp rle8", BmpRle(p, false), CXIMAGE_FORMAT_BMP, true, 14 + 40 + 256 * 4},
        {"bmp rle4", BmpRle(p, true), CXIMAGE_FORMAT_BMP, true, 14 + 40 + 16 * 4},
        {"bmp 16", Bmp16(p), CXIMAGE_FORMAT_BMP, true},
        {"bmp bit fields", Bmp32(p, true), CXIMAGE_FORMAT_BMP, true},
        {"P3", PnmAscii(p, 3), CXIMAGE_FORMAT_PNM, true},
        {"P6", PnmRaw(p, 6, 65535), CXIMAGE_FORMAT_PNM, true},
        {"P1", PnmAscii(BlackAndWhite(), 1), CXIMAGE_FORMAT_PNM, true},
        {"sun runs", SunRaster(p, 32, 2), CXIMAGE_FORMAT_RAS, true},
        {"sun map", SunRaster(p, 8, 1), CXIMAGE_FORMAT_RAS, true},
        {"png", Png(p, PNG_COLOR_TYPE_PALETTE, 4), CXIMAGE_FORMAT_PNG, true},
        {"jpeg", Jpeg(p), CXIMAGE_FORMAT_JPG, true},
        {"tiff", ReadAll(tif), CXIMAGE_FORMAT_TIF, false},
        {"jp2", ReadAll(jp2), CXIMAGE_FORMAT_JP2, false},
        {"mng", Mng(p), CXIMAGE_FORMAT_MNG, false},
    };
    std::mt19937 rng(20240611);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.data.empty());
        // Every cut for our own decoders; the libraries' every few bytes.
        const size_t step = c.format == CXIMAGE_FORMAT_BMP || c.format == CXIMAGE_FORMAT_PNM
                || c.format == CXIMAGE_FORMAT_RAS ? 1 : 7;
        for (size_t len = 0; len < c.data.size(); len += step) {
            CxImage img = DecodeString(c.data.substr(0, len), c.format);
            if (img.IsValid()) { // a picture from a cut file still has its stated size
                EXPECT_EQ(10u, img.GetWidth());
                EXPECT_EQ(10u, img.GetHeight());
            }
        }
        if (!c.scramble)
            continue;
        for (int round = 0; round < 300; ++round) {
            std::string s = c.data;
            for (int k = 0; k < 4; ++k)
                s[c.from + rng() % (s.size() - c.from)] = char(rng() & 0xFF);
            CxImage img = DecodeString(s, c.format);
            if (img.IsValid()) {
                EXPECT_LE(CxImageBitmapBytes(img.GetWidth(), img.GetHeight(), img.GetBpp()), CXIMAGE_MAX_MEMORY);
            }
        }
    }
}
