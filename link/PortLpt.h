#pragma once
#include "PortMng.h"

// Placeholder until the real port lands: refuses to open.
class CPortLpt {
public:
    BOOL SetSettings(const _PORT_SETTINGS& settings) { m_settings = settings; return !settings.strPortName.isEmpty(); }
    BOOL Open() { return FALSE; }
    void Close() {}
    BOOL IsOpen() const { return FALSE; }
    DWORD Write(const void*, DWORD) { return 0; }
    DWORD Read(void*, DWORD) { return 0; }

private:
    _PORT_SETTINGS m_settings;
};
