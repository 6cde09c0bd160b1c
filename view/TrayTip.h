#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

struct UsageCounts;

class CMeterModel;

// The tray icon's tip, UTF-8: "Gavelstrand", the current fee followed by
// ", 예상 <N>원" when a projection is given, and on a line of its own the fee
// of the last closed period when there is one (>= 0).
std::string TrayTipText(int32_t nFee, std::optional<int32_t> projectedFee, int32_t nLastPeriodFee);

// The tip for the meter as it stands: the projection shows while a
// measurement runs (not while it is paused); then "무료 시간" on a line of its own while a running
// measurement is in the free hours, and "오늘 <N>원까지" (today's allowance)
// under a budget.
std::string TrayTipText(const CMeterModel& model);

// The same, and on a line of its own the application that spent most today
// ("오늘 가장 많이 쓴 앱: <name>"), from today's traffic by application.
std::string TrayTipText(const CMeterModel& model,
                        const std::map<std::string, UsageCounts>& todayApps);
