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
// A fresh QSettings on the profile (user scope), beside the shared one (tests, tools).
std::unique_ptr<QSettings> OpenProfile();
// The one QSettings kept on the profile for the program's life (GUI thread only): the
// values below and CRegistry read and write through it. It follows the profile location:
// SetProfileRoot stores its changes and lets it go, and the next call opens the new one.
QSettings& SharedProfile();
// Writes the shared profile's pending changes in one go (an atomic replace of the file)
// and takes in changes made to the file from outside. false when it could not be written.
bool SyncProfile();
// Stores the shared profile's changes and closes it (shutdown; also run when the
// application object goes away).
void CloseSharedProfile();

// Values of the shared profile (GUI thread only). A write reaches the file before it
// returns; false when it could not be stored. A read sees the file as of the last write
// or sync (SyncProfile takes in what another copy of the program wrote).
int GetProfileInt(const QString& section, const QString& entry, int nDefault);
bool WriteProfileInt(const QString& section, const QString& entry, int nValue);
QString GetProfileString(const QString& section, const QString& entry, const QString& strDefault = QString());
bool WriteProfileString(const QString& section, const QString& entry, const QString& value);

// How many times the profile was opened (a QSettings made on it) since the start (tests).
int ProfileOpenCount();
