/*
 * Turns a UsageView into plain chart values for each usage tab: bars per day, per hour, per closed
 * period and per application, with axes sized by NiceAxis. The day helpers slice the "YYYY-MM-DD"
 * text that FormatDay gives. DirectionBars splits traffic into download and upload series in MiB
 * and pales whichever direction the tariff's nDirection does not charge. UsageChartOf picks the
 * builder for a tab and falls back to the period chart.
 */
#include "UsageChart.h"

#include "AppUsage.h"
#include "FeeCalc.h"
#include "MeterTypes.h"
#include "UsageCsv.h"
#include "UsageWords.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string Fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// "2026-12-14" for a day.
std::string Day(DayNumber day)
{
    return FormatDay(day);
}

// Reads a two-digit field of the "YYYY-MM-DD" text at the given offset; atoi drops a leading zero,
// so offset 8 of "2026-12-04" gives 4.
int DayField(DayNumber day, size_t at)
{
    const std::string text = Day(day);
    return std::atoi(text.substr(at, 2).c_str());
}

// "14" for a day of the period chart.
std::string DayOfMonth(DayNumber day)
{
    return std::to_string(DayField(day, 8));
}

// "12/14" for a day label.
std::string MonthDay(DayNumber day)
{
    return std::to_string(DayField(day, 5)) + "/" + std::to_string(DayField(day, 8));
}

// Download and upload stacked, in MiB, one bar per entry; the charged
// direction stands out.
std::vector<ChartSeries> DirectionBars(const std::vector<UsageCounts>& entries, int nDirection)
{
    ChartSeries down{
        "받은 데이터 (MiB)", nDirection == DIR_UPLOAD ? kChartPaleColor : kChartDownColor, {}};
    ChartSeries up{
        "보낸 데이터 (MiB)", nDirection == DIR_DOWNLOAD ? kChartPaleColor : kChartUpColor, {}};
    for (const UsageCounts& c : entries) {
        down.values.push_back(double(c.nDownBytes) / kBytesPerMiB);
        up.values.push_back(double(c.nUpBytes) / kBytesPerMiB);
    }
    return {down, up};
}

// The bars are stacked, so a bar's height is download plus upload; the largest such sum sizes the
// MiB axis.
double StackedMax(const std::vector<UsageCounts>& entries)
{
    double max = 0;
    for (const UsageCounts& c : entries)
        max = std::max(max, double(c.nDownBytes + c.nUpBytes) / kBytesPerMiB);
    return max;
}

} // namespace

ChartAxis NiceAxis(std::string title, double max)
{
    ChartAxis axis;
    axis.title = std::move(title);
    // Ten percent headroom keeps the tallest bar below the top. With max 0 or less the range is 1:
    // raw 0.2, step 0.2, top 1.0, one decimal. With max 7 the range is 7.7: raw 1.54, power 1,
    // mantissa 2, step 2, top 8, no decimals.
    const double range = max > 0 ? max * 1.1 : 1.0;
    // The smallest round step that covers the range in at most five steps.
    const double raw = range / 5;
    int exponent = int(std::floor(std::log10(raw)));
    double power = std::pow(10.0, exponent);
    double mantissa = 0;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw * (1 - 1e-12)) {
            mantissa = m;
            break;
        }
    // When not even 5 times the power covers raw, the step moves to the next power of ten. For max
    // 0.3: range 0.33, raw 0.066, power 0.01, and 1, 2 and 5 all fall short, so the step is 0.1,
    // the top 0.4 and there is one decimal.
    if (mantissa == 10.0) {
        mantissa = 1;
        ++exponent;
        power = std::pow(10.0, exponent);
    }
    axis.step = mantissa * power;
    // Rounds the range up to whole steps; the slack stops an exact multiple from gaining an extra
    // step.
    axis.top = std::ceil(range / axis.step * (1 - 1e-12)) * axis.step;
    // A step of 0.1 (exponent -1) needs one decimal; steps of 1 or more need none.
    axis.decimals = std::max(0, -exponent);
    return axis;
}

std::string AxisLabel(const ChartAxis& axis, double value)
{
    return Fixed(value, axis.decimals);
}

const char* UsageTabName(UsageTab tab)
{
    switch (tab) {
    case UsageTab::Period:
        return "이번 기간";
    case UsageTab::Today:
        return "오늘";
    case UsageTab::Closed:
        return "지난 기간";
    case UsageTab::Apps:
        return "앱별";
    }
    // Reached only for a value outside the enum's four names.
    return "";
}

UsageChart PeriodUsageChart(const UsageView& view)
{
    UsageChart chart;
    // The period's end is exclusive, so end - 1 is its last day.
    chart.title = "이번 기간, 날마다 (" + MonthDay(view.period.first) + " ~ " +
                  MonthDay(view.period.end - 1) + ")";
    chart.bars = DirectionBars(view.periodDays, view.tariff.nDirection);
    for (size_t i = 0; i < view.periodDays.size(); ++i)
        chart.categories.push_back(DayOfMonth(view.period.first + DayNumber(i)));
    chart.left = NiceAxis("MiB", StackedMax(view.periodDays));

    ChartSeries fee{"누적 요금 (원)", kChartFeeColor, {}};
    double feeMax = 0;
    // One fee value per entry of cumulativeFees; the right axis is sized by the larger of these
    // and the base fee.
    for (int32_t f : view.cumulativeFees) {
        fee.values.push_back(double(f));
        feeMax = std::max(feeMax, double(f));
    }
    chart.lines.push_back(fee);
    if (view.tariff.nFeeMode == FEE_BASE_PACKAGE) {
        ChartSeries base{"기본 요금 (원)", kChartBaseFeeColor, {}, true};
        // The dashed base-fee line holds one value per day, and at least one, so it still draws
        // when the period has no days.
        base.values.assign(std::max<size_t>(view.periodDays.size(), 1),
                           double(view.tariff.nBaseFee));
        feeMax = std::max(feeMax, double(view.tariff.nBaseFee));
        chart.lines.push_back(base);
    }
    chart.right = NiceAxis("원", feeMax);
    return chart;
}

UsageChart TodayUsageChart(const UsageView& view)
{
    UsageChart chart;
    chart.title = "오늘 (" + Day(view.today) + "), 시간마다";
    chart.bars = DirectionBars(view.todayHours, view.tariff.nDirection);
    for (int h = 0; h < int(view.todayHours.size()); ++h)
        chart.categories.push_back(std::to_string(h));
    chart.left = NiceAxis("MiB", StackedMax(view.todayHours));
    return chart;
}

UsageChart ClosedUsageChart(const UsageView& view)
{
    UsageChart chart;
    chart.title = "지난 기간의 요금";
    ChartSeries fees{"요금 (원)", kChartDownColor, {}};
    double max = 0;
    for (const ClosedPeriod& p : view.closedPeriods) {
        fees.values.push_back(double(p.nFee));
        max = std::max(max, double(p.nFee));
        // The label shows the period's date range, a line break, then its total MiB; its fee goes
        // above the bar as the bar label.
        chart.categories.push_back(MonthDay(p.firstDay) + "~" + MonthDay(p.lastDay) + "\n" +
                                   MiBText(double(p.nBytes)));
        chart.barLabels.push_back(std::to_string(p.nFee) + "원");
    }
    chart.bars.push_back(fees);
    // A single won series on the left axis; this chart has no right axis and no lines.
    chart.left = NiceAxis("원", max);
    if (view.closedPeriods.empty())
        chart.emptyText = "끝난 기간이 아직 없습니다.";
    return chart;
}

UsageChart AppsUsageChart(const UsageView& view, const AppUsageView& apps)
{
    UsageChart chart;
    chart.title = "앱별, 이번 기간 (" + MonthDay(view.period.first) + " ~ " +
                  MonthDay(view.period.end - 1) + ")";
    if (!apps.note.empty())
        chart.notes.push_back(apps.note);
    // The map is ordered by name; copying it into rows lets them be sorted by size instead.
    std::vector<std::pair<std::string, UsageCounts>> rows(apps.period.begin(), apps.period.end());
    // Largest first, "기타" last whatever its size.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        const bool aOther = a.first == kOtherApplication, bOther = b.first == kOtherApplication;
        // When exactly one of the two rows is "기타", a sorts first only if b is that row;
        // stable_sort keeps name order among equal totals.
        if (aOther != bOther)
            return bOther;
        return a.second.nDownBytes + a.second.nUpBytes > b.second.nDownBytes + b.second.nUpBytes;
    });
    // The sum of all rows' charged bytes is the denominator of each row's share: FeeShare splits
    // view.nFee by that row's nChargedBytes over this total.
    uint64_t charged = 0;
    std::vector<UsageCounts> counts;
    for (const auto& [name, c] : rows) {
        charged += c.nChargedBytes;
        counts.push_back(c);
    }
    chart.bars = DirectionBars(counts, view.tariff.nDirection);
    for (const auto& [name, c] : rows) {
        chart.categories.push_back(name);
        chart.barLabels.push_back(
            "약 " + std::to_string(FeeShare(view.nFee, c.nChargedBytes, charged)) + "원");
    }
    chart.left = NiceAxis("MiB", StackedMax(counts));
    if (rows.empty())
        chart.emptyText = "이번 기간에 센 앱별 사용량이 아직 없습니다.";
    // The note explaining "기타" is added only when that row exists.
    if (apps.period.contains(kOtherApplication))
        chart.notes.push_back("기타: 어느 프로그램의 것인지 알 수 없는 트래픽(이미 끝난 프로그램, "
                              "다른 사용자, 전달된 패킷 등)");
    return chart;
}

UsageChart UsageChartOf(const UsageView& view, UsageTab tab, const AppUsageView& apps)
{
    switch (tab) {
    case UsageTab::Apps:
        return AppsUsageChart(view, apps);
    case UsageTab::Today:
        return TodayUsageChart(view);
    case UsageTab::Closed:
        return ClosedUsageChart(view);
    case UsageTab::Period:
        // Period breaks out of the switch, and so does any value outside the enum, so both get the
        // period chart.
        break;
    }
    return PeriodUsageChart(view);
}
