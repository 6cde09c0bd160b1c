#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>

// How a field is written as text in the settings and state files.
enum class FieldText
{
    Integer, // decimal digits
    Flag,    // "true" / "false" in settings, 0 / 1 in the state
    Number,  // a decimal fraction that brings the float back exactly
    Name,    // the text as it is
    Day,     // "YYYY-MM-DD"
};

// One kept field of a value type: its key in the files, its default and the
// values the program accepts. The value types are built, checked, saved and
// read from these lists, so each field is declared exactly once.
template <class Value, class T> struct Field
{
    using Type = T;
    const char* key;
    FieldText text;
    T def;
    T min;
    T max;
    T& (*access)(Value&);
    // An extra check beyond min and max (nullptr: none).
    bool (*check)(const T&) = nullptr;
    // A field added after files were first written: a file without it
    // reads as the default (and the state writes it only when it differs).
    bool optional = false;

    T& Of(Value& v) const { return access(v); }
    const T& Of(const Value& v) const { return access(const_cast<Value&>(v)); }
    bool Accepts(const T& value) const
    {
        // Written so that a float that is not a number is refused.
        if constexpr (std::is_arithmetic_v<T>)
            if (!(value >= min && value <= max))
                return false;
        return !check || check(value);
    }
};

// Calls fn on every field of a tuple of fields, in order.
template <class Fields, class Fn> void ForEachField(const Fields& fields, Fn&& fn)
{
    std::apply([&](const auto&... field) { (fn(field), ...); }, fields);
}
