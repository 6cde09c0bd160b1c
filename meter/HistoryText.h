#pragma once

#include "BillingPeriod.h"

#include <string_view>
#include <vector>

// The closed periods of a history text (lines written by FormatHistoryLine).
// Lines that cannot be read, and a torn last line, are left out; a period
// written twice in a row counts once.
std::vector<ClosedPeriod> ParseHistoryText(std::string_view text);
