#pragma once

#include <string>
#include <string_view>

// UTF-8 (the sources' and the shared code's text) to and from the UTF-16 of
// the wide Win32 calls.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// A wide string as the shared field conversions take it (wchar_t is 16 bits here).
inline std::u16string_view AsUtf16(std::wstring_view wide)
{
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size());
}
