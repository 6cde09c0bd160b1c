#pragma once

#include "FreeHours.h"
#include "MeterSettings.h"

#include <string>
#include <vector>

// How the settings dialog's fields meet the user's settings, for every front
// end's dialog: each keeps the same field names (m_nUnitSize, m_fUnitFee, ...),
// so one copy rule serves them all.

// Fills the dialog's value fields from the settings, before it runs.
template <class Dialog> void FillSetupFields(Dialog& d, const MeterSettings& s)
{
    d.m_fUnitFee = s.fUnitFee;
    d.m_nUnitSize = s.nUnitSize;
    d.m_nDirection = s.nDirection;
    d.m_nFeeMode = s.nFeeMode;
    d.m_nTransparency = s.nTransparency;
    d.m_bTopMost = s.bTopMost;
    d.m_nBaseUnits = s.nBaseUnits;
    d.m_nBaseFee = s.nBaseFee;
    d.m_nFeeUpdate = s.nBillingDay;
    d.m_captureChoice = s.captureChoice;
    d.m_strFreeHours = s.strFreeHours;
    d.m_nBudget = s.nBudget;
    d.m_bAtBudget = s.bAtBudget;
}

// The settings as confirmed: base with the fields the dialog edits replaced.
// A fee-update box without a selection keeps base's billing day.
template <class Dialog> MeterSettings ConfirmedSettings(const Dialog& d, const MeterSettings& base)
{
    MeterSettings s = base;
    s.nUnitSize = d.m_nUnitSize;
    s.fUnitFee = d.m_fUnitFee;
    s.nDirection = d.m_nDirection;
    s.nFeeMode = d.m_nFeeMode;
    s.nBaseFee = d.m_nBaseFee;
    s.nBaseUnits = d.m_nBaseUnits;
    s.nTransparency = d.m_nTransparency;
    s.bTopMost = d.m_bTopMost;
    if (d.m_nFeeUpdate >= BILLING_MANUAL && d.m_nFeeUpdate <= BILLING_LAST_DAY)
        s.nBillingDay = d.m_nFeeUpdate;
    s.captureChoice = d.m_captureChoice;
    s.strFreeHours = d.m_strFreeHours;
    s.nBudget = d.m_nBudget;
    s.bAtBudget = d.m_bAtBudget != 0 ? 1 : 0;
    return s;
}

// The refusal of free hours that are no window of local hours.
constexpr const char* kFreeHoursPrompt =
    "무료 시간은 비워 두거나 \"시작-끝\" 시각(0~24)으로 적으십시오. 예: 23-7";
// The refusal of a budget below 0.
constexpr const char* kBudgetPrompt = "예산은 0원(예산 없음) 이상이어야 합니다.";

// The settings dialog's exchanged controls; the values are their identifiers.
enum class SetupControl
{
    UnitSize = 1000,
    UnitFee = 1001,
    Direction = 1002,
    TopMost = 1005,
    FeeUpdate = 1006,
    BaseUnits = 1011,
    BaseFee = 1012,
    FreeHours = 1040,
    Budget = 1041,
    AtBudget = 1042,
};

// The settings dialog's exchange in its fixed order, towards the controls
// (bSave false) or from them with validation. A refusal stops it there, so
// earlier fields have their new values and later ones keep the old; false
// then. Each dialog supplies ExchangeInt, ExchangeFloat, ExchangeText,
// ExchangeListIndex and ExchangeCheck for a SetupControl, ExchangeRadio for
// the method buttons, and RefuseField (its prompt over the dialog, the focus
// on that field) for a value that reads but is not accepted; such a value
// leaves its field as it was.
template <class Dialog> bool ExchangeSetupFields(Dialog& d, bool bSave)
{
    if (!d.ExchangeInt(SetupControl::UnitSize, d.m_nUnitSize, bSave))
        return false;
    if (!d.ExchangeFloat(SetupControl::UnitFee, d.m_fUnitFee, bSave))
        return false;
    d.ExchangeListIndex(SetupControl::Direction, d.m_nDirection, bSave);
    d.ExchangeListIndex(SetupControl::FeeUpdate, d.m_nFeeUpdate, bSave);
    d.ExchangeCheck(SetupControl::TopMost, d.m_bTopMost, bSave);
    if (!d.ExchangeInt(SetupControl::BaseUnits, d.m_nBaseUnits, bSave))
        return false;
    if (!d.ExchangeInt(SetupControl::BaseFee, d.m_nBaseFee, bSave))
        return false;
    d.ExchangeRadio(d.m_nModeRadio, bSave);
    // Free hours, budget and the brake.
    std::string freeHours = d.m_strFreeHours;
    d.ExchangeText(SetupControl::FreeHours, freeHours, bSave);
    if (bSave) {
        if (!IsFreeHoursText(freeHours)) {
            d.RefuseField(SetupControl::FreeHours, kFreeHoursPrompt);
            return false;
        }
        d.m_strFreeHours = freeHours;
    }
    int32_t budget = d.m_nBudget;
    if (!d.ExchangeInt(SetupControl::Budget, budget, bSave))
        return false;
    if (bSave) {
        if (budget < 0) {
            d.RefuseField(SetupControl::Budget, kBudgetPrompt);
            return false;
        }
        d.m_nBudget = budget;
    }
    d.ExchangeCheck(SetupControl::AtBudget, d.m_bAtBudget, bSave);
    return true;
}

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
