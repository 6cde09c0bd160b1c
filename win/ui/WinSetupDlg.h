#pragma once

#include "CaptureChoice.h"
#include "SetupFields.h"
#include "SetupForm.h"
#include "WinDialog.h"
#include "WinDialogView.h"

#include <cstdint>
#include <string>
#include <vector>

// The modal settings dialog "설정하기", template IDD_SETUP. The caller fills
// the value fields (FillSetupFields), runs DoModal and, on IDOK, reads them
// back (ConfirmedSettings). What the controls show, the checks and the confirm
// sequence are the shared rules' (CSetupForm), as in the Qt dialog; this
// window reports the user's clicks to them.
class CSetupDlg : public CWinDialog, public SetupValues
{
public:
    explicit CSetupDlg(HINSTANCE hInstance);

    // Fields to controls (false) or controls to fields with validation (true).
    // Returns false when a field was refused; the prompt has been shown then.
    bool UpdateData(bool bSaveAndValidate);
    void EnableBaseFields(int bEnable);

    // What the capture in use says about the protocols choice, shown in the
    // protocols dialog (empty: nothing). The brake is not built here: the
    // budget group's box shows m_bAtBudget disabled and keeps it as it is.
    std::string m_protocolNote;

protected:
    BOOL OnInitDialog() override;
    BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnBnClickedProtocols();

    CWinDialogView m_view;
    CSetupForm m_form;
};

// "검사 프로토콜", template IDD_PROTOCOLS: which IP versions count and which
// network device is measured; the shared rules (CProtocolsForm) as in the Qt
// dialog.
class CProtocolsDlg : public CWinDialog
{
public:
    explicit CProtocolsDlg(HINSTANCE hInstance);

    CaptureChoice m_choice;
    std::vector<std::string> m_interfaceNames;
    std::string m_note; // shown under the controls; empty: the dialog leaves the room out

protected:
    BOOL OnInitDialog() override;
    BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CWinDialogView m_view;
    CProtocolsForm m_form;
};
