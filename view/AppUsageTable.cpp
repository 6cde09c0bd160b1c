/*
 * Builds the "앱별" tab's rows: each application with non-empty counts, its share of the period's
 * fee, and a sort that always puts "기타" last. It also picks the named application with the most
 * traffic and writes both tables as one CSV. AppUsageRows takes the period's charged total from
 * view.periodApps whichever map it is given, so a today table's won are parts of the period's fee
 * as well.
 */
#include "AppUsageTable.h"

#include "UsageCsv.h"
#include "UsageWords.h"

#include <algorithm>
#include <tuple>

namespace {

uint64_t Bytes(const UsageCounts& c)
{
    return c.nDownBytes + c.nUpBytes;
}

// A name as one CSV field: quoted when it holds a comma, a quote or a line
// end, its quotes doubled.
std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

std::vector<AppUsageRow> AppUsageRows(const std::map<std::string, UsageCounts>& apps,
                                      const UsageView& view, AppOrder order)
{
    // The denominator comes from the period's map even when apps is today's map, so today's rows
    // are valued against the whole period's charged bytes.
    uint64_t periodCharged = 0;
    for (const auto& [name, counts] : view.periodApps)
        periodCharged += counts.nChargedBytes;
    std::vector<AppUsageRow> rows;
    for (const auto& [name, counts] : apps) {
        // Applications whose counts are empty get no row at all.
        if (counts.IsEmpty())
            continue;
        rows.push_back({name, counts, FeeShare(view.nFee, counts.nChargedBytes, periodCharged),
                        name == kOtherApplication});
    }
    // Returning b.bOther when exactly one row is "기타" puts a first only when b is "기타", so "기타"
    // sinks whatever the keys say.
    std::sort(rows.begin(), rows.end(), [order](const AppUsageRow& a, const AppUsageRow& b) {
        if (a.bOther != b.bOther)
            return b.bOther;
        const auto key = [order](const AppUsageRow& r) {
            // In Bytes order the first element is 0 for every row, so only bytes decide; in Fee
            // order fee 500 with 3 MB comes before fee 500 with 1 MB.
            return std::make_tuple(order == AppOrder::Fee ? r.nFee : 0, Bytes(r.counts));
        };
        if (key(a) != key(b))
            return key(a) > key(b);
        return a.name < b.name;
    });
    return rows;
}

std::string AppFeeText(int64_t nFee)
{
    return "약 " + WonText(nFee);
}

std::optional<std::string> TopApp(const std::map<std::string, UsageCounts>& apps)
{
    // The pointer points into the map and nothing is copied; strict > keeps the earlier name on a
    // tie, because the map iterates in name order.
    const std::pair<const std::string, UsageCounts>* top = nullptr;
    for (const auto& entry : apps) {
        if (entry.first == kOtherApplication || entry.first == kThisComputer ||
            Bytes(entry.second) == 0)
            continue;
        if (!top || std::make_pair(entry.second.nChargedBytes, Bytes(entry.second)) >
                        std::make_pair(top->second.nChargedBytes, Bytes(top->second)))
            top = &entry;
    }
    if (!top)
        return std::nullopt;
    return top->first;
}

std::optional<std::string> TopAppToday(const UsageView& view)
{
    return TopApp(view.todayApps);
}

std::string FormatAppUsageCsv(const std::vector<AppUsageRow>& period,
                              const std::vector<AppUsageRow>& today)
{
    std::string csv = kCsvByteOrderMark;
    csv += "범위,앱,받은 바이트,보낸 바이트,받은 데이터그램,보낸 데이터그램,요금 바이트,"
           "요금(원)\n";
    // Period rows are written first, then today's, each tagged in the first column with the table
    // it came from.
    for (const auto& [scope, rows] : {std::pair{"이번 기간", &period}, std::pair{"오늘", &today}})
        for (const AppUsageRow& r : *rows) {
            csv += std::string(scope) + ',' + CsvField(r.name);
            for (uint64_t v : {r.counts.nDownBytes, r.counts.nUpBytes, r.counts.nDownDatagrams,
                               r.counts.nUpDatagrams, r.counts.nChargedBytes})
                csv += ',' + std::to_string(v);
            csv += ',' + std::to_string(r.nFee) + '\n';
        }
    return csv;
}
