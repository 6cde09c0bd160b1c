/*
 * Turns the dialogs' field values to and from QString by handing them to the shared DialogExchange
 * conversions.
 */
#include "DataExchange.h"

namespace {

// The view borrows the string's UTF-16 buffer, so it is only valid while the text lives unchanged.
std::u16string_view Utf16(const QString& text)
{
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                               size_t(text.size()));
}

} // namespace

QString FormatIntText(int32_t nValue)
{
    return QString::fromStdString(FormatIntField(nValue));
}

std::optional<int32_t> ParseIntText(const QString& text)
{
    return ParseIntField(Utf16(text));
}

QString FormatFloatText(float fValue)
{
    return QString::fromStdString(FormatFloatField(fValue));
}

std::optional<float> ParseFloatText(const QString& text)
{
    return ParseFloatField(Utf16(text));
}
