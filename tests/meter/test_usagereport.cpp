// The period's report for --usage: totals and days from the usage record,
// applications' won as shares of the fee, a period that closed leaves its
// rows behind, and the JSON text with its exact keys and escaping.
#include "FeeCalc.h"
#include "MemoryUsageStorage.h"
#include "UsageReport.h"

#include <gtest/gtest.h>

namespace {

const DayNumber kToday = DayFromDate(2026, 12, 15);

LocalSeconds At(DayNumber day, int hour)
{
    return LocalSeconds(day) * kSecondsPerDay + hour * 3600;
}

UsageCounts Down(uint64_t bytes, bool charged = true)
{
    return {bytes, 0, bytes / 100, 0, charged ? bytes : 0};
}

MeterSettings PerByte(int billingDay)
{
    MeterSettings s;
    s.nFeeMode = FEE_PER_UNIT;
    s.fUnitFee = 1.0f;
    s.nUnitSize = 1;
    s.nBillingDay = billingDay;
    return s;
}

} // namespace

TEST(UsageReport, JsonStrings)
{
    struct Case
    {
        const char* text;
        const char* json;
    } cases[] = {
        {"firefox", "\"firefox\""},
        {"기타", "\"기타\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\there\nline\r", "\"tab\\there\\nline\\r\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
        // Not UTF-8: a lone continuation byte, an overlong slash, a cut
        // sequence, a surrogate.
        {"a\x80z", "\"a\\ufffdz\""},
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},
        {"\xea\xb8", "\"\\ufffd\\ufffd\""},
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

TEST(UsageReport, JsonKeysAndNulls)
{
    UsageReport r;
    r.periodStart = DayFromDate(2026, 12, 1);
    r.bytesDown = 5000;
    r.bytesUp = 700;
    r.units = 5000;
    r.fee = 5000;
    r.apps = {{"a\"pp", 4000, 200, 4000}, {"기타", 1000, 500, 1000}};
    r.days = {{DayFromDate(2026, 12, 1), 5000, 700, 5000}};
    EXPECT_EQ(UsageReportJson(r),
              "{\"period_start\":\"2026-12-01\",\"period_end\":null,\"bytes_down\":5000,"
              "\"bytes_up\":700,\"units\":5000,\"fee\":5000,\"projected_fee\":null,\"apps\":["
              "{\"name\":\"a\\\"pp\",\"bytes_down\":4000,\"bytes_up\":200,\"fee\":4000},"
              "{\"name\":\"기타\",\"bytes_down\":1000,\"bytes_up\":500,\"fee\":1000}],"
              "\"days\":[{\"date\":\"2026-12-01\",\"bytes_down\":5000,\"bytes_up\":700,"
              "\"fee\":5000}]}\n");
    r.periodEnd = DayFromDate(2026, 12, 31);
    r.projectedFee = 9000;
    const std::string json = UsageReportJson(r);
    EXPECT_NE(json.find("\"period_end\":\"2026-12-31\""), std::string::npos);
    EXPECT_NE(json.find("\"projected_fee\":9000"), std::string::npos);
}

TEST(UsageReport, PeriodFromTheRecordsAndAppsShareTheFee)
{
    MemoryUsageStorage usageFile, appsFile;
    CUsageHistory usage(usageFile);
    usage.Load(kToday);
    CAppUsageHistory apps(appsFile);
    apps.Load(kToday);
    // The period began on the 1st; the 30th of the month before is the last
    // day of the period that closed.
    const DayNumber first = DayFromDate(2026, 12, 1);
    usage.Add(FirstHourOf(first - 1) + 5, Down(9999));
    apps.Add(first - 1, "old", Down(9999));
    usage.Add(FirstHourOf(first) + 3, Down(3000));
    usage.Add(FirstHourOf(kToday) + 9, {1000, 600, 10, 6, 1000}); // uploads free
    apps.Add(first, "browser", Down(3000));
    apps.Add(kToday, "browser", Down(0 + 500));
    apps.Add(kToday, "player", {500, 0, 5, 0, 500});
    apps.Add(kToday, kOtherApplication, {0, 600, 0, 6, 0});

    const MeterSettings tariff = PerByte(1);
    const int64_t units = 4000; // what the strip counted this period
    const UsageView view = MakeUsageView(usage, tariff, units, first, At(kToday, 12), {});
    const UsageReport r = MakeUsageReport(view, apps);

    EXPECT_EQ(r.periodStart, first);
    EXPECT_EQ(r.periodEnd, DayFromDate(2026, 12, 31));
    EXPECT_EQ(r.bytesDown, 4000u);
    EXPECT_EQ(r.bytesUp, 600u);
    EXPECT_EQ(r.units, units);
    EXPECT_EQ(r.fee, CalcFee(tariff, units));
    EXPECT_EQ(r.projectedFee, view.projection.nFeeAtPeriodRate);
    // The closed period's application is not in this one.
    const std::vector<UsageReportApp> expectedApps{
        {"browser", 3500, 0, r.fee * 3500 / 4000},
        {"player", 500, 0, r.fee * 500 / 4000},
        {kOtherApplication, 0, 600, 0},
    };
    EXPECT_EQ(r.apps, expectedApps);
    // Every day of the period up to today; their fees add up to the fee.
    ASSERT_EQ(r.days.size(), size_t(kToday - first + 1));
    EXPECT_EQ(r.days.front(), (UsageReportDay{first, 3000, 0, 3000}));
    EXPECT_EQ(r.days.back(), (UsageReportDay{kToday, 1000, 600, 1000}));
    int64_t sum = 0;
    for (const UsageReportDay& d : r.days)
        sum += d.fee;
    EXPECT_EQ(sum, r.fee);

    // Without a billing day the period has no end and nothing is projected.
    const UsageReport manual = MakeUsageReport(
        MakeUsageView(usage, PerByte(BILLING_MANUAL), units, first, At(kToday, 12), {}), apps);
    EXPECT_FALSE(manual.periodEnd.has_value());
    EXPECT_FALSE(manual.projectedFee.has_value());
}

TEST(UsageReport, WonRoundedToTheNearest)
{
    UsageView view;
    view.tariff = PerByte(1);
    view.period = {kToday, kToday + 30};
    view.nFee = 1000;
    const UsageReport r =
        MakeUsageReport(view, {{"a", Down(1)}, {"b", Down(1)}, {"c", Down(1)}, {"idle", {}}});
    ASSERT_EQ(r.apps.size(), 3u); // nothing sent or received: no row
    for (const UsageReportApp& a : r.apps)
        EXPECT_EQ(a.fee, 333) << a.name;
    EXPECT_EQ(MakeUsageReport(view, {{"a", Down(2)}, {"b", Down(1)}}).apps[0].fee, 667);
}

// The kept measurement as --usage finds it: a count whose period has ended
// since it was kept belongs to that period, so the present one starts at 0.
TEST(UsageReport, KeptCountOfAnEndedPeriodIsNotThisOnes)
{
    MemoryUsageStorage usageFile, appsFile;
    CUsageHistory usage(usageFile);
    usage.Load(kToday);
    CAppUsageHistory apps(appsFile);
    apps.Load(kToday);
    const DayNumber first = DayFromDate(2026, 12, 1);
    usage.Add(FirstHourOf(first - 3) + 5, Down(7000));
    usage.Add(FirstHourOf(kToday) + 9, Down(1000));
    apps.Add(kToday, "browser", Down(1000));
    MeterState state;
    state.nUnits = 7000;
    struct Case
    {
        const char* what;
        DayNumber keptStart;
        DayNumber periodStart;
        int64_t units;
    };
    const Case cases[] = {
        {"kept in this period", first, first, 7000},
        {"kept in the period before", first - 10, first, 0},
    };
    for (const Case& c : cases) {
        state.nPeriodStart = c.keptStart;
        const UsageReport r = KeptUsageReport(usage, apps, PerByte(1), state, At(kToday, 12));
        EXPECT_EQ(r.periodStart, c.periodStart) << c.what;
        EXPECT_EQ(r.units, c.units) << c.what;
        EXPECT_EQ(r.fee, c.units) << c.what;
        EXPECT_EQ(r.bytesDown, 1000u) << c.what;
        EXPECT_EQ(r.apps, (std::vector<UsageReportApp>{{"browser", 1000, 0, c.units}})) << c.what;
    }
}
