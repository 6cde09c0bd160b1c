#include "FeeCalc.h"

#include "MeterSettings.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kMin32 = std::numeric_limits<int32_t>::min();
constexpr double kMax32 = std::numeric_limits<int32_t>::max();

// A whole number of won held in a double, saturated into 32 bits.
int32_t Saturate(double won)
{
    if (std::isnan(won))
        return 0;
    if (won <= kMin32)
        return std::numeric_limits<int32_t>::min();
    if (won >= kMax32)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(won);
}

// count × fee in double precision, truncated toward zero. Infinities stay
// infinite so that they saturate; NaN becomes 0.
double TruncatedCharge(int64_t nCount, float fUnitFee)
{
    const double product = static_cast<double>(nCount) * static_cast<double>(fUnitFee);
    if (std::isnan(product))
        return 0.0;
    return std::trunc(product);
}

} // namespace

int32_t CalcFee(const MeterSettings& tariff, int64_t nUnits)
{
    const float fUnitFee = tariff.fUnitFee;
    // Any mode but per unit is the base package.
    if (tariff.nFeeMode == FEE_PER_UNIT)
        return Saturate(TruncatedCharge(nUnits, fUnitFee));

    const int32_t nBaseFee = tariff.nBaseFee;
    const int64_t base = tariff.nBaseUnits;
    if (nUnits <= base)
        return nBaseFee;
    // Only the excess is truncated; the base fee is added to the whole-won
    // charge. Both are far inside double's exact range wherever the sum can
    // still fit in 32 bits, so the sum in double saturates correctly.
    const double excess = TruncatedCharge(nUnits - base, fUnitFee);
    return Saturate(excess + static_cast<double>(nBaseFee));
}
