/*
 * Turns usage rows into an exported CSV text and shares each billing period's fee among that
 * period's rows in proportion to their charged bytes. A first pass over the rows sums each
 * period's charged bytes. The second pass writes one line per row and divides the period's fee by
 * those sums.
 */
#include "UsageCsv.h"

int64_t FeeShare(int64_t nFee, uint64_t nPart, uint64_t nWhole)
{
    if (nWhole == 0)
        return 0;
    // Exact in 128 bits: a fee of 2^31 won times 2^64 bytes still fits.
    const __int128 product = __int128(nFee) * __int128(nPart);
    const __int128 whole = __int128(nWhole);
    const __int128 half = whole / 2;
    // Rounds half away from zero: a fee of 5 split 1 of 2 gives (5 + 1) / 2 = 3, and a fee of -5
    // gives -3.
    const __int128 rounded = product >= 0 ? (product + half) / whole : -((-product + half) / whole);
    return int64_t(rounded);
}

std::string FormatUsageCsv(const std::vector<UsageBucket>& rows,
                           const std::vector<PeriodFee>& periods)
{
    // Each period's charged bytes, to share its fee by.
    std::vector<uint64_t> charged(periods.size(), 0);
    // Finds the first listed period whose days hold the row's first day, so a row that lies in
    // overlapping periods goes to the earlier one.
    const auto periodOf = [&](const UsageBucket& b) -> std::optional<size_t> {
        const DayNumber day = DayOfHour(b.firstHour);
        for (size_t i = 0; i < periods.size(); ++i)
            if (day >= periods[i].first && day <= periods[i].last)
                return i;
        return std::nullopt;
    };
    for (const UsageBucket& b : rows)
        if (const std::optional<size_t> p = periodOf(b))
            charged[*p] += b.counts.nChargedBytes;

    std::string csv = kCsvByteOrderMark;
    csv += "시작,길이(시간),받은 바이트,보낸 바이트,받은 데이터그램,보낸 데이터그램,"
           "요금 바이트,요금(원)\n";
    for (const UsageBucket& b : rows) {
        const int hour = int(b.firstHour - FirstHourOf(DayOfHour(b.firstHour)));
        csv += FormatDay(DayOfHour(b.firstHour));
        csv += hour < 10 ? " 0" : " ";
        csv += std::to_string(hour) + ":00," + (b.bWholeDay ? "24" : "1");
        for (uint64_t v : {b.counts.nDownBytes, b.counts.nUpBytes, b.counts.nDownDatagrams,
                           b.counts.nUpDatagrams, b.counts.nChargedBytes})
            csv += ',' + std::to_string(v);
        csv += ',';
        // A period with no charged bytes gives a share of 0 rather than a division by zero.
        if (const std::optional<size_t> p = periodOf(b))
            csv += std::to_string(FeeShare(periods[*p].nFee, b.counts.nChargedBytes, charged[*p]));
        csv += '\n';
    }
    return csv;
}
