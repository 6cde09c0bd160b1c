#pragma once

#include "DialogView.h"

#include <windows.h>

// A Win32 dialog's controls as the shared dialog rules see them (IDialogView):
// a DialogControl is the control's identifier in the dialog's template.
// Refusal prompts are the program's boxes over the dialog.
class CWinDialogView : public IDialogView
{
public:
    // hWnd: the dialog's window handle, read at each call (set once the
    // dialog exists).
    explicit CWinDialogView(const HWND& hWnd) : m_hWnd(hWnd) {}

    std::u16string Text(DialogControl control) const override;
    void SetText(DialogControl control, const std::string& text) override;
    void SetItems(DialogControl control, const std::vector<std::string>& items) override;
    int ItemCount(DialogControl control) const override;
    int Selection(DialogControl control) const override;
    void Select(DialogControl control, int nIndex) override;
    bool IsChecked(DialogControl control) const override;
    void SetChecked(DialogControl control, bool bChecked) override;
    void Enable(DialogControl control, bool bEnable) override;
    void SetRange(DialogControl control, int nMin, int nMax, int nPage) override;
    int Position(DialogControl control) const override;
    void SetPosition(DialogControl control, int nPosition) override;
    void ShowPrompt(const std::string& text) override;
    void Focus(DialogControl control) override;
    void Accept() override;

private:
    HWND Item(DialogControl control) const { return GetDlgItem(m_hWnd, int(control)); }
    LRESULT Send(DialogControl control, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return SendMessageW(Item(control), message, wParam, lParam);
    }

    const HWND& m_hWnd;
};
