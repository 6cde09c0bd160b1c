// The usage window's shared numbers and words: digit groups, data amounts,
// fee shares, the per-application rows and their export, the summary.
#include "AppUsageTable.h"
#include "UsageCsv.h"
#include "UsageWords.h"

#include <gtest/gtest.h>

#include <climits>

// The last case's magnitude is larger than INT64_MAX.
TEST(UsageWords, DigitGroups)
{
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {60712, "60,712"},
        {-1234567, "-1,234,567"},
        {100000, "100,000"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(GroupDigits(n), text) << n;
    EXPECT_EQ(WonText(60712), "60,712원");
}

// Small amounts keep one decimal, as in 0.0 and 1.5 MiB, while 12 and 1,234 MiB print whole and
// grouped.
TEST(UsageWords, AmountsInMiB)
{
    EXPECT_EQ(MiBText(0), "0.0 MiB");
    EXPECT_EQ(MiBText(1.5 * 1048576), "1.5 MiB");
    EXPECT_EQ(MiBText(12.0 * 1048576), "12 MiB");
    EXPECT_EQ(MiBText(1234.0 * 1048576), "1,234 MiB");
}

// The share is fee times part over whole, rounded to the nearest won with halves away from zero:
// 1.5 becomes 2 and -1.5 becomes -2. A whole of 0 gives 0.
TEST(UsageWords, FeeShareRoundsToTheNearestWon)
{
    struct Case
    {
        int64_t fee;
        uint64_t part, whole;
        int64_t share;
    };
    const Case cases[] = {
        {1000, 1, 3, 333},
        {1000, 2, 3, 667},
        {1000, 0, 3, 0},
        {1000, 5, 0, 0},
        {3, 1, 2, 2},
        {-3, 1, 2, -2},
        {-1000, 2, 3, -667},
        {1000, 3, 3, 1000},
        // No overflow: the largest fee times the largest byte counts.
        {INT32_MAX, UINT64_MAX / 2, UINT64_MAX, INT32_MAX / 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeeShare(c.fee, c.part, c.whole), c.share)
            << c.fee << " " << c.part << "/" << c.whole;
}

namespace {

// Charged bytes add up to 1000, the same as the fee, so each application's won equal its charged
// bytes; c has nothing and gets no row.
UsageView ViewWithApps()
{
    UsageView v;
    v.nFee = 1000;
    v.periodApps = {{"a", {100, 0, 1, 0, 100}},
                    {"b", {50, 500, 1, 1, 300}},
                    {"c", {0, 0, 0, 0, 0}},
                    {kOtherApplication, {9000, 0, 9, 0, 600}}};
    return v;
}

std::vector<std::string> Names(const std::vector<AppUsageRow>& rows)
{
    std::vector<std::string> names;
    for (const AppUsageRow& r : rows)
        names.push_back(r.name);
    return names;
}

} // namespace

// In byte order, sent and received bytes together rank the rows, so b's 550 comes above a's 100,
// and the kOtherApplication row stays last though it is largest.
TEST(AppUsageTable, RowsByBytesOrByWonOtherLast)
{
    const UsageView v = ViewWithApps();
    const std::vector<AppUsageRow> byBytes = AppUsageRows(v.periodApps, v, AppOrder::Bytes);
    EXPECT_EQ(Names(byBytes), (std::vector<std::string>{"b", "a", kOtherApplication}));
    // 1000 won over 1000 charged bytes; the empty application has no row.
    EXPECT_EQ(byBytes[0].nFee, 300);
    EXPECT_EQ(byBytes[1].nFee, 100);
    EXPECT_EQ(byBytes[2].nFee, 600);
    EXPECT_TRUE(byBytes[2].bOther);
    EXPECT_FALSE(byBytes[0].bOther);

    // When won are equal, the row with more bytes comes first; giving a 400 charged bytes moves it
    // ahead.
    UsageView tie = v;
    tie.periodApps["a"].nChargedBytes = 300; // same won as "b", fewer bytes
    EXPECT_EQ(Names(AppUsageRows(tie.periodApps, tie, AppOrder::Fee)),
              (std::vector<std::string>{"b", "a", kOtherApplication}));
    tie.periodApps["a"].nChargedBytes = 400;
    EXPECT_EQ(Names(AppUsageRows(tie.periodApps, tie, AppOrder::Fee)),
              (std::vector<std::string>{"a", "b", kOtherApplication}));
    EXPECT_EQ(AppFeeText(60712), "약 60,712원");
}

// Charged bytes rank first, and total bytes are used only when nothing is charged. The
// kOtherApplication and kThisComputer rows are passed over, so either alone gives no answer.
TEST(AppUsageTable, TopApplicationOfTheDay)
{
    EXPECT_EQ(TopApp({}), std::nullopt);
    EXPECT_EQ(TopApp({{kOtherApplication, {100, 0, 1, 0, 100}}}), std::nullopt);
    // By charged bytes first, "기타" never.
    EXPECT_EQ(TopApp({{"firefox", {900, 0, 1, 0, 10}},
                      {"apt", {100, 0, 1, 0, 100}},
                      {kOtherApplication, {5000, 0, 1, 0, 5000}}}),
              "apt");
    // Nothing charged (upload charged, only downloads): by bytes.
    EXPECT_EQ(TopApp({{"firefox", {900, 0, 1, 0, 0}}, {"apt", {100, 0, 1, 0, 0}}}), "firefox");
    // The interface counters' one row is the whole computer, no application.
    EXPECT_EQ(TopApp({{kThisComputer, {5000, 0, 1, 0, 5000}}}), std::nullopt);
    EXPECT_EQ(TopApp({{kThisComputer, {5000, 0, 1, 0, 5000}}, {"curl.exe", {10, 0, 1, 0, 10}}}),
              "curl.exe");
}

// Output starts with a UTF-8 byte order mark. A name containing a comma or quote is quoted with
// its quotes doubled, and the period's rows come before today's.
TEST(AppUsageTable, CsvQuotesNamesAndKeepsBothTables)
{
    const std::vector<AppUsageRow> period = {{"a,\"b\"", {1, 2, 3, 4, 5}, 6, false},
                                             {kOtherApplication, {7, 8, 9, 10, 11}, 12, true}};
    const std::vector<AppUsageRow> today = {{"x", {1, 1, 1, 1, 1}, 0, false}};
    EXPECT_EQ(
        FormatAppUsageCsv(period, today),
        "\xEF\xBB\xBF"
        "범위,앱,받은 바이트,보낸 바이트,받은 데이터그램,보낸 데이터그램,요금 바이트,요금(원)\n"
        "이번 기간,\"a,\"\"b\"\"\",1,2,3,4,5,6\n"
        "이번 기간,기타,7,8,9,10,11,12\n"
        "오늘,x,1,1,1,1,1,0\n");
}

// Days left count today, so Dec 3 to 31 makes 29, and the printed end is the day before the span's
// end. ChartDays is the span's length.
TEST(UsageWords, SummaryOfAPeriodAndOfAManualCount)
{
    UsageView v;
    v.today = DayFromDate(2026, 12, 3);
    v.period = {DayFromDate(2026, 12, 1), DayFromDate(2027, 1, 1)};
    v.nFee = 60712;
    v.projection = {29, 0, 1234567, 0, 2000};
    v.nRecentSeconds = 7 * kSecondsPerDay;
    EXPECT_EQ(UsageSummary(v), "이번 기간 2026-12-01 ~ 2026-12-31, 남은 날 29일.\n"
                               "지금까지 60,712원. 이대로 쓰면 기간 끝에 예상 1,234,567원, "
                               "최근 7일처럼 쓰면 예상 2,000원입니다.");
    EXPECT_EQ(ChartDays(v), 31);
    // A whole week of record, at 14:20: back to 15:00 a week ago.
    v.nRecentSeconds = (7 * 24 - 1) * 3600 + 20 * 60;
    EXPECT_NE(UsageSummary(v).find("최근 7일처럼 쓰면 예상 2,000원"), std::string::npos);
    // The record begins an hour later than that.
    v.nRecentSeconds = (7 * 24 - 2) * 3600 + 20 * 60;
    EXPECT_NE(UsageSummary(v).find("기록이 6일 22시간뿐이라 (7일이 안 됨)"), std::string::npos);
    // Spare seconds are dropped: two days and one second shows as two days, and five hours and 59
    // seconds as five hours.
    v.nRecentSeconds = 2 * kSecondsPerDay + 1;
    EXPECT_NE(UsageSummary(v).find("기록이 2일뿐이라"), std::string::npos);
    v.nRecentSeconds = 5 * 3600 + 59;
    EXPECT_NE(UsageSummary(v).find("기록이 5시간뿐이라 (7일이 안 됨) 그동안처럼 쓰면 예상 2,000원"),
              std::string::npos);

    // A manual count shows which day it has reached, Nov 20 to Dec 3 being the 14th, and prints
    // the day before projectionEnd with 30 days counted. ChartDays then covers only those 14 days.
    v.bManual = true;
    v.period = {DayFromDate(2026, 11, 20), DayFromDate(2026, 12, 4)};
    v.projectionEnd = DayFromDate(2026, 12, 20);
    v.nRecentSeconds = 7 * kSecondsPerDay;
    v.allowance = DailyAllowance{1500, 1, 1500, 1500 * 4096};
    EXPECT_EQ(UsageSummary(v), "청구일 없이 2026-11-20부터 센 지 14일째.\n"
                               "지금까지 60,712원. 이대로 쓰면 2026-12-19(센 지 30일)까지 예상 "
                               "1,234,567원, 최근 7일처럼 쓰면 예상 2,000원입니다.\n"
                               "기본 패킷이 1,500개 남았습니다.");
    EXPECT_EQ(ChartDays(v), 14);
}
