#pragma once

#include "AllowanceAlerts.h"
#include "BillingPeriod.h"
#include "MeterTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

// The measurement as it is kept between runs: run state, count, carry, the
// current period and what the user has been told in it.
struct MeterState
{
    int32_t nRunState = RUN_STOPPED;
    int64_t nUnits = 0;
    int32_t nCarryBytes = 0;
    DayNumber nPeriodStart = 0;
    int32_t nLastPeriodFee = -1; // -1: no period has closed yet
    AlertsGiven alerts;
    bool operator==(const MeterState&) const = default;
};

// The version of the state text this program writes and reads.
constexpr int kStateVersion = 1;
// The most bytes a kept count may stand for: half the 64-bit range, so a
// restored count can always be added to.
constexpr int64_t kMaxKeptBytes = int64_t(1) << 62;

enum class StateProblem
{
    None,
    Empty,
    Truncated,
    Malformed,
    NewerVersion,
    OutOfRange,
};

struct StateParseResult
{
    StateProblem problem = StateProblem::None;
    std::string detail; // the offending line or value, for the message
};

// The state as text: a version line, one "key=value" line per field, "end".
std::string FormatState(const MeterState& state);

// Reads a state text written by FormatState. The count must still fit in
// bytes at the unit size in force; anything malformed or out of range is
// refused, and out is left as it was.
StateParseResult ParseState(std::string_view text, int32_t nUnitSize, MeterState& out);
