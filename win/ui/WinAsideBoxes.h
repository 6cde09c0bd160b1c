#pragma once

#include "WinMessageBox.h"

#include <cstddef>
#include <string_view>

// Message boxes that stop nothing: each stands on a thread of its own with no
// owner window, so the thread that asked for it (the strip's: counting, the
// update timer, the tray) goes on at once while the box is open. A box of the
// same caption and text still open is not shown again; its line goes to the
// log all the same, on the caller's thread.

// The caption of the capture's alerts.
constexpr const wchar_t* kAlertCaption = L"Alert!";

void ShowMessageAside(const MessageBoxCall& call);
// A capture alert: caption "Alert!", OK, no icon, shown aside.
void ShowAlert(std::string_view textUtf8);
// The framework box (the program's title, OK, the given icon), shown aside.
void ShowAppMessageAside(std::string_view textUtf8, UINT icon = MB_ICONEXCLAMATION);
// How many of these boxes are open now.
size_t OpenAsideBoxes();
// The program ends: closes the boxes still open and waits for their threads,
// a few seconds at most (then the end of the process ends them).
void CloseAsideBoxes();
