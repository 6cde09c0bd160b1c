/*
 * Connects the Win32 setup and protocols dialogs to the shared form rules. Each dialog builds a
 * CWinDialogView over its own m_hWnd and a form that drives that view. Button clicks and slider
 * moves are passed to the form's handlers. The setup dialog opens the protocols dialog nested,
 * copies its values in, and takes the choice back only on IDOK.
 */
#include "WinSetupDlg.h"

#include "MeterTypes.h"
#include "WideText.h"
#include "resource.h"

#include <algorithm>
#include <utility>

namespace {

// The shared rules name the controls by their identifiers in the templates.
constexpr std::pair<DialogControl, int> kControlIds[] = {
    {DialogControl::UnitSize, IDC_UNIT_SIZE},
    {DialogControl::UnitFee, IDC_UNIT_FEE},
    {DialogControl::Direction, IDC_DIRECTION},
    {DialogControl::Transparency, IDC_TRANSPARENCY},
    {DialogControl::TopMost, IDC_TOPMOST},
    {DialogControl::FeeUpdate, IDC_FEE_UPDATE},
    {DialogControl::ModePerUnit, IDC_MODE_PER_UNIT},
    {DialogControl::ModeBase, IDC_MODE_BASE},
    {DialogControl::BaseUnits, IDC_BASE_UNITS},
    {DialogControl::BaseFee, IDC_BASE_FEE},
    {DialogControl::TransparencyValue, IDC_TRANSPARENCY_VALUE},
    {DialogControl::FreeHours, IDC_FREE_HOURS},
    {DialogControl::Budget, IDC_BUDGET},
    {DialogControl::AtBudget, IDC_AT_BUDGET},
    {DialogControl::Ipv4, IDC_PROTOCOL_IPV4},
    {DialogControl::Ipv6, IDC_PROTOCOL_IPV6},
    {DialogControl::Interface, IDC_INTERFACE},
};
// The enumerators' values must equal the template ids, because CWinDialogView casts a
// DialogControl straight to an id; any mismatch fails the build.
static_assert(std::ranges::all_of(kControlIds,
                                  [](const auto& id) { return int(id.first) == id.second; }));

} // namespace

CSetupDlg::CSetupDlg(HINSTANCE hInstance)
    : CWinDialog(hInstance, IDD_SETUP), m_view(m_hWnd), m_form(*this, m_view)
{
}

BOOL CSetupDlg::OnInitDialog()
{
    m_form.Prepare();
    return TRUE; // "확인", the first tab stop, takes the focus
}

BOOL CSetupDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HSCROLL) {
        // Every WM_HSCROLL the dialog receives is treated as the transparency slider moving.
        m_form.OnTransparencyMoved();
        return TRUE;
    }
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return CWinDialog::OnMessage(message, wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDOK:
        // IDOK is not passed to the base, so the dialog does not end here; whether it closes is
        // left to the form's OnOk.
        m_form.OnOk();
        return TRUE;
    case IDC_MODE_PER_UNIT:
        m_form.OnMethodClicked(FEE_PER_UNIT);
        return TRUE;
    case IDC_MODE_BASE:
        m_form.OnMethodClicked(FEE_BASE_PACKAGE);
        return TRUE;
    case IDC_PROTOCOLS:
        OnBnClickedProtocols();
        return TRUE;
    default:
        // IDCANCEL and other clicks reach the base, which ends the dialog on IDCANCEL.
        return CWinDialog::OnMessage(message, wParam, lParam);
    }
}

void CSetupDlg::OnBnClickedProtocols()
{
    CProtocolsDlg dlg(m_hInstance);
    dlg.m_choice = m_captureChoice;
    dlg.m_interfaceNames = m_interfaceNames;
    dlg.m_note = m_protocolNote;
    // On cancel m_captureChoice keeps its earlier value.
    if (dlg.DoModal(m_hWnd) == IDOK)
        m_captureChoice = dlg.m_choice;
}

bool CSetupDlg::UpdateData(bool bSave)
{
    return m_form.Exchange(bSave);
}

void CSetupDlg::EnableBaseFields(int bEnable)
{
    m_form.EnableBaseFields(bEnable);
}

// The caller sets m_choice, m_interfaceNames and m_note after construction; Prepare reads the form
// only in OnInitDialog, during DoModal.
CProtocolsDlg::CProtocolsDlg(HINSTANCE hInstance)
    : CWinDialog(hInstance, IDD_PROTOCOLS), m_view(m_hWnd),
      m_form(m_choice, m_interfaceNames, m_view)
{
}

BOOL CProtocolsDlg::OnInitDialog()
{
    m_form.Prepare();

    HWND note = Item(IDC_PROTOCOL_NOTE);
    if (!m_note.empty()) {
        SetWindowTextW(note, Widen(m_note).c_str());
    } else {
        // No note: the dialog ends below the device list.
        RECT noteRect{};
        GetWindowRect(note, &noteRect);
        // Hidden rather than destroyed; the dialog then shrinks by the note's height, as the About
        // box does.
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
    // Every other message, IDCANCEL included, gets the base handling.
    if (message != WM_COMMAND || LOWORD(wParam) != IDOK)
        return CWinDialog::OnMessage(message, wParam, lParam);
    m_form.OnOk();
    return TRUE;
}
