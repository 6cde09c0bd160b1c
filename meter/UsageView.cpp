/*
 * Builds the usage window's plain values from the hourly record, the tariff and the current unit
 * count, and gives the tray the same projection through ProjectNow. MakeUsageView picks the period
 * span, takes the record's days of that span up to today, and walks them backwards to put a fee on
 * each day's end. It then calls ProjectNow, RecentCharged and AllowancePerDay with the same period
 * start and clock. budgetToday and the two application maps stay default-constructed for the
 * caller to fill.
 */
#include "UsageView.h"

#include "FeeCalc.h"

#include <algorithm>

FeeProjection ProjectNow(const CUsageHistory& history, const MeterSettings& tariff, int64_t nUnits,
                         DayNumber periodStart, LocalSeconds now)
{
    const PeriodSpan period = CurrentPeriodSpan(periodStart, tariff.nBillingDay, DayOfSeconds(now));
    return ProjectFee(tariff, nUnits, period, now, RecentCharged(history, now, tariff.nUnitSize));
}

UsageView MakeUsageView(const CUsageHistory& history, const MeterSettings& tariff, int64_t nUnits,
                        DayNumber periodStart, LocalSeconds now,
                        std::vector<ClosedPeriod> closedPeriods)
{
    UsageView v;
    v.now = now;
    v.today = DayOfSeconds(now);
    v.bManual = tariff.nBillingDay == BILLING_MANUAL;
    v.projectionEnd = CurrentPeriodSpan(periodStart, tariff.nBillingDay, v.today).end;
    // Without a billing day the count has no end: the days since it began.
    v.period = v.bManual ? PeriodSpan{periodStart, std::max(v.today, periodStart) + 1}
                         : CurrentPeriodSpan(periodStart, tariff.nBillingDay, v.today);
    v.tariff = tariff;
    v.nUnits = nUnits;
    v.nFee = CalcFee(tariff, nUnits);
    // Clamps today into the period so the day slice never leaves it: a today before the period's
    // first day ends the slice at that first day, and one past the end stops at the last day.
    const DayNumber last = std::clamp(v.today, v.period.first, v.period.end - 1);
    v.periodDays = history.ByDay(v.period.first, last + 1);

    // Backwards from the count now: each day ends at the count less the
    // units the record saw on the days after it.
    v.cumulativeFees.resize(v.periodDays.size());
    int64_t units = nUnits;
    // Example with a unit size of 1000 and a count of 50 units: if the last day charged 12000
    // bytes, that day gets the fee of 50 units and the day before it the fee of 38. The division
    // drops any part unit, the count never goes below zero, and with a unit size of zero or less
    // every day gets the fee of the whole count.
    for (size_t i = v.periodDays.size(); i-- > 0;) {
        v.cumulativeFees[i] = CalcFee(tariff, units);
        if (tariff.nUnitSize > 0)
            units = std::max<int64_t>(
                0, units - int64_t(v.periodDays[i].nChargedBytes / uint64_t(tariff.nUnitSize)));
    }
    v.todayHours = history.ByHour(v.today);
    v.projection = ProjectNow(history, tariff, nUnits, periodStart, now);
    v.nRecentSeconds = RecentCharged(history, now, tariff.nUnitSize).nSeconds;
    v.allowance = AllowancePerDay(tariff, nUnits, v.period, v.today);
    v.closedPeriods = std::move(closedPeriods);
    v.rows = history.Buckets();
    return v;
}
