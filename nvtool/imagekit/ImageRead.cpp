// Picture files through Qt's image readers. What a BMP header declares is checked
// against the file, and every picture's size against CXIMAGE_MAX_PIXELS, before Qt
// allocates anything. A palette picture keeps its palette and the depth its file gives;
// the pixels are taken into the kit's own representation, nothing is converted by Qt.
#include "nvtool/imagekit/ImageKit.h"
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {
const char* QtFormatName(DWORD nFormat)
{
    switch (nFormat) {
    case CXIMAGE_FORMAT_BMP: return "bmp";
    case CXIMAGE_FORMAT_JPG: return "jpeg";
    case CXIMAGE_FORMAT_PNG: return "png";
    case CXIMAGE_FORMAT_GIF: return "gif";
    default: return nullptr;
    }
}

// The format the first bytes on dev show; CXIMAGE_FORMAT_UNKNOWN for none the kit reads.
DWORD FormatOfContent(QIODevice& dev)
{
    const QByteArray head = dev.peek(8);
    if (head.startsWith("BM"))
        return CXIMAGE_FORMAT_BMP;
    if (head.startsWith("\xFF\xD8\xFF"))
        return CXIMAGE_FORMAT_JPG;
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return CXIMAGE_FORMAT_PNG;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return CXIMAGE_FORMAT_GIF;
    return CXIMAGE_FORMAT_UNKNOWN;
}

// The Qt name of the format of the picture on dev, CXIMAGE_FORMAT_BY_CONTENT replaced
// in nFormat by the one its content shows; nullptr for one the kit does not read.
const char* ResolveFormat(QIODevice& dev, DWORD& nFormat)
{
    if (nFormat == CXIMAGE_FORMAT_BY_CONTENT)
        nFormat = FormatOfContent(dev);
    return QtFormatName(nFormat);
}

// Runs use on a read-only device over the nSize bytes at pData (not copied); false when
// there are none.
template <class Use> bool OnBytes(const BYTE* pData, size_t nSize, Use use)
{
    if (!pData || nSize == 0 || nSize > size_t(std::numeric_limits<qsizetype>::max()))
        return false;
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(pData), qsizetype(nSize));
    QBuffer buffer(&data);
    return buffer.open(QIODevice::ReadOnly) && use(buffer);
}

uint32_t U16(const uchar* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t U32(const uchar* p) { return U16(p) | (U16(p + 2) << 16); }

// What a BMP file's header declares, as far as the checks need it.
struct BmpHeader {
    long long width = 0;
    long long height = 0; // rows, top-down or not
    unsigned bpp = 0;
    bool runs = false;    // RLE8 or RLE4: pixels may be left out
    qint64 dataStart = 0; // where the rows can start at the earliest
};

// Reads the header without consuming it; false when there is no BMP header.
bool PeekBmpHeader(QIODevice& dev, BmpHeader& h)
{
    const QByteArray head = dev.peek(14 + 20);
    if (head.size() < 14 + 12 || head[0] != 'B' || head[1] != 'M')
        return false;
    const uchar* p = reinterpret_cast<const uchar*>(head.constData());
    const uint32_t offBits = U32(p + 10);
    const uint32_t size = U32(p + 14);
    uint32_t compression = 0;
    if (size == 12) { // OS/2 core header
        h.width = U16(p + 18);
        h.height = int16_t(U16(p + 20));
        h.bpp = U16(p + 24);
    } else if (size >= 40 && head.size() >= 14 + 20) {
        h.width = int32_t(U32(p + 18));
        h.height = int32_t(U32(p + 22));
        h.bpp = U16(p + 28);
        compression = U32(p + 30);
    } else {
        return false;
    }
    if (h.height < 0)
        h.height = -h.height;
    h.runs = compression == 1 || compression == 2;
    h.dataStart = std::max<qint64>(qint64(offBits), 14 + qint64(size));
    return true;
}

// True when a file of nBytes can hold what the header declares: at most
// CXIMAGE_MAX_PIXELS, and without runs every row with its padding (Qt leaves rows it
// cannot read as the memory held them).
bool IsPlausible(const BmpHeader& h, qint64 nBytes)
{
    if (h.width <= 0 || h.height <= 0 || h.bpp == 0 || h.bpp > 32)
        return false;
    if ((unsigned long long)(h.width) * (unsigned long long)(h.height) > CXIMAGE_MAX_PIXELS)
        return false;
    if (h.runs)
        return true; // the pixel limit bounds what a few bytes of runs can declare
    const long long stride = ((h.width * h.bpp + 31) / 32) * 4;
    return h.dataStart < nBytes && nBytes - h.dataStart >= stride * h.height;
}

// The size of the picture on dev as format, without decoding it. Qt's GIF reader may
// give the first frame's size, while reading fills the whole logical screen: a GIF's
// size is its screen (bytes 6-9). A side of 0 there is filled to the first frame's
// extent, which is what the reader gives for it.
QSize DeclaredSize(QIODevice& dev, DWORD nFormat, QImageReader& reader)
{
    if (nFormat == CXIMAGE_FORMAT_GIF) {
        const QByteArray head = dev.peek(10);
        if (head.size() < 10)
            return QSize();
        const uchar* p = reinterpret_cast<const uchar*>(head.constData());
        QSize screen(int(U16(p + 6)), int(U16(p + 8)));
        if (screen.width() == 0 || screen.height() == 0) {
            const QSize frame = reader.size();
            if (screen.width() == 0)
                screen.setWidth(frame.width());
            if (screen.height() == 0)
                screen.setHeight(frame.height());
        }
        return screen;
    }
    QSize size = reader.size();
    size.setHeight(std::abs(size.height())); // Qt gives a top-down bitmap's height as stored
    return size;
}

// Decodes the picture on dev (nBytes long) as format into img; CXIMAGE_FORMAT_BY_CONTENT
// is replaced by the format the content shows. nPaletteBpp: the depth the file gives a
// palette picture (BMP), 0 when it does not say.
bool DecodeWithQt(QIODevice& dev, qint64 nBytes, DWORD& nFormat, QImage& img, WORD& nPaletteBpp)
{
    nPaletteBpp = 0;
    const char* format = ResolveFormat(dev, nFormat);
    if (!format || nBytes <= 0)
        return false;
    if (nFormat == CXIMAGE_FORMAT_BMP) {
        BmpHeader h;
        if (!PeekBmpHeader(dev, h) || !IsPlausible(h, nBytes))
            return false;
        if (h.bpp <= 8)
            nPaletteBpp = WORD(h.bpp);
    }
    QImageReader reader(&dev, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    const QSize size = DeclaredSize(dev, nFormat, reader);
    if (!CxPixelsAllowed(size))
        return false;
    const QImage::Format qtFormat = reader.imageFormat();
    if (qtFormat == QImage::Format_Indexed8 || qtFormat == QImage::Format_Mono
        || qtFormat == QImage::Format_MonoLSB) {
        // Runs may leave pixels out; they are index 0 then, not whatever the memory held.
        img = QImage(size, qtFormat);
        if (img.isNull())
            return false;
        img.fill(0);
    }
    return reader.read(&img) && img.size() == size;
}

// The source pixel of new pixel i, as Resample picks it.
long NearestSource(long i, float factor, long size)
{
    return std::min(long(float(i) * factor), size - 1);
}

BYTE OverWhite(unsigned c, unsigned a)
{
    return BYTE((c * a + 255u * (255u - a) + 127u) / 255u);
}
// Decodes the picture file at strPath. Only a regular file is opened: a pipe or a device
// could keep the read waiting for ever.
bool DecodeFile(const QString& strPath, DWORD& nFormat, QImage& img, WORD& nPaletteBpp)
{
    if (!QFileInfo(strPath).isFile())
        return false;
    QFile f(strPath);
    return f.open(QIODevice::ReadOnly) && DecodeWithQt(f, f.size(), nFormat, img, nPaletteBpp);
}
} // namespace

CxImage::CxImage(const QString& strPath, DWORD nFormat)
{
    Load(strPath, nFormat);
}

DWORD CxImage::GetTypeIdFromName(const QString& strExt)
{
    const QString e = strExt.toLower();
    if (e == QLatin1String("bmp"))
        return CXIMAGE_FORMAT_BMP;
    if (e == QLatin1String("jpg") || e == QLatin1String("jpeg") || e == QLatin1String("jpe"))
        return CXIMAGE_FORMAT_JPG;
    if (e == QLatin1String("png"))
        return CXIMAGE_FORMAT_PNG;
    if (e == QLatin1String("gif"))
        return CXIMAGE_FORMAT_GIF;
    return CXIMAGE_FORMAT_UNKNOWN;
}

void CxLimitWidth(DWORD nMaxWidth, DWORD* pnWidth, DWORD* pnHeight)
{
    if (*pnWidth > nMaxWidth) {
        // A picture more than nMaxWidth times wider than high would lose its only row.
        *pnHeight = std::max<DWORD>(DWORD(*pnHeight * nMaxWidth) / *pnWidth, *pnHeight ? 1 : 0);
        *pnWidth = nMaxWidth;
    }
}

bool CxImage::Load(const QString& strPath, DWORD nFormat)
{
    return Load(strPath, nFormat, 0xFFFFFFFFu);
}

bool CxImage::Load(const QString& strPath, DWORD nFormat, DWORD nMaxWidth)
{
    Clear();
    QImage img;
    WORD paletteBpp = 0;
    if (!DecodeFile(strPath, nFormat, img, paletteBpp))
        return false;
    DWORD w = DWORD(img.width()), h = DWORD(img.height());
    CxLimitWidth(nMaxWidth, &w, &h);
    if (w == 0 || h == 0)
        return false;
    return TakeIn(img, paletteBpp, nFormat == CXIMAGE_FORMAT_BMP, w, h);
}

bool CxPictureFile::Load(const QString& strPath, DWORD nFormat)
{
    m_img = QImage();
    WORD paletteBpp = 0;
    if (!DecodeFile(strPath, nFormat, m_img, paletteBpp)) {
        m_img = QImage();
        return false;
    }
    return true;
}

QSize CxPictureFile::Size() const
{
    return m_img.isNull() ? QSize() : m_img.size();
}

namespace {
// The colour table of a 1-bit or palette picture with the colours as stored, every one
// opaque, and entries the file does not give black: every index a dot can hold has one.
QList<QRgb> OpaqueTable(const QImage& img)
{
    QList<QRgb> table = img.colorTable();
    for (QRgb& c : table)
        c |= 0xFF000000u;
    const qsizetype entries = img.format() == QImage::Format_Indexed8 ? 256 : 2;
    while (table.size() < entries)
        table.append(qRgb(0, 0, 0));
    return table;
}

// Rows [y, y + n) of part r of src as opaque 32-bit colours, the colours as stored.
QImage OpaqueRows(const QImage& src, const QRect& r, int y, int n)
{
    QImage rows = src.copy(QRect(r.x(), y, r.width(), n));
    if (rows.format() == QImage::Format_Indexed8 || rows.format() == QImage::Format_Mono
        || rows.format() == QImage::Format_MonoLSB)
        rows.setColorTable(OpaqueTable(rows));
    if (rows.format() != QImage::Format_ARGB32 && rows.format() != QImage::Format_RGB32)
        rows.convertTo(QImage::Format_ARGB32); // premultiplied and wide layouts by the colours they give
    rows.convertTo(QImage::Format_RGB32); // drops the alpha, keeps the colours
    return rows;
}
} // namespace

QImage CxPictureFile::TakePart(const QRect& part) const
{
    const QRect r = part & m_img.rect();
    if (m_img.isNull() || r.isEmpty())
        return QImage();
    switch (m_img.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8: {
        QImage out = m_img.copy(r);
        if (out.format() == QImage::Format_MonoLSB)
            out.convertTo(QImage::Format_Mono);
        if (!out.isNull())
            out.setColorTable(OpaqueTable(out));
        return out;
    }
    case QImage::Format_Grayscale8:
        return m_img.copy(r);
    default:
        break;
    }
    if (std::int64_t(r.width()) * r.height() <= CXIMAGE_MAX_FAST_PART_DOTS)
        return OpaqueRows(m_img, r, r.y(), r.height());
    // Three bytes a dot. Qt's 32-bit rows are read in place; other layouts are converted a
    // band of rows at a time, so that no 32-bit copy of the whole part is made.
    QImage out(r.size(), QImage::Format_RGB888);
    if (out.isNull())
        return out;
    if (m_img.format() == QImage::Format_RGB32 || m_img.format() == QImage::Format_ARGB32) {
        for (int y = 0; y < r.height(); ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(m_img.constScanLine(r.y() + y)) + r.x();
            uchar* dot = out.scanLine(y);
            for (int x = 0; x < r.width(); ++x, dot += 3) {
                dot[0] = uchar(qRed(in[x]));
                dot[1] = uchar(qGreen(in[x]));
                dot[2] = uchar(qBlue(in[x]));
            }
        }
        return out;
    }
    constexpr int kBand = 64;
    for (int y = 0; y < r.height(); y += kBand) {
        const int n = std::min(kBand, r.height() - y);
        const QImage band = OpaqueRows(m_img, r, r.y() + y, n).convertToFormat(QImage::Format_RGB888);
        if (band.isNull())
            return QImage();
        for (int k = 0; k < n; ++k)
            std::memcpy(out.scanLine(y + k), band.constScanLine(k), size_t(r.width()) * 3);
    }
    return out;
}

bool CxPixelsAllowed(const QSize& s)
{
    return s.width() > 0 && s.height() > 0
        && (unsigned long long)(s.width()) * (unsigned long long)(s.height()) <= CXIMAGE_MAX_PIXELS;
}

QSize CxDeclaredSize(const BYTE* pData, size_t nSize, DWORD nFormat)
{
    QSize size;
    OnBytes(pData, nSize, [&](QIODevice& dev) {
        const char* format = ResolveFormat(dev, nFormat);
        if (!format)
            return false;
        QImageReader reader(&dev, format);
        reader.setDecideFormatFromContent(false);
        size = DeclaredSize(dev, nFormat, reader);
        return true;
    });
    return size;
}

bool CxImage::Decode(const BYTE* pData, size_t nSize, DWORD nFormat)
{
    Clear();
    QImage img;
    WORD paletteBpp = 0;
    if (!OnBytes(pData, nSize, [&](QIODevice& dev) { return DecodeWithQt(dev, qint64(nSize), nFormat, img, paletteBpp); }))
        return false;
    return TakeIn(img, paletteBpp, nFormat == CXIMAGE_FORMAT_BMP, DWORD(img.width()), DWORD(img.height()));
}

bool CxImage::TakeIn(const QImage& src, WORD nPaletteBpp, bool bIgnoreAlpha, DWORD newW, DWORD newH)
{
    const long srcW = src.width(), srcH = src.height();
    if (srcW <= 0 || srcH <= 0 || newW == 0 || newH == 0)
        return false;
    const float fx = float(srcW) / float(newW);
    const float fy = float(srcH) / float(newH);
    // Source column and row of each new one.
    std::vector<long> column;
    try {
        column.resize(newW);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (DWORD x = 0; x < newW; ++x)
        column[x] = NearestSource(long(x), fx, srcW);
    auto sourceRow = [&](DWORD y) { return int(NearestSource(long(y), fy, srcH)); };
    const bool sameWidth = DWORD(srcW) == newW;

    const QImage::Format format = src.format();
    const QList<QRgb> table = src.colorTable();
    const bool opaqueTable = bIgnoreAlpha
        || std::all_of(table.begin(), table.end(), [](QRgb c) { return qAlpha(c) == 255; });
    const bool mono = format == QImage::Format_Mono || format == QImage::Format_MonoLSB;
    if ((mono || format == QImage::Format_Indexed8) && opaqueTable) {
        const WORD bpp = mono ? 1 : (nPaletteBpp == 4 ? 4 : 8);
        if (!Create(newW, newH, bpp))
            return false;
        // Entries the file does not give stay black.
        for (qsizetype i = 0; i < table.size() && size_t(i) < m_palette.size(); ++i)
            SetPaletteColor(BYTE(i), BYTE(qRed(table[i])), BYTE(qGreen(table[i])), BYTE(qBlue(table[i])));
        for (DWORD y = 0; y < newH; ++y) {
            const uchar* line = src.constScanLine(sourceRow(y));
            if (bpp == 8 && sameWidth) {
                std::memcpy(Row(y), line, newW);
                continue;
            }
            if (format == QImage::Format_Mono && sameWidth) {
                // Qt packs the bits as the kit does; the bits past the last column cleared.
                const size_t n = RowBytesOf(newW, 1);
                BYTE* out = Row(y);
                std::memcpy(out, line, n);
                if (newW % 8)
                    out[n - 1] &= BYTE(0xFF << (8 - newW % 8));
                continue;
            }
            for (DWORD x = 0; x < newW; ++x) {
                const long sx = column[x];
                BYTE idx;
                if (format == QImage::Format_Indexed8)
                    idx = line[sx];
                else if (format == QImage::Format_Mono)
                    idx = BYTE((line[sx >> 3] >> (7 - (sx & 7))) & 1);
                else
                    idx = BYTE((line[sx >> 3] >> (sx & 7)) & 1);
                SetPixelIndex(long(x), long(y), idx);
            }
        }
        return true;
    }
    if (format == QImage::Format_Grayscale8) {
        if (!Create(newW, newH, 8))
            return false;
        for (int i = 0; i < 256; ++i)
            SetPaletteColor(BYTE(i), BYTE(i), BYTE(i), BYTE(i));
        for (DWORD y = 0; y < newH; ++y) {
            const uchar* line = src.constScanLine(sourceRow(y));
            BYTE* out = Row(y);
            for (DWORD x = 0; x < newW; ++x)
                out[x] = line[column[x]];
        }
        return true;
    }

    // True colour. Other layouts than Qt's 32-bit ones (16-bit channels, say) are read
    // through a 32-bit copy.
    QImage converted;
    const QImage* px = &src;
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32) {
        converted = src.convertToFormat(QImage::Format_ARGB32);
        if (converted.isNull())
            return false;
        px = &converted;
    }
    if (!Create(newW, newH, 24))
        return false;
    const bool overWhite = !bIgnoreAlpha && px->format() == QImage::Format_ARGB32;
    for (DWORD y = 0; y < newH; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(px->constScanLine(sourceRow(y)));
        BYTE* out = Row(y);
        for (DWORD x = 0; x < newW; ++x, out += 3) {
            const QRgb c = line[column[x]];
            if (overWhite) {
                const unsigned a = unsigned(qAlpha(c));
                out[0] = OverWhite(unsigned(qRed(c)), a);
                out[1] = OverWhite(unsigned(qGreen(c)), a);
                out[2] = OverWhite(unsigned(qBlue(c)), a);
            } else {
                out[0] = BYTE(qRed(c));
                out[1] = BYTE(qGreen(c));
                out[2] = BYTE(qBlue(c));
            }
        }
    }
    return true;
}

BOOL GetBitmapFileSize(const QString& strPath, UINT* pnWidth, UINT* pnHeight)
{
    QImage img;
    WORD paletteBpp = 0;
    DWORD format = CXIMAGE_FORMAT_BMP;
    if (!DecodeFile(strPath, format, img, paletteBpp))
        return FALSE;
    if (pnWidth)
        *pnWidth = UINT(img.width());
    if (pnHeight)
        *pnHeight = UINT(img.height());
    return TRUE;
}
