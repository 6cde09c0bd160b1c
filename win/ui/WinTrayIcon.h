#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <string>

// The icon in the taskbar's notification area, identifier IDR_TRAYMENU (129).
// Its mouse notices arrive at the owner window as the callback message with
// the identifier in wParam and the mouse message in lParam.
class CTrayIcon
{
public:
    CTrayIcon() = default;
    ~CTrayIcon() { RemoveIcon(); }
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;

    // Adds the icon; false (and disabled) when the shell refuses it.
    bool Create(HWND owner, UINT callbackMessage, HICON icon, const std::wstring& tip, UINT id);
    // Changes the tip; longer than the shell holds, it is cut at a character.
    bool SetTooltipText(const std::wstring& tip);
    // Adds the icon again after the taskbar restarted (the shell forgot it).
    bool ReAddIcon();
    // A balloon notification from the icon (alerts); false when there is no icon.
    bool ShowBalloon(const std::wstring& title, const std::wstring& text);
    void RemoveIcon();
    bool IsEnabled() const { return m_bEnabled; }
    UINT Id() const { return m_nid.uID; }

private:
    static void CopyTip(wchar_t (&dst)[128], const std::wstring& tip);

    NOTIFYICONDATAW m_nid{};
    bool m_bCreated = false; // Create was given an owner
    bool m_bEnabled = false; // the shell holds the icon now
};
