// Start-up of the Windows program: the version floor, one copy per session,
// then the measurement and the strip window that shows it.
#include "DurableFile.h"
#include "EventLog.h"
#include "InterfaceWatch.h"
#include "KnownFolders.h"
#include "MeterSession.h"
#include "SingleInstance.h"
#include "StripWindow.h"
#include "SystemVersion.h"
#include "WinAsideBoxes.h"
#include "WinMessageBox.h"
#include "WinText.h"
#include "WinUsageCommand.h"

#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>
#include <shellapi.h>

namespace {

constexpr UINT WM_INTERFACESCHANGED = WM_APP + 1;
constexpr UINT_PTR kWakeTimer = 1;

const wchar_t kTitle[] = L"gavelstrand";

CMeterSession* g_session = nullptr;

// The session's own hidden window: socket notices, interface changes and the
// model's wake timer.
LRESULT CALLBACK SessionWindowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (g_session) {
        if (message == WM_TIMER && w == kWakeTimer) {
            g_session->Wake();
            return 0;
        }
        // A notice for a socket closed since (or whose datagram was read
        // already) is ignored by the capture.
        if (message == WM_SOCKETREAD) {
            g_session->OnSocketRead(w);
            return 0;
        }
        if (message == WM_INTERFACESCHANGED) {
            g_session->OnInterfacesChanged();
            return 0;
        }
    }
    return DefWindowProcW(window, message, w, l);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    // `gavelstrand --usage [--json]`: the report on the standard output, no
    // window and no meter.
    std::vector<std::wstring> args;
    int argc = 0;
    if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
        for (int i = 1; i < argc; ++i)
            args.emplace_back(argv[i]);
        LocalFree(argv);
    }
    const UsageRequest request = ParseUsageRequest(args);
    if (request.usage) {
        if (!request.unknown.empty()) {
            CCommandOutput().Err("gavelstrand: unknown argument " + Narrow(request.unknown) +
                                 "; usage: gavelstrand --usage [--json]");
            return 2;
        }
        return RunWinUsageCommand(request.json);
    }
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
    // The settings dialog's slider and the like.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    const CEventLog log(LogFilePath());

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = SessionWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"GavelstrandSession";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, kTitle, WS_POPUP, 0, 0, 0, 0,
                                        HWND_MESSAGE, nullptr, instance, nullptr);
    if (!window) {
        log.Write("start: the session window could not be made: " +
                  Narrow(ErrorText(GetLastError())));
        return 1;
    }

    // Every message box is a line in the log too.
    SetMessageLineSink([&log](const std::wstring& line) { log.Write(Narrow(line)); });

    CMeterSession session(window, kWakeTimer, log, CKeptFiles(DiskFiles(), DefaultKeptPaths()));
    g_session = &session;

    // The window starts the controller: the kept files are read, the strip
    // shown and the capture opened; problems with the files are said in a
    // box that blocks nothing.
    CStripWindow strip(instance, session.Controller());
    if (!strip.Create()) {
        log.Write("start: the strip window could not be made: " +
                  Narrow(ErrorText(GetLastError())));
        g_session = nullptr;
        return 1;
    }
    AcceptShowStripFromAnyCopy(strip.Handle());
    const CInterfaceWatch watch([window] { PostMessageW(window, WM_INTERFACESCHANGED, 0, 0); });

    // Ends when the exit command destroys the strip (it saves first), also
    // from inside a modal loop.
    strip.RunMessageLoop();
    session.Controller().SaveNow();
    // The last line of a run that ended by its exit command (the installer's
    // exit message too), after its measurement was saved.
    log.Write("exit: the program ends");
    g_session = nullptr;
    CloseAsideBoxes();
    SetMessageLineSink(nullptr);
    DestroyWindow(window);
    return 0;
}
