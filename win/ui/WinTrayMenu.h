#pragma once

#include "TrayMenuModel.h"
#include "WinMenuIds.h"

#include <windows.h>

#include <vector>

// The popup menu from menu resource IDR_TRAYMENU, marked from the meter's
// state on a fresh copy at every showing.

// Loads the resource and marks its popup (position 0) with the marks; the
// show/hide item becomes the bold default. Returns the loaded menu (the caller
// destroys it) or nullptr when the resource or its popup is missing.
HMENU LoadMarkedTrayMenu(HINSTANCE hInstance, const std::vector<TrayMenuMark>& marks);

// Shows the marked popup at the cursor for owner and returns when it closed;
// a chosen item reaches owner as WM_COMMAND. False when the menu is missing.
bool ShowTrayMenu(HWND owner, HINSTANCE hInstance, const std::vector<TrayMenuMark>& marks);
