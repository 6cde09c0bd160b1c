#include "UsageCsv.h"

std::string FormatUsageCsv(const std::vector<UsageBucket>& rows)
{
    std::string csv = "시작,시간,받은 바이트,보낸 바이트,받은 데이터그램,보낸 데이터그램,"
                      "요금 바이트\n";
    for (const UsageBucket& b : rows) {
        const int hour = int(b.firstHour - FirstHourOf(DayOfHour(b.firstHour)));
        csv += FormatDay(DayOfHour(b.firstHour));
        csv += hour < 10 ? " 0" : " ";
        csv += std::to_string(hour) + ":00," + (b.bWholeDay ? "24" : "1");
        for (uint64_t v : {b.counts.nDownBytes, b.counts.nUpBytes, b.counts.nDownDatagrams,
                           b.counts.nUpDatagrams, b.counts.nChargedBytes})
            csv += ',' + std::to_string(v);
        csv += '\n';
    }
    return csv;
}
