#include "app/core/Identify.h"

#include "link/PortMng.h"
#include "link/ReplyReader.h"

#include <QStringList>

namespace {
const BYTE kReset[] = {0x1B, 0x40};                // ESC @
const BYTE kPeripheral[] = {0x1B, 0x3D, 0x01};     // ESC = 1
const BYTE kNoStatusBack[] = {0x1D, 0x61, 0x00};   // GS a 0
const BYTE kAskModelName[] = {0x1D, 0x49, 0x43};   // GS I C
const BYTE kAskPrinterType[] = {0x1D, 0x49, 0x03}; // GS I 3

const int kMaxNameBytes = 128;
const DWORD kBlockReadSize = 16;
const int kFurtherTypeReads = 10;

// Equal when they differ at most in the case of A-Z.
bool EqualsIgnoringAsciiCase(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    auto fold = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') ? char16_t(u + (u'a' - u'A')) : u;
    };
    for (qsizetype i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

QString ReadModelName(int nInterface)
{
    // Serial and parallel: "_", the name, NUL, byte by byte; a silent line ends the name
    // early. Otherwise one block (read again when empty) whose first byte, the "_", is
    // not looked at: at most 15 characters.
    ReplyReader::Text how;
    how.pauseMs = 200;
    how.nMaxBytes = kMaxNameBytes;
    how.nBlockSize = kBlockReadSize;
    how.againWhenEmpty = true;
    return QString::fromLatin1(ReplyReader::ReadText(ReplyReader::ArrivalOf(nInterface), how));
}

bool ReadTypeByteMatches(int nInterface, const _PRINTER_INFO* pInfo)
{
    auto accepted = [pInfo](BYTE b) { return Identify::TypeByteAccepted(pInfo, b); };
    const ReplyArrival arrival = ReplyReader::ArrivalOf(nInterface);
    ReplyReader::TypeByte how;
    how.nBlockSize = kBlockReadSize;
    how.againWhenEmpty = true;
    if (arrival == ReplyArrival::Block) {
        how.pauseMs = 200;
    } else {
        // Every further read is made, also after a match.
        how.pauseMs = 100;
        how.furtherReads = kFurtherTypeReads;
        how.pauseBeforeEachMs = 100;
    }
    return ReplyReader::ReadTypeByte(arrival, accepted, how);
}
} // namespace

namespace Identify {

_PRINTER_INFO* ResolveModel(const QString& strTarget, const QString& strReported)
{
    _PRINTER_INFO* rec = g_mapPrinterInfo.Find(strReported);
    if (rec && EqualsIgnoringAsciiCase(strReported, strTarget))
        return rec;
    // The first alias that names the reported printer decides.
    for (_PRINTER_INFO* p : g_mapPrinterInfo.InOrder()) {
        const QStringList aliases = p->strAliasNames.split(QLatin1Char(','));
        for (const QString& a : aliases) {
            const QString alias = a.trimmed();
            if (alias.isEmpty())
                continue;
            if (EqualsIgnoringAsciiCase(alias, strReported))
                return EqualsIgnoringAsciiCase(p->strModelName, strTarget) ? p : nullptr;
        }
    }
    return nullptr;
}

bool TypeByteAccepted(const _PRINTER_INFO* pInfo, BYTE b)
{
    // Reply and record bytes compare as the unsigned bytes they are; FF marks a spare
    // entry of the record and matches nothing, so an FF reply is never taken.
    for (BYTE id : pInfo->byModelIDs)
        if (id != 0xFF && b == id)
            return true;
    return false;
}

Result Run(int nInterface, const QString& strTarget)
{
    Result r;
    if (!g_PortMng.Open()) {
        r.outcome = Outcome::OpenFailed;
        return r;
    }
    if (g_PortMng.Write(kReset, sizeof kReset) != sizeof kReset) {
        r.outcome = Outcome::ResetRefused;
        return r;
    }
    g_PortMng.Write(kPeripheral, sizeof kPeripheral);
    g_PortMng.Write(kNoStatusBack, sizeof kNoStatusBack);

    g_PortMng.Write(kAskModelName, sizeof kAskModelName);
    r.strReported = ReadModelName(nInterface);
    r.pInfo = ResolveModel(strTarget, r.strReported);
    if (!r.pInfo) {
        r.outcome = Outcome::UnknownName;
        return r;
    }

    g_PortMng.Write(kAskPrinterType, sizeof kAskPrinterType);
    if (!ReadTypeByteMatches(nInterface, r.pInfo)) {
        r.outcome = Outcome::WrongTypeByte;
        r.bClearModelName = g_mapPrinterInfo.GetCount() != 1;
        return r;
    }
    r.outcome = Outcome::Connected;
    return r;
}

} // namespace Identify
