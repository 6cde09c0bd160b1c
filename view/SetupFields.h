#pragma once

#include "CaptureChoice.h"
#include "MeterSettings.h"

#include <cstdint>
#include <string>
#include <vector>

// The values the settings dialog edits, under the names every front end's
// settings dialog carries (each is one of these): the caller fills them
// (FillSetupFields), runs the dialog and, when it was confirmed, reads them
// back (ConfirmedSettings). The dialog's rules (SetupForm.h) work on them.
struct SetupValues
{
    int32_t m_nUnitSize = 0;
    float m_fUnitFee = 0.0f;
    int32_t m_nDirection = 0;
    int32_t m_nFeeUpdate = 0; // the billing day: 0 manual, 1 to 28, BILLING_LAST_DAY
    int32_t m_bTopMost = 0;
    int32_t m_nBaseUnits = 0;
    int32_t m_nBaseFee = 0;
    CaptureChoice m_captureChoice;
    // Offered by the protocols dialog: the interfaces present now.
    std::vector<std::string> m_interfaceNames;
    int32_t m_nFeeMode = 0;      // set by the caller; no control is exchanged with it
    int32_t m_nModeRadio = 0;    // 0 per unit, 1 base package, -1 neither
    int32_t m_nTransparency = 0; // set by the caller; written from the trackbar on confirm
    std::string m_strFreeHours;  // "H1-H2" in local hours, empty: none
    int32_t m_nBudget = 0;       // won per period, 0: none
    int32_t m_bAtBudget = 0;     // 1: cut the connection at the budget
};

// Fills the dialog's values from the settings, before it runs.
void FillSetupFields(SetupValues& d, const MeterSettings& s);

// The settings as confirmed: base with the fields the dialog edits replaced.
// A fee-update box without a selection keeps base's billing day.
MeterSettings ConfirmedSettings(const SetupValues& d, const MeterSettings& base);

// The refusal of free hours that are no window of local hours.
constexpr const char* kFreeHoursPrompt =
    "무료 시간은 비워 두거나 \"시작-끝\" 시각(0~24)으로 적으십시오. 예: 23-7";
// The refusal of a budget below 0.
constexpr const char* kBudgetPrompt = "예산은 0원(예산 없음) 이상이어야 합니다.";

// The items of the direction list, in the order of the DIR_ values.
std::vector<std::string> DirectionItems();

// The items of the fee-update list ("수동", "매월 1일" ... "매월 28일",
// "매월 말일"); an item's index is its billing day choice.
std::vector<std::string> BillingDayItems();

// The protocols dialog's device list: "자동" first (value empty), then the
// interfaces present now; a chosen interface that is absent now is added at
// the end and stays chosen, to be waited for.
struct InterfaceList
{
    std::vector<std::string> labels;
    std::vector<std::string> values; // the interface name each item stands for
    int selected = 0;
};
InterfaceList InterfaceItems(const std::vector<std::string>& present, const std::string& chosen);
