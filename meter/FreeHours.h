#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Free hours: a window of local hours "H1-H2" (each 0 to 24, H1 != H2) in
// which traffic is recorded but not charged. "23-7" crosses midnight; "0-24"
// is the whole day; an empty text is no window.
struct FreeHours
{
    int nFrom = 0; // first hour inside
    int nTo = 0;   // first hour after
};

// The window a settings text names; nothing for an empty or malformed text.
std::optional<FreeHours> ParseFreeHours(std::string_view text);
// Whether a text is one the settings accept (empty, or a window).
bool IsFreeHoursText(std::string_view text);
// Whether the local hour (0 to 23) lies in the window the text names.
bool InFreeHours(std::string_view text, int hour);
// Whether the local time (ms since 1970-01-01 00:00 local) lies in it.
bool InFreeHoursAt(std::string_view text, int64_t localMs);
