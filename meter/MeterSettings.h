#pragma once

#include "CaptureChoice.h"
#include "MeterTypes.h"

#include <cstdint>
#include <string>

// Billing day choices: no automatic period end, a day of the month (1 to 28),
// or the last day of every month.
constexpr int BILLING_MANUAL = 0;
constexpr int BILLING_LAST_DAY = 29;

// Limits of what the settings dialog lets through.
constexpr int kMinUnitSize = 1;
constexpr int kMinTransparency = 20;
constexpr int kMaxTransparency = 100;
// Linux interface names are at most this long.
constexpr size_t kMaxInterfaceName = 15;

// Everything the user chooses, as one value: what the settings dialog and the
// protocols dialog edit, the update speed and whether the strip is shown. It
// moves between the record, the dialog and the settings file whole.
struct MeterSettings
{
    int32_t nUnitSize = 4096;
    float fUnitFee = 1.0f;
    int32_t nFeeMode = FEE_PER_UNIT;
    int32_t nBaseUnits = 20000;
    int32_t nBaseFee = 14000;
    int32_t nDirection = DIR_ALL;
    int32_t nTransparency = 70;
    int32_t bTopMost = 1;
    int32_t nSpeed = SPEED_FAST;
    int32_t bMeterVisible = 1;
    int32_t nBillingDay = BILLING_MANUAL;
    CaptureChoice captureChoice;

    bool operator==(const MeterSettings&) const = default;
};

// The name of the first setting whose value the dialogs would never produce,
// or empty when every value is one they accept.
std::string FirstInvalidSetting(const MeterSettings& settings);
