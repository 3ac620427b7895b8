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
// The one QSettings kept on the profile for the program's life (GUI thread only). It
// follows the profile location: SetProfileRoot stores its changes and lets it go, and
// the next call opens the new location.
QSettings& SharedProfile();
// Writes the shared profile's pending changes in one go (an atomic replace of the file)
// and takes in changes made to the file from outside. false when it could not be written.
bool SyncProfile();
// Stores the shared profile's changes and closes it (shutdown; also run when the
// application object goes away).
void CloseSharedProfile();

int GetProfileInt(const QString& section, const QString& entry, int nDefault);
bool WriteProfileInt(const QString& section, const QString& entry, int nValue);
QString GetProfileString(const QString& section, const QString& entry, const QString& strDefault = QString());
bool WriteProfileString(const QString& section, const QString& entry, const QString& value);
