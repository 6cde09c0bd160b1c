/*
 * Works in day numbers counted from the std::chrono system-clock epoch and derives billing periods
 * from a billing day. It finds the next boundary after a start and the present period's start, and
 * closes an ended period into a ClosedPeriod while resetting the count in MeterState. It also
 * formats and parses the closed-period history, one tab-separated line per period under a version
 * line. It plans appends that neither repeat a line after a failed write nor add to another
 * version's file.
 */
#include "BillingPeriod.h"

#include "FeeCalc.h"
#include "MeterSettings.h"
#include "MeterState.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>

namespace {

using namespace std::chrono;

year_month_day DateOf(DayNumber day)
{
    return year_month_day{sys_days{days{day}}};
}

// The period start in the month of ymd (1 to 28, or the month's last day).
year_month_day BoundaryIn(year_month ym, int nBillingDay)
{
    if (nBillingDay == BILLING_LAST_DAY)
        return year_month_day{year_month_day_last{ym.year(), month_day_last{ym.month()}}};
    return year_month_day{ym.year(), ym.month(), day{static_cast<unsigned>(nBillingDay)}};
}

constexpr std::string_view kHistoryMagic = "gavelstrand-history";

} // namespace

int64_t CountBytes(int64_t nUnits, int32_t nCarry, int32_t nUnitSize)
{
    const int64_t max = std::numeric_limits<int64_t>::max();
    // The result saturates instead of overflowing: units times size plus carry would pass the
    // int64 maximum when nUnits exceeds (max − carry) / unitSize.
    if (nUnitSize > 0 && nUnits > (max - nCarry) / nUnitSize)
        return max;
    return nUnits * nUnitSize + nCarry;
}

DayNumber DayFromDate(int y, int m, int d)
{
    const sys_days sd{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}};
    return static_cast<DayNumber>(sd.time_since_epoch().count());
}

std::string FormatDay(DayNumber dayNumber)
{
    const year_month_day ymd = DateOf(dayNumber);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()));
    return text;
}

std::optional<DayNumber> ParseDay(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    auto number = [&](size_t at, size_t len, int& out) {
        const char* first = text.data() + at;
        const auto [end, ec] = std::from_chars(first, first + len, out);
        // from_chars for int accepts a leading '-', so a sign is refused by hand. ok() below then
        // refuses days such as the 30th of February.
        return ec == std::errc() && end == first + len && *first != '-' && *first != '+';
    };
    int y = 0, m = 0, d = 0;
    if (!number(0, 4, y) || !number(5, 2, m) || !number(8, 2, d))
        return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)},
                             day{static_cast<unsigned>(d)}};
    if (!ymd.ok())
        return std::nullopt;
    return static_cast<DayNumber>(sys_days{ymd}.time_since_epoch().count());
}

std::optional<DayNumber> NextBoundary(DayNumber start, int nBillingDay)
{
    if (nBillingDay <= BILLING_MANUAL || nBillingDay > BILLING_LAST_DAY)
        return std::nullopt;
    const year_month_day s = DateOf(start);
    year_month ym{s.year(), s.month()};
    year_month_day b = BoundaryIn(ym, nBillingDay);
    // The boundary must fall strictly after start. With billing day 15, a start on the 10th gives
    // the 15th of that month, and a start on the 15th or 20th gives the 15th of the next month.
    if (sys_days{b} <= sys_days{s})
        b = BoundaryIn(ym + months{1}, nBillingDay);
    return static_cast<DayNumber>(sys_days{b}.time_since_epoch().count());
}

std::string FormatHistoryLine(const ClosedPeriod& p)
{
    return FormatDay(p.firstDay) + '\t' + FormatDay(p.lastDay) + '\t' + std::to_string(p.nUnits) +
           '\t' + std::to_string(p.nBytes) + '\t' + std::to_string(p.nFee);
}

std::string HistoryHeaderLine()
{
    return std::string(kHistoryVersionLine) + '\n';
}

std::string HistoryAppendText(const ClosedPeriod& period, bool fileIsEmpty)
{
    return (fileIsEmpty ? HistoryHeaderLine() : std::string()) + FormatHistoryLine(period) + '\n';
}

bool IsOwnHistory(std::string_view text)
{
    const std::string_view first = text.substr(0, text.find('\n'));
    // A text without the magic, empty included, counts as ours. One with the magic counts only
    // when its first line, less a trailing '\r', is exactly this version's.
    if (!first.starts_with(kHistoryMagic))
        return true; // empty, or begun before the version line
    std::string_view line = first;
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line == kHistoryVersionLine;
}

HistoryAppend PlanHistoryAppend(const ClosedPeriod& period, std::string_view text,
                                bool bAfterFailure)
{
    if (!IsOwnHistory(text))
        return {HistoryAppend::NewerVersion, {}};
    const std::string line = FormatHistoryLine(period) + '\n';
    // After a failed write the line may already be there. It counts only as a whole last line, so
    // a longer line ending in the same characters is not taken for it.
    if (bAfterFailure && text.ends_with(line) &&
        (text.size() == line.size() || text[text.size() - line.size() - 1] == '\n'))
        return {HistoryAppend::AlreadyThere, {}};
    if (text.empty())
        return {HistoryAppend::Append, HistoryHeaderLine() + line};
    // A text missing its final line end gets one first, so the new line is not joined to the old
    // last one.
    return {HistoryAppend::Append, (text.ends_with('\n') ? "" : "\n") + line};
}

std::vector<ClosedPeriod> ShownClosedPeriods(std::vector<ClosedPeriod> inFile,
                                             const std::vector<ClosedPeriod>& pending)
{
    for (size_t i = 0; i < pending.size(); ++i) {
        // A write whose outcome was unknown may have put the first one there.
        if (i == 0 && !inFile.empty() && inFile.back() == pending[0])
            continue;
        inFile.push_back(pending[i]);
    }
    return inFile;
}

std::vector<ClosedPeriod> ParseHistory(std::string_view text)
{
    std::vector<ClosedPeriod> periods;
    if (!IsOwnHistory(text))
        return periods;
    size_t pos = 0;
    // The version line has no tabs, so it splits into a single field and is skipped like any other
    // malformed line.
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos)
            break; // a line without its end was cut off
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        std::string_view fields[5];
        size_t n = 0;
        while (n < 5) {
            const size_t tab = line.find('\t');
            fields[n++] = line.substr(0, tab);
            if (tab == std::string_view::npos) {
                line = {};
                break;
            }
            line.remove_prefix(tab + 1);
        }
        // A line needs exactly five fields: more tabs leave text in line, and fewer leave n below
        // 5.
        if (n != 5 || !line.empty())
            continue;
        ClosedPeriod p;
        const std::optional<DayNumber> first = ParseDay(fields[0]), last = ParseDay(fields[1]);
        auto number = [](std::string_view t, auto& out) {
            const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
            return ec == std::errc() && end == t.data() + t.size() && !t.empty();
        };
        if (!first || !last || !number(fields[2], p.nUnits) || !number(fields[3], p.nBytes) ||
            !number(fields[4], p.nFee))
            continue;
        p.firstDay = *first;
        p.lastDay = *last;
        periods.push_back(p);
    }
    return periods;
}

DayNumber PresentPeriodStart(DayNumber today, int nBillingDay)
{
    if (nBillingDay <= BILLING_MANUAL || nBillingDay > BILLING_LAST_DAY)
        return today;
    // The boundary in today's month, or else the one in the month before.
    const year_month_day t = DateOf(today);
    const year_month ym{t.year(), t.month()};
    year_month_day b = BoundaryIn(ym, nBillingDay);
    // The result is the latest boundary on or before today: with billing day 15, today the 10th
    // gives the 15th of the month before, and today the 15th gives today.
    if (sys_days{b} > sys_days{t})
        b = BoundaryIn(ym - months{1}, nBillingDay);
    return static_cast<DayNumber>(sys_days{b}.time_since_epoch().count());
}

std::optional<ClosedPeriod> CloseEndedPeriod(const MeterSettings& settings, MeterState& state,
                                             DayNumber today)
{
    // A start after today is moved back to the present period, but never onto a day already closed
    // and never later than it was: with last closed day 100, old start 110 and present start 95,
    // the start becomes min(110, 101) = 101.
    if (state.nPeriodStart > today) {
        DayNumber start = PresentPeriodStart(today, settings.nBillingDay);
        // Never back into days a billing day has closed.
        if (state.lastClosedDay && start <= *state.lastClosedDay)
            start = std::min(state.nPeriodStart, *state.lastClosedDay + 1);
        state.nPeriodStart = start;
        return std::nullopt;
    }
    // Only one period closes per call. It ends the day before the first boundary after its start,
    // yet holds every unit counted since, and the new start is the present period's, passing over
    // any whole periods in between.
    std::optional<DayNumber> boundary = NextBoundary(state.nPeriodStart, settings.nBillingDay);
    if (!boundary || *boundary > today)
        return std::nullopt;

    ClosedPeriod closed;
    closed.firstDay = state.nPeriodStart;
    closed.lastDay = *boundary - 1;
    closed.nUnits = state.nUnits;
    closed.nBytes = CountBytes(state.nUnits, state.nCarryBytes, settings.nUnitSize);
    closed.nFee = CalcFee(settings, state.nUnits);

    state.nPeriodStart = PresentPeriodStart(today, settings.nBillingDay);
    state.nUnits = 0;
    state.nCarryBytes = 0;
    state.nLastPeriodFee = closed.nFee;
    state.lastClosedDay = closed.lastDay;
    state.alerts = AlertsGiven{};
    return closed;
}

ClosedPeriod EndedCount(const MeterState& state, int32_t nUnitSize, int32_t nFee,
                        DayNumber firstDay, DayNumber today)
{
    ClosedPeriod ended;
    ended.firstDay = firstDay;
    // lastDay is never before firstDay, even when today is.
    ended.lastDay = std::max(today, firstDay);
    ended.nUnits = state.nUnits;
    ended.nBytes = CountBytes(state.nUnits, state.nCarryBytes, nUnitSize);
    ended.nFee = nFee;
    return ended;
}

ClosedPeriod EndedMeasurement(const MeterSettings& countedUnder, const MeterState& state,
                              DayNumber firstDay, DayNumber today)
{
    // The fee is figured under the settings the units were counted under.
    return EndedCount(state, countedUnder.nUnitSize, CalcFee(countedUnder, state.nUnits), firstDay,
                      today);
}
