#pragma once
// The decoders of the imaging kit. Each reads an untrusted byte buffer and fills img;
// false (img left invalid) when the data are not a picture it can decode.
#include "nvtool/imagekit/ImageKit.h"
#include <cstddef>

bool DecodeBmp(const BYTE* p, size_t n, CxImage& img);
bool DecodePnm(const BYTE* p, size_t n, CxImage& img);
bool DecodeSunRaster(const BYTE* p, size_t n, CxImage& img);
bool DecodeJpeg(const BYTE* p, size_t n, CxImage& img);
bool DecodePng(const BYTE* p, size_t n, CxImage& img);
bool DecodeTiff(const BYTE* p, size_t n, CxImage& img);
bool DecodeJpeg2000(const BYTE* p, size_t n, CxImage& img);
bool DecodeMng(const BYTE* p, size_t n, CxImage& img);

// True when a picture of that size and depth fits the kit's memory limit.
bool ImageSizeAllowed(unsigned long long w, unsigned long long h, unsigned bpp);

// An RGBA pixel put over white, as a page would show it.
inline BYTE OverWhite(unsigned c, unsigned a) { return BYTE((c * a + 255u * (255u - a) + 127u) / 255u); }

// Fills an 8-bit picture's palette with the grey ramp.
void SetGreyPalette(CxImage& img);
