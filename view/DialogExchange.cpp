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
    const std::u16string_view s = text.substr(0, kIntTextMaxChars);
    size_t i = SkipBlanks(s, 0);
    bool bNegative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        bNegative = s[i] == u'-';
        ++i;
    }
    if (i >= s.size() || !IsAsciiDigit(s[i]))
        return std::nullopt;

    // Accumulate the magnitude; stop as soon as it can no longer fit, however
    // many digits follow (at most 63, so leading zeros never overflow this).
    const int64_t nLimit = bNegative ? int64_t(std::numeric_limits<int32_t>::max()) + 1
                                     : int64_t(std::numeric_limits<int32_t>::max());
    int64_t nMagnitude = 0;
    for (; i < s.size() && IsAsciiDigit(s[i]); ++i) {
        nMagnitude = nMagnitude * 10 + (s[i] - u'0');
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
    const std::u16string_view s = text.substr(0, kFloatTextMaxChars);
    const size_t nStart = SkipBlanks(s, 0);
    size_t i = nStart;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    const size_t nIntStart = i;
    i = SkipDigits(s, i);
    bool bHasDigits = i > nIntStart;
    if (i < s.size() && s[i] == u'.') {
        const size_t nFracStart = i + 1;
        const size_t nFracEnd = SkipDigits(s, nFracStart);
        bHasDigits = bHasDigits || nFracEnd > nFracStart;
        i = nFracEnd;
    }
    if (!bHasDigits)
        return std::nullopt;
    // The exponent belongs to the number only when at least one digit follows.
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-'))
            ++j;
        const size_t nExpEnd = SkipDigits(s, j);
        if (nExpEnd > j)
            i = nExpEnd;
    }

    // The scanned part is plain ASCII, so the narrowing keeps every character.
    std::string number;
    number.reserve(i - nStart);
    for (size_t k = nStart; k < i; ++k)
        number.push_back(static_cast<char>(s[k]));
    const double dValue = DecimalToDouble(number);
    if (std::fabs(dValue) >= kFloatOverflowEdge)
        return std::nullopt;
    if (std::fabs(dValue) > std::numeric_limits<float>::max())
        return static_cast<float>(std::copysign(double(std::numeric_limits<float>::max()), dValue));
    return static_cast<float>(dValue);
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
