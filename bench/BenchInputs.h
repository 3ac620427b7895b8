#pragma once
// What every benchmark shares: the folder of generated inputs, the printable width the
// NV image tool limits pictures to, and a record of the messages the code showed.
#include "link/WinTypes.h"
#include <QFile>
#include <QString>
#include <QtEndian>
#include <vector>

namespace tsybench {

// The printable width of most models in the table (pictures wider are resampled to it).
constexpr UINT kPrinterWidth = 512;

// A 12-megapixel picture, the size a phone camera gives.
constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;

// Sets the folder generated inputs go to (main owns it for the whole run).
void SetInputDir(const QString& dir);
const QString& InputDir();

// The kPhotoWidth x kPhotoHeight 24-bit BMP, written on first use (about 36 MB).
// Empty when it cannot be written.
const QString& Photo12mpBmp();

// Writes a 24-bit bottom-up BMP of width x height whose pixel (x, y) is pixel(x, y)
// as 0x00RRGGBB; false when the file cannot be written.
template <class F> bool WriteBmp24(const QString& path, int width, int height, F pixel);

// Installs a message handler that answers every message with OK and records its id, so
// that nothing ever waits for a click.
void RecordMessages();
// The ids recorded since the last call.
std::vector<unsigned> TakeMessages();

} // namespace tsybench

template <class F> bool tsybench::WriteBmp24(const QString& path, int width, int height, F pixel)
{
    const quint32 rowBytes = (quint32(width) * 3 + 3) & ~3u;
    const quint32 imageBytes = rowBytes * quint32(height);
    QByteArray header(54, '\0');
    uchar* h = reinterpret_cast<uchar*>(header.data());
    h[0] = 'B';
    h[1] = 'M';
    qToLittleEndian<quint32>(54 + imageBytes, h + 2);
    qToLittleEndian<quint32>(54, h + 10);
    qToLittleEndian<quint32>(40, h + 14);
    qToLittleEndian<qint32>(width, h + 18);
    qToLittleEndian<qint32>(height, h + 22);
    qToLittleEndian<quint16>(1, h + 26);
    qToLittleEndian<quint16>(24, h + 28);
    qToLittleEndian<quint32>(imageBytes, h + 34);
    qToLittleEndian<qint32>(2835, h + 38); // 72 dpi
    qToLittleEndian<qint32>(2835, h + 42);

    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(header) != header.size())
        return false;
    QByteArray row(int(rowBytes), '\0');
    for (int y = height - 1; y >= 0; --y) {
        uchar* p = reinterpret_cast<uchar*>(row.data());
        for (int x = 0; x < width; ++x) {
            const quint32 c = pixel(x, y);
            *p++ = uchar(c & 0xFF);         // blue
            *p++ = uchar((c >> 8) & 0xFF);  // green
            *p++ = uchar((c >> 16) & 0xFF); // red
        }
        if (f.write(row) != row.size())
            return false;
    }
    return f.flush();
}
