/*
 * Runs modal dialogs from templates and ties each Win32 dialog window to the CWinDialog object
 * behind it. DoModal hands the object's pointer to DialogProc, which keeps it in the window's
 * DWLP_USER slot at WM_INITDIALOG and passes every later message to the virtual OnMessage. Each
 * new dialog is prepared by OnInitDialog, then centred, then given to the shared open hook, in
 * that order. m_hWnd is set before OnInitDialog and cleared at WM_NCDESTROY.
 */
#include "WinDialog.h"

#include "WideText.h"
#include "resource.h"

#include <algorithm>

namespace {

// A function-local static, so the hook exists on first use; one hook serves every dialog.
std::function<void(HWND)>& OpenHook()
{
    static std::function<void(HWND)> hook;
    return hook;
}

// Centres the dialog over its owner, or over the work area when it has none
// (or the owner is hidden), and keeps it inside that monitor's work area.
void CentreDialog(HWND hWnd)
{
    HWND owner = GetWindow(hWnd, GW_OWNER);
    const bool overOwner = owner && IsWindowVisible(owner);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(overOwner ? owner : hWnd, MONITOR_DEFAULTTOPRIMARY),
                    &monitor);
    const RECT work = monitor.rcWork;
    RECT around = work;
    if (overOwner)
        GetWindowRect(owner, &around);
    RECT dialog{};
    GetWindowRect(hWnd, &dialog);
    const int width = dialog.right - dialog.left;
    const int height = dialog.bottom - dialog.top;
    // Centre of the surrounding rectangle: an owner spanning 100..900 with a dialog 400 wide gives
    // left (100 + 900 - 400) / 2 = 300.
    int left = (around.left + around.right - width) / 2;
    int top = (around.top + around.bottom - height) / 2;
    // Keeps the right and bottom edges inside the work area; a dialog larger than the work area is
    // pinned to its left and top, because std::max is applied last.
    left = std::max(int(work.left), std::min(left, int(work.right) - width));
    top = std::max(int(work.top), std::min(top, int(work.bottom) - height));
    SetWindowPos(hWnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

void CWinDialog::SetOpenHook(std::function<void(HWND)> hook)
{
    OpenHook() = std::move(hook);
}

INT_PTR CWinDialog::DoModal(HWND owner)
{
    // The object's pointer arrives at DialogProc as WM_INITDIALOG's lParam.
    return DialogBoxParamW(m_hInstance, MAKEINTRESOURCEW(m_templateId), owner, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

BOOL CWinDialog::OnMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        // The command's id becomes DoModal's return value.
        EndDialog(LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK CWinDialog::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CWinDialog*>(lParam);
        // Kept in the window so that later messages, which carry no lParam pointer, find the
        // object again.
        SetWindowLongPtrW(hWnd, DWLP_USER, lParam);
        // Set before OnInitDialog, so Item() and views that read m_hWnd work there.
        self->m_hWnd = hWnd;
        const BOOL result = self->OnInitDialog();
        // Centred after OnInitDialog because that may resize the dialog, as CAboutDlg does.
        CentreDialog(hWnd);
        if (OpenHook())
            OpenHook()(hWnd);
        return result;
    }
    auto* self = reinterpret_cast<CWinDialog*>(GetWindowLongPtrW(hWnd, DWLP_USER));
    // Messages that arrive before WM_INITDIALOG find no pointer and get the dialog manager's
    // default handling.
    if (!self)
        return FALSE;
    const BOOL handled = self->OnMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY)
        self->m_hWnd = nullptr;
    return handled;
}

CAboutDlg::CAboutDlg(HINSTANCE hInstance) : CWinDialog(hInstance, IDD_ABOUTBOX) {}

BOOL CAboutDlg::OnInitDialog()
{
    HWND note = Item(IDC_ABOUT_NOTE);
    if (!m_note.empty()) {
        SetWindowTextW(note, Widen(m_note).c_str());
        return TRUE;
    }
    // No note: the box ends below the texts.
    RECT noteRect{};
    // Measured before the note is destroyed. With a dialog 300 tall and a note 40 tall, the box
    // becomes 260 tall.
    GetWindowRect(note, &noteRect);
    DestroyWindow(note);
    RECT dialog{};
    GetWindowRect(m_hWnd, &dialog);
    SetWindowPos(m_hWnd, nullptr, 0, 0, dialog.right - dialog.left,
                 dialog.bottom - dialog.top - (noteRect.bottom - noteRect.top),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}
