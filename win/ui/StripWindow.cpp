#include "StripWindow.h"

#include "KeptPlace.h"
#include "MeterCommands.h"
#include "MeterModel.h"
#include "SetupFields.h"
#include "SingleInstance.h"
#include "StripListener.h"
#include "StripPlacement.h"
#include "StripScale.h"
#include "TrayMenuModel.h"
#include "TrayTip.h"
#include "WideText.h"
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

CStripWindow::CStripWindow(HINSTANCE hInstance, IStripListener& listener)
    : m_hInstance(hInstance), m_listener(listener), m_skin(LoadStripSkin(hInstance)),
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

void CStripWindow::Attach(CMeterModel& model)
{
    m_pModel = &model;
    model.SetListener(this);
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

    const MeterSettings& settings = m_pModel->Settings();
    // Where the user last dropped it, else by the tray.
    if (!PlaceAtKeptSpot(m_hWnd, settings))
        PlaceNearTray();
    SetTransparency(settings.nTransparency);
    SetTopMost(settings.bTopMost);
    if (settings.bMeterVisible)
        ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);

    // A measurement that was running when the program ended goes on counting.
    if (m_pModel->RunState() == RUN_RUNNING)
        m_pModel->StartUpdateTimer();

    m_taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    CreateTrayIcon();
    // Without a tray icon a strip kept hidden could never come back.
    if (!m_trayIcon.IsEnabled() && !m_pModel->Settings().bMeterVisible)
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
    return ComposeStrip(m_skin, m_pModel->RunState(), m_pModel->Fee());
}

std::wstring CStripWindow::TipText() const
{
    std::string tip = TrayTipText(*m_pModel, m_listener.TodayApps());
    const std::string note = m_listener.TipNote();
    if (!note.empty())
        tip += "\n" + note;
    return Widen(tip);
}

void CStripWindow::UpdateTrayTip()
{
    m_trayIcon.SetTooltipText(TipText());
}

void CStripWindow::OnCommand(int nId)
{
    if (const std::optional<MeterCommand> command = CommandOfMenuId(nId))
        OnCommand(*command);
}

void CStripWindow::OnCommand(MeterCommand command)
{
    switch (command) {
    case MeterCommand::ShowMeter:
        OnTrayShowMeter();
        break;
    case MeterCommand::Exit:
        OnTrayExit();
        return;
    case MeterCommand::Settings:
        OnTraySettings();
        break;
    case MeterCommand::Usage:
        OnTrayUsage();
        return;
    case MeterCommand::About: {
        if (m_pOpenAbout) {
            SetForegroundWindow(m_pOpenAbout->Handle());
            return;
        }
        CAboutDlg about(m_hInstance);
        about.m_note = m_listener.AboutNote();
        m_pOpenAbout = &about;
        about.DoModal(IsWindowVisible(m_hWnd) ? m_hWnd : nullptr);
        m_pOpenAbout = nullptr;
        return;
    }
    default:
        if (!RunMeterCommand(*m_pModel, command))
            return;
        break;
    }
    m_listener.OnModelChanged();
}

void CStripWindow::OnShowMeter()
{
    m_pModel->SetMeterVisible(true);
    ShowWindow(m_hWnd, SW_SHOW);
    m_listener.OnModelChanged();
}

void CStripWindow::OnTrayShowMeter()
{
    const bool bVisible = !m_pModel->Settings().bMeterVisible;
    m_pModel->SetMeterVisible(bVisible);
    ShowWindow(m_hWnd, bVisible ? SW_SHOW : SW_HIDE);
}

void CStripWindow::OnTraySettings()
{
    // One settings dialog at a time; a second request brings it to the front.
    if (m_pOpenSetup) {
        SetForegroundWindow(m_pOpenSetup->Handle());
        return;
    }
    CSetupDlg dlg(m_hInstance);
    FillSetupFields(dlg, m_pModel->Settings());
    dlg.m_interfaceNames = m_listener.InterfaceNames();
    dlg.m_protocolNote = m_listener.ProtocolNote();
    m_pOpenSetup = &dlg;
    const INT_PTR result = dlg.DoModal(IsWindowVisible(m_hWnd) ? m_hWnd : nullptr);
    m_pOpenSetup = nullptr;
    if (result != IDOK || m_bDestroyed)
        return;
    // The settings as they are now: the speed may have changed while the
    // dialog ran. The model charges what was counted under the old ones,
    // tells us (SettingsChanged) and stops a running measurement.
    m_pModel->ApplySettings(ConfirmedSettings(dlg, m_pModel->Settings()));
}

void CStripWindow::OnTrayUsage()
{
    const std::optional<UsageView> view = m_listener.CurrentUsage();
    if (!view) {
        ShowAppMessage(m_hWnd, "사용량 기록이 없어 보여 드릴 수 없습니다.");
        return;
    }
    m_usageShownMs = GetTickCount64();
    if (!m_usage.Open(*view, m_listener.CurrentApps(*view)))
        ShowAppMessage(m_hWnd, "사용량 창을 열지 못했습니다.");
}

void CStripWindow::OnTrayExit()
{
    // The measurement is kept as it stands; the stop below ends only this run.
    m_listener.OnExit();
    m_pModel->SaveAndFreeze();
    m_pModel->StopMeasuring();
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
    // Collects, recomputes, alerts and keeps; the redraw follows FeeChanged.
    m_pModel->OnUpdateTick();
    RedrawNow();
    m_listener.OnTick();
    // An open usage window follows the count every few seconds; closed, it
    // costs nothing.
    if (m_usage.IsOpen() && GetTickCount64() - m_usageShownMs >= ULONGLONG(kUsageWindowRefreshMs)) {
        m_usageShownMs = GetTickCount64();
        if (const std::optional<UsageView> view = m_listener.CurrentUsage())
            m_usage.SetView(*view, m_listener.CurrentApps(*view));
    }
}

void CStripWindow::OnLButtonDblClk()
{
    m_pModel->ToggleStartPause();
    m_listener.OnModelChanged();
}

void CStripWindow::ShowPopupMenu()
{
    const MeterSettings& settings = m_pModel->Settings();
    ShowTrayMenu(m_hWnd, m_hInstance,
                 TrayMenuMarks(settings.bMeterVisible, settings.nSpeed, m_pModel->RunState()));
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

void CStripWindow::ShowAlert(const std::string& title, const std::string& text)
{
    if (!m_trayIcon.ShowBalloon(Widen(title), Widen(text)))
        LogLine(Widen("gavelstrand: " + title + ": " + text));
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
    if (!self || !self->m_pModel)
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
        m_listener.OnSaveNow();
        m_pModel->SaveNow();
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
        m_pModel->SetMeterVisible(false);
        ShowWindow(m_hWnd, SW_HIDE);
        m_listener.OnModelChanged();
        return 0;
    case WM_TRAYNOTIFY:
        return OnTrayNotify(wParam, lParam);
    case WM_SHOWMETER:
        OnShowMeter();
        return 0;
    case WM_QUERYENDSESSION:
        m_listener.OnSaveNow();
        m_pModel->SaveNow();
        return TRUE;
    case WM_ENDSESSION:
        if (wParam) {
            m_listener.OnSaveNow();
            m_pModel->SaveNow();
        }
        return 0;
    case WM_ENTERSIZEMOVE:
        GetWindowRect(m_hWnd, &m_moveStart);
        break;
    case WM_EXITSIZEMOVE: {
        // A drag ended: where the strip was dropped is kept.
        RECT now{};
        if (!m_bDestroyed && GetWindowRect(m_hWnd, &now) &&
            (now.left != m_moveStart.left || now.top != m_moveStart.top))
            m_pModel->DropStripAt(now.left, now.top);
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

void CStripWindow::RedrawNow()
{
    if (m_hWnd && !m_bDestroyed) {
        InvalidateRect(m_hWnd, nullptr, FALSE);
        UpdateWindow(m_hWnd);
    }
    UpdateTrayTip();
}

void CStripWindow::CollectTraffic()
{
    m_listener.CollectTraffic();
}

void CStripWindow::RunStateChanged(int32_t)
{
    RedrawNow();
}

void CStripWindow::FeeChanged(int32_t)
{
    RedrawNow();
}

void CStripWindow::SettingsChanged(const MeterSettings& before)
{
    const MeterSettings& now = m_pModel->Settings();
    if (now.nTransparency != before.nTransparency)
        SetTransparency(now.nTransparency);
    if (now.bTopMost != before.bTopMost)
        SetTopMost(now.bTopMost);
    RedrawNow();
    m_listener.OnSettingsChanged(before);
}

void CStripWindow::UpdateTimerChanged(int periodMs)
{
    if (!m_hWnd)
        return;
    if (periodMs > 0)
        SetTimer(m_hWnd, kUpdateTimer, UINT(periodMs), nullptr);
    else
        KillTimer(m_hWnd, kUpdateTimer);
}

void CStripWindow::Alert(const std::string& title, const std::string& text)
{
    ShowAlert(title, text);
}

void CStripWindow::PeriodClosed(const ClosedPeriod&)
{
    RedrawNow();
}

void CStripWindow::SaveFailed(const std::string& text)
{
    // Said once per run of failures: a box would stop the counting behind it.
    ShowAlert("gavelstrand", text);
}

void CStripWindow::SaveRecovered(const std::string& text)
{
    LogLine(Widen("gavelstrand: " + text));
}
