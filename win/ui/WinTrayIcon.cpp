/*
 * Wraps one notification-area icon around a NOTIFYICONDATAW kept in m_nid. Create fills it in and
 * adds the icon; later calls reuse it with only the flags their operation needs. m_bCreated
 * records that Create had a valid owner, and m_bEnabled records that the shell holds the icon now.
 * The destructor removes the icon.
 */
#include "WinTrayIcon.h"

#include <algorithm>

void CTrayIcon::CopyTip(wchar_t (&dst)[128], const std::wstring& tip)
{
    // The buffer keeps 127 characters plus the terminator.
    size_t n = std::min(tip.size(), std::size(dst) - 1);
    // Never half of a surrogate pair.
    if (n > 0 && n < tip.size() && IS_HIGH_SURROGATE(tip[n - 1]))
        --n;
    std::copy_n(tip.data(), n, dst);
    dst[n] = L'\0';
}

bool CTrayIcon::Create(HWND owner, UINT callbackMessage, HICON icon, const std::wstring& tip,
                       UINT id)
{
    if (!owner || !IsWindow(owner))
        return m_bEnabled = false;
    m_nid = NOTIFYICONDATAW{};
    m_nid.cbSize = sizeof(NOTIFYICONDATAW);
    m_nid.hWnd = owner;
    m_nid.uID = id;
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_nid.uCallbackMessage = callbackMessage;
    m_nid.hIcon = icon;
    CopyTip(m_nid.szTip, tip);
    // Set before the shell is asked, so ReAddIcon can retry after a refusal.
    m_bCreated = true;
    m_bEnabled = Shell_NotifyIconW(NIM_ADD, &m_nid) != FALSE;
    return m_bEnabled;
}

bool CTrayIcon::SetTooltipText(const std::wstring& tip)
{
    // Stored even while the icon is disabled, so a later ReAddIcon shows the new tip.
    CopyTip(m_nid.szTip, tip);
    if (!m_bEnabled)
        return false;
    // Only the tip changes; icon and callback stay as they were.
    m_nid.uFlags = NIF_TIP;
    return Shell_NotifyIconW(NIM_MODIFY, &m_nid) != FALSE;
}

bool CTrayIcon::ReAddIcon()
{
    if (!m_bCreated)
        return false;
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_bEnabled = Shell_NotifyIconW(NIM_ADD, &m_nid) != FALSE;
    return m_bEnabled;
}

void CTrayIcon::RemoveIcon()
{
    if (!m_bEnabled)
        return;
    // NIM_DELETE identifies the icon by hWnd and uID alone.
    m_nid.uFlags = 0;
    Shell_NotifyIconW(NIM_DELETE, &m_nid);
    m_bEnabled = false;
}

bool CTrayIcon::ShowBalloon(const std::wstring& title, const std::wstring& text)
{
    if (!m_bEnabled)
        return false;
    // A copy, so the balloon's flags and texts never stay in m_nid for later adds and changes.
    NOTIFYICONDATAW balloon = m_nid;
    balloon.uFlags = NIF_INFO;
    balloon.dwInfoFlags = NIIF_INFO;
    const size_t titleLength = std::min(title.size(), std::size(balloon.szInfoTitle) - 1);
    std::copy_n(title.data(), titleLength, balloon.szInfoTitle);
    balloon.szInfoTitle[titleLength] = L'\0';
    const size_t textLength = std::min(text.size(), std::size(balloon.szInfo) - 1);
    std::copy_n(text.data(), textLength, balloon.szInfo);
    balloon.szInfo[textLength] = L'\0';
    return Shell_NotifyIconW(NIM_MODIFY, &balloon) != FALSE;
}
