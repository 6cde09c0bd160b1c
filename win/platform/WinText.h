#pragma once

#include <string>
#include <string_view>

// The program keeps text in UTF-8 and talks to Windows in UTF-16.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// The system's description of an error code (GetLastError, a Winsock error),
// followed by the code itself.
std::wstring ErrorText(unsigned long code);
