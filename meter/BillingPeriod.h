#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct MeterSettings;
struct MeterState;

// A local calendar day, counted from 1970-01-01 (day 0).
using DayNumber = int32_t;

DayNumber DayFromDate(int year, int month, int day);
// "YYYY-MM-DD".
std::string FormatDay(DayNumber day);
// The day a "YYYY-MM-DD" text names; nothing for any other text or a date that
// does not exist.
std::optional<DayNumber> ParseDay(std::string_view text);

// The first day after start on which a new period begins for the billing day
// choice (1 to 28, or BILLING_LAST_DAY); nothing for BILLING_MANUAL.
std::optional<DayNumber> NextBoundary(DayNumber start, int nBillingDay);

// A period that has ended, as the history keeps it.
struct ClosedPeriod
{
    DayNumber firstDay = 0;
    DayNumber lastDay = 0;
    int64_t nUnits = 0;
    int64_t nBytes = 0;
    int32_t nFee = 0;
    bool operator==(const ClosedPeriod&) const = default;
};

// One line of the history file, without the line end:
// first day, last day, units, bytes and fee, separated by tabs.
std::string FormatHistoryLine(const ClosedPeriod& period);

// The first line of a history file this program starts; files begun by
// earlier builds have none and are read all the same.
constexpr std::string_view kHistoryVersionLine = "gavelstrand-history 1";
// That line with its line end, as a new file begins.
std::string HistoryHeaderLine();

// What to append to the history file for a closed period: the version line
// first when the file is new (empty), then the period's line, each ended by '\n'.
std::string HistoryAppendText(const ClosedPeriod& period, bool fileIsEmpty);

// Whether a history text is one this program may read and append to: empty,
// begun by an earlier build (no version line), or begun by kHistoryVersionLine.
// A text whose first line is any other "gavelstrand-history" line comes from
// a newer version: its lines may mean something else.
bool IsOwnHistory(std::string_view text);

// The periods of a history text, oldest first; a version line and lines that
// are not a period (a line cut by a crash) are passed over. Nothing for the
// text of a newer version.
std::vector<ClosedPeriod> ParseHistory(std::string_view text);

// How to bring period into a history file whose content is text.
struct HistoryAppend
{
    enum Outcome
    {
        Append,       // append text
        AlreadyThere, // the file already ends with the period's line
        NewerVersion, // the file is a newer version's: it must not be changed
    };
    Outcome outcome = Append;
    std::string text;
};
// The version line goes first into an empty file; a last line cut short (a
// write that failed half way) is ended first so it stays a line of its own.
// After a write whose outcome is unknown (bAfterFailure), a file that already
// ends with the period's line is left as it is, so no line is ever there twice.
HistoryAppend PlanHistoryAppend(const ClosedPeriod& period, std::string_view text,
                                bool bAfterFailure);

// The periods the user sees as closed: those of the history file, then those
// still waiting to be written to it (one the file already ends with is not
// shown twice).
std::vector<ClosedPeriod> ShownClosedPeriods(std::vector<ClosedPeriod> inFile,
                                             const std::vector<ClosedPeriod>& pending);

// The start of the period that holds today under the billing day choice: the
// latest billing day on or before today, or today itself under BILLING_MANUAL.
DayNumber PresentPeriodStart(DayNumber today, int nBillingDay);

// The bytes a count of units at unitSize plus carry stands for (saturating).
int64_t CountBytes(int64_t nUnits, int32_t nCarry, int32_t nUnitSize);

// A count ended outside its billing day as the history keeps it: from its
// first day to today (never before the first day), its units, its bytes at
// the unit size it was counted in, and its fee.
ClosedPeriod EndedCount(const MeterState& state, int32_t nUnitSize, int32_t nFee,
                        DayNumber firstDay, DayNumber today);

// A measurement ended by the user (or closed outside its billing day) as the
// history keeps it: from its first day to today (never before the first day),
// its count, bytes and fee under the tariff it was counted in.
ClosedPeriod EndedMeasurement(const MeterSettings& countedUnder, const MeterState& state,
                              DayNumber firstDay, DayNumber today);

// If the measurement's period has ended by today under the billing day,
// closes it: returns the closed period, puts the count, carry and alerts back
// to 0, keeps the run state, and starts the new period on the latest boundary
// that has passed. Only the period that held the count is returned, however
// far the date has moved on (a clock set a year ahead closes one period, not
// twelve).
//
// A period start after today (the clock or the time zone went back) moves
// back to the present period, so the billing day goes on closing periods,
// but never onto or before the last day a billing day closed
// (state.lastClosedDay): a step back across a billing midnight (seconds, a
// month, a zone moved east and back) leaves the start where it is, and the
// period closes once, at its own billing day, never again into closed dates.
std::optional<ClosedPeriod> CloseEndedPeriod(const MeterSettings& settings, MeterState& state,
                                             DayNumber today);
