/*
 * Writes the kept measurement as "key=value" lines between a version line and "end", and reads it
 * back. The kStateFields table drives the plain fields, while the count's tariff, the last closed
 * day and the pending periods are handled by hand. ParseState checks in stages (blank text,
 * version line, end line, keys, values, then the count's size in bytes) and fills a local state,
 * copying it to out only when every check passes.
 */
#include "MeterState.h"

#include "FieldText.h"

#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr std::string_view kMagic = "gavelstrand-state ";
constexpr std::string_view kCountUnitSizeKey = "count_unit_size";
constexpr std::string_view kCountFeeKey = "count_fee";
constexpr std::string_view kPendingKey = "pending";
constexpr std::string_view kLastClosedKey = "last_closed";
// More pending periods than any file of ours holds.
constexpr size_t kMaxPending = 1000;

// A whole int32 field's text, or nothing.
std::optional<int32_t> Int32Of(std::string_view text)
{
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports an overflowing value as out of range and stops at a stray character, so
    // "12x", "99999999999" and "" all give nothing.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::string Shown(std::string_view text)
{
    // Offending text is cut to its first 40 characters, so a damaged file cannot flood the
    // message.
    return std::string(text.substr(0, 40));
}

} // namespace

MeterState::MeterState()
{
    ForEachField(kStateFields, [this](const auto& field) { field.Of(*this) = field.def; });
}

std::string FormatState(const MeterState& s)
{
    // A state with nothing of version 2 (files of the earlier build read
    // back) is written as version 1, byte for byte as that build did.
    bool laterFields = false;
    ForEachField(kStateFields, [&](const auto& field) {
        laterFields = laterFields || (field.optional && field.Of(s) != field.def);
    });
    const bool v1 = s.nCountUnitSize == 0 && s.nCountFee == 0 && s.pendingHistory.empty() &&
                    !s.lastClosedDay && !laterFields;
    std::string text = std::string(kMagic) + std::to_string(v1 ? 1 : kStateVersion) + '\n';
    ForEachField(kStateFields, [&](const auto& field) {
        if (field.optional && field.Of(s) == field.def)
            return;
        text += field.key;
        text += '=';
        text += FieldToText(field, field.Of(s), true);
        text += '\n';
    });
    // One "key=value" line (appended piecewise: GCC 12 warns wrongly about
    // a chain of + on a temporary string).
    auto line = [&text](std::string_view key, const std::string& value) {
        text += key;
        text += '=';
        text += value;
        text += '\n';
    };
    // Version 2 always carries both tariff lines, even at zero, because ParseState requires the
    // pair in every version 2 file.
    if (!v1) {
        line(kCountUnitSizeKey, std::to_string(s.nCountUnitSize));
        line(kCountFeeKey, std::to_string(s.nCountFee));
    }
    if (s.lastClosedDay)
        line(kLastClosedKey, FormatDay(*s.lastClosedDay));
    for (const ClosedPeriod& period : s.pendingHistory)
        line(kPendingKey, FormatHistoryLine(period));
    text += "end\n";
    return text;
}

StateParseResult ParseState(std::string_view text, int32_t nUnitSize, MeterState& out)
{
    // Text of only blanks and line ends is Empty rather than Malformed, and this check also
    // guarantees that lines below has at least one entry.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return {StateProblem::Empty, {}};

    // Split into lines; the last one must be "end" followed by a line end.
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        // A last line without '\n' is still kept, so an "end" there is seen and reported as
        // Truncated.
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }

    const std::string_view first = lines.front();
    if (first.substr(0, kMagic.size()) != kMagic)
        return {StateProblem::Malformed, Shown(first)};
    int version = 0;
    const std::string_view versionText = first.substr(kMagic.size());
    // The version after the magic must be a whole decimal number with nothing after it, so "2 " or
    // "2x" is Malformed.
    const auto [end, ec] =
        std::from_chars(versionText.data(), versionText.data() + versionText.size(), version);
    if (ec != std::errc() || end != versionText.data() + versionText.size())
        return {StateProblem::Malformed, Shown(first)};
    if (version > kStateVersion)
        return {StateProblem::NewerVersion, std::to_string(version)};
    if (version < 1)
        return {StateProblem::Malformed, std::string(first)};
    // A text of the form "...\nend\n" splits with "end" as its last line; a text cut anywhere
    // before its final '\n' either lacks that line or ends without '\n', and is Truncated.
    if (lines.back() != "end" || text.back() != '\n')
        return {StateProblem::Truncated, {}};

    std::map<std::string, std::string_view, std::less<>> values;
    std::vector<ClosedPeriod> pending;
    // Only the lines between the version line and "end" are read, and a later duplicate key
    // overwrites an earlier one.
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return {StateProblem::Malformed, Shown(line)};
        const std::string_view key = line.substr(0, eq);
        // In version 1 a "pending" line is not taken here: it lands in values and is then refused
        // as an unknown key.
        if (version >= 2 && key == kPendingKey) {
            // A period line exactly as the history holds it.
            const std::string periodLine = std::string(line.substr(eq + 1)) + '\n';
            const std::vector<ClosedPeriod> one = ParseHistory(periodLine);
            // The line must parse as exactly one period and format back to the same text, so
            // nothing in it is dropped or reinterpreted.
            if (one.size() != 1 || FormatHistoryLine(one[0]) + '\n' != periodLine)
                return {StateProblem::Malformed, Shown(line)};
            if (pending.size() >= kMaxPending)
                return {StateProblem::OutOfRange, "pending"};
            pending.push_back(one[0]);
            continue;
        }
        values[std::string(key)] = line.substr(eq + 1);
    }
    MeterState s;
    if (version >= 2) {
        // The count's tariff, both or neither.
        const auto unitSize = values.find(kCountUnitSizeKey);
        const auto fee = values.find(kCountFeeKey);
        // Both tariff lines are required in version 2, and missing either one reports Truncated.
        if (unitSize == values.end() || fee == values.end())
            return {StateProblem::Truncated, std::string(kCountUnitSizeKey)};
        const std::optional<int32_t> size = Int32Of(unitSize->second);
        const std::optional<int32_t> feeValue = Int32Of(fee->second);
        // A unit size of 0 is accepted as not known; negative ones are refused.
        if (!size || *size < 0)
            return {StateProblem::OutOfRange, "count_unit_size=" + Shown(unitSize->second)};
        if (!feeValue)
            return {StateProblem::OutOfRange, "count_fee=" + Shown(fee->second)};
        s.nCountUnitSize = *size;
        s.nCountFee = *feeValue;
        s.pendingHistory = std::move(pending);
        // The keys handled by hand are erased so that the unknown-key check below sees only table
        // keys; in version 1 they stay and count as unknown.
        values.erase(unitSize);
        values.erase(fee);
        if (const auto last = values.find(kLastClosedKey); last != values.end()) {
            s.lastClosedDay = ParseDay(last->second);
            if (!s.lastClosedDay)
                return {StateProblem::Malformed, "last_closed=" + Shown(last->second)};
            values.erase(last);
        }
    }
    StateParseResult result;
    size_t known = 0;
    ForEachField(kStateFields, [&](const auto& field) {
        if (values.count(field.key))
            ++known;
        else if (result.problem == StateProblem::None && !field.optional)
            result = {StateProblem::Truncated, field.key};
    });
    if (result.problem != StateProblem::None)
        return result;
    // known counts the table keys that are present, so any key left over makes the two sizes
    // differ.
    if (values.size() != known)
        return {StateProblem::Malformed, "unknown key"};

    ForEachField(kStateFields, [&](const auto& field) {
        if (result.problem != StateProblem::None || !values.count(field.key))
            return;
        const std::string_view value = values.find(field.key)->second;
        const std::string shown = std::string(field.key) + "=" + Shown(value);
        // A value that parses must still lie in its field's range; TooBig is reported as
        // OutOfRange, like a range failure.
        switch (FieldFromText(field, value, field.Of(s), true)) {
        case FieldRead::Ok:
            if (!field.Accepts(field.Of(s)))
                result = {StateProblem::OutOfRange, shown};
            break;
        case FieldRead::TooBig:
            result = {StateProblem::OutOfRange, shown};
            break;
        case FieldRead::Malformed:
            result = {StateProblem::Malformed, shown};
            break;
        }
    });
    if (result.problem != StateProblem::None)
        return result;
    // The count must fit when turned into bytes, with room to go on
    // counting: no meter reaches 2^62 bytes (4.6 EB), so a count above that
    // is a damaged or forged file, refused rather than believed.
    const int32_t unitSize = s.nCountUnitSize > 0 ? s.nCountUnitSize
                             : nUnitSize > 0      ? nUnitSize
                                                  : 1;
    if (s.nUnits > kMaxKeptBytes / unitSize)
        return {StateProblem::OutOfRange, "units=" + std::to_string(s.nUnits)};
    out = s;
    return {};
}
