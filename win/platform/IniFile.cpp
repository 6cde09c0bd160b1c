/*
 * Converts between INI text and a map from group to a sorted key/value map. Parse reads line by
 * line, undoing key escapes with UnescapeKey and value escapes with UnescapeValue, and refuses the
 * whole text at the first line it cannot read. Format writes the map back through EscapeKey and
 * EscapeValue.
 */
#include "IniFile.h"

#include <vector>

namespace {

const char kHex[] = "0123456789abcdef";
const std::string_view kGeneral = "General";

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only called after IsHexDigit. c | 0x20 turns 'A'..'F' into 'a'..'f', so 'B' gives 11.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// Trims spaces and tabs only; an all-blank string gives an empty view.
std::string_view Trim(std::string_view s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Works byte by byte, so each byte of a multi-byte UTF-8 letter becomes %XX in lowercase hex: "a
// b" gives "a%20b".
std::string EscapeKey(std::string_view key)
{
    std::string out;
    for (const char c : key) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/')
            out += '\\';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '-' || c == '.')
            out += c;
        else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

// Reverses EscapeKey: "a%20b" gives "a b" and "x\y" gives "x/y". A '%' not followed by two hex
// digits makes the key unreadable.
std::optional<std::string> UnescapeKey(std::string_view key)
{
    std::string out;
    for (size_t i = 0; i < key.size(); ++i) {
        if (key[i] == '\\')
            out += '/';
        else if (key[i] == '%' && i + 2 < key.size() && IsHexDigit(key[i + 1]) &&
                 IsHexDigit(key[i + 2])) {
            out += char(HexValue(key[i + 1]) * 16 + HexValue(key[i + 2]));
            i += 2;
        } else if (key[i] == '%')
            return std::nullopt; // %U with four digits: not a key this program writes
        else
            out += key[i];
    }
    return out;
}

std::string EscapeValue(std::string_view value)
{
    std::string out;
    // The loop still adds the original '@', so "@x" is written as "@@x", and UnescapeValue drops
    // one again.
    if (!value.empty() && value.front() == '@')
        out += '@';
    bool quote = false;
    // After a \0 or \x escape, a following hex digit is itself written as \xNN, since a reader
    // would take it as more digits of the escape. Byte 0x01 followed by 'a' becomes \x1\x61, not
    // \x1a.
    bool escapeNextIfHex = false;
    for (const char c : value) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The flag is set from the raw character, so a ';' anywhere quotes the whole value.
        if (c == ';' || c == ',' || c == '=')
            quote = true;
        if (escapeNextIfHex && IsHexDigit(c)) {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
            continue;
        }
        escapeNextIfHex = false;
        switch (c) {
        case '\0':
            out += "\\0";
            escapeNextIfHex = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += c;
            break;
        default:
            if (u <= 0x1f) {
                out += "\\x";
                if (u >= 16)
                    out += kHex[u >> 4];
                out += kHex[u & 15];
                escapeNextIfHex = true;
            } else {
                out += c;
            }
        }
    }
    // Spaces are not escaped, so the quotes keep a leading or trailing space from being trimmed
    // when the value is read back.
    if (quote || (!out.empty() && (out.front() == ' ' || out.back() == ' ')))
        out = '"' + out + '"';
    return out;
}

// One value: quoted parts kept as they are, unquoted ones trimmed, escapes
// undone; nothing for a list or a broken escape.
std::optional<std::string> UnescapeValue(std::string_view text)
{
    std::string out;
    bool quoted = false;
    size_t keepUpTo = 0; // out's length up to its last character that is not trimmable
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A quote only switches quoted mode and is not kept. Inside quotes, ',' and ';' are
        // ordinary characters and blanks are never trimmed.
        if (c == '"') {
            quoted = !quoted;
            keepUpTo = out.size();
            continue;
        }
        if (!quoted && (c == ',' || c == ';'))
            return std::nullopt;
        if (c == '\\') {
            if (++i >= text.size())
                return std::nullopt;
            const char e = text[i];
            switch (e) {
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'v':
                out += '\v';
                break;
            case '"':
            case '\'':
            case '?':
            case '\\':
                out += e;
                break;
            case 'x': {
                int n = 0, digits = 0;
                // Up to four hex digits are read, but anything above one byte fails: "\x41" gives
                // 'A', while "\x141" is refused.
                while (i + 1 < text.size() && IsHexDigit(text[i + 1]) && digits < 4) {
                    n = n * 16 + HexValue(text[++i]);
                    ++digits;
                }
                if (digits == 0 || n > 0xff)
                    return std::nullopt; // beyond one byte: not from this program
                out += char(n);
                break;
            }
            default:
                if (e < '0' || e > '7')
                    return std::nullopt;
                int n = e - '0';
                // Octal digits are taken while the value is below 32, so at most three: "\101"
                // gives 'A' and "\377" reaches 255.
                while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7' && n < 32)
                    n = n * 8 + (text[++i] - '0');
                out += char(n);
            }
            keepUpTo = out.size();
            continue;
        }
        out += c;
        // Unquoted spaces and tabs are added but not yet kept; the resize below drops any left
        // after the last other character.
        if (quoted || (c != ' ' && c != '\t'))
            keepUpTo = out.size();
    }
    if (quoted)
        return std::nullopt;
    out.resize(keepUpTo);
    if (out.size() >= 2 && out[0] == '@' && out[1] == '@')
        out.erase(0, 1);
    return out;
}

} // namespace

// Lines end at '\n' with an optional '\r', and blank lines or lines starting with ';' or '#' are
// skipped. Keys before any group go to group "". A later line for the same group and key replaces
// the earlier value, and error names the 1-based line that failed.
std::optional<CIniFile> CIniFile::Parse(std::string_view text, std::string* error)
{
    auto fail = [&](size_t lineNumber, const char* what) -> std::optional<CIniFile> {
        if (error)
            *error = "line " + std::to_string(lineNumber) + ": " + what;
        return std::nullopt;
    };
    CIniFile ini;
    std::string group;
    size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = Trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                return fail(lineNumber, "a group without ']'");
            std::string_view name = Trim(line.substr(1, line.size() - 2));
            // [General] is group "", while [%General] is a group literally named General, matching
            // Format.
            if (name == kGeneral)
                name = {};
            const std::optional<std::string> unescaped =
                name == "%General" ? std::string(kGeneral) : UnescapeKey(name);
            if (!unescaped)
                return fail(lineNumber, "a group name this program does not write");
            group = *unescaped;
            continue;
        }
        // Splits at the first '=', since EscapeKey writes any '=' in a key as %3d.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return fail(lineNumber, "neither a group nor key=value");
        const std::optional<std::string> key = UnescapeKey(Trim(line.substr(0, eq)));
        const std::optional<std::string> value = UnescapeValue(Trim(line.substr(eq + 1)));
        if (!key || key->empty())
            return fail(lineNumber, "a key this program does not write");
        if (!value)
            return fail(lineNumber, "a value this program does not write");
        ini.m_groups[group][*key] = *value;
    }
    return ini;
}

// The map's ordering puts group "" first as [General] and sorts the other groups and all keys.
// Every group after the first is preceded by a blank line.
std::string CIniFile::Format() const
{
    std::string out;
    for (const auto& [group, values] : m_groups) {
        if (!out.empty())
            out += '\n';
        // A group that is itself called General is told apart from the keys
        // outside any group.
        out += '[';
        out += group.empty()       ? std::string(kGeneral)
               : group == kGeneral ? "%General"
                                   : EscapeKey(group);
        out += "]\n";
        for (const auto& [key, value] : values) {
            out += EscapeKey(key);
            out += '=';
            out += EscapeValue(value);
            out += '\n';
        }
    }
    return out;
}

// The pointer refers into the map and stays valid until that entry is erased or Clear is called.
// SetValue on the same key changes what it points at.
const std::string* CIniFile::Value(std::string_view group, std::string_view key) const
{
    const auto g = m_groups.find(std::string(group));
    if (g == m_groups.end())
        return nullptr;
    const auto v = g->second.find(std::string(key));
    return v == g->second.end() ? nullptr : &v->second;
}

void CIniFile::SetValue(const std::string& group, const std::string& key, std::string value)
{
    m_groups[group][key] = std::move(value);
}
