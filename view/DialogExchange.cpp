#include "DialogExchange.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#if !defined(_WIN32)
#include <locale.h>
#endif

namespace {

// The blanks a "%d" or "%lf" scan skips in the C locale.
bool IsScanBlank(char16_t c)
{
    switch (c) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
        return true;
    default:
        return false;
    }
}

// Blanks around a text field: the scan's, and the spaces a Korean input
// method or a pasted text brings.
bool IsTextBlank(char16_t c)
{
    return IsScanBlank(c) || c == u'\u00a0' || c == u'\u3000' || c == u'\u2007' || c == u'\u202f';
}

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
}

// Only ASCII digits: full-width or other scripts' digits end the number.
bool IsAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

size_t SkipBlanks(std::u16string_view s, size_t i)
{
    while (i < s.size() && IsScanBlank(s[i]))
        ++i;
    return i;
}

size_t SkipDigits(std::u16string_view s, size_t i)
{
    while (i < s.size() && IsAsciiDigit(s[i]))
        ++i;
    return i;
}

// The digits of a number's whole part at i: plain ("14000") or grouped by
// thousands with commas ("14,000": one to three digits, then groups of
// exactly three). Appends the digits alone to digits and returns the position
// after them (i itself when no digit is there); nothing when commas follow
// the digits without making a grouping ("1,5", "1,00", "1234,567").
std::optional<size_t> ScanWholeDigits(std::u16string_view s, size_t i, std::string& digits)
{
    const size_t nFirstEnd = SkipDigits(s, i);
    for (size_t k = i; k < nFirstEnd; ++k)
        digits.push_back(static_cast<char>(s[k]));
    if (nFirstEnd == i || nFirstEnd >= s.size() || s[nFirstEnd] != u',')
        return nFirstEnd;
    if (nFirstEnd - i > 3)
        return std::nullopt;
    size_t j = nFirstEnd;
    while (j < s.size() && s[j] == u',') {
        const size_t nGroupEnd = SkipDigits(s, j + 1);
        if (nGroupEnd - (j + 1) != 3)
            return std::nullopt;
        for (size_t k = j + 1; k < nGroupEnd; ++k)
            digits.push_back(static_cast<char>(s[k]));
        j = nGroupEnd;
    }
    return j;
}

// True when only blanks are left from i on.
bool OnlyBlanksFrom(std::u16string_view s, size_t i)
{
    return SkipBlanks(s, i) == s.size();
}

// Half way between FLT_MAX and the next power of two: from there on a double
// rounds to infinity as a float.
constexpr double kFloatOverflowEdge = 340282356779733661637539395458142568448.0; // 2^128 - 2^103

// Plain ASCII decimal text to double with '.' as the point whatever the
// user's locale. Too small rounds to zero or a denormal, too large gives
// HUGE_VAL, as the scan does.
double DecimalToDouble(const std::string& number)
{
#if defined(_WIN32)
    // The Win32 program never leaves the "C" locale it starts in.
    return std::strtod(number.c_str(), nullptr);
#else
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(number.c_str(), nullptr, cLocale);
#endif
}

} // namespace

std::string FormatIntField(int32_t nValue)
{
    return std::to_string(nValue);
}

std::optional<int32_t> ParseIntField(std::u16string_view text)
{
    size_t i = SkipBlanks(text, 0);
    bool bNegative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        bNegative = text[i] == u'-';
        ++i;
    }
    std::string digits;
    const std::optional<size_t> end = ScanWholeDigits(text, i, digits);
    if (!end || digits.empty() || !OnlyBlanksFrom(text, *end))
        return std::nullopt;

    // Accumulate the magnitude; stop as soon as it can no longer fit, however
    // many digits follow (leading zeros never overflow this).
    const int64_t nLimit = bNegative ? int64_t(std::numeric_limits<int32_t>::max()) + 1
                                     : int64_t(std::numeric_limits<int32_t>::max());
    int64_t nMagnitude = 0;
    for (const char c : digits) {
        nMagnitude = nMagnitude * 10 + (c - '0');
        if (nMagnitude > nLimit)
            return std::nullopt;
    }
    return static_cast<int32_t>(bNegative ? -nMagnitude : nMagnitude);
}

std::string FormatFloatField(float fValue)
{
    // to_chars formats like printf in the C locale, so a user locale with a
    // decimal comma cannot change what the box shows.
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, static_cast<double>(fValue),
                                      std::chars_format::general, 6);
    return std::string(buf, result.ptr);
}

std::optional<float> ParseFloatField(std::u16string_view text)
{
    size_t i = SkipBlanks(text, 0);
    // The number as plain ASCII for the conversion: sign, digits without
    // their group commas, point, fraction, exponent.
    std::string number;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        number.push_back(static_cast<char>(text[i++]));
    std::string digits;
    const std::optional<size_t> wholeEnd = ScanWholeDigits(text, i, digits);
    if (!wholeEnd)
        return std::nullopt;
    i = *wholeEnd;
    number += digits;
    bool bHasDigits = !digits.empty();
    if (i < text.size() && text[i] == u'.') {
        const size_t nFracEnd = SkipDigits(text, i + 1);
        bHasDigits = bHasDigits || nFracEnd > i + 1;
        for (size_t k = i; k < nFracEnd; ++k)
            number.push_back(static_cast<char>(text[k]));
        i = nFracEnd;
    }
    if (!bHasDigits)
        return std::nullopt;
    // An exponent needs at least one digit; "7e" is a 7 with something after it.
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        const size_t nExpEnd = SkipDigits(text, j);
        if (nExpEnd > j) {
            for (size_t k = i; k < nExpEnd; ++k)
                number.push_back(static_cast<char>(text[k]));
            i = nExpEnd;
        }
    }
    if (!OnlyBlanksFrom(text, i))
        return std::nullopt;

    const double dValue = DecimalToDouble(number);
    if (std::fabs(dValue) >= kFloatOverflowEdge)
        return std::nullopt;
    if (std::fabs(dValue) > std::numeric_limits<float>::max())
        return static_cast<float>(std::copysign(double(std::numeric_limits<float>::max()), dValue));
    return static_cast<float>(dValue);
}

std::string TrimmedFieldText(std::u16string_view text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsTextBlank(text[first]))
        ++first;
    while (last > first && IsTextBlank(text[last - 1]))
        --last;
    std::string out;
    for (size_t i = first; i < last; ++i) {
        const char16_t c = text[i];
        const bool bHigh = c >= 0xd800 && c < 0xdc00;
        if (bHigh && i + 1 < last && text[i + 1] >= 0xdc00 && text[i + 1] < 0xe000) {
            AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xd800) << 10) + (text[i + 1] - 0xdc00));
            ++i;
        } else if (c >= 0xd800 && c < 0xe000) {
            AppendUtf8(out, 0xfffd); // a lone half of a pair
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

int ListIndexToControl(int nIndex, int nCount)
{
    return nIndex >= 0 && nIndex < nCount ? nIndex : -1;
}

int CheckStateToControl(int nValue)
{
    return nValue >= 0 && nValue <= 2 ? nValue : 0;
}

int RadioIndexToControl(int nIndex, int nCount)
{
    return ListIndexToControl(nIndex, nCount);
}
