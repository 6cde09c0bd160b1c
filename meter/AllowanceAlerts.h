#pragma once

#include <cstdint>
#include <vector>

struct MeterSettings;

// The allowance alerts already given in the current period, so that each is
// given once.
struct AlertsGiven
{
    bool bNearlyUsed = false;    // 80 % of the base units
    bool bUsedUp = false;        // 100 % of the base units
    int32_t nFeeMultiple = 0;    // highest whole multiple of the base fee announced
    bool bBudgetNearly = false;  // 80 % of the budget
    bool bBudgetReached = false; // 100 % of the budget
    bool operator==(const AlertsGiven&) const = default;
};

enum class AllowanceAlert
{
    NearlyUsed,    // 80 % of the base units are used
    UsedUp,        // all base units are used; further units cost extra
    FeeMultiple,   // the fee passed another whole multiple of the base fee
    BudgetNearly,  // the fee reached 80 % of the budget
    BudgetReached, // the fee reached the budget
};

struct DueAlert
{
    AllowanceAlert kind;
    int32_t nMultiple = 0; // for FeeMultiple: the multiple passed
    int32_t nFee = 0;      // the fee when the alert fell due
    bool operator==(const DueAlert&) const = default;
};

// Percent of the base units at which the first alert is given.
constexpr int kNearlyUsedPercent = 80;

// The alerts that the count makes due under the base-package tariff of the
// settings, marked as given. None under the per-unit tariff or
// without base units. When the count jumps past several marks at once, only
// the highest is returned (the lower ones are marked as given).
std::vector<DueAlert> TakeDueAlerts(const MeterSettings& tariff, int64_t nUnits,
                                    AlertsGiven& given);

// The budget alerts the fee makes due (budget in won per period, 0: none),
// marked as given; only the higher when the fee passes both marks at once.
std::vector<DueAlert> TakeBudgetAlerts(int32_t nBudget, int32_t nFee, AlertsGiven& given);
