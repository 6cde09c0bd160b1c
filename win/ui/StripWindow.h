#pragma once

#include "MeterCommand.h"
#include "MeterListener.h"
#include "StripLayout.h"
#include "WinTrayIcon.h"
#include "WinUsageWindow.h"

#include <windows.h>

class CMeterModel;
class CWinDialog;
class IStripListener;

// Messages private to the program.
constexpr UINT WM_TRAYNOTIFY = WM_USER + 10;
constexpr UINT WM_SHOWMETER = WM_USER + 11;

// The meter strip: a 139 x 22 (at 96 dpi) layered, topmost tool window above
// the taskbar's notification area, with the tray icon and the popup menu. It
// draws and commands the meter model it is attached to and listens to it
// (timer, redraw, alerts); what else happens goes to the strip's listener.
class CStripWindow : public IMeterListener
{
public:
    CStripWindow(HINSTANCE hInstance, IStripListener& listener);
    ~CStripWindow() override;
    CStripWindow(const CStripWindow&) = delete;
    CStripWindow& operator=(const CStripWindow&) = delete;

    // The model to show and command; set before Create. The window becomes
    // its listener.
    void Attach(CMeterModel& model);

    // Makes the window: placed, shown unless hidden last time, opacity and
    // band applied, tray icon added. False when the window could not be made.
    bool Create();
    HWND Handle() const { return m_hWnd; }

    void PlaceNearTray();
    void SetTransparency(int nPercent);
    void SetTopMost(int bTopMost);

    // Menu and system-menu commands, as WM_COMMAND delivers them (by id).
    void OnCommand(int nId);
    void OnCommand(MeterCommand command);
    void OnShowMeter();
    void OnTrayShowMeter();
    void OnTraySettings();
    void OnTrayUsage();
    // The usage window ("사용량 보기"), open or not.
    const CUsageWindow& UsageWindow() const { return m_usage; }
    void OnTrayExit();
    void OnTimer();
    void OnLButtonDblClk();
    void ShowPopupMenu();
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    // An alert for the user (UTF-8): a balloon from the tray icon, or, without
    // one, a line in the log and the debugger output.
    void ShowAlert(const std::string& title, const std::string& text);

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
    void UpdateTrayTip();
    void ResizeForDpi(int dpi, const RECT* suggested);

    void RedrawNow();

    // IMeterListener
    void CollectTraffic() override;
    void RunStateChanged(int32_t nRunState) override;
    void FeeChanged(int32_t nFee) override;
    void SettingsChanged(const MeterSettings& before) override;
    void UpdateTimerChanged(int periodMs) override;
    void Alert(const std::string& title, const std::string& text) override;
    void PeriodClosed(const ClosedPeriod& period) override;
    void SaveFailed(const std::string& text) override;
    void SaveRecovered(const std::string& text) override;

    HINSTANCE m_hInstance;
    IStripListener& m_listener;
    CMeterModel* m_pModel = nullptr;
    HWND m_hWnd = nullptr;
    HICON m_hIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    StripSkin m_skin;
    CTrayIcon m_trayIcon;
    UINT m_taskbarCreated = 0;
    CWinDialog* m_pOpenSetup = nullptr; // the settings dialog while it runs
    CWinDialog* m_pOpenAbout = nullptr; // the About box while it runs
    CUsageWindow m_usage;
    ULONGLONG m_usageShownMs = 0; // when the usage window was last given a view
    bool m_bDestroyed = false;
    bool m_bExitRequested = false;
    bool m_bPressed = false; // the left button went down on the strip and is still down
    POINT m_pressPoint{};    // where, in client coordinates
    RECT m_moveStart{};      // the window when the system's move loop began
};
