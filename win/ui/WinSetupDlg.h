#pragma once

#include "CaptureChoice.h"
#include "SetupFields.h"
#include "WinDialog.h"

#include <cstdint>
#include <string>
#include <vector>

// The modal settings dialog "설정하기", template IDD_SETUP. The caller fills
// the value fields (FillSetupFields), runs DoModal and, on IDOK, reads them
// back (ConfirmedSettings). The fields and their exchange are those of the Qt
// dialog, the conversions shared (DialogExchange.h).
class CSetupDlg : public CWinDialog
{
public:
    explicit CSetupDlg(HINSTANCE hInstance);

    // Fields to controls (false) or controls to fields with validation (true).
    // Returns false when a field was refused; the prompt has been shown then.
    bool UpdateData(bool bSaveAndValidate);
    void EnableBaseFields(int bEnable);

    int32_t m_nUnitSize = 0;
    float m_fUnitFee = 0.0f;
    int32_t m_nDirection = 0;
    int32_t m_nFeeUpdate = 0; // the billing day: 0 manual, 1 to 28, BILLING_LAST_DAY
    int32_t m_bTopMost = 0;
    int32_t m_nBaseUnits = 0;
    int32_t m_nBaseFee = 0;
    CaptureChoice m_captureChoice;
    // Offered by the protocols dialog: the interfaces present now, and what
    // the capture in use says about the choice (empty: nothing).
    std::vector<std::string> m_interfaceNames;
    std::string m_protocolNote;
    int32_t m_nFeeMode = 0;      // set by the caller; no control is exchanged with it
    int32_t m_nModeRadio = 0;    // 0 per unit, 1 base package, -1 neither
    int32_t m_nTransparency = 0; // set by the caller; written from the trackbar on confirm
    std::string m_strFreeHours;  // "H1-H2" in local hours, empty: none
    int32_t m_nBudget = 0;       // won per period, 0: none
    // Kept as it is: the brake is not built here, its box shows the value
    // disabled.
    int32_t m_bAtBudget = 0;

protected:
    BOOL OnInitDialog() override;
    BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnBnClickedOk();
    void OnOK();
    void OnBnClickedProtocols();
    void ShowTransparency(int nPercent);
    void RefuseEdit(int id, const char* prompt);
    template <class Dialog> friend bool ExchangeSetupFields(Dialog& d, bool bSave);
    bool ExchangeInt(SetupControl control, int32_t& nValue, bool bSave);
    bool ExchangeFloat(SetupControl control, float& fValue, bool bSave);
    void ExchangeListIndex(SetupControl control, int32_t& nIndex, bool bSave);
    void ExchangeCheck(SetupControl control, int32_t& bValue, bool bSave);
    void ExchangeRadio(int32_t& nIndex, bool bSave);
    void ExchangeText(SetupControl control, std::string& text, bool bSave);
    void RefuseField(SetupControl control, const char* prompt);
    std::wstring ItemText(int id) const;
};

// "검사 프로토콜", template IDD_PROTOCOLS: which IP versions count and which
// network device is measured.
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
    std::vector<std::string> m_values; // the interface each list item stands for
};
