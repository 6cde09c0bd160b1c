#include "WinSetupDlg.h"

#include "DialogExchange.h"
#include "MeterSettings.h"
#include "SetupFields.h"
#include "WideText.h"
#include "WinMessageBox.h"
#include "resource.h"

#include <commctrl.h>

// The shared exchange names the controls by their identifiers.
static_assert(
    int(SetupControl::UnitSize) == IDC_UNIT_SIZE && int(SetupControl::UnitFee) == IDC_UNIT_FEE &&
    int(SetupControl::Direction) == IDC_DIRECTION && int(SetupControl::TopMost) == IDC_TOPMOST &&
    int(SetupControl::FeeUpdate) == IDC_FEE_UPDATE &&
    int(SetupControl::BaseUnits) == IDC_BASE_UNITS && int(SetupControl::BaseFee) == IDC_BASE_FEE &&
    int(SetupControl::FreeHours) == IDC_FREE_HOURS && int(SetupControl::Budget) == IDC_BUDGET &&
    int(SetupControl::AtBudget) == IDC_AT_BUDGET);

namespace {

void FillList(HWND box, const std::vector<std::string>& items)
{
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items)
        SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
}

} // namespace

CSetupDlg::CSetupDlg(HINSTANCE hInstance) : CWinDialog(hInstance, IDD_SETUP) {}

BOOL CSetupDlg::OnInitDialog()
{
    // First exchange towards the controls; the lists are still empty.
    UpdateData(false);

    HWND slider = Item(IDC_TRANSPARENCY);
    SendMessageW(slider, TBM_SETRANGE, FALSE, MAKELPARAM(kMinTransparency, kMaxTransparency));
    SendMessageW(slider, TBM_SETPAGESIZE, 0, (kMaxTransparency - kMinTransparency) / 5);
    SendMessageW(slider, TBM_SETPOS, TRUE, m_nTransparency);
    ShowTransparency(m_nTransparency);

    FillList(Item(IDC_DIRECTION), DirectionItems());
    // Billing day items: their indexes are the billing day choices.
    FillList(Item(IDC_FEE_UPDATE), BillingDayItems());

    EnableBaseFields(m_nFeeMode);
    UpdateData(false);
    return TRUE; // "확인", the first tab stop, takes the focus
}

BOOL CSetupDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HSCROLL) {
        ShowTransparency(int(SendMessageW(Item(IDC_TRANSPARENCY), TBM_GETPOS, 0, 0)));
        return TRUE;
    }
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return CWinDialog::OnMessage(message, wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDOK:
        OnBnClickedOk();
        return TRUE;
    case IDC_MODE_PER_UNIT:
        // Validates every field first; the method changes whatever the outcome.
        UpdateData(true);
        EnableBaseFields(0);
        m_nFeeMode = 0;
        return TRUE;
    case IDC_MODE_BASE:
        UpdateData(true);
        EnableBaseFields(1);
        m_nFeeMode = 1;
        return TRUE;
    case IDC_PROTOCOLS:
        OnBnClickedProtocols();
        return TRUE;
    default:
        return CWinDialog::OnMessage(message, wParam, lParam);
    }
}

void CSetupDlg::OnBnClickedOk()
{
    // This exchange and the one in OnOK both run, so a refused field is
    // reported twice before the dialog gives up on closing.
    UpdateData(true);
    m_nTransparency = int(SendMessageW(Item(IDC_TRANSPARENCY), TBM_GETPOS, 0, 0));
    OnOK();
}

void CSetupDlg::OnOK()
{
    if (!UpdateData(true))
        return;
    // The meter divides by the unit size: anything below 1 never leaves the dialog.
    if (m_nUnitSize < kMinUnitSize) {
        RefuseEdit(IDC_UNIT_SIZE, kUnitSizePrompt);
        return;
    }
    EndDialog(IDOK);
}

void CSetupDlg::OnBnClickedProtocols()
{
    CProtocolsDlg dlg(m_hInstance);
    dlg.m_choice = m_captureChoice;
    dlg.m_interfaceNames = m_interfaceNames;
    dlg.m_note = m_protocolNote;
    if (dlg.DoModal(m_hWnd) == IDOK)
        m_captureChoice = dlg.m_choice;
}

void CSetupDlg::ShowTransparency(int nPercent)
{
    SetDlgItemTextW(m_hWnd, IDC_TRANSPARENCY_VALUE, std::to_wstring(nPercent).c_str());
}

bool CSetupDlg::UpdateData(bool bSave)
{
    return ExchangeSetupFields(*this, bSave);
}

std::wstring CSetupDlg::ItemText(int id) const
{
    HWND item = Item(id);
    std::wstring text(size_t(GetWindowTextLengthW(item)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(item, text.data(), int(text.size()))));
    return text;
}

void CSetupDlg::RefuseEdit(int id, const char* prompt)
{
    ShowAppMessage(m_hWnd, prompt, MB_ICONEXCLAMATION);
    SetFocus(Item(id));
    SendMessageW(Item(id), EM_SETSEL, 0, -1);
}

bool CSetupDlg::ExchangeInt(SetupControl control, int32_t& nValue, bool bSave)
{
    const int id = int(control);
    if (!bSave) {
        SetDlgItemTextW(m_hWnd, id, Widen(FormatIntField(nValue)).c_str());
        return true;
    }
    const std::optional<int32_t> parsed = ParseIntField(AsUtf16(ItemText(id)));
    if (!parsed) {
        RefuseEdit(id, kIntPrompt);
        return false;
    }
    nValue = *parsed;
    return true;
}

bool CSetupDlg::ExchangeFloat(SetupControl control, float& fValue, bool bSave)
{
    const int id = int(control);
    if (!bSave) {
        SetDlgItemTextW(m_hWnd, id, Widen(FormatFloatField(fValue)).c_str());
        return true;
    }
    const std::optional<float> parsed = ParseFloatField(AsUtf16(ItemText(id)));
    if (!parsed) {
        RefuseEdit(id, kFloatPrompt);
        return false;
    }
    fValue = *parsed;
    return true;
}

void CSetupDlg::ExchangeListIndex(SetupControl control, int32_t& nIndex, bool bSave)
{
    const int id = int(control);
    HWND box = Item(id);
    if (bSave) {
        nIndex = int32_t(SendMessageW(box, CB_GETCURSEL, 0, 0)); // CB_ERR is -1
        return;
    }
    const int count = int(SendMessageW(box, CB_GETCOUNT, 0, 0));
    SendMessageW(box, CB_SETCURSEL, WPARAM(ListIndexToControl(nIndex, count)), 0);
}

void CSetupDlg::ExchangeCheck(SetupControl control, int32_t& bValue, bool bSave)
{
    const int id = int(control);
    if (bSave) {
        bValue = IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED ? 1 : 0;
        return;
    }
    // The box has two states; the in-between value 2 shows as ticked.
    CheckDlgButton(m_hWnd, id, CheckStateToControl(bValue) != 0 ? BST_CHECKED : BST_UNCHECKED);
}

void CSetupDlg::ExchangeText(SetupControl control, std::string& text, bool bSave)
{
    const int id = int(control);
    if (!bSave) {
        SetDlgItemTextW(m_hWnd, id, Widen(text).c_str());
        return;
    }
    std::string typed = Narrow(ItemText(id));
    const size_t first = typed.find_first_not_of(" \t");
    const size_t last = typed.find_last_not_of(" \t");
    text = first == std::string::npos ? std::string() : typed.substr(first, last - first + 1);
}

void CSetupDlg::RefuseField(SetupControl control, const char* prompt)
{
    RefuseEdit(int(control), prompt);
}

void CSetupDlg::ExchangeRadio(int32_t& nIndex, bool bSave)
{
    const int buttons[] = {IDC_MODE_PER_UNIT, IDC_MODE_BASE};
    if (bSave) {
        nIndex = -1;
        for (int i = 0; i < 2; ++i)
            if (IsDlgButtonChecked(m_hWnd, buttons[i]) == BST_CHECKED)
                nIndex = i;
        return;
    }
    const int selected = RadioIndexToControl(nIndex, 2);
    for (int i = 0; i < 2; ++i)
        CheckDlgButton(m_hWnd, buttons[i], i == selected ? BST_CHECKED : BST_UNCHECKED);
}

void CSetupDlg::EnableBaseFields(int bEnable)
{
    const bool bOn = bEnable != 0;
    m_nModeRadio = bOn ? 1 : 0;
    EnableWindow(Item(IDC_BASE_FEE), bOn);
    EnableWindow(Item(IDC_BASE_UNITS), bOn);
}

CProtocolsDlg::CProtocolsDlg(HINSTANCE hInstance) : CWinDialog(hInstance, IDD_PROTOCOLS) {}

BOOL CProtocolsDlg::OnInitDialog()
{
    CheckDlgButton(m_hWnd, IDC_PROTOCOL_IPV4, m_choice.bIpv4 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_hWnd, IDC_PROTOCOL_IPV6, m_choice.bIpv6 ? BST_CHECKED : BST_UNCHECKED);
    const InterfaceList items = InterfaceItems(m_interfaceNames, m_choice.strInterface);
    FillList(Item(IDC_INTERFACE), items.labels);
    m_values = items.values;
    SendMessageW(Item(IDC_INTERFACE), CB_SETCURSEL, WPARAM(items.selected), 0);

    HWND note = Item(IDC_PROTOCOL_NOTE);
    if (!m_note.empty()) {
        SetWindowTextW(note, Widen(m_note).c_str());
    } else {
        // No note: the dialog ends below the device list.
        RECT noteRect{};
        GetWindowRect(note, &noteRect);
        ShowWindow(note, SW_HIDE);
        RECT dialog{};
        GetWindowRect(m_hWnd, &dialog);
        SetWindowPos(m_hWnd, nullptr, 0, 0, dialog.right - dialog.left,
                     dialog.bottom - dialog.top - (noteRect.bottom - noteRect.top),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return TRUE;
}

BOOL CProtocolsDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COMMAND || LOWORD(wParam) != IDOK)
        return CWinDialog::OnMessage(message, wParam, lParam);
    const bool ipv4 = IsDlgButtonChecked(m_hWnd, IDC_PROTOCOL_IPV4) == BST_CHECKED;
    const bool ipv6 = IsDlgButtonChecked(m_hWnd, IDC_PROTOCOL_IPV6) == BST_CHECKED;
    if (!ipv4 && !ipv6) {
        ShowAppMessage(m_hWnd, kNoProtocolPrompt, MB_ICONEXCLAMATION);
        SetFocus(Item(IDC_PROTOCOL_IPV4));
        return TRUE;
    }
    m_choice.bIpv4 = ipv4;
    m_choice.bIpv6 = ipv6;
    const LRESULT selected = SendMessageW(Item(IDC_INTERFACE), CB_GETCURSEL, 0, 0);
    m_choice.strInterface =
        selected >= 0 && size_t(selected) < m_values.size() ? m_values[size_t(selected)] : "";
    EndDialog(IDOK);
    return TRUE;
}
