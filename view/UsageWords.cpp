/*
 * Formats the usage window's amounts and composes its summary. UsageSummary builds one sentence
 * per line from a UsageView: the period or the manual count, the fee so far and the two
 * projections, then the base package's allowance and the budget when they are present.
 */
#include "UsageWords.h"

#include <cmath>
#include <cstdio>

std::string WonText(int64_t nWon)
{
    return GroupDigits(nWon) + "원";
}

std::string MiBText(double bytes)
{
    const double mib = bytes / kBytesPerMiB;
    // Below 10 MiB one decimal is kept, from 10 MiB up the value is rounded to whole MiB with
    // digit groups: 1,572,864 bytes gives "1.5 MiB", 12,582,912 gives "12 MiB".
    if (mib < 10) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f MiB", mib);
        return text;
    }
    return GroupDigits(int64_t(std::llround(mib))) + " MiB";
}

int ChartDays(const UsageView& view)
{
    // At least one day, so a period whose end is not after its start still gets one column.
    return std::max(1, int(view.period.end - view.period.first));
}

std::string UsageSummary(const UsageView& v)
{
    const FeeProjection& p = v.projection;
    std::string text;
    std::string horizon;
    if (v.bManual) {
        // The count starts at day 1 on the start day itself; max keeps it at 1 if today lies
        // before the start.
        text = "청구일 없이 " + FormatDay(v.period.first) + "부터 센 지 " +
               std::to_string(std::max(1, int(v.today - v.period.first) + 1)) + "일째.";
        // No period ends: the projection runs to a day it names.
        horizon = FormatDay(v.projectionEnd - 1) + "(센 지 " +
                  std::to_string(v.projectionEnd - v.period.first) + "일)까지";
    } else {
        text = "이번 기간 " + FormatDay(v.period.first) + " ~ " + FormatDay(v.period.end - 1) +
               ", 남은 날 " + std::to_string(p.nDaysLeft) + "일.";
        horizon = "기간 끝에";
    }
    text += "\n지금까지 " + WonText(v.nFee) + ". 이대로 쓰면 " + horizon + " 예상 " +
            WonText(p.nFeeAtPeriodRate) + ", ";
    // The recent span starts at the hour kRecentDays days before the hour
    // under way: it is whole when it runs back at least kRecentDays days
    // less that hour.
    const LocalSeconds full = (LocalSeconds(kRecentDays) * 24 - 1) * 3600;
    if (v.nRecentSeconds >= full) {
        text += "최근 " + std::to_string(kRecentDays) + "일처럼 쓰면 예상 " +
                WonText(p.nFeeAtRecentRate) + "입니다.";
    } else {
        // A short record is given in days and hours: 93,600 seconds is 1 day and 2 hours, "1일
        // 2시간"; under an hour it reads "0시간", because the hours show whenever there are no days.
        const int64_t days = v.nRecentSeconds / kSecondsPerDay;
        const int64_t hours = v.nRecentSeconds % kSecondsPerDay / 3600;
        std::string span = days > 0 ? std::to_string(days) + "일" : "";
        if (hours > 0 || days == 0)
            span += (days > 0 ? " " : "") + std::to_string(hours) + "시간";
        text += "기록이 " + span + "뿐이라 (" + std::to_string(kRecentDays) +
                "일이 안 됨) 그동안처럼 쓰면 예상 " + WonText(p.nFeeAtRecentRate) + "입니다.";
    }
    if (const std::optional<DailyAllowance>& a = v.allowance) {
        // At zero or fewer units left the package is used up; a manual count has no remaining
        // days, so it gets no per-day amount.
        if (a->nUnitsLeft <= 0)
            text += "\n기본 패킷을 모두 썼습니다. 이제부터 추가 패킷 요금이 붙습니다.";
        else if (v.bManual)
            text += "\n기본 패킷이 " + GroupDigits(a->nUnitsLeft) + "개 남았습니다.";
        else
            text += "\n기본 패킷이 " + GroupDigits(a->nUnitsLeft) +
                    "개 남았습니다: 남은 날 하루에 " + GroupDigits(a->nUnitsPerDay) + " 패킷(약 " +
                    MiBText(double(a->nBytesPerDay)) + ")까지 쓰면 기본 요금 안에 듭니다.";
    }
    if (v.budgetToday)
        text += "\n예산 " + WonText(v.tariff.nBudget) + ": 오늘 " + WonText(*v.budgetToday) +
                "까지 쓰면 예산 안에 듭니다.";
    return text;
}
