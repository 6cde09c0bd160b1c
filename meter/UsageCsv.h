#pragma once

#include "UsageHistory.h"

#include <optional>
#include <string>
#include <vector>

// The CSV files the usage window exports share these rules: UTF-8 with a
// byte order mark first (spreadsheets of Korean Windows read a file without
// one as the local code page), '\n' line ends, a header line that names each
// column and its unit, and a won column of each row's share of its period's
// fee.

inline constexpr char kCsvByteOrderMark[] = "\xEF\xBB\xBF";

// The part of a fee that a part of the charged bytes stands for, rounded to
// the nearest won (halves away from zero); 0 when nothing was charged.
int64_t FeeShare(int64_t nFee, uint64_t nPart, uint64_t nWhole);

// A billing period's days [first, last] and its fee.
struct PeriodFee
{
    DayNumber first = 0;
    DayNumber last = 0;
    int64_t nFee = 0;
};

// The usage rows as CSV: the header, then one line per row with its start
// ("YYYY-MM-DD HH:00"), the hours it spans (1, or 24 for a day kept whole),
// the five counts, and its share of the fee of the period it lies in (by its
// charged bytes against all rows of that period); a row outside every period
// given has an empty won column.
std::string FormatUsageCsv(const std::vector<UsageBucket>& rows,
                           const std::vector<PeriodFee>& periods = {});
