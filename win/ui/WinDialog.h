#pragma once

#include <windows.h>

#include <functional>
#include <string>

// A modal dialog from a template: the object behind the window, found again in
// every message. Subclasses answer their messages in OnMessage.
class CWinDialog
{
public:
    CWinDialog(HINSTANCE hInstance, int templateId)
        : m_hInstance(hInstance), m_templateId(templateId)
    {
    }
    virtual ~CWinDialog() = default;
    CWinDialog(const CWinDialog&) = delete;
    CWinDialog& operator=(const CWinDialog&) = delete;

    // Runs the dialog owned by owner; IDOK, IDCANCEL, or -1 when it could not be made.
    INT_PTR DoModal(HWND owner);
    HWND Handle() const { return m_hWnd; }

    // Tests: called with each dialog's window right after it is prepared,
    // before it shows (empty: nothing).
    static void SetOpenHook(std::function<void(HWND)> hook);

protected:
    // WM_INITDIALOG; TRUE gives the first tab stop the focus.
    virtual BOOL OnInitDialog() { return TRUE; }
    // Every other message; return TRUE when handled.
    virtual BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void EndDialog(INT_PTR result) { ::EndDialog(m_hWnd, result); }
    HWND Item(int id) const { return GetDlgItem(m_hWnd, id); }

    HINSTANCE m_hInstance;
    HWND m_hWnd = nullptr;

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    int m_templateId;
};

// The About box, template IDD_ABOUTBOX, with a note under its texts (how the
// program counts when that is not as expected; empty: no note, a shorter box).
class CAboutDlg : public CWinDialog
{
public:
    explicit CAboutDlg(HINSTANCE hInstance);

    std::string m_note; // UTF-8

protected:
    BOOL OnInitDialog() override;
};
