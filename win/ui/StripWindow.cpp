#include "StripWindow.h"

#include "KeptPlace.h"
#include "MeterController.h"
#include "MeterModel.h"
#include "SetupFields.h"
#include "SingleInstance.h"
#include "StripPlacement.h"
#include "StripScale.h"
#include "TrayMenuModel.h"
#include "WideText.h"
#include "WinAsideBoxes.h"
#include "WinDialog.h"
#include "WinMessageBox.h"
#include "WinSetupDlg.h"
#include "WinSkin.h"
#include "WinTrayMenu.h"
#include "resource.h"

#include <cstdlib>

namespace {

constexpr const wchar_t* kWindowClass = kStripWindowClass;
constexpr UINT_PTR kUpdateTimer = 0;
// How often the program's loop is woken after the exit, until it sees it.
constexpr UINT kExitWakeMs = 100;
constexpr int kBaseDpi = 96;
// Sent by Windows 8.1 and later; the headers hide it below that version.
constexpr UINT kWmDpiChanged = 0x02E0;

// The monitor's dots per inch for the window (per-monitor aware), or the
// system's where the call is missing.
int WindowDpi(HWND hWnd)
{
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpi && hWnd)
        if (const UINT dpi = getDpi(hWnd))
            return int(dpi);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kBaseDpi;
}

ScreenRect TaskbarRect()
{
    RECT r{};
    HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
    if (!taskbar || !GetWindowRect(taskbar, &r))
        return ScreenRect{0, 0, 0, 0};
    return ScreenRect{r.left, r.top, r.right, r.bottom};
}

} // namespace

CStripWindow::CStripWindow(HINSTANCE hInstance, CMeterController& controller)
    : m_hInstance(hInstance), m_controller(controller), m_skin(LoadStripSkin(hInstance)),
      m_usage(hInstance)
{
    m_hIcon =
        static_cast<HICON>(LoadImageW(hInstance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    m_hSmallIcon = static_cast<HICON>(LoadImageW(hInstance, MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                 IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                 GetSystemMetrics(SM_CYSMICON), 0));
}

CStripWindow::~CStripWindow()
{
    m_controller.Attach(nullptr);
    m_trayIcon.RemoveIcon();
    if (m_hWnd) {
        KillTimer(m_hWnd, kUpdateTimer);
        m_bDestroyed = true;
        DestroyWindow(m_hWnd);
    }
    if (m_hIcon)
        DestroyIcon(m_hIcon);
    if (m_hSmallIcon)
        DestroyIcon(m_hSmallIcon);
}

const CMeterModel& CStripWindow::Model() const
{
    return m_controller.Model();
}

bool CStripWindow::Create()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = m_hInstance;
    wc.hIcon = m_hIcon;
    wc.hIconSm = m_hSmallIcon;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc); // a second window of the class finds it registered

    // Layered for the opacity, a tool window for no taskbar button, topmost
    // until SetTopMost says otherwise.
    m_hWnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kWindowClass,
                             L"Gavelstrand", WS_POPUP | WS_SYSMENU, 0, 0, kStripWidth, kStripHeight,
                             nullptr, nullptr, m_hInstance, this);
    if (!m_hWnd)
        return false;
    AddAboutItem();
    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));

    // The controller restores, places and shows the strip, and opens the capture.
    m_controller.Attach(this);
    m_bStarting = true;
    m_controller.Start();
    m_bStarting = false;

    m_taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    CreateTrayIcon();
    // Without a tray icon a strip kept hidden could never come back.
    if (!m_trayIcon.IsEnabled() && !Model().Settings().bMeterVisible)
        OnShowMeter();
    return true;
}

void CStripWindow::AddAboutItem()
{
    HMENU system = GetSystemMenu(m_hWnd, FALSE);
    wchar_t text[128]{};
    if (!system || LoadStringW(m_hInstance, IDS_ABOUTBOX, text, int(std::size(text))) <= 0)
        return;
    AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(system, MF_STRING, IDM_ABOUTBOX, text);
}

void CStripWindow::CreateTrayIcon()
{
    m_trayIcon.Create(m_hWnd, WM_TRAYNOTIFY, m_hSmallIcon ? m_hSmallIcon : m_hIcon, TipText(),
                      IDR_TRAYMENU);
}

double CStripWindow::ScaleRatio() const
{
    return double(WindowDpi(m_hWnd)) / kBaseDpi;
}

void CStripWindow::Place()
{
    // Where the user last dropped it, else by the tray.
    if (!PlaceAtKeptSpot(m_hWnd, m_controller.Model().Settings()))
        PlaceNearTray();
}

void CStripWindow::PlaceNearTray()
{
    const ScreenRect desktop{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const ScreenRect strip = ::PlaceNearTray(desktop, TaskbarRect());
    // The scaled strip keeps the corner: its right and bottom edges stay put.
    const PixelSize size = StripDevicePixels(ScaleRatio());
    SetWindowPos(m_hWnd, nullptr, strip.right - size.width, strip.bottom - size.height, size.width,
                 size.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CStripWindow::ResizeForDpi(int dpi, const RECT* suggested)
{
    const PixelSize size = StripDevicePixels(double(dpi) / kBaseDpi);
    RECT now{};
    GetWindowRect(m_hWnd, &now);
    const int left = suggested ? suggested->left : now.left;
    const int top = suggested ? suggested->top : now.top;
    SetWindowPos(m_hWnd, nullptr, left, top, size.width, size.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CStripWindow::SetTransparency(int nPercent)
{
    SetLayeredWindowAttributes(m_hWnd, 0, BYTE(AlphaFromPercent(nPercent)), LWA_ALPHA);
}

void CStripWindow::SetTopMost(int bTopMost)
{
    // Only the band changes: place, size and visibility stay as they are.
    SetWindowPos(m_hWnd, bTopMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

RgbImage CStripWindow::ComposeNow() const
{
    return ComposeStrip(m_skin, Model().RunState(), Model().Fee());
}

std::wstring CStripWindow::TipText() const
{
    return Widen(m_controller.TipText());
}

void CStripWindow::SetTip(const std::string& text)
{
    m_trayIcon.SetTooltipText(Widen(text));
}

void CStripWindow::OnCommand(int nId)
{
    if (const std::optional<MeterCommand> command = CommandOfMenuId(nId))
        OnCommand(*command);
}

void CStripWindow::OnCommand(MeterCommand command)
{
    m_controller.OnCommand(command);
}

void CStripWindow::OnShowMeter()
{
    m_controller.ShowMeter();
}

void CStripWindow::SetShown(bool bShown)
{
    ShowWindow(m_hWnd, bShown ? (m_bStarting ? SW_SHOWNOACTIVATE : SW_SHOW) : SW_HIDE);
}

void CStripWindow::OpenAbout(const std::string& note)
{
    if (m_pOpenAbout) {
        SetForegroundWindow(m_pOpenAbout->Handle());
        return;
    }
    CAboutDlg about(m_hInstance);
    about.m_note = note;
    m_pOpenAbout = &about;
    about.DoModal(IsWindowVisible(m_hWnd) ? m_hWnd : nullptr);
    m_pOpenAbout = nullptr;
}

std::optional<MeterSettings> CStripWindow::OpenSettings(const MeterSettings& settings,
                                                        const SettingsContext& context)
{
    // One settings dialog at a time; a second request brings it to the front.
    if (m_pOpenSetup) {
        SetForegroundWindow(m_pOpenSetup->Handle());
        return std::nullopt;
    }
    CSetupDlg dlg(m_hInstance);
    FillSetupFields(dlg, settings);
    dlg.m_interfaceNames = context.interfaceNames;
    dlg.m_protocolNote = context.protocolNote;
    m_pOpenSetup = &dlg;
    const INT_PTR result = dlg.DoModal(IsWindowVisible(m_hWnd) ? m_hWnd : nullptr);
    m_pOpenSetup = nullptr;
    if (result != IDOK || m_bDestroyed)
        return std::nullopt;
    return ConfirmedSettings(dlg, context.current());
}

AppUsageView CStripWindow::AppsOf(const UsageView& view) const
{
    return AppUsageView{view.periodApps, m_controller.Capture().Notes().apps};
}

bool CStripWindow::RaiseUsage()
{
    if (!m_usage.IsOpen())
        return false;
    SetForegroundWindow(m_usage.Handle());
    return true;
}

void CStripWindow::OpenUsage(const UsageView& view)
{
    if (!m_usage.Open(view, AppsOf(view)))
        ShowAppMessage(m_hWnd, "사용량 창을 열지 못했습니다.");
}

void CStripWindow::SetUsageView(const UsageView& view)
{
    m_usage.SetView(view, AppsOf(view));
}

void CStripWindow::OnTrayExit()
{
    m_controller.Exit();
}

void CStripWindow::Close()
{
    m_trayIcon.RemoveIcon();
    m_bExitRequested = true;
    // The command may come while a modal loop runs (a drag's move loop, a
    // menu): it is ended first, so the program's own loop runs again.
    EndMenu();
    for (CWinDialog* open : {m_pOpenSetup, m_pOpenAbout})
        if (open && open->Handle())
            EndDialog(open->Handle(), IDCANCEL);
    m_usage.Close();
    m_bPressed = false;
    if (GetCapture() == m_hWnd)
        ReleaseCapture();
    SendMessageW(m_hWnd, WM_CANCELMODE, 0, 0);
    m_bDestroyed = true;
    DestroyWindow(m_hWnd);
}

void CStripWindow::RunMessageLoop()
{
    MSG msg;
    while (!m_bExitRequested && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void CStripWindow::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    // Only a press on the strip starts a drag (a button still reported down
    // after a click elsewhere, such as the one that closed a menu, does not),
    // once the pointer left the system's drag distance.
    if (!m_bPressed || !(wParam & MK_LBUTTON))
        return;
    const POINT now{short(LOWORD(lParam)), short(HIWORD(lParam))};
    if (std::abs(now.x - m_pressPoint.x) <= GetSystemMetrics(SM_CXDRAG) / 2 &&
        std::abs(now.y - m_pressPoint.y) <= GetSystemMetrics(SM_CYDRAG) / 2)
        return;
    m_bPressed = false;
    // The system's move loop, from where the press was: the strip follows the
    // pointer exactly, the drag distance included.
    POINT start = m_pressPoint;
    ClientToScreen(m_hWnd, &start);
    ReleaseCapture();
    SendMessageW(m_hWnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(start.x, start.y));
}

void CStripWindow::OnTimer()
{
    // Collects, recomputes, alerts and keeps; the redraw follows FeeChanged,
    // and an open usage window follows the count.
    m_controller.OnTick();
}

void CStripWindow::OnLButtonDblClk()
{
    m_controller.ToggleStartPause();
}

void CStripWindow::ShowPopupMenu()
{
    const MeterSettings& settings = Model().Settings();
    ShowTrayMenu(m_hWnd, m_hInstance,
                 TrayMenuMarks(settings.bMeterVisible, settings.nSpeed, Model().RunState()));
}

LRESULT CStripWindow::OnTrayNotify(WPARAM wParam, LPARAM lParam)
{
    if (wParam != m_trayIcon.Id())
        return 0;
    switch (LOWORD(lParam)) {
    case WM_RBUTTONUP:
        ShowPopupMenu();
        break;
    case WM_LBUTTONDBLCLK:
        SetForegroundWindow(m_hWnd);
        SendMessageW(m_hWnd, WM_SHOWMETER, 0, 0);
        break;
    default:
        break;
    }
    return 1;
}

bool CStripWindow::Notify(const std::string& title, const std::string& text)
{
    return m_trayIcon.ShowBalloon(Widen(title), Widen(text));
}

void CStripWindow::Log(const std::string& line)
{
    LogLine(Widen("gavelstrand: " + line));
}

void CStripWindow::ShowBox(const std::string& text)
{
    // Its line goes to the log; the box blocks nothing.
    ShowAppMessageAside(text);
}

void CStripWindow::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(m_hWnd, &ps);
    RECT client{};
    GetClientRect(m_hWnd, &client);
    PaintStrip(hdc, ComposeNow(), client.right, client.bottom);
    EndPaint(m_hWnd, &ps);
}

LRESULT CALLBACK CStripWindow::WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<CStripWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->m_hWnd = hWnd;
    }
    auto* self = reinterpret_cast<CStripWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(hWnd, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT CStripWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == ShowStripMessage()) {
        // A second copy was started: this one shows its strip instead.
        OnShowMeter();
        return 0;
    }
    if (message == ExitMessage() && message != 0) {
        // The installer or the uninstaller is about to replace or remove the
        // program: the same exit as the menu's, its state saved.
        if (!m_bExitRequested)
            OnTrayExit();
        return 0;
    }
    if (message == SaveRecordsMessage() && message != 0) {
        // `gavelstrand --usage` reads the kept files: everything counted first.
        m_controller.SaveRecords();
        return kRecordsSaved;
    }
    if (message == m_taskbarCreated && m_taskbarCreated != 0) {
        // The taskbar restarted and forgot every icon.
        m_trayIcon.ReAddIcon();
        return 0;
    }
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        return 1; // the paint covers every pixel
    case WM_PRINTCLIENT: {
        // PrintWindow and the like: the same pixels into their context.
        RECT client{};
        GetClientRect(m_hWnd, &client);
        PaintStrip(reinterpret_cast<HDC>(wParam), ComposeNow(), client.right, client.bottom);
        return 0;
    }
    case WM_LBUTTONDOWN:
        // A press on the strip may become a drag; the capture brings its release.
        m_bPressed = true;
        m_pressPoint = {short(LOWORD(lParam)), short(HIWORD(lParam))};
        SetCapture(m_hWnd);
        return 0;
    case WM_LBUTTONUP:
        m_bPressed = false;
        ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        m_bPressed = false;
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(wParam, lParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk();
        return 0;
    case WM_RBUTTONUP:
        ShowPopupMenu();
        return 0;
    case WM_TIMER:
        OnTimer();
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
            OnCommand(IDM_ABOUTBOX);
            return 0;
        }
        break;
    case WM_CLOSE:
        // Alt+F4 or the system menu's Close only hides the strip.
        m_controller.CloseMeter();
        return 0;
    case WM_TRAYNOTIFY:
        return OnTrayNotify(wParam, lParam);
    case WM_SHOWMETER:
        OnShowMeter();
        return 0;
    case WM_QUERYENDSESSION:
        m_controller.SaveNow();
        return TRUE;
    case WM_ENDSESSION:
        if (wParam)
            m_controller.SaveNow();
        return 0;
    case WM_ENTERSIZEMOVE:
        GetWindowRect(m_hWnd, &m_moveStart);
        break;
    case WM_EXITSIZEMOVE: {
        // A drag ended: where the strip was dropped is kept.
        RECT now{};
        if (!m_bDestroyed && GetWindowRect(m_hWnd, &now) &&
            (now.left != m_moveStart.left || now.top != m_moveStart.top))
            m_controller.StripDropped(now.left, now.top);
        break;
    }
    case kWmDpiChanged:
        ResizeForDpi(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_DESTROY:
        m_trayIcon.RemoveIcon();
        KillTimer(m_hWnd, kUpdateTimer);
        if (m_bDestroyed)
            PostQuitMessage(0);
        // A modal loop still running may swallow the quit; the thread's
        // timer keeps waking the program's own loop until it sees the exit.
        if (m_bExitRequested)
            SetTimer(nullptr, 0, kExitWakeMs, nullptr);
        return 0;
    case WM_NCDESTROY:
        m_hWnd = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

void CStripWindow::Redraw()
{
    if (m_hWnd && !m_bDestroyed) {
        InvalidateRect(m_hWnd, nullptr, FALSE);
        UpdateWindow(m_hWnd);
    }
}

void CStripWindow::SetUpdateTimer(int periodMs)
{
    if (!m_hWnd)
        return;
    if (periodMs > 0)
        SetTimer(m_hWnd, kUpdateTimer, UINT(periodMs), nullptr);
    else
        KillTimer(m_hWnd, kUpdateTimer);
}
