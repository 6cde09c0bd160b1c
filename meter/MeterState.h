#pragma once

#include "AllowanceAlerts.h"
#include "BillingPeriod.h"
#include "MeterFields.h"
#include "MeterTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The measurement as it is kept between runs: run state, count, carry, the
// current period and what the user has been told in it, the tariff the count
// was counted in, and the closed periods not yet in the history file. A new
// value holds the defaults of kStateFields.
struct MeterState
{
    MeterState();

    int32_t nRunState;
    int64_t nUnits;
    int32_t nCarryBytes;
    DayNumber nPeriodStart;
    int32_t nLastPeriodFee; // -1: no period has closed yet
    AlertsGiven alerts;
    // The unit size and fee of the count when it was last kept (0: not
    // known, as in files of version 1), so a count never takes another
    // tariff's meaning unseen.
    int32_t nCountUnitSize = 0;
    int32_t nCountFee = 0;
    // Closed periods and ended measurements, oldest first, from the moment
    // they close until their line is in the history file.
    std::vector<ClosedPeriod> pendingHistory;
    // The last day of the latest period a billing day closed: no later
    // period begins on or before it, whatever the clock does.
    std::optional<DayNumber> lastClosedDay;
    // The local day the model last saw and the units counted before it
    // began, for today's spend against the budget (0, 0: not known yet).
    DayNumber nDay = 0;
    int64_t nDayStartUnits = 0;
    bool operator==(const MeterState&) const = default;
};

// Every kept field of the measurement: key in the state file, default, range.
// The count must also still fit in bytes at the unit size in force (checked
// by ParseState); a smaller unit size set while paused may leave a larger
// carry behind.
template <class T> using StateField = Field<MeterState, T>;
inline const std::tuple kStateFields{
    StateField<int32_t>{"run_state", FieldText::Integer, RUN_STOPPED, RUN_RUNNING, RUN_STOPPED,
                        [](MeterState& s) -> int32_t& { return s.nRunState; }},
    StateField<int64_t>{"units", FieldText::Integer, 0, 0, INT64_MAX,
                        [](MeterState& s) -> int64_t& { return s.nUnits; }},
    StateField<int32_t>{"carry", FieldText::Integer, 0, 0, INT32_MAX,
                        [](MeterState& s) -> int32_t& { return s.nCarryBytes; }},
    StateField<DayNumber>{"period_start", FieldText::Day, 0, INT32_MIN, INT32_MAX,
                          [](MeterState& s) -> DayNumber& { return s.nPeriodStart; }},
    StateField<int32_t>{"last_period_fee", FieldText::Integer, -1, -1, INT32_MAX,
                        [](MeterState& s) -> int32_t& { return s.nLastPeriodFee; }},
    StateField<bool>{"alert_nearly", FieldText::Flag, false, false, true,
                     [](MeterState& s) -> bool& { return s.alerts.bNearlyUsed; }},
    StateField<bool>{"alert_used", FieldText::Flag, false, false, true,
                     [](MeterState& s) -> bool& { return s.alerts.bUsedUp; }},
    StateField<int32_t>{"alert_multiple", FieldText::Integer, 0, 0, INT32_MAX,
                        [](MeterState& s) -> int32_t& { return s.alerts.nFeeMultiple; }},
    // Later fields: written only when not their default, absent in older files.
    StateField<bool>{"alert_budget_nearly", FieldText::Flag, false, false, true,
                     [](MeterState& s) -> bool& { return s.alerts.bBudgetNearly; }, nullptr, true},
    StateField<bool>{"alert_budget_reached", FieldText::Flag, false, false, true,
                     [](MeterState& s) -> bool& { return s.alerts.bBudgetReached; }, nullptr, true},
    StateField<DayNumber>{"day", FieldText::Integer, 0, INT32_MIN, INT32_MAX,
                          [](MeterState& s) -> DayNumber& { return s.nDay; }, nullptr, true},
    StateField<int64_t>{"day_start_units", FieldText::Integer, 0, 0, INT64_MAX,
                        [](MeterState& s) -> int64_t& { return s.nDayStartUnits; }, nullptr, true},
};

// The version of the state text this program writes; it reads version 1
// too (no count tariff, nothing pending).
constexpr int kStateVersion = 2;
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

// The state as text: a version line, one "key=value" line per field, then
// "count_unit_size", "count_fee" and one "pending" line per period waiting
// for the history (its history line), "last_closed" when a billing day has
// closed a period, "end", each line ended by '\n' alone. A state without any
// of those is written as version 1.
std::string FormatState(const MeterState& state);

// Reads a state text written by FormatState. The count must still fit in
// bytes at its own unit size (the unit size in force when the file does not
// say); anything malformed or out of range is refused, and out is left as it
// was.
StateParseResult ParseState(std::string_view text, int32_t nUnitSize, MeterState& out);
