#include "MeterState.h"

#include "FieldText.h"

#include <limits>
#include <map>
#include <vector>

namespace {

constexpr std::string_view kMagic = "gavelstrand-state ";

std::string Shown(std::string_view text)
{
    return std::string(text.substr(0, 40));
}

} // namespace

MeterState::MeterState()
{
    ForEachField(kStateFields, [this](const auto& field) { field.Of(*this) = field.def; });
}

std::string FormatState(const MeterState& s)
{
    std::string text = std::string(kMagic) + std::to_string(kStateVersion) + '\n';
    ForEachField(kStateFields, [&](const auto& field) {
        text += field.key;
        text += '=';
        text += FieldToText(field, field.Of(s), true);
        text += '\n';
    });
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
        return {StateProblem::Malformed, Shown(first)};
    int version = 0;
    const std::string_view versionText = first.substr(kMagic.size());
    const auto [end, ec] =
        std::from_chars(versionText.data(), versionText.data() + versionText.size(), version);
    if (ec != std::errc() || end != versionText.data() + versionText.size())
        return {StateProblem::Malformed, Shown(first)};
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
            return {StateProblem::Malformed, Shown(line)};
        values[std::string(line.substr(0, eq))] = line.substr(eq + 1);
    }
    StateParseResult result;
    ForEachField(kStateFields, [&](const auto& field) {
        if (result.problem == StateProblem::None && !values.count(field.key))
            result = {StateProblem::Truncated, field.key};
    });
    if (result.problem != StateProblem::None)
        return result;
    if (values.size() != std::tuple_size_v<decltype(kStateFields)>)
        return {StateProblem::Malformed, "unknown key"};

    MeterState s;
    ForEachField(kStateFields, [&](const auto& field) {
        if (result.problem != StateProblem::None)
            return;
        const std::string_view value = values.find(field.key)->second;
        const std::string shown = std::string(field.key) + "=" + Shown(value);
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
    const int32_t unitSize = nUnitSize > 0 ? nUnitSize : 1;
    if (s.nUnits > kMaxKeptBytes / unitSize)
        return {StateProblem::OutOfRange, "units=" + std::to_string(s.nUnits)};
    out = s;
    return {};
}
