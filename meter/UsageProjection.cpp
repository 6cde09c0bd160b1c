/*
 * Projects a period's usage and fee. CurrentPeriodSpan fixes the period, and RecentCharged turns
 * the last seven days of charged bytes into units. ProjectFee extends the present count to the
 * period's end, both at the period's rate and at that recent rate, and prices each with CalcFee.
 * AllowancePerDay spreads what a base package has left over the remaining days.
 */
#include "UsageProjection.h"

#include "FeeCalc.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int64_t ProjectUnits(int64_t nUnits, int64_t nRateUnits, LocalSeconds rateSeconds,
                     LocalSeconds secondsLeft)
{
    // A rate measured over less than a day is spread over a full day: 100 units one hour into a
    // period project 100 per day, not 2400.
    const double span = double(std::max(rateSeconds, kSecondsPerDay));
    const double more = double(std::max<int64_t>(nRateUnits, 0)) / span * double(secondsLeft);
    const double total = std::floor(double(nUnits) + more);
    // 9.2e18 lies just under INT64_MAX, so larger totals saturate instead of overflowing the
    // conversion.
    if (total >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    return int64_t(total);
}

} // namespace

PeriodSpan CurrentPeriodSpan(DayNumber periodStart, int nBillingDay, DayNumber today)
{
    if (std::optional<DayNumber> end = NextBoundary(periodStart, nBillingDay))
        return {periodStart, *end};
    // Manual periods run in 30-day steps from the start: start 0 and today 65 give passed 2 and
    // end 90. A today before the start gives the first step.
    const int32_t passed = std::max(0, today - periodStart) / kManualPeriodDays;
    return {periodStart, periodStart + (passed + 1) * kManualPeriodDays};
}

RecentUse RecentCharged(const CUsageHistory& history, LocalSeconds now, int32_t nUnitSize)
{
    const HourNumber nowHour = now >= 0 ? now / 3600 : (now - 3599) / 3600;
    // Floors toward negative infinity, so a time before 1970 falls into the earlier hour.
    HourNumber from = nowHour + 1 - kRecentDays * 24;
    if (std::optional<HourNumber> first = history.FirstHour())
        from = std::max(from, *first);
    const uint64_t bytes = history.Total(from, nowHour + 1).nChargedBytes;
    RecentUse use;
    use.nUnits = nUnitSize > 0
                     ? int64_t(std::min<uint64_t>(bytes / uint64_t(nUnitSize), uint64_t(INT64_MAX)))
                     : 0;
    use.nSeconds = std::max<LocalSeconds>(0, now - from * 3600);
    return use;
}

FeeProjection ProjectFee(const MeterSettings& tariff, int64_t nUnits, PeriodSpan period,
                         LocalSeconds now, RecentUse recent)
{
    const LocalSeconds start = period.first * kSecondsPerDay;
    const LocalSeconds end = period.end * kSecondsPerDay;
    const LocalSeconds clamped = std::clamp(now, start, end);
    const LocalSeconds left = end - clamped;

    FeeProjection p;
    p.nDaysLeft = std::max(0, period.end - DayNumber(clamped / kSecondsPerDay));
    p.nUnitsAtPeriodRate = ProjectUnits(nUnits, nUnits, clamped - start, left);
    p.nFeeAtPeriodRate = CalcFee(tariff, p.nUnitsAtPeriodRate);
    p.nUnitsAtRecentRate = ProjectUnits(nUnits, recent.nUnits, recent.nSeconds, left);
    p.nFeeAtRecentRate = CalcFee(tariff, p.nUnitsAtRecentRate);
    return p;
}

std::optional<DailyAllowance> AllowancePerDay(const MeterSettings& tariff, int64_t nUnits,
                                              PeriodSpan period, DayNumber today)
{
    if (tariff.nFeeMode != FEE_BASE_PACKAGE)
        return std::nullopt;
    DailyAllowance a;
    a.nUnitsLeft = std::max<int64_t>(0, int64_t(tariff.nBaseUnits) - nUnits);
    // At least one day, so the division below never divides by zero: base 1000, used 400 and 7
    // days left give 85 units per day.
    a.nDaysLeft = std::max(1, period.end - std::clamp(today, period.first, period.end));
    a.nUnitsPerDay = a.nUnitsLeft / a.nDaysLeft;
    a.nBytesPerDay = a.nUnitsPerDay * std::max(tariff.nUnitSize, 0);
    return a;
}
