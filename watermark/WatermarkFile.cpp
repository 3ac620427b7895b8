/*
 * Converts a watermark page to and from its file form: a name, three integers, then one record per
 * object, with integers stored low byte first. StoreWatermarkFile and ParseWatermarkFile go
 * through the fields in the same order, and no field is labelled, so a change to one side needs
 * the same change to the other. ReadWatermarkFile checks the file and its size before it hands the
 * bytes to the parser. The caller's data is replaced only after every record has been read.
 */
#include "WatermarkFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

// Writes the low byte first whatever the machine's own byte order: 0x00012C40 goes out as 40 2C 01
// 00.
void PutInt(QByteArray& out, std::uint32_t v)
{
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    out.append(b, 4);
}

// Writes the font as a fixed block without a length: five integers make 20 bytes, the flags 8, and
// the face name two bytes per code unit. Reader::Font expects exactly this order and a total of 92
// bytes.
void PutFont(QByteArray& out, const LayerFont& f)
{
    PutInt(out, std::uint32_t(f.lfHeight));
    PutInt(out, std::uint32_t(f.lfWidth));
    PutInt(out, std::uint32_t(f.lfEscapement));
    PutInt(out, std::uint32_t(f.lfOrientation));
    PutInt(out, std::uint32_t(f.lfWeight));
    const BYTE b[8] = {f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet,
                       f.lfOutPrecision, f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily};
    out.append(reinterpret_cast<const char*>(b), 8);
    for (char16_t c : f.lfFaceName) {
        out.append(char(c & 0xFF));
        out.append(char(c >> 8));
    }
}

// Reads from an untrusted byte run; every read checks what is left.
class Reader {
public:
    // Only a reference is kept, so the byte array must outlive the reader.
    explicit Reader(const QByteArray& b) : m_b(b) {}
    bool Int(std::int32_t& v)
    {
        std::uint32_t u = 0;
        if (!UInt(u, 4))
            return false;
        v = std::int32_t(u);
        return true;
    }
    // Assembles up to four bytes, lowest first: 2C 01 with width 2 gives 0x2C + 0x01 * 256 = 300.
    // When too few bytes are left, neither the value nor the position changes.
    bool UInt(std::uint32_t& v, int width)
    {
        if (Left() < qsizetype(width))
            return false;
        v = 0;
        // The step through uint8_t matters where char is signed: a byte of FF would otherwise
        // widen to FFFFFFFF and set all the higher bits.
        for (int i = 0; i < width; ++i)
            v |= std::uint32_t(std::uint8_t(m_b[m_pos + i])) << (8 * i);
        m_pos += width;
        return true;
    }
    // Reads a length prefix that grows as needed, then the characters. FF FE FF 02 41 00 42 00 is
    // read as the tag, a length of 2 and the text "AB"; 02 41 42 without the tag gives the same
    // text from single bytes.
    bool String(QString& s)
    {
        bool unicode = false;
        std::uint32_t len = 0;
        if (!UInt(len, 1))
            return false;
        // FF is no length but an escape to a two-byte value, which can in turn be the UTF-16 tag,
        // an escape to four bytes (FFFF) or the length itself.
        if (len == 0xFF) {
            if (!UInt(len, 2))
                return false;
            if (len == 0xFFFE) {
                // The UTF-16 tag; the real length follows.
                unicode = true;
                if (!UInt(len, 1))
                    return false;
                if (len == 0xFF) {
                    if (!UInt(len, 2))
                        return false;
                    if (len == 0xFFFF && !UInt(len, 4))
                        return false;
                    // A second tag is refused, and so is the largest four-byte value, as in the
                    // untagged branch below.
                    if (len == 0xFFFE || len == 0xFFFFFFFFu)
                        return false;
                }
            } else if (len == 0xFFFF) {
                if (!UInt(len, 4) || len == 0xFFFFFFFFu)
                    return false;
            }
        }
        // Worked out in 64 bits, since a four-byte length doubled can pass the 32-bit range. The
        // comparison with what is left comes before the buffer is allocated, so a false length
        // cannot ask for more memory than the data justifies.
        const qint64 bytes = qint64(len) * (unicode ? 2 : 1);
        if (bytes > Left())
            return false;
        const char* p = m_b.constData() + m_pos;
        if (unicode) {
            std::vector<char16_t> chars(len);
            for (std::uint32_t i = 0; i < len; ++i)
                chars[i] = char16_t(std::uint8_t(p[2 * i]) | (std::uint8_t(p[2 * i + 1]) << 8));
            // The code units as they stand: a decoder would take a leading FEFF or FFFE
            // for a byte-order mark and drop or swap it.
            s = QString(reinterpret_cast<const QChar*>(chars.data()), qsizetype(len));
        } else {
            // Text without the tag is decoded with the system's local 8-bit encoding, so
            // characters outside ASCII may depend on the machine.
            s = QString::fromLocal8Bit(p, qsizetype(len));
        }
        m_pos += qsizetype(bytes);
        return true;
    }
    bool Font(LayerFont& f)
    {
        // This one check covers the whole block, which is why the results of the reads below are
        // not tested. It must be changed together with the fields: 5 * 4 + 8 leaves 64 bytes for
        // the face name.
        if (Left() < 92)
            return false;
        Int(f.lfHeight);
        Int(f.lfWidth);
        Int(f.lfEscapement);
        Int(f.lfOrientation);
        Int(f.lfWeight);
        std::uint32_t b = 0;
        BYTE* fields[8] = {&f.lfItalic, &f.lfUnderline, &f.lfStrikeOut, &f.lfCharSet,
                           &f.lfOutPrecision, &f.lfClipPrecision, &f.lfQuality, &f.lfPitchAndFamily};
        for (BYTE* field : fields) {
            UInt(b, 1);
            *field = BYTE(b);
        }
        for (char16_t& c : f.lfFaceName) {
            UInt(b, 2);
            c = char16_t(b);
        }
        return true;
    }
    qsizetype Left() const { return m_b.size() - m_pos; }

private:
    const QByteArray& m_b;
    qsizetype m_pos = 0;
};

} // namespace

// Writes the UTF-16 tag, the length in code units and then the units, low byte first. An empty
// string still takes four bytes, FF FE FF 00.
void ArchiveWriteString(QByteArray& out, const QString& s)
{
    out.append(char(0xFF));
    out.append(char(0xFE));
    out.append(char(0xFF));
    const std::uint32_t n = std::uint32_t(s.size());
    // 255 cannot be a one-byte length because FF is the escape to the longer form. A length of 300
    // is written as FF 2C 01.
    if (n < 255) {
        out.append(char(n));
    } else if (n < 0xFFFE) {
        out.append(char(0xFF));
        out.append(char(n & 0xFF));
        out.append(char(n >> 8));
    } else {
        // FFFE and FFFF have meanings of their own as two-byte values, so lengths from there on
        // use the escape FF FF FF followed by four bytes.
        out.append(char(0xFF));
        out.append(char(0xFF));
        out.append(char(0xFF));
        PutInt(out, n);
    }
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
}

QByteArray StoreWatermarkFile(const QString& strName, int nHeaderValue, int nBrightness, const LayerList& layers)
{
    QByteArray out;
    ArchiveWriteString(out, strName);
    PutInt(out, std::uint32_t(nHeaderValue));
    // The object count stands between the header value and the brightness, and the parser relies
    // on that place.
    PutInt(out, std::uint32_t(layers.size()));
    PutInt(out, std::uint32_t(nBrightness));
    for (const auto& l : layers) {
        PutInt(out, std::uint32_t(l->nType));
        PutInt(out, std::uint32_t(l->rcPos.left));
        PutInt(out, std::uint32_t(l->rcPos.top));
        PutInt(out, std::uint32_t(l->rcPos.right));
        PutInt(out, std::uint32_t(l->rcPos.bottom));
        switch (l->nType) {
        case LAYER_BITMAP:
            ArchiveWriteString(out, l->strBitmapPath);
            break;
        case LAYER_TEXT:
            ArchiveWriteString(out, l->strText);
            // The colour is stored both before and after the font. The parser skips over the first
            // and uses the second, but both must be written to keep the following fields in place.
            PutInt(out, l->crText);
            PutFont(out, l->lfFont);
            PutInt(out, l->crText);
            PutInt(out, std::uint32_t(l->nRotate));
            break;
        case LAYER_LINE:
        case LAYER_RECTANGLE:
        case LAYER_ELLIPSE:
            PutInt(out, std::uint32_t(l->nLineWidth));
            PutInt(out, l->crLine);
            PutInt(out, l->crFill);
            break;
        default:
            break; // an unknown type keeps only its rectangle
        }
    }
    return out;
}

// Builds the page in a local object and gives up at the first field that cannot be read, so a
// failure leaves out as it was. Bytes after the last record are ignored.
bool ParseWatermarkFile(const QByteArray& bytes, WatermarkFileData& out)
{
    Reader r(bytes);
    WatermarkFileData d;
    std::int32_t count = 0;
    if (!r.String(d.strName) || !r.Int(d.nHeaderValue) || !r.Int(count) || !r.Int(d.nBrightness))
        return false;
    // Every record takes at least its type and rectangle: 20 bytes.
    if (count < 0 || qint64(count) * 20 > r.Left())
        return false;
    // The count has been checked against the data left: with 100 bytes remaining, 5 records pass
    // and 6 are refused, as 6 * 20 = 120. Text and figures need more than 20 bytes, so each read
    // is still tested.
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t type = 0;
        LayerRect rc;
        if (!r.Int(type) || !r.Int(rc.left) || !r.Int(rc.top) || !r.Int(rc.right) || !r.Int(rc.bottom))
            return false;
        auto l = std::make_unique<_LAYER_INFO>();
        switch (type) {
        case LAYER_BITMAP: {
            QString path;
            if (!r.String(path))
                return false;
            // Read once the whole page has been parsed, one decode per file.
            l->nType = LAYER_BITMAP;
            l->strBitmapPath = path;
            break;
        }
        case LAYER_TEXT: {
            QString text;
            std::int32_t first = 0;
            std::int32_t colour = 0;
            std::int32_t rotate = 0;
            LayerFont font;
            if (!r.String(text) || !r.Int(first) || !r.Font(font) || !r.Int(colour) || !r.Int(rotate))
                return false;
            // The file holds no value for the last argument, so every loaded text gets 10.
            l->SetText(text, font, COLORREF(colour), rotate, 10);
            break;
        }
        case LAYER_LINE:
        case LAYER_RECTANGLE:
        case LAYER_ELLIPSE: {
            std::int32_t width = 0;
            std::int32_t line = 0;
            std::int32_t fill = 0;
            if (!r.Int(width) || !r.Int(line) || !r.Int(fill))
                return false;
            l->nType = type;
            l->nLineWidth = width;
            l->crLine = COLORREF(line);
            l->crFill = COLORREF(fill);
            break;
        }
        default:
            // An unknown type is kept with its rectangle alone, matching what StoreWatermarkFile
            // writes for it; the next record is expected straight after.
            l->nType = type;
            break;
        }
        // Set after the switch for all types, so the stored rectangle is the one that stays,
        // whatever filling in the object did.
        l->rcPos = rc;
        d.layers.push_back(std::move(l));
    }
    out = std::move(d);
    return true;
}

bool ReadWatermarkFile(const QString& strPath, WatermarkFileData& out)
{
    // Opened for reading and writing, as the tool always has: a file it may not write
    // is refused like a missing one, and so is anything but a regular file (a pipe
    // would be read for ever).
    QFile f(strPath);
    // The file type is tested before the open, so nothing but a regular file is opened.
    // ExistingOnly is needed because ReadWrite alone would create a file that is not there.
    if (!QFileInfo(strPath).isFile() || !f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    // A watermark file is a few kilobytes, a page of thousands of objects some hundreds:
    // anything past 64 MB is not one, whatever its first bytes say.
    const qint64 size = f.size();
    if (size < 0 || size > kMaxWatermarkFileBytes)
        return false;
    const QByteArray bytes = f.read(size);
    // A read that returns fewer bytes than the size taken above counts as a failure, so a partly
    // read file is not parsed.
    return bytes.size() == size && ParseWatermarkFile(bytes, out);
}
