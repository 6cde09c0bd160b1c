#pragma once

#include "AppUsage.h"
#include "BillingPeriod.h"
#include "MeterSettings.h"
#include "UsageHistory.h"
#include "UsageProjection.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// Everything the usage window shows, as plain values: built from the model
// when the window opens, so a front end draws it without reaching into the
// model and a test can hand it a fixture.
struct UsageView
{
    LocalSeconds now = 0;
    DayNumber today = 0;
    // The billing period; without a billing day ("수동") the days of the
    // count from its start to today, with no end of its own.
    PeriodSpan period;
    bool bManual = false;
    // The day after the last the projection runs to: the period's end, or
    // without a billing day the end of the count's current 30 days.
    DayNumber projectionEnd = 0;
    MeterSettings tariff;
    int64_t nUnits = 0;
    int32_t nFee = 0;
    // One entry per day of the period up to today.
    std::vector<UsageCounts> periodDays;
    // The fee of the units counted up to the end of each of those days.
    std::vector<int32_t> cumulativeFees;
    std::vector<UsageCounts> todayHours; // 24
    FeeProjection projection;
    // The time the recent rate was taken over: less than kRecentDays days
    // when the record is younger than that.
    LocalSeconds nRecentSeconds = 0;
    std::optional<DailyAllowance> allowance;
    // What today may still cost under the budget (nothing without one).
    std::optional<int64_t> budgetToday;
    std::vector<ClosedPeriod> closedPeriods;
    std::vector<UsageBucket> rows; // the whole record, for the export
    // Each application's traffic over the period and today, kOtherApplication
    // included (filled by the front end from its application record).
    std::map<std::string, UsageCounts> periodApps;
    std::map<std::string, UsageCounts> todayApps;
};

// The view at now for the record's count and period. The cumulative fees end
// at the count itself (days before it are the count less what the hourly
// record saw after them), so the line ends at the fee the strip shows.
UsageView MakeUsageView(const CUsageHistory& history, const MeterSettings& tariff, int64_t nUnits,
                        DayNumber periodStart, LocalSeconds now,
                        std::vector<ClosedPeriod> closedPeriods);

// The projection for the tray tip and the alert: the same rule as the view's.
FeeProjection ProjectNow(const CUsageHistory& history, const MeterSettings& tariff, int64_t nUnits,
                         DayNumber periodStart, LocalSeconds now);
