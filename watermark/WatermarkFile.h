#pragma once
// The watermark file (.kwi): the class-library archive of the page's document values
// and objects, little-endian, strings in the archived UTF-16 form.
#include "LayerInfo.h"
#include <QByteArray>
#include <memory>
#include <vector>

using LayerList = std::vector<std::unique_ptr<_LAYER_INFO>>; // index 0 = head (topmost)

struct WatermarkFileData {
    QString strName;
    int nHeaderValue = 100;
    int nBrightness = 50;
    LayerList layers;
};

// Appends an archived string: FF FE FF, the length (1, 3 or 7 bytes) and UTF-16LE text.
void ArchiveWriteString(QByteArray& out, const QString& s);
// The file's bytes for the document values and the objects, head first.
QByteArray StoreWatermarkFile(const QString& strName, int nHeaderValue, int nBrightness, const LayerList& layers);
// Parses a whole file. false, with out untouched, when the bytes end early or a length
// or count is impossible (bytes after the last object are ignored, as the archive does).
// Pictures are loaded from their stored paths (ReadLayerPictures). A picture that does
// not load leaves the object without a picture (its path and stored rectangle are kept).
bool ParseWatermarkFile(const QByteArray& bytes, WatermarkFileData& out);
// Reads from their files the dots of pictures that the objects show and do not hold
// (see LayerPicture): after a move or a resize, and with bMissing the pictures of objects
// that have none. Each file is decoded once for all the objects that need it; objects
// whose dots lie close together share what is kept. An object whose file does not load
// keeps what it had.
void ReadLayerPictures(LayerList& layers, bool bMissing);
