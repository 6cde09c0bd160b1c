#pragma once

#include "MeterSettings.h"
#include "StoreResult.h"

#include <QString>

// The user's settings in an INI file in the config folder, replaced
// crash-safely on every save.
class CSettingsStore
{
public:
    explicit CSettingsStore(QString path = DefaultPath());
    static QString DefaultPath();
    const QString& Path() const { return m_path; }

    // Reads the file into out. A file that is unreadable, incomplete, from a
    // newer version or holds a value the dialogs would not accept is moved
    // aside and out is left alone.
    StoreLoad Load(MeterSettings& out) const;
    bool Save(const MeterSettings& settings, QString* error = nullptr) const;
    // For a reader that only looks (the report): a refused file stays where it
    // is, for the meter to move aside and say so at its next start.
    void LeaveRefusedInPlace() { m_bMoveRefusedAside = false; }

private:
    QString m_path;
    bool m_bMoveRefusedAside = true;
};
