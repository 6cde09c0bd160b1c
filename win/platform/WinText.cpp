/*
 * Converts text between UTF-8 and UTF-16 with the Windows code-page calls, and turns error codes
 * into the system's text followed by the code.
 */
#include "WinText.h"

#include <windows.h>

std::wstring Widen(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    // The first call, without a buffer, returns the length needed in UTF-16 units, and the second
    // fills a string of exactly that size; empty input returned earlier, because a zero length is
    // not accepted.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
    return wide;
}

std::string Narrow(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string utf8(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), n, nullptr,
                        nullptr);
    return utf8;
}

std::wstring ErrorText(unsigned long code)
{
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring result = n ? std::wstring(text, n) : std::wstring();
    LocalFree(text);
    // Trailing line breaks, spaces and periods are trimmed so that the code can follow, e.g.
    // "Access is denied.\r\n" with 5 becomes "Access is denied (5)".
    while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r' ||
                               result.back() == L' ' || result.back() == L'.'))
        result.pop_back();
    return result + L" (" + std::to_wstring(code) + L")";
}
