#pragma once

#include "AppUsageHistory.h"
#include "MeterState.h"
#include "UsageView.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The present billing period as `gavelstrand --usage` reports it, on every
// front end: totals, the fee, the applications and the days. Bytes are wire
// bytes under the one length rule, both directions whatever direction is
// charged.
struct UsageReportApp
{
    std::string name;
    uint64_t bytesDown = 0;
    uint64_t bytesUp = 0;
    // About what it cost: the period's fee times its share of the charged
    // bytes (rounded to the nearest won).
    int64_t fee = 0;
    bool operator==(const UsageReportApp&) const = default;
};

struct UsageReportDay
{
    DayNumber date = 0;
    uint64_t bytesDown = 0;
    uint64_t bytesUp = 0;
    int64_t fee = 0; // what the day added to the period's fee
    bool operator==(const UsageReportDay&) const = default;
};

struct UsageReport
{
    DayNumber periodStart = 0;
    std::optional<DayNumber> periodEnd; // its last day; none without a billing day ("수동")
    uint64_t bytesDown = 0;
    uint64_t bytesUp = 0;
    int64_t units = 0;
    int64_t fee = 0;
    // At the period's rate so far, to its end; none without a billing day.
    std::optional<int64_t> projectedFee;
    std::vector<UsageReportApp> apps; // most won first, then most bytes, then by name
    std::vector<UsageReportDay> days; // the period's days up to today
};

// The report of a usage view and the period's traffic by application (the
// kept rows summed over the period's days).
UsageReport MakeUsageReport(const UsageView& view, const std::map<std::string, UsageCounts>& apps);
// The same with the applications' rows of the view's period from the kept
// usage by application: a period that closed leaves its rows behind.
UsageReport MakeUsageReport(const UsageView& view, const CAppUsageHistory& apps);

// The report of the kept files as `--usage` reads them: the settings, the
// kept measurement (its count and period start), the usage by the hour and
// by application, at the local time now. A count whose period has ended
// since it was kept belongs to that period: the present one has counted
// nothing yet.
UsageReport KeptUsageReport(const CUsageHistory& usage, const CAppUsageHistory& apps,
                            const MeterSettings& settings, const MeterState& state,
                            LocalSeconds now);

// One JSON object: period_start, period_end, bytes_down, bytes_up, units,
// fee, projected_fee, apps [{name, bytes_down, bytes_up, fee}], days [{date,
// bytes_down, bytes_up, fee}]; dates as "YYYY-MM-DD". Ends with a line end.
std::string UsageReportJson(const UsageReport& report);
// The same as a table for people.
std::string UsageReportTable(const UsageReport& report);

// text as a JSON string, quotes included: quote, backslash and control
// characters escaped; bytes that are no valid UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);
