/*
 * Turns the current count or fee into the alerts newly due, with AlertsGiven as the record of what
 * the period has already announced. Each call returns at most one alert, yet marks every mark the
 * count has reached, so a later call never repeats a lower one.
 */
#include "AllowanceAlerts.h"

#include "FeeCalc.h"
#include "MeterSettings.h"

std::vector<DueAlert> TakeDueAlerts(const MeterSettings& tariff, int64_t nUnits, AlertsGiven& given)
{
    std::vector<DueAlert> due;
    if (tariff.nFeeMode != FEE_BASE_PACKAGE || tariff.nBaseUnits <= 0)
        return due;
    const int64_t units = nUnits;
    const int64_t base = tariff.nBaseUnits;
    const int32_t fee = CalcFee(tariff, units);

    // units * 100 >= base * 80 without forming units * 100, which is beyond
    // 64 bits for a count the state accepts (up to 2^62 units); base > 0.
    const int64_t nearlyUnits = (base * kNearlyUsedPercent + 99) / 100;
    // This is the ceiling of 80 % of base: base 7 gives (560 + 99) / 100 = 6, and 6 units are 600
    // ≥ 560 while 5 are not.
    const bool nearly = units >= nearlyUnits;
    const bool usedUp = units >= base;
    int32_t multiple = 0;
    if (usedUp && tariff.nBaseFee > 0)
        multiple = fee / tariff.nBaseFee;

    // FeeMultiple outranks UsedUp, which outranks NearlyUsed. A multiple of 1 is the base fee
    // itself and is covered by UsedUp.
    if (usedUp && multiple > 1 && multiple > given.nFeeMultiple) {
        due.push_back({AllowanceAlert::FeeMultiple, multiple, fee});
    } else if (usedUp && !given.bUsedUp) {
        due.push_back({AllowanceAlert::UsedUp, 0, fee});
    } else if (nearly && !given.bNearlyUsed) {
        due.push_back({AllowanceAlert::NearlyUsed, 0, fee});
    }
    given.bNearlyUsed = given.bNearlyUsed || nearly;
    given.bUsedUp = given.bUsedUp || usedUp;
    if (multiple > given.nFeeMultiple)
        given.nFeeMultiple = multiple;
    return due;
}

std::vector<DueAlert> TakeBudgetAlerts(int32_t nBudget, int32_t nFee, AlertsGiven& given)
{
    std::vector<DueAlert> due;
    if (nBudget <= 0)
        return due;
    // fee * 100 >= budget * 80, in 64 bits.
    const bool nearly = int64_t(nFee) * 100 >= int64_t(nBudget) * kNearlyUsedPercent;
    const bool reached = nFee >= nBudget;
    // Once the budget is reached, BudgetNearly is never given, even if it had not been given
    // before.
    if (reached && !given.bBudgetReached)
        due.push_back({AllowanceAlert::BudgetReached, 0, nFee});
    else if (nearly && !given.bBudgetNearly && !given.bBudgetReached)
        due.push_back({AllowanceAlert::BudgetNearly, 0, nFee});
    given.bBudgetNearly = given.bBudgetNearly || nearly;
    given.bBudgetReached = given.bBudgetReached || reached;
    return due;
}
