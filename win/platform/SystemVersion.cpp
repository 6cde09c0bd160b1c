/*
 * Compares a Windows version against the oldest one supported. The running version is read through
 * RtlGetVersion, looked up at run time, and comes back as all zeros when it cannot be read. DPI
 * awareness is turned on with the newest call available, falling back step by step to the
 * system-wide kind.
 */
#include "SystemVersion.h"

#include "SystemFunction.h"

#include <windows.h>

bool IsSupportedWindows(const WindowsVersion& v)
{
    // Only the major and minor numbers are compared, and the build is never checked: 6.2 and 10.0
    // pass, while 6.0 fails on its minor.
    if (v.major != kOldestWindows.major)
        return v.major > kOldestWindows.major;
    return v.minor >= kOldestWindows.minor;
}

WindowsVersion RunningWindowsVersion()
{
    using GetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    const auto rtlGetVersion = SystemFunction<GetVersionFn>(L"ntdll.dll", "RtlGetVersion");
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!rtlGetVersion || rtlGetVersion(&info) != 0)
        return {};
    return {info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber};
}

void EnableDpiAwareness()
{
    using ContextFn = BOOL(WINAPI*)(HANDLE);
    using AwarenessFn = HRESULT(WINAPI*)(int);
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 (Windows 10 1703).
    if (const auto setContext =
            SystemFunction<ContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext"))
        if (setContext(reinterpret_cast<HANDLE>(intptr_t(-4))))
            return;
    // PROCESS_PER_MONITOR_DPI_AWARE (Windows 8.1).
    if (const auto setAwareness =
            SystemFunction<AwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness"))
        if (SUCCEEDED(setAwareness(2)))
            return;
    SetProcessDPIAware();
}
