#pragma once

#include <cstdint>

// The fee in won for a unit count under a tariff. Products are formed in double
// precision from the 32-bit unit fee and truncated toward zero.
//
// Results beyond the signed 32-bit range saturate at its nearer end rather than
// wrap (a huge bill must never show as a small or negative one); an infinite
// product saturates the same way, and a product that is not a number (no units
// times an infinite fee) counts as 0.
int32_t ComputeFee(int32_t nFeeMode, int64_t nUnits, float fUnitFee, int32_t nBaseUnits,
                   int32_t nBaseFee);
