#include "Budget.h"

#include <algorithm>

int32_t DaysLeftInPeriod(DayNumber periodStart, int nBillingDay, DayNumber today)
{
    const std::optional<DayNumber> next = NextBoundary(periodStart, nBillingDay);
    if (!next || *next <= today)
        return 1;
    return static_cast<int32_t>(int64_t(*next) - today);
}

std::optional<int64_t> TodaysAllowance(int32_t nBudget, int32_t nFeeBeforeToday, int32_t nFeeNow,
                                       DayNumber periodStart, int nBillingDay, DayNumber today)
{
    if (nBudget <= 0)
        return std::nullopt;
    const int64_t left = int64_t(nBudget) - nFeeBeforeToday;
    const int64_t perDay = left / DaysLeftInPeriod(periodStart, nBillingDay, today);
    const int64_t spentToday = int64_t(nFeeNow) - nFeeBeforeToday;
    return std::max<int64_t>(0, perDay - spentToday);
}
