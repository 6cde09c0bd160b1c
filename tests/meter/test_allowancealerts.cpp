#include "AllowanceAlerts.h"
#include "MeterSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Alert kinds as letters, with the multiple for fee alerts: "N", "U", "F3".
std::string Kinds(const std::vector<DueAlert>& due)
{
    std::string out;
    for (const DueAlert& a : due) {
        if (!out.empty())
            out += ',';
        out += a.kind == AllowanceAlert::NearlyUsed ? "N"
               : a.kind == AllowanceAlert::UsedUp   ? "U"
                                                    : "F" + std::to_string(a.nMultiple);
    }
    return out;
}

} // namespace

// Allowance alerts: 80 % and 100 % of the base units once each, then every
// further whole multiple of the base fee; nothing under the per-unit tariff.
TEST(AllowanceAlerts, Sequence)
{
    struct Row
    {
        const char* name;
        std::vector<int64_t> counts;     // the count at successive ticks
        std::vector<std::string> alerts; // what each tick raised
    };
    // Base package: 1000 units for 5000 won, 10 won per extra unit, so the
    // fee reaches 2x the base fee at 1500 units and 3x at 2000.
    const Row rows[] = {
        {"one step at a time",
         {0, 799, 800, 900, 1000, 1200, 1500, 1600, 2000, 2100},
         {"", "", "N", "", "U", "", "F2", "", "F3", ""}},
        {"a jump past several marks gives the highest", {0, 1750, 1800}, {"", "F2", ""}},
        {"straight to used up", {1000, 1001}, {"U", ""}},
        // The largest count the state accepts (2^62 units of 1 byte) and
        // beyond: the fee saturates, nothing overflows on the way.
        {"the state's largest count", {0, int64_t(1) << 62}, {"", "F429496"}},
        {"the largest count of all", {INT64_MAX, INT64_MAX}, {"F429496", ""}},
        {"just under 80 % near the limits", {799, (int64_t(1) << 62) / 100}, {"", "F429496"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MeterSettings tariff;
        tariff.nFeeMode = FEE_BASE_PACKAGE;
        tariff.nBaseUnits = 1000;
        tariff.nBaseFee = 5000;
        tariff.fUnitFee = 10.0f;
        AlertsGiven given;
        std::vector<std::string> raised;
        for (int64_t count : row.counts)
            raised.push_back(Kinds(TakeDueAlerts(tariff, count, given)));
        EXPECT_EQ(raised, row.alerts);
    }
}

TEST(AllowanceAlerts, PerUnitTariffNeverAlerts)
{
    MeterSettings tariff;
    tariff.nBaseUnits = 1000;
    AlertsGiven given;
    for (int64_t count : {0, 800, 1000, 5000})
        EXPECT_TRUE(TakeDueAlerts(tariff, count, given).empty());
    EXPECT_TRUE(given == AlertsGiven{});
}
