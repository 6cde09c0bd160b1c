#pragma once

#include "UsageHistory.h"

#include <string>
#include <vector>

// The usage rows as CSV (UTF-8, '\n' line ends): a header line, then one
// line per row with its start ("YYYY-MM-DD HH:00"), its length in hours (1,
// or 24 for a day kept whole) and the five counts.
std::string FormatUsageCsv(const std::vector<UsageBucket>& rows);
