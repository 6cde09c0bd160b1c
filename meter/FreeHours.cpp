/*
 * Reads an "H1-H2" free-hours text into a window of local hours and tests whether an hour or a
 * local time falls inside it. Each test parses the text anew.
 */
#include "FreeHours.h"

#include <charconv>

namespace {

std::optional<int> HourOf(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    int hour = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), hour);
    // An empty part, anything but digits after trimming, or an hour outside 0 to 24 is refused.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || hour < 0 ||
        hour > 24)
        return std::nullopt;
    return hour;
}

} // namespace

std::optional<FreeHours> ParseFreeHours(std::string_view text)
{
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const std::optional<int> from = HourOf(text.substr(0, dash));
    const std::optional<int> to = HourOf(text.substr(dash + 1));
    // Hours equal modulo 24 name no window, except "0-24", the whole day. "24-0" and "5-5" are
    // refused.
    if (!from || !to || (*from % 24 == *to % 24 && !(*from == 0 && *to == 24)))
        return std::nullopt;
    return FreeHours{*from, *to};
}

bool IsFreeHoursText(std::string_view text)
{
    return text.empty() || ParseFreeHours(text).has_value();
}

bool InFreeHours(std::string_view text, int hour)
{
    const std::optional<FreeHours> window = ParseFreeHours(text);
    if (!window)
        return false;
    if (window->nFrom < window->nTo)
        return hour >= window->nFrom && hour < window->nTo;
    // For "23-7", hour 23 and hours 0 to 6 are inside.
    return hour >= window->nFrom || hour < window->nTo; // across midnight
}

bool InFreeHoursAt(std::string_view text, int64_t localMs)
{
    constexpr int64_t kHourMs = 3600 * 1000;
    int64_t hours = localMs / kHourMs;
    // Example: -1 ms gives 0 hours with a negative remainder, so -1, which maps to hour 23.
    if (localMs % kHourMs < 0)
        --hours; // rounded down, also before 1970
    return InFreeHours(text, static_cast<int>((hours % 24 + 24) % 24));
}
