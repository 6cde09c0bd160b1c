#pragma once

#include "BillingPeriod.h"
#include "MeterSettings.h"
#include "UsageHistory.h"

#include <cstdint>
#include <optional>

// Local time in seconds from 1970-01-01 00:00.
using LocalSeconds = int64_t;
constexpr LocalSeconds kSecondsPerDay = 86400;

// The local day a moment falls on (days before 1970 included).
constexpr DayNumber DayOfSeconds(LocalSeconds t)
{
    return DayNumber(t >= 0 ? t / kSecondsPerDay : (t - kSecondsPerDay + 1) / kSecondsPerDay);
}

// The current period: its first day and the first day of the next.
struct PeriodSpan
{
    DayNumber first = 0;
    DayNumber end = 0;
    bool operator==(const PeriodSpan&) const = default;
};

// Days in a period without a billing day ("수동").
constexpr int kManualPeriodDays = 30;

// The period that today lies in: it ends on the billing day after its start;
// without a billing day it ends after 30 days, and then every 30 days.
PeriodSpan CurrentPeriodSpan(DayNumber periodStart, int nBillingDay, DayNumber today);

// Charged units over a span of recent time.
struct RecentUse
{
    int64_t nUnits = 0;
    LocalSeconds nSeconds = 0;
};

// Days over which the recent rate is taken.
constexpr int kRecentDays = 7;

// The charged units of the last 7 days up to now, from the hourly record: the
// span starts no earlier than the first hour recorded.
RecentUse RecentCharged(const CUsageHistory& history, LocalSeconds now, int32_t nUnitSize);

struct FeeProjection
{
    int32_t nDaysLeft = 0; // today included
    int64_t nUnitsAtPeriodRate = 0;
    int32_t nFeeAtPeriodRate = 0;
    int64_t nUnitsAtRecentRate = 0;
    int32_t nFeeAtRecentRate = 0;
    bool operator==(const FeeProjection&) const = default;
};

// The fee at the period's end if use goes on at the rate of the period so far
// and at the recent rate: the count now plus the rate times the time left.
// Each rate is taken over at least a day, so the first minutes of a period do
// not project a fortune. The fee is the tariff's own (CalcFee).
FeeProjection ProjectFee(const MeterSettings& tariff, int64_t nUnits, PeriodSpan period,
                         LocalSeconds now, RecentUse recent);

struct DailyAllowance
{
    int64_t nUnitsLeft = 0; // of the base package, never below 0
    int32_t nDaysLeft = 0;  // today included
    int64_t nUnitsPerDay = 0;
    int64_t nBytesPerDay = 0;
    bool operator==(const DailyAllowance&) const = default;
};

// Under the base package: the base units left and what may be used per
// remaining day (today included) to stay within them; what a day leaves
// unused carries over. Nothing under the per-unit tariff.
std::optional<DailyAllowance> AllowancePerDay(const MeterSettings& tariff, int64_t nUnits,
                                              PeriodSpan period, DayNumber today);
