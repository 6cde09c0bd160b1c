/*
 * Checks CalcFee against a table of tariffs and unit counts. FeeTable builds named rows, and the
 * single test copies each row's mode, unit fee, base units and base fee into a fresh
 * MeterSettings, then compares the returned fee with the expected one.
 */
#include "FeeCalc.h"
#include "MeterSettings.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

struct FeeRow
{
    std::string name;
    int mode;
    int64_t units;
    float unitFee;
    int baseUnits;
    int baseFee;
    int expected;
};

std::vector<FeeRow> FeeTable()
{
    std::vector<FeeRow> rows;
    const int P = FEE_PER_UNIT, B = FEE_BASE_PACKAGE;
    struct Row
    {
        int64_t units;
        // Expected fees in order: per unit at 1.0, per unit at 0.5, base package at 1.0 and base
        // package at 0.5. Each uses a package of 20000 units and a base fee of 14000.
        int p1, p05, b1, b05;
    };
    // Fractions truncate. For example, 20001 units at 0.5 give 10000.5, which becomes 10000. In
    // base mode, 20002 units leave 2 beyond the package, and 2 x 0.5 = 1, so the fee is 14001.
    const Row table[] = {
        {0, 0, 0, 14000, 14000},
        {1, 1, 0, 14000, 14000},
        {19999, 19999, 9999, 14000, 14000},
        {20000, 20000, 10000, 14000, 14000},
        {20001, 20001, 10000, 14001, 14000},
        {20002, 20002, 10001, 14002, 14001},
        {123456, 123456, 61728, 117456, 65728},
    };
    for (const Row& t : table) {
        const std::string n = std::to_string(t.units);
        rows.push_back({"per unit 1.0, " + n, P, t.units, 1.0f, 20000, 14000, t.p1});
        rows.push_back({"per unit 0.5, " + n, P, t.units, 0.5f, 20000, 14000, t.p05});
        rows.push_back({"base 1.0, " + n, B, t.units, 1.0f, 20000, 14000, t.b1});
        rows.push_back({"base 0.5, " + n, B, t.units, 0.5f, 20000, 14000, t.b05});
    }
    const int MAX = std::numeric_limits<int>::max(), MIN = std::numeric_limits<int>::min();
    const float inf = std::numeric_limits<float>::infinity();
    // Saturation applies to the final sum, not to the excess. For example, 3000000000 units beyond
    // an empty package exceed int, yet adding a base fee of INT_MIN still gives 852516352. Zero
    // units with an infinite fee still expect 0.
    const std::vector<FeeRow> more = {
        // 0.7 is held as 0.699999988..., so products fall just short.
        {"0.7 x 10", P, 10, 0.7f, 20000, 14000, 6},
        {"0.7 x 100", P, 100, 0.7f, 20000, 14000, 69},
        {"0.7 x 1000", P, 1000, 0.7f, 20000, 14000, 699},
        {"base 0.7 x 20010", B, 20010, 0.7f, 20000, 14000, 14006},
        {"any non-zero mode is base", 7, 0, 1.0f, 20000, 14000, 14000},
        {"negative fee truncates toward zero", P, 3, -0.5f, 20000, 14000, -1},
        {"negative base units", B, 0, 1.5f, -5, 14000, 14007},
        {"negative base fee", B, 10, 1.0f, 5, -100, -95},
        // Beyond 32 bits the fee saturates instead of wrapping.
        {"per unit at 2^31 - 1", P, 2147483647, 1.0f, 0, 0, MAX},
        {"per unit at 2^31", P, 2147483648LL, 1.0f, 0, 0, MAX},
        {"per unit far beyond", P, 1, 3.0e38f, 0, 0, MAX},
        {"negative beyond", P, 3000000000LL, -1.0f, 0, 0, MIN},
        {"base sum beyond", B, 2147483647, 1.0f, 0, 14000, MAX},
        {"base sum below", B, 2147483647, -1.0f, 0, -14000, MIN},
        {"excess beyond, negative base fee", B, 3000000000LL, 1.0f, 0, MIN, 852516352},
        {"infinite fee", P, 1, inf, 0, 0, MAX},
        {"minus infinite fee", P, 1, -inf, 0, 0, MIN},
        {"no units, infinite fee", P, 0, inf, 0, 0, 0},
        {"base, infinite excess", B, 1, inf, 0, 14000, MAX},
        {"base, within package, infinite fee", B, 0, inf, 0, 14000, 14000},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

} // namespace

TEST(CalcFee, Table)
{
    for (const FeeRow& row : FeeTable()) {
        // Names the failing row in the report. A new MeterSettings for each row keeps every field
        // the table does not set at its default.
        SCOPED_TRACE(row.name);
        MeterSettings tariff;
        tariff.nFeeMode = row.mode;
        tariff.fUnitFee = row.unitFee;
        tariff.nBaseUnits = row.baseUnits;
        tariff.nBaseFee = row.baseFee;
        EXPECT_EQ(CalcFee(tariff, row.units), row.expected);
    }
}
