#pragma once
// The application profile (the registry's HKCU\Software\VALMO\<exe name> on Windows):
// QSettings with organisation "VALMO" and the executable's base name as application.
#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

// Points the profile at an INI file inside folder (tests); an empty folder restores
// the user's native profile.
void SetProfileRoot(const QString& folder);
// A fresh QSettings on the profile (user scope).
std::unique_ptr<QSettings> OpenProfile();

int GetProfileInt(const QString& section, const QString& entry, int nDefault);
bool WriteProfileInt(const QString& section, const QString& entry, int nValue);
QString GetProfileString(const QString& section, const QString& entry, const QString& strDefault = QString());
bool WriteProfileString(const QString& section, const QString& entry, const QString& value);
