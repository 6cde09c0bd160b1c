/*
 * Moves values between MeterSettings and the dialog's SetupValues, and builds the dialog's list
 * items. FillSetupFields copies settings into the fields. ConfirmedSettings copies the fields back
 * over a copy of base, so any setting the dialog does not hold keeps base's value.
 */
#include "SetupFields.h"

#include <algorithm>

void FillSetupFields(SetupValues& d, const MeterSettings& s)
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

MeterSettings ConfirmedSettings(const SetupValues& d, const MeterSettings& base)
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
    // A billing day outside BILLING_MANUAL to BILLING_LAST_DAY is not stored; base's day stays.
    if (d.m_nFeeUpdate >= BILLING_MANUAL && d.m_nFeeUpdate <= BILLING_LAST_DAY)
        s.nBillingDay = d.m_nFeeUpdate;
    s.captureChoice = d.m_captureChoice;
    s.strFreeHours = d.m_strFreeHours;
    s.nBudget = d.m_nBudget;
    // Any nonzero value is stored as 1.
    s.bAtBudget = d.m_bAtBudget != 0 ? 1 : 0;
    return s;
}

std::vector<std::string> DirectionItems()
{
    return {"All", "Download", "Upload"};
}

std::vector<std::string> BillingDayItems()
{
    // Gives BILLING_LAST_DAY + 1 items: "수동" first, then one item for each day below
    // BILLING_LAST_DAY, then the month's last day.
    std::vector<std::string> items{"수동"};
    for (int day = 1; day < BILLING_LAST_DAY; ++day)
        items.push_back("매월 " + std::to_string(day) + "일");
    items.push_back("매월 말일");
    return items;
}

InterfaceList InterfaceItems(const std::vector<std::string>& present, const std::string& chosen)
{
    InterfaceList list;
    list.labels.push_back("자동");
    list.values.push_back("");
    for (const std::string& name : present) {
        list.labels.push_back(name);
        list.values.push_back(name);
    }
    const auto found = std::find(list.values.begin(), list.values.end(), chosen);
    // When chosen matches no listed value, it is appended as its own item and selected, so the
    // current choice still shows.
    if (found == list.values.end()) {
        list.labels.push_back(chosen);
        list.values.push_back(chosen);
        list.selected = static_cast<int>(list.values.size()) - 1;
    } else {
        list.selected = static_cast<int>(found - list.values.begin());
    }
    return list;
}
