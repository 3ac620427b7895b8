#pragma once
// String values under a root key. On Linux a root is a group of the user-scope profile
// (the machine-wide key of the original becomes a user-scope group).
#include "link/WinTypes.h"
#include <QString>

class CRegistry {
public:
    explicit CRegistry(const QString& rootKey = QString()) : m_hRootKey(rootKey) {}
    virtual ~CRegistry() = default;
    // FALSE when the sub-key or value is missing or the value is not text (value unchanged).
    BOOL GetString(const QString& subKey, const QString& valueName, QString& value);
    BOOL SetString(const QString& subKey, const QString& valueName, const QString& text);
    // Removes a whole sub-key (and its values); TRUE when it is gone afterwards.
    BOOL DeleteKey(const QString& subKey);

    QString m_hRootKey;
};
