#include "DataExchange.h"

#include <QByteArray>

#include <charconv>
#include <cmath>
#include <limits>
#include <locale.h>
#include <stdlib.h>

namespace {

// The blanks a "%d" or "%lf" scan skips in the C locale.
bool IsScanBlank(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
        return true;
    default:
        return false;
    }
}

// Only ASCII digits: full-width or other scripts' digits end the number.
bool IsAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

qsizetype SkipBlanks(QStringView s, qsizetype i)
{
    while (i < s.size() && IsScanBlank(s[i]))
        ++i;
    return i;
}

qsizetype SkipDigits(QStringView s, qsizetype i)
{
    while (i < s.size() && IsAsciiDigit(s[i]))
        ++i;
    return i;
}

// Half way between FLT_MAX and the next power of two: from there on a double
// rounds to infinity as a float.
constexpr double kFloatOverflowEdge = 340282356779733661637539395458142568448.0; // 2^128 - 2^103

} // namespace

QString FormatIntText(int32_t nValue)
{
    return QString::number(nValue);
}

std::optional<int32_t> ParseIntText(const QString& text)
{
    const QStringView s = QStringView(text).left(kIntTextMaxChars);
    qsizetype i = SkipBlanks(s, 0);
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
        nMagnitude = nMagnitude * 10 + (s[i].unicode() - '0');
        if (nMagnitude > nLimit)
            return std::nullopt;
    }
    return static_cast<int32_t>(bNegative ? -nMagnitude : nMagnitude);
}

QString FormatFloatText(float fValue)
{
    // to_chars formats like printf in the C locale, so a user locale with a
    // decimal comma cannot change what the box shows.
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, static_cast<double>(fValue),
                                      std::chars_format::general, 6);
    return QString::fromLatin1(buf, result.ptr - buf);
}

std::optional<float> ParseFloatText(const QString& text)
{
    const QStringView s = QStringView(text).left(kFloatTextMaxChars);
    const qsizetype nStart = SkipBlanks(s, 0);
    qsizetype i = nStart;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    const qsizetype nIntStart = i;
    i = SkipDigits(s, i);
    bool bHasDigits = i > nIntStart;
    if (i < s.size() && s[i] == u'.') {
        const qsizetype nFracStart = i + 1;
        const qsizetype nFracEnd = SkipDigits(s, nFracStart);
        bHasDigits = bHasDigits || nFracEnd > nFracStart;
        i = nFracEnd;
    }
    if (!bHasDigits)
        return std::nullopt;
    // The exponent belongs to the number only when at least one digit follows.
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-'))
            ++j;
        const qsizetype nExpEnd = SkipDigits(s, j);
        if (nExpEnd > j)
            i = nExpEnd;
    }

    // The scanned part is plain ASCII decimal text, so strtod sees nothing it
    // could read differently (hex, "inf"); the C locale keeps '.' the decimal
    // point whatever the user's locale is. Too small rounds to zero or a
    // denormal, too large gives HUGE_VAL, as the scan does.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const QByteArray number = s.mid(nStart, i - nStart).toLatin1();
    const double dValue = strtod_l(number.constData(), nullptr, cLocale);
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
