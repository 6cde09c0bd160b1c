/*
 * Sends every message box through one path. ShowMessage first logs a single-line trace to the
 * debugger output and to the optional line sink, then presents the box either through the test
 * hook or with MessageBoxW. The sink and the hook are function-local statics that can be replaced
 * at any time.
 */
#include "WinMessageBox.h"

#include "WideText.h"

namespace {

std::function<void(const std::wstring&)>& LineSink()
{
    static std::function<void(const std::wstring&)> sink;
    return sink;
}

std::function<void(const MessageBoxCall&)>& Hook()
{
    static std::function<void(const MessageBoxCall&)> hook;
    return hook;
}

} // namespace

// The box's text on one line, its line breaks as blanks.
std::wstring MessageTraceLine(const MessageBoxCall& call)
{
    std::wstring line = L"gavelstrand: ";
    // The caption is left out when it is the program's own title. With caption "Error" and text
    // "a\nb" the line is the prefix, then "Error: a b".
    if (call.caption != kAppTitle)
        line += call.caption + L": ";
    for (wchar_t c : call.text)
        line += (c == L'\r' || c == L'\n') ? L' ' : c;
    return line;
}

void LogLine(const std::wstring& line)
{
    OutputDebugStringW((line + L"\n").c_str());
    if (LineSink())
        LineSink()(line);
}

void ShowMessage(const MessageBoxCall& call)
{
    LogLine(MessageTraceLine(call));
    PresentMessage(call);
}

void PresentMessage(const MessageBoxCall& call)
{
    if (Hook()) {
        Hook()(call);
        return;
    }
    // MB_OK is added even when the caller's type lacks it.
    MessageBoxW(call.owner, call.text.c_str(), call.caption.c_str(), call.type | MB_OK);
}

void ShowAppMessage(HWND owner, std::string_view textUtf8, UINT icon)
{
    ShowMessage({owner, kAppTitle, Widen(textUtf8), icon | MB_OK});
}

void SetMessageLineSink(std::function<void(const std::wstring& line)> sink)
{
    LineSink() = std::move(sink);
}

void SetMessageBoxHook(std::function<void(const MessageBoxCall&)> hook)
{
    Hook() = std::move(hook);
}

std::wstring LoadResourceString(HINSTANCE hInstance, int stringId)
{
    const wchar_t* text = nullptr;
    // With a zero length LoadStringW hands out the resource's own text, unterminated.
    const int length = LoadStringW(hInstance, UINT(stringId), reinterpret_cast<LPWSTR>(&text), 0);
    // Copied with an explicit length because the resource text has no terminator.
    return length > 0 && text ? std::wstring(text, size_t(length)) : std::wstring();
}
