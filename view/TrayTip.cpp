/*
 * Builds the tray icon's tip text in three layers. Each overload calls the narrower one and
 * appends its own lines: first the raw fee figures, then what the meter model adds (the projection
 * only while running, the free hours, today's allowance), then today's top application.
 */
#include "TrayTip.h"

#include "AppUsageTable.h"
#include "MeterModel.h"

std::string TrayTipText(int32_t nFee, std::optional<int32_t> projectedFee, int32_t nLastPeriodFee)
{
    std::string tip = "Gavelstrand\n" + std::to_string(nFee) + "원";
    if (projectedFee)
        tip += ", 예상 " + std::to_string(*projectedFee) + "원";
    // A negative last-period fee stands for no closed period, so the line is left out; a fee of 0
    // still shows.
    if (nLastPeriodFee >= 0)
        tip += "\n지난 기간 " + std::to_string(nLastPeriodFee) + "원";
    return tip;
}

std::string TrayTipText(const CMeterModel& model)
{
    std::optional<int32_t> projected;
    // A paused measurement is heading nowhere: the projection shows only
    // while it runs.
    if (model.RunState() == RUN_RUNNING)
        if (const std::optional<FeeProjection> p = model.Projection())
            projected = p->nFeeAtPeriodRate;
    std::string tip = TrayTipText(model.Fee(), projected, model.State().nLastPeriodFee);
    // Free hours are mentioned only while running, the same rule as the projection, so a paused
    // meter shows neither.
    if (model.RunState() == RUN_RUNNING && model.InFreeHours())
        tip += "\n무료 시간";
    if (const std::optional<int64_t> allowance = model.TodaysAllowance())
        tip += "\n오늘 " + std::to_string(*allowance) + "원까지";
    return tip;
}

std::string TrayTipText(const CMeterModel& model,
                        const std::map<std::string, UsageCounts>& todayApps)
{
    std::string tip = TrayTipText(model);
    if (const std::optional<std::string> top = TopApp(todayApps))
        tip += "\n오늘 가장 많이 쓴 앱: " + *top;
    return tip;
}
