#pragma once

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
    return s;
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
