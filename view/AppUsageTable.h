#pragma once

#include "UsageView.h"

#include <optional>
#include <string>
#include <vector>

// The "앱별" tab: each application's traffic over the period and today, and
// its part of the period's fee. An application's won is the period's fee
// times its share of the period's charged bytes (all applications'
// together, "기타" included, which add up to the period's count), so the
// period's rows add up to the fee give or take the rounding of each row.

struct AppUsageRow
{
    std::string name;
    UsageCounts counts;
    int64_t nFee = 0;
    bool bOther = false; // the "기타" row
};

enum class AppOrder
{
    Bytes, // both directions together, most first
    Fee,   // most first, then by bytes
};

// The rows of one table (the period's or today's), "기타" last whatever the
// order: it is no application. Ties go by name.
std::vector<AppUsageRow> AppUsageRows(const std::map<std::string, UsageCounts>& apps,
                                      const UsageView& view, AppOrder order);

// "약 60,712원".
std::string AppFeeText(int64_t nFee);

// What the "기타" row holds, for its tooltip.
inline constexpr char kOtherAppExplanation[] =
    "기타: 이 컴퓨터의 다른 사용자가 쓴 것, 이 컴퓨터를 거쳐 간(포워딩된) 것, 이름을 알기 전에 "
    "끝난 프로세스가 쓴 것, 연결 표가 가득 차 빠진 연결의 것, 그리고 수신 링으로 셀 때는 "
    "전부가 여기에 들어갑니다.";

// The application that spent most today (by charged bytes, then by bytes),
// "기타" and "이 컴퓨터" aside (neither names an application); nothing when no
// application was named today.
std::optional<std::string> TopAppToday(const UsageView& view);
std::optional<std::string> TopApp(const std::map<std::string, UsageCounts>& apps);

// The per-application table as CSV under the export rules: a column that
// says which table a row is from ("이번 기간" or "오늘"), the name, the five
// counts and the won.
std::string FormatAppUsageCsv(const std::vector<AppUsageRow>& period,
                              const std::vector<AppUsageRow>& today);
