#include "NVImageList.h"
#include "app/core/Registry.h"
#include <algorithm>

const char* const NV_IMAGELIST_ROOT = "HKEY_LOCAL_MACHINE";
const char* const NV_IMAGELIST_KEY = "Software\\VALMO\\Tessaly\\NV\\Imagelist";

const int g_nDitherMethods[5] = {-1, 0, 1, 7, 8};

namespace {
// Offsets of the commas in the tail, counted from the comma that ends the path.
constexpr int kTailCommas[] = {0, 3, 7, 11, 15, 17, 21};

// The integer at the start of text, read as the C runtime reads one: blanks, a sign,
// then digits up to the first other character; 0 without digits.
int LeadingInt(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    long long value = 0;
    while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        value = value * 10 + (text[i].unicode() - '0');
        if (value > 1000000)
            break; // far beyond any field; keeps the value in range
        ++i;
    }
    return int(negative ? -value : value);
}

// Characters [from, from + count) of text, or what of them exists.
QStringView Field(QStringView text, qsizetype from, qsizetype count)
{
    if (from >= text.size())
        return QStringView();
    return text.mid(from, std::min(count, text.size() - from));
}

bool IsTail(QStringView tail)
{
    if (tail.size() != NV_IMAGELIST_TAIL_LENGTH)
        return false;
    for (qsizetype i = 0; i < tail.size(); ++i) {
        const bool comma = std::find(std::begin(kTailCommas), std::end(kTailCommas), int(i)) != std::end(kTailCommas);
        const QChar c = tail[i];
        if (comma != (c == QLatin1Char(',')))
            return false;
        if (!comma && !(c.isDigit() || c == QLatin1Char('-')))
            return false;
    }
    return true;
}

int CheckedDither(int n)
{
    return std::find(std::begin(g_nDitherMethods), std::end(g_nDitherMethods), n) != std::end(g_nDitherMethods) ? n
                                                                                                                  : -1;
}
} // namespace

QString NVImageListValueName(int n)
{
    return QString::asprintf("image%03d", n);
}

QString FormatImageListValue(const QString& strPath, int nDither, int nReserved1, int byReserved1,
    int byReserved2, int nReserved2, int nBrightness, int nType)
{
    return strPath
        + QString::asprintf(",%02d,%03d,%03d,%03d,%d,%03d,%d", nDither, nReserved1, byReserved1, byReserved2,
            nReserved2, nBrightness, nType);
}

NVImageListEntry ParseImageListValue(const QString& strValue)
{
    NVImageListEntry e;
    const QStringView text(strValue);
    qsizetype comma = -1;
    if (text.size() >= NV_IMAGELIST_TAIL_LENGTH && IsTail(text.right(NV_IMAGELIST_TAIL_LENGTH)))
        comma = text.size() - NV_IMAGELIST_TAIL_LENGTH;
    else
        comma = text.indexOf(QLatin1Char(','));
    if (comma < 0) {
        e.strPath = strValue;
        return e;
    }
    e.strPath = strValue.left(comma);
    const QStringView tail = text.mid(comma);
    e.nDither = CheckedDither(LeadingInt(Field(tail, 1, 2)));
    e.nBrightness = std::clamp(LeadingInt(Field(tail, 18, 3)), -30, 30);
    e.nType = LeadingInt(Field(tail, 22, 1));
    return e;
}

QStringList LoadImageListValues()
{
    CRegistry reg(QString::fromLatin1(NV_IMAGELIST_ROOT));
    // The profile stays open for the program's life: take in what changed on disk.
    CRegistry::Sync();
    QStringList values;
    for (int n = 1; n <= NV_IMAGELIST_MAX_VALUES; ++n) {
        QString value;
        if (!reg.GetString(QString::fromLatin1(NV_IMAGELIST_KEY), NVImageListValueName(n), value))
            break;
        values << value;
    }
    return values;
}

int SaveImageListValues(const QStringList& values)
{
    CRegistry reg(QString::fromLatin1(NV_IMAGELIST_ROOT));
    // The whole list reaches the file in one write.
    CRegistry::Batch batch;
    reg.DeleteKey(QString::fromLatin1(NV_IMAGELIST_KEY));
    int written = 0;
    for (const QString& v : values) {
        if (!reg.SetString(QString::fromLatin1(NV_IMAGELIST_KEY), NVImageListValueName(written + 1), v))
            break;
        ++written;
    }
    return batch.End() ? written : 0;
}
