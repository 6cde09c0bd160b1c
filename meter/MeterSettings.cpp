#include "MeterSettings.h"

#include <cmath>

namespace {

bool IsFlag(int32_t n)
{
    return n == 0 || n == 1;
}

bool IsInterfaceName(const std::string& name)
{
    if (name.size() > kMaxInterfaceName)
        return false;
    for (char c : name)
        if (c == '/' || c == ':' || static_cast<unsigned char>(c) <= ' ')
            return false;
    return true;
}

} // namespace

std::string FirstInvalidSetting(const MeterSettings& s)
{
    if (s.nUnitSize < kMinUnitSize)
        return "unit_size";
    // The dialog's number scan never yields an infinite or undefined fee.
    if (!std::isfinite(s.fUnitFee))
        return "unit_fee";
    if (s.nFeeMode != FEE_PER_UNIT && s.nFeeMode != FEE_BASE_PACKAGE)
        return "fee_mode";
    // A direction box without a selection reads -1, which charges everything.
    if (s.nDirection < -1 || s.nDirection > DIR_UPLOAD)
        return "direction";
    if (s.nTransparency < kMinTransparency || s.nTransparency > kMaxTransparency)
        return "transparency";
    if (!IsFlag(s.bTopMost))
        return "top_most";
    if (s.nSpeed < SPEED_SLOW || s.nSpeed > SPEED_FAST)
        return "speed";
    if (!IsFlag(s.bMeterVisible))
        return "meter_visible";
    if (s.nBillingDay < BILLING_MANUAL || s.nBillingDay > BILLING_LAST_DAY)
        return "billing_day";
    if (!IsInterfaceName(s.captureChoice.strInterface))
        return "interface";
    return {};
}
