/*
 * Implements IDialogView over a live Win32 dialog. Each call looks the control up by its template
 * identifier through GetDlgItem, using the dialog handle read at that moment, and sends it the
 * standard edit, combo box, button or trackbar messages. Text goes in as UTF-8 and comes back as
 * UTF-16.
 */
#include "WinDialogView.h"

#include "WideText.h"
#include "WinMessageBox.h"

#include <commctrl.h>

#include <iterator>

std::u16string CWinDialogView::Text(DialogControl control) const
{
    HWND item = Item(control);
    // One extra character for the terminator that GetWindowTextW writes.
    std::wstring text(size_t(GetWindowTextLengthW(item)) + 1, L'\0');
    // Trimmed to the count actually copied, which excludes the terminator; for "abc" the buffer
    // holds 4 and the result 3.
    text.resize(size_t(GetWindowTextW(item, text.data(), int(text.size()))));
    return std::u16string(AsUtf16(text));
}

void CWinDialogView::SetText(DialogControl control, const std::string& text)
{
    SetWindowTextW(Item(control), Widen(text).c_str());
}

void CWinDialogView::SetItems(DialogControl control, const std::vector<std::string>& items)
{
    // Emptied first, so that calling again replaces the list instead of appending to it.
    Send(control, CB_RESETCONTENT);
    for (const std::string& item : items)
        Send(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
}

int CWinDialogView::ItemCount(DialogControl control) const
{
    return int(Send(control, CB_GETCOUNT));
}

int CWinDialogView::Selection(DialogControl control) const
{
    return int(Send(control, CB_GETCURSEL)); // CB_ERR is -1
}

void CWinDialogView::Select(DialogControl control, int nIndex)
{
    // An index of -1 clears the selection.
    Send(control, CB_SETCURSEL, WPARAM(nIndex));
}

bool CWinDialogView::IsChecked(DialogControl control) const
{
    return IsDlgButtonChecked(m_hWnd, int(control)) == BST_CHECKED;
}

void CWinDialogView::SetChecked(DialogControl control, bool bChecked)
{
    CheckDlgButton(m_hWnd, int(control), bChecked ? BST_CHECKED : BST_UNCHECKED);
}

void CWinDialogView::Enable(DialogControl control, bool bEnable)
{
    EnableWindow(Item(control), bEnable);
}

void CWinDialogView::SetRange(DialogControl control, int nMin, int nMax, int nPage)
{
    // FALSE: the range change does not redraw; the later TBM_SETPOS with TRUE redraws.
    Send(control, TBM_SETRANGE, FALSE, MAKELPARAM(nMin, nMax));
    Send(control, TBM_SETPAGESIZE, 0, nPage);
}

int CWinDialogView::Position(DialogControl control) const
{
    return int(Send(control, TBM_GETPOS));
}

void CWinDialogView::SetPosition(DialogControl control, int nPosition)
{
    Send(control, TBM_SETPOS, TRUE, nPosition);
}

void CWinDialogView::ShowPrompt(const std::string& text)
{
    ShowAppMessage(m_hWnd, text, MB_ICONEXCLAMATION);
}

void CWinDialogView::Focus(DialogControl control)
{
    HWND item = Item(control);
    SetFocus(item);
    wchar_t className[16]{};
    GetClassNameW(item, className, int(std::size(className)));
    // Only edit controls get their whole text selected; other classes just take the focus.
    if (lstrcmpiW(className, WC_EDITW) == 0)
        SendMessageW(item, EM_SETSEL, 0, -1);
}

void CWinDialogView::Accept()
{
    EndDialog(m_hWnd, IDOK);
}
