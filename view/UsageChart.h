#pragma once

#include "UsageView.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The usage window's charts as plain values, for a front end that draws them
// itself (the Win32 window draws these with GDI): titles, bars, lines, axes
// and words, all made here from a UsageView. Texts are UTF-8.

// The chart area both usage windows give each tab at least, in logical pixels.
constexpr int kUsageChartWidth = 720;
constexpr int kUsageChartHeight = 320;
// An open usage window is given a new view at most this often while counting.
constexpr int64_t kUsageWindowRefreshMs = 5000;

struct ChartColor
{
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const ChartColor&) const = default;
};

// The usage window's colours: the charged direction stands out, the other is
// pale; the fee lines.
constexpr ChartColor kChartDownColor{0x2b, 0x6c, 0xb0};
constexpr ChartColor kChartUpColor{0xe0, 0x7b, 0x20};
constexpr ChartColor kChartPaleColor{0xc8, 0xc8, 0xc8};
constexpr ChartColor kChartFeeColor{0x2e, 0x8b, 0x57};
constexpr ChartColor kChartBaseFeeColor{0x50, 0x50, 0x50};

struct ChartSeries
{
    std::string name; // the legend's text
    ChartColor color;
    std::vector<double> values; // one per category
    bool dashed = false;        // a line drawn dashed
    bool operator==(const ChartSeries&) const = default;
};

// A value axis from 0 to top, a tick every step, labels with that many
// decimals.
struct ChartAxis
{
    std::string title;
    double top = 1;
    double step = 1;
    int decimals = 0;
    bool operator==(const ChartAxis&) const = default;
};

struct UsageChart
{
    std::string title;
    std::vector<std::string> categories; // under each bar; '\n' breaks a line
    std::vector<ChartSeries> bars;       // stacked, on the left axis
    std::vector<ChartSeries> lines;      // on the right axis when there is one
    ChartAxis left;
    std::optional<ChartAxis> right;
    std::vector<std::string> barLabels; // above each bar (none: empty)
    std::string emptyText;              // said instead of a chart with nothing to show
    std::vector<std::string> notes;     // lines under the title
    bool operator==(const UsageChart&) const = default;
};

// An axis from 0 that holds max with a tenth to spare, in round steps
// (1, 2 or 5 times a power of ten, four or five of them): "0 .. 1" for
// nothing at all.
ChartAxis NiceAxis(std::string title, double max);
// A tick's label on the axis: "2.5", "120".
std::string AxisLabel(const ChartAxis& axis, double value);

// The three tabs, in order, and their names.
enum class UsageTab
{
    Period,
    Today,
    Closed,
    Apps,
};
constexpr UsageTab kUsageTabs[] = {UsageTab::Period, UsageTab::Today, UsageTab::Closed,
                                   UsageTab::Apps};

// The period's traffic by application, as the usage by application keeps it,
// and why it may hold less than a breakdown (empty: nothing to say).
struct AppUsageView
{
    std::map<std::string, UsageCounts> period;
    std::string note;
    bool operator==(const AppUsageView&) const = default;
};
const char* UsageTabName(UsageTab tab);

// "이번 기간": the period's days, download and upload stacked in MiB, the fee
// so far each day and the base fee on the won axis.
UsageChart PeriodUsageChart(const UsageView& view);
// "오늘": today's hours, download and upload stacked in MiB.
UsageChart TodayUsageChart(const UsageView& view);
// "지난 기간": the fee of each closed period, its days and MiB beneath.
UsageChart ClosedUsageChart(const UsageView& view);
// The note of the "앱별" tab while the interface counters count (one row).
inline constexpr char kAppsNeedAdministrator[] =
    "인터페이스 카운터로 세는 동안은 \"이 컴퓨터\" 한 줄입니다. 앱별로 나누어 보려면 관리자 "
    "권한으로 시작해 주세요.";

// "앱별": the period's applications, largest first ("기타" last), download and
// upload stacked in MiB, each with its share of the period's fee.
UsageChart AppsUsageChart(const UsageView& view, const AppUsageView& apps);
UsageChart UsageChartOf(const UsageView& view, UsageTab tab, const AppUsageView& apps = {});

// An application's share of the fee is FeeShare (UsageCsv.h); the summary in
// words is UsageSummary (UsageWords.h).
