#include "WinDialog.h"

#include "resource.h"

namespace {

std::function<void(HWND)>& OpenHook()
{
    static std::function<void(HWND)> hook;
    return hook;
}

} // namespace

void CWinDialog::SetOpenHook(std::function<void(HWND)> hook)
{
    OpenHook() = std::move(hook);
}

INT_PTR CWinDialog::DoModal(HWND owner)
{
    return DialogBoxParamW(m_hInstance, MAKEINTRESOURCEW(m_templateId), owner, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

BOOL CWinDialog::OnMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK CWinDialog::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CWinDialog*>(lParam);
        SetWindowLongPtrW(hWnd, DWLP_USER, lParam);
        self->m_hWnd = hWnd;
        const BOOL result = self->OnInitDialog();
        if (OpenHook())
            OpenHook()(hWnd);
        return result;
    }
    auto* self = reinterpret_cast<CWinDialog*>(GetWindowLongPtrW(hWnd, DWLP_USER));
    if (!self)
        return FALSE;
    const BOOL handled = self->OnMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY)
        self->m_hWnd = nullptr;
    return handled;
}

CAboutDlg::CAboutDlg(HINSTANCE hInstance) : CWinDialog(hInstance, IDD_ABOUTBOX) {}
