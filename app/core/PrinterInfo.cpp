/*
 * Builds and holds the table of supported printer models. InitPrinterInfo empties the table, then
 * turns each constant row into a heap record that combines the row's values, the values common to
 * all models and one profile setting. The map owns the records and hands out plain pointers, which
 * stay valid until their record is replaced or the table is cleared. ParseMemSwitchList is a
 * separate step that turns a record's switch list text into flags.
 */
#include "app/core/PrinterInfo.h"
#include "app/core/Profile.h"
#include <QStringList>
#include <climits>

CPrinterInfoMap g_mapPrinterInfo;
// Set by InitPrinterInfo; stays empty when the target is empty or matches no built-in model.
QString g_strModelName;

namespace {

// The one order in which every pass over all records visits them.
const char* const kIterationOrder[] = {
    "VQ-610BK", "RZ-200B", "VQ-621C", "VQ-D713B", "VQ-620C", "VQ-530", "NJ-200",
    "HW-460C", "YT-303C", "VQ-611C", "VQ-D710B", "VQ-D712B", "VQ-610C",
};

const char* const kSpecialFull = "1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15";
const char* const kSpecialOne = "1,1";

// One model's own values; everything else is the constructor's or common to all.
struct ModelRow {
    const char* name;
    const char* modelId;
    const char* aliasIds;
    // Comma-separated. ResolveModel trims each piece and compares it with the name the printer
    // reports, ignoring ASCII case.
    const char* aliasNames;
    int family;
    int bluetooth;
    int serial;
    int paperSave;
    const char* memSwitches;
    const char* speeds;
    const char* densities;
    const char* specials;
    BYTE dithers;
    int width;
    int nvKB;
    int grayscale;
    // Becomes entry 0 of the record's accepted type bytes; entries 1 to 4 are the same for all
    // models.
    BYTE typeByte;
    BYTE speedMethod;
};

// In the order the table is built.
const ModelRow kModels[] = {
    {"VQ-D710B", TSY_USB_PID_VQ_D710B, "", "", MODEL_FAMILY_VQD71X, 1, 0, 1, "1,2,3,4,5,6,7,11,12",
     "-1,4,3,2,1", "1,1,2,3,4", kSpecialFull, 4, 512, 512, 1, 0x62, 1},
    {"VQ-D712B", TSY_USB_PID_VQ_D712B, "", "", MODEL_FAMILY_VQD71X, 1, 0, 1, "1,2,3,4,5,6,7,11,12",
     "-1,4,3,2,1", "1,1,2,3,4", kSpecialFull, 4, 576, 512, 1, 0x62, 1},
    {"VQ-D713B", TSY_USB_PID_VQ_D713B, "", "", MODEL_FAMILY_VQD71X, 1, 0, 1, "1,2,3,4,5,6,7,11,12",
     "-1,4,3,2,1", "1,1,2,3,4", kSpecialFull, 4, 640, 512, 1, 0x62, 1},
    {"VQ-611C", TSY_USB_PID_VQ_611C, TSY_USB_ALIAS_PIDS_VQ_611C, "VQ-610B,VQ-611,VQ-611B", MODEL_FAMILY_STANDARD,
     1, 0, 1, "1,2,3,4,5,6,7,11,12,13", "4,4,3,2,1", "4,4,3,2,1", kSpecialFull, 4, 512, 512, 1, 0x62, 3},
    {"VQ-621C", TSY_USB_PID_VQ_621C, TSY_USB_ALIAS_PIDS_VQ_621C, "VQ-621,621B", MODEL_FAMILY_STANDARD,
     1, 0, 1, "1,2,3,4,5,6,7,11,12,13", "4,4,3,2,1", "4,4,3,2,1", kSpecialFull, 4, 576, 512, 1, 0x62, 3},
    {"HW-460C", TSY_USB_PID_HW_460C, "", "", MODEL_FAMILY_STANDARD, 0, 0, 1, "1,2,3,4,5,6,7,11,12",
     "4,4,3,2,1", "4,4,3,2,1", kSpecialOne, 1, 512, 256, 0, 0x6F, 3},
    // Shares its USB id with HW-460C; Connect tells them apart by name and type byte.
    {"VQ-610C", TSY_USB_PID_HW_460C, "", "", MODEL_FAMILY_STANDARD, 0, 0, 1, "1,2,3,4,5,6,7,11,12",
     "4,4,3,2,1", "4,4,3,2,1", kSpecialOne, 1, 512, 256, 0, 0x62, 3},
    {"VQ-620C", TSY_USB_PID_VQ_620C, "", "", MODEL_FAMILY_STANDARD, 0, 0, 1, "1,2,3,4,5,6,7,11,12",
     "4,4,3,2,1", "4,4,3,2,1", kSpecialOne, 1, 576, 256, 0, 0x62, 3},
    {"VQ-610BK", TSY_USB_PID_VQ_610BK, "", "", MODEL_FAMILY_STANDARD, 1, 0, 0, "1,2,3,4,5,6,11,12",
     "3,3,2,1", "1,1,2,3", kSpecialOne, 1, 512, 256, 0, 0x62, 1},
    {"VQ-530", TSY_USB_PID_VQ_530, "", "", MODEL_FAMILY_STANDARD, 0, 0, 0, "1,2,3,4,5,6,11,12",
     "3,3,2,1", "1,1,2,3", kSpecialOne, 1, 512, 256, 0, 0x62, 1},
    {"NJ-200", TSY_USB_PID_NJ_200, "", "", MODEL_FAMILY_STANDARD, 0, 0, 0, "1,2,3,4,5,6,11,12",
     "3,3,2,1", "1,1,2,3", kSpecialOne, 1, 512, 256, 0, 0x62, 1},
    {"RZ-200B", TSY_USB_PID_RZ_200B, "", "", MODEL_FAMILY_RZ200, 0, 1, 0, "1,2,3,4,5,6,11,12",
     "-1,1,2,3", "1,1,2,3", kSpecialFull, 1, 512, 256, 0, 0x62, 1},
    {"YT-303C", TSY_USB_PID_YT_303C, "", "", MODEL_FAMILY_YT303, 0, 0, 0, "1,2,3,4,5,6,7,8,11,12",
     "-4,4,3,2,1", "-4,4,3,2,1", kSpecialOne, 1, 512, 256, 0, 0x62, 0},
};

// Common values go in first, then the row's, then the exceptions for one model. Fields not
// assigned here keep what the record's constructor gave them.
std::unique_ptr<_PRINTER_INFO> MakeRecord(const ModelRow& row)
{
    auto p = std::make_unique<_PRINTER_INFO>();
    p->strModelName = QString::fromLatin1(row.name);

    // Common to every model.
    p->nMemSwitchLayout = 1;
    p->bAutoCutTab = 0;
    p->bPowerSave = 1;
    p->strEmulationList = "1,1,2,3,4";
    p->strFontList = "1,A (12x24),B (9x17),C (9x24)";
    p->bNVImageTool = 1;
    p->nMaxNVImages = 256;
    p->bSaveFile = 0;
    p->bWatermarkTool = 0;
    p->bFontArtist = 0;
    p->strDLEEOTList = "1,2,3,4";
    p->bDrawerStatus = 1;
    p->bNearEndStatus = 1;
    p->strStatusBackList = "1,2,3,0";
    p->nNVFunction = 2;
    // TypeByteAccepted takes a reply equal to any entry, so 0x63 fits each built-in model. Entry 0
    // is what sets HW-460C, with 0x6F, apart from VQ-610C, with 0x62.
    p->byModelIDs[1] = 0x63;
    p->byModelIDs[2] = 0x45;
    p->byModelIDs[3] = 0x20;
    p->byModelIDs[4] = 0x12;

    // The model's own.
    p->strModelID = QString::fromLatin1(row.modelId);
    p->strAliasIDs = QString::fromLatin1(row.aliasIds);
    p->strAliasNames = QString::fromLatin1(row.aliasNames);
    p->nModelFamily = row.family;
    p->bBluetoothTab = row.bluetooth;
    p->bSerialTab = row.serial;
    p->bPaperSaveTab = row.paperSave;
    p->strMemSwitchList = QString::fromLatin1(row.memSwitches);
    p->strSpeedList = QString::fromLatin1(row.speeds);
    p->strDensityList = QString::fromLatin1(row.densities);
    p->strSpecialList = QString::fromLatin1(row.specials);
    p->nDitherCount = row.dithers;
    p->nMaxImageWidth = row.width;
    p->nNVMemoryKB = row.nvKB;
    p->bGrayscale = row.grayscale;
    p->byModelIDs[0] = row.typeByte;
    p->bySpeedMethod = row.speedMethod;
    // Must follow the common assignments above, which would otherwise overwrite these two lists.
    if (p->strModelName == QLatin1String("YT-303C")) {
        p->strEmulationList = "-1,1,2,3,4";
        p->strFontList = "-1,A (12x24),B (9x17),C (9x24)";
    }

    // Read once per record while the table is built: a later change of the profile value reaches
    // the records only through another InitPrinterInfo. Without a stored value it is 2.
    p->nNVType = GetProfileInt("CurrentSettings", "ModelType", 2);
    p->bStatusBack = 0;
    return p;
}

// Leading decimal integer of text as the C library reads it (sign, then digits);
// 0 without digits. Values beyond the int range are clamped.
int LeadingInt(const QString& text)
{
    // For example, "  12x" gives 12, "-3" gives -3, and "x" gives 0 because no digit follows.
    int i = 0;
    const int n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    long long value = 0;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        // Once past INT_MAX the value stops growing, while the remaining digits are still skipped,
        // so 64 bits cannot overflow. Twelve nines stop at 9999999999, after the tenth digit, and
        // are clamped to INT_MAX below.
        if (value <= INT_MAX)
            value = value * 10 + (c.unicode() - '0');
    }
    // The sign is applied before clamping because INT_MIN reaches one further from zero than
    // INT_MAX.
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

} // namespace

// An exact, case-sensitive match. The map keeps ownership, so callers must not delete the result.
_PRINTER_INFO* CPrinterInfoMap::Find(const QString& name) const
{
    for (const auto& entry : m_records) {
        if (entry.first == name)
            return entry.second.get();
    }
    return nullptr;
}

bool CPrinterInfoMap::Lookup(const QString& name, _PRINTER_INFO*& rec) const
{
    _PRINTER_INFO* p = Find(name);
    // On a miss rec keeps its old value, so the caller has to go by the return value.
    if (p)
        rec = p;
    return p != nullptr;
}

void CPrinterInfoMap::SetAt(const QString& name, std::unique_ptr<_PRINTER_INFO> rec)
{
    for (auto& entry : m_records) {
        if (entry.first == name) {
            // The entry keeps its place in the table, but the old record is freed here and
            // pointers to it obtained earlier become invalid.
            entry.second = std::move(rec);
            return;
        }
    }
    // Growing the vector moves only the owning pointers. The records themselves stay where they
    // are, so pointers from Find remain valid.
    m_records.emplace_back(name, std::move(rec));
}

std::vector<_PRINTER_INFO*> CPrinterInfoMap::InOrder() const
{
    std::vector<_PRINTER_INFO*> out;
    std::vector<bool> taken(m_records.size(), false);
    // This order counts where the first match wins, as in ResolveModel's alias search. VQ-610BK
    // comes first here although it is built ninth.
    for (const char* name : kIterationOrder) {
        for (size_t i = 0; i < m_records.size(); ++i) {
            if (!taken[i] && m_records[i].first == QLatin1String(name)) {
                out.push_back(m_records[i].second.get());
                taken[i] = true;
            }
        }
    }
    // Names outside the built table follow in the order they were added.
    for (size_t i = 0; i < m_records.size(); ++i) {
        // The marks keep a record already placed by the fixed order from being listed twice.
        if (!taken[i])
            out.push_back(m_records[i].second.get());
    }
    return out;
}

int CPrinterInfoMap::GetCount() const
{
    return int(m_records.size());
}

void CPrinterInfoMap::RemoveAll()
{
    m_records.clear();
}

// Frees every record, so no pointer from Find, Lookup or InOrder may be used afterwards. The
// current model name is left alone.
void ClearPrinterInfo()
{
    g_mapPrinterInfo.RemoveAll();
}

void InitPrinterInfo(const QString& strTargetModel)
{
    ClearPrinterInfo();
    g_strModelName.clear();
    // All models are built whatever the target is; the target only decides the current model name.
    for (const ModelRow& row : kModels) {
        const QString name = QString::fromLatin1(row.name);
        // The name is kept exactly as passed, so a differently cased target finds no
        // record later: lookups are exact.
        if (!strTargetModel.isEmpty() && strTargetModel.compare(name, Qt::CaseInsensitive) == 0)
            g_strModelName = strTargetModel;
        g_mapPrinterInfo.SetAt(name, MakeRecord(row));
    }
}

// Flags are only ever set to 1 here, never cleared, so those set earlier survive a second call
// with a shorter list.
void ParseMemSwitchList(_PRINTER_INFO* pInfo)
{
    if (!pInfo)
        return;
    // An empty list stands for every switch. A list of nothing but commas is not empty and sets
    // none.
    if (pInfo->strMemSwitchList.isEmpty()) {
        for (int& b : pInfo->bMemSwitch)
            b = 1;
        return;
    }
    const QStringList pieces = pInfo->strMemSwitchList.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        const QString trimmed = piece.trimmed();
        if (trimmed.isEmpty())
            continue;
        const int n = LeadingInt(trimmed);
        // The number is used directly as the index, so "1,2,13" sets entries 1, 2 and 13. Anything
        // outside 0 to 19 is ignored rather than written through.
        if (n >= 0 && n < 20)
            pInfo->bMemSwitch[n] = 1;
    }
}
