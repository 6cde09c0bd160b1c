#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// An INI file in the form the Linux build's settings library (QSettings,
// IniFormat) reads and writes, so one settings.ini serves both systems:
// - keys outside a group live in "[General]", which comes first;
// - groups and keys in sorted order, a blank line between groups, "\n" ends;
// - values in UTF-8; control characters, '"' and '\' escaped with '\', a value
//   with ';', ',' or '=' or with a space at either end in double quotes, a
//   leading '@' doubled;
// - keys keep letters, digits, '_', '-' and '.'; '/' becomes '\' and any other
//   ASCII character %XX.
// Lists (several values separated by ',') are not part of the program's files
// and are refused. Plain C++.
class CIniFile
{
public:
    // Reads an INI text; nothing, with error set, when a line cannot be read.
    static std::optional<CIniFile> Parse(std::string_view text, std::string* error = nullptr);
    std::string Format() const;

    // group "" is [General]. Value gives nothing for a key that is not there.
    const std::string* Value(std::string_view group, std::string_view key) const;
    void SetValue(const std::string& group, const std::string& key, std::string value);
    void Clear() { m_groups.clear(); }

private:
    std::map<std::string, std::map<std::string, std::string>> m_groups;
};
