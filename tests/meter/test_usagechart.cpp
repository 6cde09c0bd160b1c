// The usage window's charts and words as plain values (what the Win32 window
// draws): axes, bars, fee lines, labels and the summary, from fixture views.
#include "AppUsage.h"
#include "MeterTypes.h"
#include "UsageChart.h"
#include "UsageCsv.h"

#include <gtest/gtest.h>

namespace {

// One MiB in bytes, so fixture counts such as 3 * kMb show up in the charts as exactly 3 and kMb /
// 2 as 0.5.
constexpr uint64_t kMb = 1024 * 1024;

// Sets the charged bytes to down + up, so every fixture byte counts toward the fee unless a test
// overrides nChargedBytes afterwards.
UsageCounts Counts(uint64_t down, uint64_t up)
{
    UsageCounts c;
    c.nDownBytes = down;
    c.nUpBytes = up;
    c.nChargedBytes = down + up;
    return c;
}

// Three days into a period from 2026-12-01 to 2026-12-31.
UsageView PeriodFixture()
{
    UsageView v;
    v.today = DayFromDate(2026, 12, 3);
    v.now = LocalSeconds(v.today) * kSecondsPerDay + 15 * 3600;
    // The end day is exclusive: a span ending 2027-01-01 is titled "12/1 ~ 12/31".
    v.period = PeriodSpan{DayFromDate(2026, 12, 1), DayFromDate(2027, 1, 1)};
    // One entry per day so far, today being the third; day 3 stacks 0.5 + 7 = 7.5 MiB, the
    // tallest, which sizes the left axis.
    v.periodDays = {Counts(3 * kMb, kMb), Counts(0, 0), Counts(kMb / 2, 7 * kMb)};
    // One running fee per period day; the last entry equals nFee.
    v.cumulativeFees = {1200, 1200, 4510};
    v.nFee = 4510;
    // All 24 hours start at zero and only hours 9 and 14 carry traffic; hour 14's 2.5 MiB download
    // is the tallest hourly stack.
    v.todayHours.assign(24, UsageCounts{});
    v.todayHours[9] = Counts(kMb, kMb);
    v.todayHours[14] = Counts(5 * kMb / 2, 0);
    return v;
}

} // namespace

// NiceAxis rounds the largest value plus a tenth up to a round top in at most five steps. For
// example, 4500 becomes 4950, which rounds to 5000 in steps of 1000; 0 falls back to 0 .. 1 in
// steps of 0.2.
TEST(UsageChart, AxesHoldTheLargestValueInRoundSteps)
{
    struct Row
    {
        double max;
        double top, step;
        int decimals;
        const char* topLabel;
    };
    const Row rows[] = {
        {0, 1, 0.2, 1, "1.0"},             // nothing at all: 0 .. 1
        {1, 1.5, 0.5, 1, "1.5"},           // 1.1 in steps of 0.5
        {0.3, 0.4, 0.1, 1, "0.4"},         // 0.33
        {9, 10, 2, 0, "10"},               // 9.9
        {100, 150, 50, 0, "150"},          // 110
        {4500, 5000, 1000, 0, "5000"},     // 4950
        {0.04, 0.05, 0.01, 2, "0.05"},     // 0.044
        {45454, 50000, 10000, 0, "50000"}, // 49999.4
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.max);
        const ChartAxis axis = NiceAxis("MiB", r.max);
        EXPECT_EQ(axis.title, "MiB");
        EXPECT_DOUBLE_EQ(axis.top, r.top);
        EXPECT_DOUBLE_EQ(axis.step, r.step);
        EXPECT_EQ(axis.decimals, r.decimals);
        // AxisLabel prints with the axis's decimals, so a top of 0.05 needs two places and 5000
        // needs none.
        EXPECT_EQ(AxisLabel(axis, axis.top), r.topLabel);
        // The largest value fits with room to spare, in at most five steps.
        EXPECT_GE(axis.top, r.max * 1.1 - 1e-9);
        EXPECT_LE(axis.top / axis.step, 5.0 + 1e-9);
    }
}

TEST(UsageChart, PeriodDaysStackedInMbWithTheFeeSoFar)
{
    UsageView v = PeriodFixture();
    // A base-package tariff adds a second, dashed line at the base fee on every day.
    v.tariff.nFeeMode = FEE_BASE_PACKAGE;
    v.tariff.nBaseFee = 6000;
    const UsageChart chart = PeriodUsageChart(v);
    EXPECT_EQ(chart.title, "이번 기간, 날마다 (12/1 ~ 12/31)");
    EXPECT_EQ(chart.categories, (std::vector<std::string>{"1", "2", "3"}));
    ASSERT_EQ(chart.bars.size(), 2u);
    EXPECT_EQ(chart.bars[0].name, "받은 데이터 (MiB)");
    EXPECT_EQ(chart.bars[0].values, (std::vector<double>{3, 0, 0.5}));
    EXPECT_EQ(chart.bars[1].name, "보낸 데이터 (MiB)");
    EXPECT_EQ(chart.bars[1].values, (std::vector<double>{1, 0, 7}));
    // The tallest stack is 7.5 MiB.
    EXPECT_EQ(chart.left, NiceAxis("MiB", 7.5));
    ASSERT_EQ(chart.lines.size(), 2u);
    EXPECT_EQ(chart.lines[0].name, "누적 요금 (원)");
    EXPECT_EQ(chart.lines[0].values, (std::vector<double>{1200, 1200, 4510}));
    EXPECT_FALSE(chart.lines[0].dashed);
    EXPECT_EQ(chart.lines[1].name, "기본 요금 (원)");
    EXPECT_EQ(chart.lines[1].values, (std::vector<double>{6000, 6000, 6000}));
    EXPECT_TRUE(chart.lines[1].dashed);
    // The won axis holds the base fee, the larger of the two.
    ASSERT_TRUE(chart.right);
    // The won axis is sized to the larger line: 6000 beats the 4510 fee so far.
    EXPECT_EQ(*chart.right, NiceAxis("원", 6000));
    EXPECT_TRUE(chart.emptyText.empty());

    // Without a base package only the fee so far, and its axis fits it.
    v.tariff.nFeeMode = FEE_BASE_PACKAGE + 1;
    const UsageChart plain = PeriodUsageChart(v);
    ASSERT_EQ(plain.lines.size(), 1u);
    EXPECT_EQ(*plain.right, NiceAxis("원", 4510));
}

TEST(UsageChart, TheChargedDirectionStandsOut)
{
    struct Row
    {
        int direction;
        ChartColor down, up;
    };
    // Each row gives the expected download and upload colours; the direction that is not charged
    // is drawn pale, while DIR_ALL keeps both colours.
    const Row rows[] = {
        {DIR_ALL, kChartDownColor, kChartUpColor},
        {DIR_DOWNLOAD, kChartDownColor, kChartPaleColor},
        {DIR_UPLOAD, kChartPaleColor, kChartUpColor},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.direction);
        UsageView v = PeriodFixture();
        v.tariff.nDirection = r.direction;
        // The period and today charts must follow the same colour rule.
        for (const UsageChart& chart : {PeriodUsageChart(v), TodayUsageChart(v)}) {
            ASSERT_EQ(chart.bars.size(), 2u);
            EXPECT_EQ(chart.bars[0].color, r.down);
            EXPECT_EQ(chart.bars[1].color, r.up);
        }
    }
}

TEST(UsageChart, TodayByTheHour)
{
    const UsageChart chart = TodayUsageChart(PeriodFixture());
    EXPECT_EQ(chart.title, "오늘 (2026-12-03), 시간마다");
    ASSERT_EQ(chart.categories.size(), 24u);
    EXPECT_EQ(chart.categories.front(), "0");
    EXPECT_EQ(chart.categories.back(), "23");
    ASSERT_EQ(chart.bars.size(), 2u);
    // Bar 0 is download: hour 14 holds 5 * kMb / 2, shown as 2.5 MiB.
    EXPECT_EQ(chart.bars[0].values[14], 2.5);
    EXPECT_EQ(chart.bars[1].values[9], 1);
    EXPECT_EQ(chart.bars[0].values[0], 0);
    EXPECT_EQ(chart.left, NiceAxis("MiB", 2.5));
    EXPECT_TRUE(chart.lines.empty());
    // The hourly chart has no fee lines, so it also has no right axis.
    EXPECT_FALSE(chart.right);
}

TEST(UsageChart, ClosedPeriodsByFeeOrSaidToBeNone)
{
    UsageView v = PeriodFixture();
    // With no closed periods the chart carries only the empty text and no categories.
    EXPECT_EQ(ClosedUsageChart(v).emptyText, "끝난 기간이 아직 없습니다.");
    EXPECT_TRUE(ClosedUsageChart(v).categories.empty());

    v.closedPeriods = {
        {DayFromDate(2026, 10, 1), DayFromDate(2026, 10, 31), 100, int64_t(5 * kMb / 2), 12345},
        {DayFromDate(2026, 11, 1), DayFromDate(2026, 11, 30), 900, int64_t(250 * kMb), 60712},
    };
    const UsageChart chart = ClosedUsageChart(v);
    EXPECT_EQ(chart.title, "지난 기간의 요금");
    EXPECT_TRUE(chart.emptyText.empty());
    EXPECT_EQ(chart.categories,
              (std::vector<std::string>{"10/1~10/31\n2.5 MiB", "11/1~11/30\n250 MiB"}));
    EXPECT_EQ(chart.barLabels, (std::vector<std::string>{"12345원", "60712원"}));
    ASSERT_EQ(chart.bars.size(), 1u);
    EXPECT_EQ(chart.bars[0].values, (std::vector<double>{12345, 60712}));
    EXPECT_EQ(chart.left, NiceAxis("원", 60712));
    // UsageChartOf picks the chart builder by tab and must give exactly the same chart as calling
    // that builder directly.
    EXPECT_EQ(UsageChartOf(v, UsageTab::Closed), chart);
    EXPECT_EQ(UsageChartOf(v, UsageTab::Today), TodayUsageChart(v));
    EXPECT_EQ(UsageChartOf(v, UsageTab::Period), PeriodUsageChart(v));
}

TEST(UsageChart, AnApplicationsShareOfTheFee)
{
    struct Row
    {
        int64_t fee;
        uint64_t app, total;
        int64_t share;
    };
    // The share is fee * app / total rounded to the nearest won with halves up: 20000 / 3 = 6666.7
    // gives 6667, and 1 / 2 gives 1. A zero total gives 0 rather than dividing.
    const Row rows[] = {
        {10000, 1, 4, 2500},                              // a quarter
        {10000, 1, 3, 3333},                              // 3333.3 rounds down
        {10000, 2, 3, 6667},                              // 6666.7 rounds up
        {1, 1, 2, 1},                                     // a half rounds up
        {10000, 0, 3, 0},                                 // nothing charged to it
        {10000, 5, 0, 0},                                 // nothing charged at all
        {0, 5, 10, 0},                                    // no fee
        {-3000, 1, 3, -1000},                             // a negative fee shares the same way
        {2000000000, 1ull << 62, 1ull << 63, 1000000000}, // no overflow
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.fee) + " " + std::to_string(r.app) + "/" +
                     std::to_string(r.total));
        EXPECT_EQ(FeeShare(r.fee, r.app, r.total), r.share);
    }
}

TEST(UsageChart, ApplicationsLargestFirstWithTheirShareAndOthersLast)
{
    UsageView v = PeriodFixture();
    v.nFee = 9000;
    // Charging downloads only makes upload bars pale and leaves the charged bytes below the total.
    v.tariff.nDirection = DIR_DOWNLOAD;
    AppUsageView apps;
    EXPECT_EQ(AppsUsageChart(v, apps).emptyText, "이번 기간에 센 앱별 사용량이 아직 없습니다.");
    EXPECT_TRUE(AppsUsageChart(v, apps).notes.empty());

    UsageCounts browser = Counts(2 * kMb, kMb), game = Counts(kMb / 2, 0),
                other = Counts(4 * kMb, 0);
    browser.nChargedBytes = 2 * kMb; // downloads only are charged
    game.nChargedBytes = kMb / 2;
    other.nChargedBytes = kMb / 2 * 3; // of 4 MB, 1.5 MB were charged (free hours)
    // The apps are given unsorted, with the other-applications entry in the middle.
    apps.period = {{"game.exe", game}, {kOtherApplication, other}, {"firefox.exe", browser}};
    apps.note = kAppsNeedAdministrator;
    const UsageChart chart = AppsUsageChart(v, apps);
    EXPECT_EQ(chart.title, "앱별, 이번 기간 (12/1 ~ 12/31)");
    // "기타" last although it is the largest.
    EXPECT_EQ(chart.categories, (std::vector<std::string>{"firefox.exe", "game.exe", "기타"}));
    ASSERT_EQ(chart.bars.size(), 2u);
    EXPECT_EQ(chart.bars[0].values, (std::vector<double>{2, 0.5, 4}));
    EXPECT_EQ(chart.bars[1].values, (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(chart.bars[0].color, kChartDownColor);
    EXPECT_EQ(chart.bars[1].color, kChartPaleColor);
    // Charged 2 + 0.5 + 1.5 = 4 MB: shares of 9000 won.
    EXPECT_EQ(chart.barLabels, (std::vector<std::string>{"약 4500원", "약 1125원", "약 3375원"}));
    // The tallest stack is the others' 4 MiB of download.
    EXPECT_EQ(chart.left, NiceAxis("MiB", 4));
    ASSERT_EQ(chart.notes.size(), 2u);
    EXPECT_EQ(chart.notes[0], kAppsNeedAdministrator);
    // rfind with position 0 is a prefix test: the second note must start with "기타: ".
    EXPECT_EQ(chart.notes[1].rfind("기타: ", 0), 0u);
    EXPECT_EQ(UsageChartOf(v, UsageTab::Apps, apps), chart);
    EXPECT_STREQ(UsageTabName(UsageTab::Apps), "앱별");
}
