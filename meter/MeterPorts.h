#pragma once

#include "BillingPeriod.h"

#include <cstdint>
#include <string>

struct MeterSettings;
struct MeterState;

// What came of reading a kept file.
struct StoreLoad
{
    enum Outcome
    {
        Missing, // no file yet: the built-in defaults apply
        Loaded,
        Refused, // the file was unusable and has been moved aside
        Newer,   // a newer version's file: left as it is, read nothing from it
    };
    Outcome outcome = Missing;
    std::string reason;  // for Refused: why, in a few words
    std::string path;    // the file that was read
    std::string movedTo; // for Refused: where the file went (empty if it could not be moved)
};

// Where the model keeps the settings, the measurement and the history of
// closed periods. Each call reaches the disk before it returns; a failed
// write leaves what was there before, except that an append may have put
// its bytes into the file without making them durable. A file of a newer
// version is never written: the call fails and says so.
class IMeterStore
{
public:
    virtual ~IMeterStore() = default;
    // out is left alone unless the file loaded.
    virtual StoreLoad LoadSettings(MeterSettings& out) = 0;
    virtual StoreLoad LoadState(int32_t nUnitSize, MeterState& out) = 0;
    virtual bool SaveSettings(const MeterSettings& settings, std::string* error) = 0;
    virtual bool SaveState(const MeterState& state, std::string* error) = 0;
    // Appends period's line (PlanHistoryAppend). After a failed append of the
    // same period (bAfterFailure), a file that already ends with its line is
    // left as it is and the call succeeds.
    virtual bool AppendHistory(const ClosedPeriod& period, bool bAfterFailure,
                               std::string* error) = 0;
};

// The time as the model sees it; tests set it by hand.
class IMeterClock
{
public:
    virtual ~IMeterClock() = default;
    // Milliseconds since 1970-01-01 00:00 in local time (it may jump).
    virtual int64_t LocalMs() const = 0;
    // Milliseconds on a clock that never jumps, from any origin.
    virtual int64_t SteadyMs() const = 0;
};

// One single-shot timer the model uses to wake itself (a delayed save, a
// billing day, a retry). When it fires, the owner calls CMeterModel::OnWake.
class IMeterTimer
{
public:
    virtual ~IMeterTimer() = default;
    // Fires once after ms, replacing any earlier request.
    virtual void Start(int64_t ms) = 0;
    virtual void Stop() = 0;
};
