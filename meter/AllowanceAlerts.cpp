#include "AllowanceAlerts.h"

#include "FeeCalc.h"
#include "MeterRecord.h"

std::vector<DueAlert> TakeDueAlerts(CMeterRecord& record)
{
    std::vector<DueAlert> due;
    if (record.m_nFeeMode != FEE_BASE_PACKAGE || record.m_nBaseUnits <= 0)
        return due;
    AlertsGiven& given = record.m_alerts;
    const int64_t units = record.m_nUnits;
    const int64_t base = record.m_nBaseUnits;
    const int32_t fee = ComputeFee(record.m_nFeeMode, units, record.m_fUnitFee, record.m_nBaseUnits,
                                   record.m_nBaseFee);

    const bool nearly = units * 100 >= base * kNearlyUsedPercent;
    const bool usedUp = units >= base;
    int32_t multiple = 0;
    if (usedUp && record.m_nBaseFee > 0)
        multiple = fee / record.m_nBaseFee;

    if (usedUp && multiple > 1 && multiple > given.nFeeMultiple) {
        due.push_back({AllowanceAlert::FeeMultiple, multiple, fee});
    } else if (usedUp && !given.bUsedUp) {
        due.push_back({AllowanceAlert::UsedUp, 0, fee});
    } else if (nearly && !given.bNearlyUsed) {
        due.push_back({AllowanceAlert::NearlyUsed, 0, fee});
    }
    given.bNearlyUsed = given.bNearlyUsed || nearly;
    given.bUsedUp = given.bUsedUp || usedUp;
    if (multiple > given.nFeeMultiple)
        given.nFeeMultiple = multiple;
    return due;
}
