#pragma once

#include "DigitGroups.h"
#include "UsageView.h"

#include <cstdint>
#include <string>

// The usage window's numbers and words, UTF-8, the same on every front end.
// Amounts of data are in MiB (2^20 bytes) and say so; won have digit groups.

inline constexpr double kBytesPerMiB = 1024.0 * 1024.0;

// "60,712원".
std::string WonText(int64_t nWon);
// "1.5 MiB" under 10 MiB, "12 MiB" from there ("1,234 MiB").
std::string MiBText(double bytes);

// The days the daily chart shows: the whole billing period, days still to
// come empty; without a billing day the days of the count so far.
int ChartDays(const UsageView& view);

// The "지난 기간" tab with no closed period in the history.
inline constexpr char kNoClosedPeriodsText[] =
    "아직 지난 기간이 없습니다. 청구 기간이 한 번 끝나면 여기에 요금이 나옵니다.";

// The window's summary: the period (or, without a billing day, the count
// since its start), the fee so far, the projections (to the period's end, or
// without one to the day the count's 30 days end, named; the recent one
// says when fewer than its days were recorded), the base package's
// allowance and the budget's, one sentence a line.
std::string UsageSummary(const UsageView& view);
