#pragma once

#include "WinText.h"

#include <string>
#include <string_view>

// A wide string as the shared dialog conversions take it (wchar_t is 16 bits here).
inline std::u16string_view AsUtf16(std::wstring_view wide)
{
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size());
}
