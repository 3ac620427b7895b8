#pragma once
// The watermark file (.kwi): the class-library archive of the page's document values
// and objects, little-endian, strings in the archived UTF-16 form.
#include "LayerInfo.h"
#include <QByteArray>
#include <memory>
#include <vector>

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
// Only parses: bitmap objects come with their stored paths and rectangles and no picture
// (CLayerPictures::Open reads them).
bool ParseWatermarkFile(const QByteArray& bytes, WatermarkFileData& out);
// Opens and parses the watermark file at strPath: false, with out untouched, when it is
// not a regular file this user may read and write (as the tool has always opened it), is
// larger than kMaxWatermarkFileBytes, or does not parse. No more memory is set aside for
// the read than the file holds.
constexpr qint64 kMaxWatermarkFileBytes = 64 * 1024 * 1024;
bool ReadWatermarkFile(const QString& strPath, WatermarkFileData& out);
