#include "WinTrayMenu.h"

#include "WideText.h"
#include "resource.h"

HMENU LoadMarkedTrayMenu(HINSTANCE hInstance, const std::vector<TrayMenuMark>& marks)
{
    HMENU menu = LoadMenuW(hInstance, MAKEINTRESOURCEW(IDR_TRAYMENU));
    if (!menu)
        return nullptr;
    HMENU popup = GetSubMenu(menu, 0);
    if (!popup) {
        DestroyMenu(menu);
        return nullptr;
    }
    // Text and flags in one step; by command, which also finds the speed submenu's items.
    for (const TrayMenuMark& mark : marks) {
        const UINT flags = MF_BYCOMMAND | MF_STRING | (mark.grayed ? MF_GRAYED : 0u) |
                           (mark.checked ? MF_CHECKED : 0u);
        ModifyMenuW(popup, UINT(MenuIdOf(mark.command)), flags, UINT_PTR(MenuIdOf(mark.command)),
                    Widen(mark.text).c_str());
    }
    SetMenuDefaultItem(popup, 0, TRUE);
    return menu;
}

bool ShowTrayMenu(HWND owner, HINSTANCE hInstance, const std::vector<TrayMenuMark>& marks)
{
    HMENU menu = LoadMarkedTrayMenu(hInstance, marks);
    if (!menu)
        return false;
    POINT cursor{};
    GetCursorPos(&cursor);
    // The menu closes on a click elsewhere only when its owner is in front.
    SetForegroundWindow(owner);
    TrackPopupMenu(GetSubMenu(menu, 0), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, cursor.x,
                   cursor.y, 0, owner, nullptr);
    PostMessageW(owner, WM_NULL, 0, 0);
    DestroyMenu(menu);
    return true;
}
