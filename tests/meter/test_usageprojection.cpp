// Where the period ends, the fee it is heading for, and the daily allowance
// under the base package.
#include "FeeCalc.h"
#include "UsageProjection.h"

#include <gtest/gtest.h>

namespace {

// Returns a day count, so spans and day differences are plain subtraction: D(2026, 12, 1) to
// D(2027, 1, 1) is the 31 days of December.
DayNumber D(int y, int m, int d)
{
    return DayFromDate(y, m, d);
}

// At(dec.first, 6) is six hours into the period, which the projection cases treat as a quarter of
// a day.
LocalSeconds At(DayNumber day, int hour, int minute = 0)
{
    return day * kSecondsPerDay + hour * 3600 + minute * 60;
}

// Only the mode and fee are set. With the default fee of 1, won equal units, and the expected
// projections below rely on that.
MeterSettings PerUnit(float fee = 1.0f)
{
    MeterSettings s;
    s.nFeeMode = FEE_PER_UNIT;
    s.fUnitFee = fee;
    return s;
}

// The expected fees below depend on the default package, such as 14000 for no use and 23000 for
// 29000 units.
MeterSettings Package()
{
    MeterSettings s; // 20000 units for 14000 won, 1 won per unit beyond
    s.nFeeMode = FEE_BASE_PACKAGE;
    return s;
}

} // namespace

TEST(UsageProjection, PeriodSpan)
{
    // Each case gives the kept start, the billing day and today. The expected end is the day the
    // next period starts. A start off the billing day, such as the 3rd with billing day 15, still
    // ends on the next 15th. A manual count keeps its start and moves its end in 30-day steps: on
    // Jan 31 the first end has passed, so the end becomes Jan 1 + 60, which is Mar 2.
    struct Case
    {
        const char* name;
        DayNumber start;
        int nBillingDay;
        DayNumber today;
        PeriodSpan expected;
    } cases[] = {
        {"the 1st", D(2026, 12, 1), 1, D(2026, 12, 14), {D(2026, 12, 1), D(2027, 1, 1)}},
        {"the 15th, started mid-month",
         D(2026, 12, 3),
         15,
         D(2026, 12, 4),
         {D(2026, 12, 3), D(2026, 12, 15)}},
        {"last day, leap year",
         D(2024, 1, 31),
         BILLING_LAST_DAY,
         D(2024, 2, 10),
         {D(2024, 1, 31), D(2024, 2, 29)}},
        {"last day, common year",
         D(2023, 1, 31),
         BILLING_LAST_DAY,
         D(2023, 2, 10),
         {D(2023, 1, 31), D(2023, 2, 28)}},
        {"last day of February to March",
         D(2024, 2, 29),
         BILLING_LAST_DAY,
         D(2024, 3, 1),
         {D(2024, 2, 29), D(2024, 3, 31)}},
        {"manual, first 30 days",
         D(2026, 1, 1),
         BILLING_MANUAL,
         D(2026, 1, 30),
         {D(2026, 1, 1), D(2026, 1, 31)}},
        {"manual, the next 30 days",
         D(2026, 1, 1),
         BILLING_MANUAL,
         D(2026, 1, 31),
         {D(2026, 1, 1), D(2026, 3, 2)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CurrentPeriodSpan(c.start, c.nBillingDay, c.today), c.expected) << c.name;
}

TEST(UsageProjection, ProjectedFee)
{
    const PeriodSpan dec{D(2026, 12, 1), D(2027, 1, 1)};    // 31 days
    const PeriodSpan feb24{D(2024, 1, 31), D(2024, 2, 29)}; // 29 days, "말일"
    // The expected values are days left counting today, then units and fee at the period's rate,
    // then units and fee at the recent rate.
    struct Case
    {
        const char* name;
        MeterSettings tariff;
        int64_t nUnits;
        PeriodSpan period;
        LocalSeconds now;
        RecentUse recent;
        FeeProjection expected;
    } cases[] = {
        {"start of the period, nothing used",
         PerUnit(),
         0,
         dec,
         At(dec.first, 0),
         {},
         {31, 0, 0, 0, 0}},
        {"base package, no use at all",
         Package(),
         0,
         dec,
         At(D(2026, 12, 20), 12),
         {},
         {12, 0, 14000, 0, 14000}},
        // A first morning's use counts as a day's rate, not 24 times it.
        {"first hours are taken as a day",
         PerUnit(),
         1000,
         dec,
         At(dec.first, 6),
         {1000, 6 * 3600},
         {31, 1000 + 30750, 31750, 31750, 31750}},
        {"half way, a quiet last week",
         PerUnit(),
         15500,
         dec,
         At(D(2026, 12, 16), 12),
         {700, 7 * kSecondsPerDay},
         {16, 15500 + 15500, 31000, 15500 + 1550, 17050}},
        {"last day at noon",
         PerUnit(0.5f),
         3050,
         dec,
         At(D(2026, 12, 31), 12),
         {700, 7 * kSecondsPerDay},
         {1, 3050 + 50, 1550, 3050 + 50, 1550}},
        {"the period's very end",
         PerUnit(),
         3100,
         dec,
         At(dec.end, 0),
         {3100, 7 * kSecondsPerDay},
         {0, 3100, 3100, 3100, 3100}},
        {"leap February, last day",
         Package(),
         28000,
         feb24,
         At(D(2024, 2, 28), 0),
         {7000, 7 * kSecondsPerDay},
         {1, 29000, 23000, 29000, 23000}},
        {"already past the package",
         Package(),
         25000,
         dec,
         At(D(2026, 12, 11), 0),
         {0, 7 * kSecondsPerDay},
         {21, 25000 + 52500, 71500, 25000, 19000}},
    };
    // Traced through the half-way case: at Dec 16 noon, 15.5 days have passed and 15500 units give
    // 1000 a day, so the 15.5 days left add 15500. The recent 700 units over 7 days give 100 a day
    // and add 1550. Under a day of use still counts as a full day's rate. Past the package, 25000
    // units in 10 days give 2500 a day, 21 days add 52500, and the fee is 14000 plus 57500.
    for (const Case& c : cases) {
        const FeeProjection p = ProjectFee(c.tariff, c.nUnits, c.period, c.now, c.recent);
        EXPECT_EQ(p, c.expected) << c.name << ": days " << p.nDaysLeft << ", "
                                 << p.nUnitsAtPeriodRate << " units " << p.nFeeAtPeriodRate
                                 << " won, recent " << p.nUnitsAtRecentRate << " units "
                                 << p.nFeeAtRecentRate << " won";
        // The fee is the tariff's own fee for the projected count.
        EXPECT_EQ(p.nFeeAtPeriodRate, CalcFee(c.tariff, p.nUnitsAtPeriodRate)) << c.name;
    }
}

// The allowance is the units left divided by the days left counting today, rounded down. For
// example, 20000 over December's 31 days is 645, and 20000 over Feb 1 to 28, 2024 is 714. The last
// field is the daily count times 4096.
TEST(UsageProjection, DailyAllowance)
{
    const PeriodSpan dec{D(2026, 12, 1), D(2027, 1, 1)};
    const PeriodSpan feb24{D(2024, 1, 31), D(2024, 2, 29)};
    const PeriodSpan feb23{D(2023, 1, 31), D(2023, 2, 28)};
    struct Case
    {
        const char* name;
        int64_t nUnits;
        PeriodSpan period;
        DayNumber today;
        DailyAllowance expected;
    } cases[] = {
        {"start of the period", 0, dec, dec.first, {20000, 31, 645, 645 * 4096}},
        {"no use, mid-period", 0, dec, D(2026, 12, 22), {20000, 10, 2000, 2000 * 4096}},
        {"last day", 19000, dec, D(2026, 12, 31), {1000, 1, 1000, 1000 * 4096}},
        {"past the package", 25000, dec, D(2026, 12, 11), {0, 21, 0, 0}},
        {"leap February, 28th", 10000, feb24, D(2024, 2, 28), {10000, 1, 10000, 10000 * 4096}},
        {"common February, 27th", 10000, feb23, D(2023, 2, 27), {10000, 1, 10000, 10000 * 4096}},
        {"leap February, 1st", 0, feb24, D(2024, 2, 1), {20000, 28, 714, 714 * 4096}},
    };
    for (const Case& c : cases) {
        const std::optional<DailyAllowance> a =
            AllowancePerDay(Package(), c.nUnits, c.period, c.today);
        ASSERT_TRUE(a) << c.name;
        EXPECT_EQ(*a, c.expected) << c.name << ": " << a->nUnitsLeft << " left, " << a->nDaysLeft
                                  << " days, " << a->nUnitsPerDay << " a day";
    }
    // A per-unit tariff has no package to spread, so it gets no allowance.
    EXPECT_FALSE(AllowancePerDay(PerUnit(), 0, dec, dec.first));
}

TEST(UsageProjection, RecentUseComesFromTheLastSevenDays)
{
    // This storage reads nothing and accepts every write, so only the Add calls below fill the
    // history.
    class NoFile : public IUsageStorage
    {
        std::optional<std::string> ReadAll(std::string&) override { return std::nullopt; }
        bool Append(std::string_view, std::string_view, std::string&) override { return true; }
        bool Replace(std::string_view, std::string&) override { return true; }
        std::string MoveAside() override { return {}; }
    } storage;
    CUsageHistory history(storage);
    const DayNumber today = D(2026, 12, 14);
    history.Load(today);
    const LocalSeconds now = At(today, 10, 30);
    // 7 days before the current hour: outside; the hour after it: inside.
    history.Add(FirstHourOf(today) + 10 - 7 * 24, {0, 0, 0, 0, 4096 * 100});
    history.Add(FirstHourOf(today) + 11 - 7 * 24, {0, 0, 0, 0, 4096 * 3});
    history.Add(FirstHourOf(today) + 10, {0, 0, 0, 0, 4096 * 4 + 4095});

    // The window starts at the hour after the one a week before now. The 100 units at 10:00 a week
    // ago fall out, while the 3 units at 11:00 and today's 4 units count. The 4095 spare bytes do
    // not make another unit, and the window runs from that 11:00 to 10:30 now.
    const RecentUse use = RecentCharged(history, now, 4096);
    EXPECT_EQ(use.nUnits, 7);
    EXPECT_EQ(use.nSeconds, 6 * kSecondsPerDay + 23 * 3600 + 30 * 60);

    // A record younger than a week is taken over its own length.
    CUsageHistory young(storage);
    young.Add(FirstHourOf(today) + 8, {0, 0, 0, 0, 4096});
    // With only 08:00 today recorded, the window is 08:00 to 10:30.
    EXPECT_EQ(RecentCharged(young, now, 4096).nSeconds, 2 * 3600 + 30 * 60);
}
