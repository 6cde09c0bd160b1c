/*
 * Reads the history file's text line by line into closed periods. Each line holds five
 * tab-separated fields, which ParseLine reads.
 */
#include "HistoryText.h"

#include <charconv>

namespace {

// True only when the whole non-empty text is one number that fits T.
template <class T> bool Number(std::string_view text, T& out)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::optional<ClosedPeriod> ParseLine(std::string_view line)
{
    std::string_view f[5];
    size_t n = 0;
    // Splits at most five fields. A fifth tab (a sixth field) refuses the line, and fewer than
    // five fields leave n below 4.
    for (size_t pos = 0; n < 5; ++n) {
        const size_t tab = line.find('\t', pos);
        f[n] = line.substr(pos, tab == std::string_view::npos ? tab : tab - pos);
        if (tab == std::string_view::npos)
            break;
        pos = tab + 1;
        if (n == 4)
            return std::nullopt;
    }
    ClosedPeriod p;
    const std::optional<DayNumber> first = ParseDay(f[0]);
    const std::optional<DayNumber> last = ParseDay(f[1]);
    if (n != 4 || !first || !last || !Number(f[2], p.nUnits) || !Number(f[3], p.nBytes) ||
        !Number(f[4], p.nFee))
        return std::nullopt;
    p.firstDay = *first;
    p.lastDay = *last;
    return p;
}

} // namespace

std::vector<ClosedPeriod> ParseHistoryText(std::string_view text)
{
    std::vector<ClosedPeriod> periods;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        // A last line without a line end is never read.
        if (nl == std::string_view::npos)
            break; // torn by a power cut
        if (std::optional<ClosedPeriod> p = ParseLine(text.substr(pos, nl - pos))) {
            // A crash between the history line and the state save repeats
            // the line at the next start.
            if (!periods.empty() && periods.back().firstDay == p->firstDay)
                periods.back() = *p;
            else
                periods.push_back(*p);
        }
        pos = nl + 1;
    }
    return periods;
}
