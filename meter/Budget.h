#pragma once

#include "BillingPeriod.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Today's allowance under a budget in won per period: what is left of the
// budget at the start of today, shared evenly over the days left in the
// period including today, less what today has already cost. Never below 0.
// Nothing without a budget (0). A period without an end (no billing day)
// has today as its only day left.
//
// nFeeBeforeToday: the period's fee when today began; nFeeNow: the fee now.
std::optional<int64_t> TodaysAllowance(int32_t nBudget, int32_t nFeeBeforeToday, int32_t nFeeNow,
                                       DayNumber periodStart, int nBillingDay, DayNumber today);

// The days left in the period that began on periodStart, today included
// (at least 1).
int32_t DaysLeftInPeriod(DayNumber periodStart, int nBillingDay, DayNumber today);

// A byte count as the user types the carrier's figure: digits, with blanks,
// commas or dots between groups allowed ("1,234,567"); nothing for any other
// text or a count beyond what a count may hold.
std::optional<int64_t> ParseByteCount(std::string_view text);
