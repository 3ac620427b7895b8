#pragma once
// Small pictures for the imaging and builder tests, and a writer of Windows bitmaps.
#include "nvtool/ImageConvert.h"
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdio>
#include <string>
#include <vector>

namespace imgtest {

struct Rgb {
    BYTE r, g, b;
};

// A picture as rows of colours, top row first.
struct Picture {
    UINT w = 0, h = 0;
    std::vector<Rgb> px;
    Picture(UINT width, UINT height, Rgb fill = {255, 255, 255}) : w(width), h(height), px(size_t(width) * height, fill) {}
    Rgb& at(UINT x, UINT y) { return px[size_t(y) * w + x]; }
    const Rgb& at(UINT x, UINT y) const { return px[size_t(y) * w + x]; }
};

// The worked picture, 10 x 10 dots: a black block over columns 0-3 and rows 0-5, a
// red column at x = 6, white elsewhere.
inline Picture WorkedPicture()
{
    Picture p(10, 10);
    for (UINT y = 0; y < 6; ++y)
        for (UINT x = 0; x < 4; ++x)
            p.at(x, y) = {0, 0, 0};
    for (UINT y = 0; y < 10; ++y)
        p.at(6, y) = {255, 0, 0};
    return p;
}

inline CNVPixelSource ToSource(const Picture& p)
{
    CNVPixelSource s(p.w, p.h);
    for (UINT y = 0; y < p.h; ++y)
        for (UINT x = 0; x < p.w; ++x)
            s.SetPixel(long(x), long(y), MakeColorRef(p.at(x, y).r, p.at(x, y).g, p.at(x, y).b));
    return s;
}

inline void Put16(std::string& s, unsigned v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}
inline void Put32(std::string& s, unsigned v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A Windows bitmap: 14-byte file header, 40-byte info header, palette, pixel rows.
// rows are the stored rows as they go into the file (bottom row first unless topDown).
inline std::string BmpFile(int width, int height, unsigned bpp, const std::vector<Rgb>& palette,
    const std::string& rows, unsigned compression = 0)
{
    std::string s = "BM";
    const unsigned off = 14 + 40 + unsigned(palette.size()) * 4;
    Put32(s, off + unsigned(rows.size()));
    Put32(s, 0);
    Put32(s, off);
    Put32(s, 40);
    Put32(s, unsigned(width));
    Put32(s, unsigned(height));
    Put16(s, 1);
    Put16(s, bpp);
    Put32(s, compression);
    Put32(s, unsigned(rows.size()));
    Put32(s, 2835);
    Put32(s, 2835);
    Put32(s, unsigned(palette.size()));
    Put32(s, 0);
    for (const Rgb& c : palette) {
        s.push_back(char(c.b));
        s.push_back(char(c.g));
        s.push_back(char(c.r));
        s.push_back(0);
    }
    return s + rows;
}

// A 24-bit bitmap of the picture, bottom row first.
inline std::string Bmp24(const Picture& p)
{
    std::string rows;
    const size_t stride = (size_t(p.w) * 3 + 3) & ~size_t(3);
    for (UINT r = 0; r < p.h; ++r) {
        UINT y = p.h - 1 - r;
        std::string row;
        for (UINT x = 0; x < p.w; ++x) {
            row.push_back(char(p.at(x, y).b));
            row.push_back(char(p.at(x, y).g));
            row.push_back(char(p.at(x, y).r));
        }
        row.resize(stride, '\0');
        rows += row;
    }
    return BmpFile(int(p.w), int(p.h), 24, {}, rows);
}

// A palette bitmap (1, 4 or 8 bpp) of the picture; every colour must be in palette.
inline std::string BmpIndexed(const Picture& p, unsigned bpp, const std::vector<Rgb>& palette)
{
    std::string rows;
    const size_t stride = ((size_t(p.w) * bpp + 31) / 32) * 4;
    for (UINT r = 0; r < p.h; ++r) {
        UINT y = p.h - 1 - r;
        std::string row(stride, '\0');
        for (UINT x = 0; x < p.w; ++x) {
            unsigned idx = 0;
            for (size_t k = 0; k < palette.size(); ++k)
                if (palette[k].r == p.at(x, y).r && palette[k].g == p.at(x, y).g && palette[k].b == p.at(x, y).b)
                    idx = unsigned(k);
            size_t bit = size_t(x) * bpp;
            unsigned shift = 8 - bpp - unsigned(bit % 8);
            row[bit / 8] = char(BYTE(row[bit / 8]) | BYTE(idx << shift));
        }
        rows += row;
    }
    return BmpFile(int(p.w), int(p.h), bpp, palette, rows);
}

inline bool WriteFile(const QString& path, const std::string& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data.data(), qint64(data.size())) == qint64(data.size());
}

inline std::string Hex(const BYTE* p, size_t n)
{
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", p[i]);
        if (i)
            s += (i % 16) ? " " : "\n";
        s += buf;
    }
    return s;
}
inline std::string Hex(const std::vector<BYTE>& v) { return Hex(v.data(), v.size()); }

} // namespace imgtest
