// Start-up of the Windows program: the version floor, one copy per session,
// then the measurement.
#include "EventLog.h"
#include "InterfaceWatch.h"
#include "KnownFolders.h"
#include "MeterSession.h"
#include "SingleInstance.h"
#include "SystemVersion.h"
#include "WinText.h"

#include <windows.h>

namespace {

constexpr UINT WM_INTERFACESCHANGED = WM_APP + 1;
constexpr UINT_PTR kUpdateTimer = 0;
constexpr UINT_PTR kWakeTimer = 1;

const wchar_t kTitle[] = L"gavelstrand";

CMeterSession* g_session = nullptr;

LRESULT CALLBACK MeterWindowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (g_session) {
        if (message == WM_TIMER && w == kUpdateTimer) {
            g_session->Tick();
            return 0;
        }
        if (message == WM_TIMER && w == kWakeTimer) {
            g_session->Wake();
            return 0;
        }
        if (message == WM_SOCKETREAD) {
            g_session->OnSocketRead(w);
            return 0;
        }
        if (message == WM_INTERFACESCHANGED) {
            g_session->OnInterfacesChanged();
            return 0;
        }
        // The session is ending: keep the count before the system may end us.
        if (message == WM_QUERYENDSESSION) {
            g_session->Save();
            return TRUE;
        }
        if (message == WM_ENDSESSION && w) {
            g_session->Save();
            return 0;
        }
    }
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    if (!IsSupportedWindows(RunningWindowsVersion())) {
        CEventLog(LogFilePath()).Write("box: " + Narrow(kUnsupportedWindowsText));
        MessageBoxW(nullptr, kUnsupportedWindowsText, kTitle, MB_OK | MB_ICONERROR);
        return 1;
    }
    const CSingleInstance marker;
    if (!marker.IsFirst()) {
        AskRunningCopyToShowStrip();
        return 0;
    }
    EnableDpiAwareness();
    const CEventLog log(LogFilePath());

    // Until the strip window is part of the build, the measurement runs in a
    // hidden window of its own (no strip, no tray icon): what the installer
    // and the end-to-end run under wine start.
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = MeterWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"GavelstrandMeter";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, windowClass.lpszClassName, kTitle,
                                        WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (!window) {
        log.Write("start: the meter window could not be made: " +
                  Narrow(ErrorText(GetLastError())));
        return 1;
    }
    AcceptShowStripFromAnyCopy(window);

    CMeterSession session(window, kUpdateTimer, kWakeTimer, log, CWinMeterStore());
    g_session = &session;
    session.Start();
    const CInterfaceWatch watch([window] { PostMessageW(window, WM_INTERFACESCHANGED, 0, 0); });

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    session.Save();
    g_session = nullptr;
    return 0;
}
