#pragma once
// String values under a root key. On Linux a root is a group of the user-scope profile
// (the machine-wide key of the original becomes a user-scope group). Every CRegistry
// works on the one profile object that lives as long as the program (SharedProfile), so
// the file is read once; a change is written at once, or, inside a Batch, together with
// the batch's other changes when it ends.
#include "link/WinTypes.h"
#include <QString>

class CRegistry {
public:
    explicit CRegistry(const QString& rootKey = QString()) : m_hRootKey(rootKey) {}
    virtual ~CRegistry() = default;
    // FALSE when the sub-key or value is missing or the value is not text (value unchanged).
    BOOL GetString(const QString& subKey, const QString& valueName, QString& value);
    // TRUE when the value is stored: written to the file, or, inside a batch, taken in
    // (the batch's end tells whether the file was written).
    BOOL SetString(const QString& subKey, const QString& valueName, const QString& text);
    // Removes a whole sub-key (and its values); TRUE when it is gone afterwards.
    BOOL DeleteKey(const QString& subKey);

    // Writes pending changes to the file in one atomic replace and takes in changes made
    // to it from outside. TRUE when the profile is stored.
    static BOOL Sync();

    // Holds back writing while it lives: the changes made meanwhile reach the file in
    // one write when the outermost batch ends.
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Ends the batch now; TRUE when its changes are stored (an inner batch: TRUE,
        // the outermost one writes them).
        BOOL End();

    private:
        bool m_bEnded = false;
        BOOL m_bResult = TRUE;
    };

    QString m_hRootKey;
};
