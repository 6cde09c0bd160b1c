#pragma once

#include "BillingPeriod.h"
#include "MeterFields.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

// A field's value as the files write it. Flags are "true"/"false" in the
// settings file and 0/1 in the state file (numericFlags).
template <class V, class T>
std::string FieldToText(const Field<V, T>& field, const T& value, bool numericFlags = false)
{
    if constexpr (std::is_same_v<T, std::string>) {
        return value;
    } else if constexpr (std::is_floating_point_v<T>) {
        // Nine significant digits bring every float back exactly.
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.9g", double(value));
        return buf;
    } else {
        if (field.text == FieldText::Flag)
            return numericFlags ? (value ? "1" : "0") : (value ? "true" : "false");
        if (field.text == FieldText::Day)
            return FormatDay(static_cast<DayNumber>(value));
        return std::to_string(value);
    }
}

// What became of reading a field's text.
enum class FieldRead
{
    Ok,
    Malformed,
    TooBig, // a number beyond the field's type
};

// Reads a field's text into value (left alone unless Ok). Integers may carry
// a leading '+'; surrounding blanks are ignored.
template <class V, class T>
FieldRead FieldFromText(const Field<V, T>& field, std::string_view text, T& value,
                        bool numericFlags = false)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    if constexpr (std::is_same_v<T, std::string>) {
        value = std::string(text);
        return FieldRead::Ok;
    } else {
        if (field.text == FieldText::Flag) {
            const std::string_view yes = numericFlags ? "1" : "true";
            const std::string_view no = numericFlags ? "0" : "false";
            if (text != yes && text != no) {
                // A number out of range in the state file is too big, not malformed.
                if (numericFlags && !text.empty() &&
                    text.find_first_not_of("0123456789") == std::string_view::npos)
                    return FieldRead::TooBig;
                return FieldRead::Malformed;
            }
            value = static_cast<T>(text == yes);
            return FieldRead::Ok;
        }
        if (field.text == FieldText::Day) {
            const std::optional<DayNumber> day = ParseDay(text);
            if (!day)
                return FieldRead::Malformed;
            value = static_cast<T>(*day);
            return FieldRead::Ok;
        }
        if constexpr (std::is_same_v<T, bool>) {
            return FieldRead::Malformed; // a bool is only ever a flag
        } else {
            if (!text.empty() && text.front() == '+' && !numericFlags)
                text.remove_prefix(1);
            T n{};
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
            if (ec == std::errc::result_out_of_range)
                return FieldRead::TooBig;
            if (ec != std::errc() || end != text.data() + text.size() || text.empty())
                return FieldRead::Malformed;
            value = n;
            return FieldRead::Ok;
        }
    }
}
