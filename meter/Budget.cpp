/*
 * Counts the days left in a billing period, shares what remains of the budget evenly over them,
 * and reads the byte counts the user types.
 */
#include "Budget.h"

#include <algorithm>

int32_t DaysLeftInPeriod(DayNumber periodStart, int nBillingDay, DayNumber today)
{
    const std::optional<DayNumber> next = NextBoundary(periodStart, nBillingDay);
    // Without a boundary (manual billing), or once the boundary has been reached, today is the
    // only day left. The division below therefore never meets 0.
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
    // Example: budget 30000, 12000 spent before today, 6 days left gives 3000 a day; with 500
    // spent today the allowance is 2500.
    const int64_t perDay = left / DaysLeftInPeriod(periodStart, nBillingDay, today);
    const int64_t spentToday = int64_t(nFeeNow) - nFeeBeforeToday;
    return std::max<int64_t>(0, perDay - spentToday);
}

std::optional<int64_t> ParseByteCount(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    constexpr int64_t kMax = int64_t(1) << 62; // the most a kept count holds
    if (text.empty() || text.front() < '0' || text.front() > '9' || text.back() < '0' ||
        text.back() > '9')
        return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        if (c == ',' || c == '.' || c == ' ')
            continue; // between groups of digits
        // Stops before value * 10 + digit could pass kMax.
        if (c < '0' || c > '9' || value > (kMax - (c - '0')) / 10)
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}
