#pragma once
// The printer model table: one record a model, built at start-up for the target.
#include "link/WinTypes.h"
#include <QString>
#include <memory>
#include <vector>

// The build's target model: Connect accepts only this model or its own aliases, and
// the model table is built for it.
inline constexpr char TARGET_MODEL_NAME[] = "HW-460C";

enum {
    MODEL_FAMILY_STANDARD = 0,
    MODEL_FAMILY_RZ200 = 1,
    MODEL_FAMILY_YT303 = 2,
    MODEL_FAMILY_VQD71X = 3,
};

struct _PRINTER_INFO {
    QString strModelID;
    QString strModelName;
    QString strAliasIDs;
    QString strAliasNames;
    BYTE nMemSwitchLayout = 0;
    int nModelFamily = MODEL_FAMILY_STANDARD;
    int bAutoCutTab = 0;
    int bBluetoothTab = 0;
    int bSerialTab = 0;
    int bPaperSaveTab = 0;
    int bMemSwitch[20] = {};
    int bPowerSave = 0;
    QString strMemSwitchList = "1,2,3,4,5,6,7,11,12";
    QString strSpeedList = "3,3,2,1";
    QString strDensityList = "1,1,2,3";
    QString strEmulationList = "1,1,2,3,4";
    QString strFontList = "1,A (12x24),B (9x17),C (9x24)";
    QString strBaudList = "4800,4800,9600,19200,38400,57600,115200";
    QString strDataBitsList = "7,7,8";
    QString strParityList = "EVEN,EVEN,ODD,NONE";
    QString strFlowList = "DTR/DSR,DTR/DSR,Xon/Xoff";
    QString strSpecialList = "1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15";
    int bNVImageTool = 0;
    BYTE nDitherCount = 0;
    int nMaxImageWidth = 0;
    int nNVMemoryKB = 0;
    int nMaxNVImages = 0;
    int bGrayscale = 0;
    int bSaveFile = 0;
    int bWatermarkTool = 0;
    int bFontArtist = 0;
    QString strDLEEOTList = "1,2,3,4";
    BYTE bDrawerStatus = 1;
    BYTE bNearEndStatus = 1;
    QString strStatusBackList = "1,2,3,0";
    BYTE bStatusBack = 0;
    int nNVFunction = 1;
    int nNVType = 1;
    BYTE byModelIDs[5] = {0x63, 0xFF, 0xFF, 0xFF, 0xFF};
    BYTE bySpeedMethod = 1;
};

// Map from exact (case-sensitive) model name to its record; owns the records.
// Passes over all records visit them in the one fixed order of the model table.
class CPrinterInfoMap {
public:
    // The record of name, or nullptr (empty or unknown name).
    _PRINTER_INFO* Find(const QString& name) const;
    bool Lookup(const QString& name, _PRINTER_INFO*& rec) const;
    void SetAt(const QString& name, std::unique_ptr<_PRINTER_INFO> rec);
    // All records in the fixed iteration order.
    std::vector<_PRINTER_INFO*> InOrder() const;
    int GetCount() const;
    void RemoveAll();

private:
    std::vector<std::pair<QString, std::unique_ptr<_PRINTER_INFO>>> m_records;
};

extern CPrinterInfoMap g_mapPrinterInfo;
extern QString g_strModelName;

// Builds the whole table and sets g_strModelName (target matched ignoring case).
void InitPrinterInfo(const QString& strTargetModel);
void ClearPrinterInfo();
// Fills pInfo->bMemSwitch from pInfo->strMemSwitchList (only ever sets entries).
void ParseMemSwitchList(_PRINTER_INFO* pInfo);
// The record of g_strModelName, or nullptr.
inline _PRINTER_INFO* CurrentPrinterInfo() { return g_mapPrinterInfo.Find(g_strModelName); }
