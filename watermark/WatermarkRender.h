#pragma once
// Drawing the page's objects into an image, the brightness pattern, the printer's 1-bit
// raster and the watermark command buffers. Free of widgets.
#include "WatermarkFile.h"
#include <QFont>
#include <QImage>
#include <vector>

// The Qt font a text object's font asks for (no antialiasing: every dot is either ink
// or paper, as on the printer).
QFont LayerFontToQFont(const LayerFont& lf);
// Draws one object (without the brightness pattern) into img; page coordinates = pixels.
// A picture is drawn from the dots its object holds, and only those (CLayerPictures
// reads the ones a move or resize brought onto the page).
void DrawLayer(QImage& img, const _LAYER_INFO& layer);
// Thins the rectangle [left,right) x [top,bottom) toward white by the 3 x 3 threshold
// matrix; nothing when nBrightness is 0 or above 100. Clipped to the image.
void ApplyBrightnessPattern(QImage& img, int left, int top, int right, int bottom, UINT nBrightness);
// Draws every object from the tail to the head, each followed by the pattern over it.
void DrawLayers(QImage& img, const LayerList& layers, int nBrightness);
// The page as the printer gets it: background filled, objects drawn. A null image when
// the size is not positive.
QImage RenderPage(const LayerList& layers, int nWidth, int nHeight, int nBrightness, QRgb background);
// The raster block: 00 08 57 44 01 xL xH yL yH, then rows of (width + 7) / 8 bytes, the
// leftmost dot in the top bit, 1 for every dot that is not exactly white.
std::vector<BYTE> MakeRasterBlock(const QImage& img, UINT nWidth, UINT nHeight);

// The watermark command buffers.
std::vector<BYTE> BuildDownloadCommand(const std::vector<BYTE>& raster); // 08 57 45 00 + raster
std::vector<BYTE> BuildWatermarkOnOff(bool on);                          // 08 57 45 01 / 00
std::vector<BYTE> BuildPermanentSet(bool on);                            // GS ( E fn 1, 3 (switch 6), 2
std::vector<BYTE> BuildTestPrint();                                      // 4028 bytes
