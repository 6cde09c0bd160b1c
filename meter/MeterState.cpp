#include "MeterState.h"

#include <charconv>
#include <limits>
#include <map>

namespace {

constexpr std::string_view kMagic = "gavelstrand-state ";

const char* const kKeys[] = {"run_state",       "units",        "carry",      "period_start",
                             "last_period_fee", "alert_nearly", "alert_used", "alert_multiple"};

template <class T> bool ParseNumber(std::string_view text, T& out, bool& overflow)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    overflow = ec == std::errc::result_out_of_range;
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

} // namespace

std::string FormatState(const MeterState& s)
{
    std::string text = std::string(kMagic) + std::to_string(kStateVersion) + '\n';
    auto line = [&](const char* key, const std::string& value) {
        text += key;
        text += '=';
        text += value;
        text += '\n';
    };
    line("run_state", std::to_string(s.nRunState));
    line("units", std::to_string(s.nUnits));
    line("carry", std::to_string(s.nCarryBytes));
    line("period_start", FormatDay(s.nPeriodStart));
    line("last_period_fee", std::to_string(s.nLastPeriodFee));
    line("alert_nearly", std::to_string(int(s.alerts.bNearlyUsed)));
    line("alert_used", std::to_string(int(s.alerts.bUsedUp)));
    line("alert_multiple", std::to_string(s.alerts.nFeeMultiple));
    text += "end\n";
    return text;
}

StateParseResult ParseState(std::string_view text, int32_t nUnitSize, MeterState& out)
{
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return {StateProblem::Empty, {}};

    // Split into lines; the last one must be "end" followed by a line end.
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }

    const std::string_view first = lines.front();
    if (first.substr(0, kMagic.size()) != kMagic)
        return {StateProblem::Malformed, std::string(first.substr(0, 40))};
    int version = 0;
    bool overflow = false;
    if (!ParseNumber(first.substr(kMagic.size()), version, overflow))
        return {StateProblem::Malformed, std::string(first.substr(0, 40))};
    if (version > kStateVersion)
        return {StateProblem::NewerVersion, std::to_string(version)};
    if (version < 1)
        return {StateProblem::Malformed, std::string(first)};
    if (lines.back() != "end" || text.back() != '\n')
        return {StateProblem::Truncated, {}};

    std::map<std::string, std::string_view, std::less<>> values;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return {StateProblem::Malformed, std::string(line.substr(0, 40))};
        values[std::string(line.substr(0, eq))] = line.substr(eq + 1);
    }
    for (const char* key : kKeys)
        if (!values.count(key))
            return {StateProblem::Truncated, key};
    if (values.size() != std::size(kKeys))
        return {StateProblem::Malformed, "unknown key"};

    MeterState s;
    auto number = [&](const char* key, auto& field, auto min, auto max) -> StateParseResult {
        const std::string_view value = values.find(key)->second;
        std::remove_reference_t<decltype(field)> n{};
        bool big = false;
        if (!ParseNumber(value, n, big))
            return {big ? StateProblem::OutOfRange : StateProblem::Malformed,
                    std::string(key) + "=" + std::string(value.substr(0, 40))};
        if (n < min || n > max)
            return {StateProblem::OutOfRange,
                    std::string(key) + "=" + std::string(value.substr(0, 40))};
        field = n;
        return {};
    };
    const int32_t unitSize = nUnitSize > 0 ? nUnitSize : 1;
    int alertNearly = 0, alertUsed = 0;
    const StateParseResult checks[] = {
        number("run_state", s.nRunState, RUN_RUNNING, RUN_STOPPED),
        // The count must fit when turned into bytes, with room to go on
        // counting: no meter reaches 2^62 bytes (4.6 EB), so a count above
        // that is a damaged or forged file, refused rather than believed.
        number("units", s.nUnits, int64_t(0), kMaxKeptBytes / unitSize),
        // A smaller unit size set while paused may leave a larger carry behind.
        number("carry", s.nCarryBytes, 0, std::numeric_limits<int32_t>::max()),
        number("last_period_fee", s.nLastPeriodFee, -1, std::numeric_limits<int32_t>::max()),
        number("alert_nearly", alertNearly, 0, 1),
        number("alert_used", alertUsed, 0, 1),
        number("alert_multiple", s.alerts.nFeeMultiple, 0, std::numeric_limits<int32_t>::max()),
    };
    for (const StateParseResult& r : checks)
        if (r.problem != StateProblem::None)
            return r;
    const std::string_view start = values.find("period_start")->second;
    const std::optional<DayNumber> day = ParseDay(start);
    if (!day)
        return {StateProblem::Malformed, "period_start=" + std::string(start.substr(0, 40))};
    s.nPeriodStart = *day;
    s.alerts.bNearlyUsed = alertNearly != 0;
    s.alerts.bUsedUp = alertUsed != 0;
    out = s;
    return {};
}
