#pragma once

#include "MeterCommand.h"
#include "MeterWindow.h"
#include "StripLayout.h"
#include "WinTrayIcon.h"
#include "WinUsageWindow.h"

#include <windows.h>

#include <optional>
#include <string>

class CMeterController;
class CMeterModel;
class CWinDialog;

// Messages private to the program.
constexpr UINT WM_TRAYNOTIFY = WM_USER + 10;
constexpr UINT WM_SHOWMETER = WM_USER + 11;

// The meter strip: a 139 x 22 (at 96 dpi) layered, topmost tool window above
// the taskbar's notification area, with the tray icon and the popup menu. It
// draws the meter and passes the user's input to the controller it is
// attached to, which tells it what to show (IMeterWindow).
class CStripWindow : private IMeterWindow
{
public:
    CStripWindow(HINSTANCE hInstance, CMeterController& controller);
    ~CStripWindow() override;
    CStripWindow(const CStripWindow&) = delete;
    CStripWindow& operator=(const CStripWindow&) = delete;

    // Makes the window and starts the controller: the kept settings and
    // measurement restored, the strip placed, shown unless hidden last time,
    // opacity and band applied, the capture opened, tray icon added. False
    // when the window could not be made.
    bool Create();
    HWND Handle() const { return m_hWnd; }

    void PlaceNearTray();
    void SetTransparency(int nPercent);
    void SetTopMost(int bTopMost);

    // Menu and system-menu commands, as WM_COMMAND delivers them (by id).
    void OnCommand(int nId);
    void OnCommand(MeterCommand command);
    void OnShowMeter();
    // The usage window ("사용량 보기"), open or not.
    const CUsageWindow& UsageWindow() const { return m_usage; }
    void OnTrayExit();
    void OnTimer();
    void OnLButtonDblClk();
    void ShowPopupMenu();
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);

    // The strip as composed now, before scaling.
    RgbImage ComposeNow() const;
    // Device pixels per logical pixel of the window's monitor.
    double ScaleRatio() const;
    const CTrayIcon& TrayIcon() const { return m_trayIcon; }
    // The exit command ran: the program's message loop ends (also when a
    // modal loop running at that moment swallowed the quit message).
    bool ExitRequested() const { return m_bExitRequested; }
    // The program's own message loop. Ends when the exit command ran: by the
    // quit message, or, where a modal loop running then swallowed it, at the
    // next message after that loop ended (the strip keeps a timer waking
    // this loop); also on any quit message.
    void RunMessageLoop();
    std::wstring TipText() const;

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnPaint();
    void OnMouseMove(WPARAM wParam, LPARAM lParam);
    void AddAboutItem();
    void CreateTrayIcon();
    void ResizeForDpi(int dpi, const RECT* suggested);

    // IMeterWindow: what the controller has the window do.
    void SetShown(bool bShown) override;
    void Place() override;
    void Redraw() override;
    void SetOpacity(int nPercent) override { SetTransparency(nPercent); }
    void SetTopMost(bool bTopMost) override { SetTopMost(int(bTopMost)); }
    void SetUpdateTimer(int periodMs) override;
    void SetTip(const std::string& text) override;
    void ShowBox(const std::string& text) override;
    bool Notify(const std::string& title, const std::string& text) override;
    void Log(const std::string& line) override;
    std::optional<MeterSettings> OpenSettings(const MeterSettings& settings,
                                              const SettingsContext& context) override;
    void OpenAbout(const std::string& note) override;
    bool RaiseUsage() override;
    void OpenUsage(const UsageView& view) override;
    bool IsUsageOpen() const override { return m_usage.IsOpen(); }
    void SetUsageView(const UsageView& view) override;
    void Close() override;

    const CMeterModel& Model() const;
    AppUsageView AppsOf(const UsageView& view) const;

    HINSTANCE m_hInstance;
    CMeterController& m_controller;
    HWND m_hWnd = nullptr;
    HICON m_hIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    StripSkin m_skin;
    CTrayIcon m_trayIcon;
    UINT m_taskbarCreated = 0;
    CWinDialog* m_pOpenSetup = nullptr; // the settings dialog while it runs
    CWinDialog* m_pOpenAbout = nullptr; // the About box while it runs
    CUsageWindow m_usage;
    bool m_bStarting = false; // Create runs the controller's start
    bool m_bDestroyed = false;
    bool m_bExitRequested = false;
    bool m_bPressed = false; // the left button went down on the strip and is still down
    POINT m_pressPoint{};    // where, in client coordinates
    RECT m_moveStart{};      // the window when the system's move loop began
};
