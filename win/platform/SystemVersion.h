#pragma once

#include <cstdint>

// The oldest Windows the program runs on: Windows 7 (NT 6.1).
// - The interface counters and their change notices (GetIfEntry2,
//   NotifyIpInterfaceChange) and the known folders need Vista (6.0).
// - A copy started without administrator rights must be able to ask a
//   running copy with them (the raw-socket capture) to show its strip; that
//   per-window message filter needs Windows 7.
// Anything newer is looked up while running, with a fallback (per-monitor
// DPI awareness: Windows 10 1703, then 8.1, then the system-wide kind). The
// build exposes nothing newer than Vista, so the program loads on Vista and
// can say why it does not run there.
struct WindowsVersion
{
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
};

constexpr WindowsVersion kOldestWindows{6, 1, 7600};

// The refusal at start, with the error icon.
constexpr const wchar_t* kUnsupportedWindowsText = L"윈도우 7 이상에서만 사용하실 수 있습니다.";

bool IsSupportedWindows(const WindowsVersion& version);

// The version the system really is (RtlGetVersion: without the compatibility
// answers GetVersionEx gives a program that does not declare the newest).
// Nothing (major 0) when it cannot be told.
WindowsVersion RunningWindowsVersion();

// Makes the windows sharp on every monitor: per-monitor (v2 where there is
// one), else system-wide. Call before any window is made.
void EnableDpiAwareness();
