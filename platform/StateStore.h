#pragma once

#include "BillingPeriod.h"
#include "MeterState.h"
#include "StoreResult.h"

#include <QString>

// The kept measurement in the state folder, replaced crash-safely on every
// save, and the history of closed periods beside it, one line each. Both are
// bytes with '\n' line ends, the same on every system.
class CStateStore
{
public:
    explicit CStateStore(QString folder = StateFolder());
    QString StatePath() const;
    QString HistoryPath() const;

    // Reads the state for the unit size in force. An unusable file is moved
    // aside and out is left alone; a newer version's file is left in place.
    StoreLoad Load(int32_t nUnitSize, MeterState& out) const;
    bool Save(const MeterState& state, QString* error = nullptr) const;
    // See IMeterStore::AppendHistory.
    bool AppendHistory(const ClosedPeriod& period, QString* error = nullptr,
                       bool bAfterFailure = false) const;
    // For a reader that only looks (the report): a refused file stays where it
    // is, for the meter to move aside and say so at its next start.
    void LeaveRefusedInPlace() { m_bMoveRefusedAside = false; }

private:
    QString m_folder;
    bool m_bMoveRefusedAside = true;
};
