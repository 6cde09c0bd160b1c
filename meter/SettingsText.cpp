/*
 * Writes the settings as INI text, with a [General] group holding the version and a [meter] group
 * holding one key per field, and reads such text back. Reading first splits every line into group
 * and key maps, then checks the version, then converts each field of kSettingFields, and finally
 * checks ranges with FirstInvalidSetting. The returned string is empty on success and otherwise
 * names the first problem.
 */
#include "SettingsText.h"

#include "FieldText.h"

#include <charconv>
#include <map>
#include <vector>

namespace {

constexpr std::string_view kGroup = "meter";

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // A trailing '\r' is also stripped, so files with CRLF line ends read the same.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A value as an INI writer may have quoted it: "..." with backslash escapes.
std::string Unquoted(std::string_view value)
{
    // Text not wrapped in a pair of double quotes is returned as it stands.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::string(value);
    std::string out;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
        // A backslash makes the next character literal, so "a\"b" reads as a"b; a backslash right
        // before the closing quote is kept.
        if (value[i] == '\\' && i + 2 < value.size())
            ++i;
        out += value[i];
    }
    return out;
}

// A value that an INI reader would take apart is written quoted.
std::string Quoted(const std::string& value)
{
    if (value.find_first_of(",;=\"\\") == std::string::npos && value == Trimmed(value))
        return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

} // namespace

std::string FormatSettings(const MeterSettings& s)
{
    std::map<std::string, std::string> lines;
    ForEachField(kSettingFields, [&](const auto& field) {
        // A later field at its default is left out: the file reads the same
        // and stays byte for byte what earlier builds wrote.
        if (field.optional && field.Of(s) == field.def)
            return;
        lines[field.key] = Quoted(FieldToText(field, field.Of(s)));
    });
    std::string text = "[General]\nversion=" + std::to_string(kSettingsVersion) + "\n\n[";
    text += kGroup;
    text += "]\n";
    // Keys come out in alphabetical order because lines is a std::map, whatever the order of
    // kSettingFields.
    for (const auto& [key, value] : lines)
        text += key + '=' + value + '\n';
    return text;
}

std::string ParseSettings(std::string_view text, MeterSettings& out, bool* pNewer)
{
    if (pNewer)
        *pNewer = false;
    // group -> key -> value
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> groups;
    std::string group = "General";
    size_t pos = 0;
    // Using pos <= size lets a last line without '\n' be read; a text ending in '\n' gives one
    // more empty line, which is skipped.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos)
            nl = text.size();
        const std::string_view line = Trimmed(text.substr(pos, nl - pos));
        pos = nl + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        // A [name] line switches the group for the keys that follow, and keys before any header go
        // to General.
        if (line.front() == '[' && line.back() == ']') {
            group = std::string(line.substr(1, line.size() - 2));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        // Lines without '=' were skipped above, and a repeated key keeps its last value.
        groups[group][std::string(Trimmed(line.substr(0, eq)))] =
            Unquoted(Trimmed(line.substr(eq + 1)));
    }

    const auto general = groups.find("General");
    int version = 0;
    const std::string* versionText = nullptr;
    if (general != groups.end())
        if (const auto v = general->second.find("version"); v != general->second.end())
            versionText = &v->second;
    if (!versionText)
        return "not a settings file (no version)";
    const auto [end, ec] =
        std::from_chars(versionText->data(), versionText->data() + versionText->size(), version);
    if (ec != std::errc() || end != versionText->data() + versionText->size())
        return "not a settings file (no version)";
    // pNewer is set before returning, so a caller can tell a newer file from a damaged one.
    if (version > kSettingsVersion && pNewer)
        *pNewer = true;
    if (version > kSettingsVersion)
        return "written by a newer version (" + std::to_string(version) + ")";
    if (version < 1)
        return "unknown version " + std::to_string(version);

    static const std::map<std::string, std::string, std::less<>> kNone;
    const auto found = groups.find(kGroup);
    // A file without a [meter] group reads as an empty group, so the first required key is
    // reported missing.
    const auto& values = found != groups.end() ? found->second : kNone;
    MeterSettings s;
    std::string bad;
    ForEachField(kSettingFields, [&](const auto& field) {
        if (!bad.empty())
            return;
        const auto v = values.find(field.key);
        if (v == values.end()) {
            if (field.optional)
                return; // a file of an earlier build: the default
            bad = std::string(field.key) + " is missing";
            return;
        }
        const std::string shown = std::string(field.key) + "=" + v->second.substr(0, 40);
        switch (FieldFromText(field, v->second, field.Of(s))) {
        case FieldRead::Ok:
            break;
        case FieldRead::TooBig:
            // A fee beyond the float range would be infinite: out of range.
            bad = field.text == FieldText::Number ? std::string(field.key) + " is out of range"
                                                  : shown + " is not a whole number";
            break;
        case FieldRead::Malformed:
            bad = field.text == FieldText::Flag     ? shown + " is neither true nor false"
                  : field.text == FieldText::Number ? shown + " is not a number"
                                                    : shown + " is not a whole number";
            break;
        }
    });
    if (!bad.empty())
        return bad;
    // Values that read cleanly are then held to the dialogs' ranges, and out stays untouched on
    // any failure.
    const std::string invalid = FirstInvalidSetting(s);
    if (!invalid.empty())
        return invalid + " is out of range";
    out = s;
    return {};
}
