#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

// The program's message boxes: OK only, captioned with the program's title
// (its file's base name, as on Linux) unless a caption is given. Each box's text also goes to the
// debugger output and to the line sink the program installs (its log).

// The program's title, the caption of its own boxes.
constexpr const wchar_t* kAppTitle = L"gavelstrand";

struct MessageBoxCall
{
    HWND owner;
    std::wstring caption;
    std::wstring text;
    UINT type; // MB_ICON... | MB_OK
};

// Shows the box and returns when the user closed it.
void ShowMessage(const MessageBoxCall& call);
// The box alone, without its line: through the hook when one is set.
void PresentMessage(const MessageBoxCall& call);
// The box's line for the log: "gavelstrand: <caption>: <text>" on one line.
std::wstring MessageTraceLine(const MessageBoxCall& call);
// The framework box: the program's title as caption, OK, the given icon.
void ShowAppMessage(HWND owner, std::string_view textUtf8, UINT icon = MB_ICONEXCLAMATION);

// A line for the debugger output and the line sink (the log).
void LogLine(const std::wstring& line);

// A string resource's text; empty when there is none.
std::wstring LoadResourceString(HINSTANCE hInstance, int stringId);

// Where "gavelstrand: <caption>: <text>" lines go besides the debugger output.
void SetMessageLineSink(std::function<void(const std::wstring& line)> sink);
// Tests: every box goes here instead of the screen (empty: the real boxes).
void SetMessageBoxHook(std::function<void(const MessageBoxCall&)> hook);
