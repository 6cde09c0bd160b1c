#pragma once

#include <cstdint>

struct MeterSettings;

// The fee in won for a unit count under the tariff of the settings; the one
// fee rule the display, the alerts and the billing period all use. Products
// are formed in double precision from the 32-bit unit fee and truncated
// toward zero.
//
// Results beyond the signed 32-bit range saturate at its nearer end rather than
// wrap (a huge bill must never show as a small or negative one); an infinite
// product saturates the same way, and a product that is not a number (no units
// times an infinite fee) counts as 0.
int32_t CalcFee(const MeterSettings& tariff, int64_t nUnits);
