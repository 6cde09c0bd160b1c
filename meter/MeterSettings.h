#pragma once

#include "CaptureChoice.h"
#include "FreeHours.h"
#include "MeterFields.h"
#include "MeterTypes.h"

#include <cfloat>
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
// A kept strip corner lies within this many pixels of the desktop's origin
// (X11 and Windows desktops are far smaller), so arithmetic on it never
// overflows.
constexpr int32_t kMaxStripCoordinate = 1 << 20;
// Linux interface names are at most this long.
constexpr size_t kMaxInterfaceName = 15;

// Everything the user chooses, as one value: what the settings dialog and the
// protocols dialog edit, the update speed and whether the strip is shown. It
// moves between the model, the dialog and the settings file whole. A new
// value holds the defaults of kSettingFields.
struct MeterSettings
{
    MeterSettings();

    int32_t nUnitSize;
    float fUnitFee;
    int32_t nFeeMode;
    int32_t nBaseUnits;
    int32_t nBaseFee;
    int32_t nDirection;
    int32_t nTransparency;
    int32_t bTopMost;
    int32_t nSpeed;
    int32_t bMeterVisible;
    int32_t nBillingDay;
    CaptureChoice captureChoice;
    // Local hours "H1-H2" in which traffic is recorded but not charged
    // (empty: none); see FreeHours.h.
    std::string strFreeHours;
    int32_t nBudget;   // won per period, 0: none
    int32_t bAtBudget; // 1: disconnect when the fee reaches the budget
    // Where the user last dropped the strip: its top-left corner in device
    // pixels of the whole desktop (see StripPlacement.h). bStripDragged 0:
    // never dragged, the strip goes by the tray.
    int32_t bStripDragged;
    int32_t nStripLeft;
    int32_t nStripTop;

    bool operator==(const MeterSettings&) const = default;
};

// Whether a name can be a network interface's ("" is automatic).
bool IsInterfaceName(const std::string& name);

constexpr int32_t kInt32Max = INT32_MAX;
constexpr int32_t kInt32Min = INT32_MIN;

// Every setting: key in the settings file, default, the values the dialogs
// can produce. A direction box without a selection reads -1, which charges
// everything; the dialog's number scan never yields an infinite fee.
template <class T> using SettingField = Field<MeterSettings, T>;
inline const std::tuple kSettingFields{
    SettingField<int32_t>{"unit_size", FieldText::Integer, 4096, kMinUnitSize, kInt32Max,
                          [](MeterSettings& s) -> int32_t& { return s.nUnitSize; }},
    SettingField<float>{"unit_fee", FieldText::Number, 1.0f, -FLT_MAX, FLT_MAX,
                        [](MeterSettings& s) -> float& { return s.fUnitFee; }},
    SettingField<int32_t>{"fee_mode", FieldText::Integer, FEE_PER_UNIT, FEE_PER_UNIT,
                          FEE_BASE_PACKAGE,
                          [](MeterSettings& s) -> int32_t& { return s.nFeeMode; }},
    SettingField<int32_t>{"base_units", FieldText::Integer, 20000, kInt32Min, kInt32Max,
                          [](MeterSettings& s) -> int32_t& { return s.nBaseUnits; }},
    SettingField<int32_t>{"base_fee", FieldText::Integer, 14000, kInt32Min, kInt32Max,
                          [](MeterSettings& s) -> int32_t& { return s.nBaseFee; }},
    SettingField<int32_t>{"direction", FieldText::Integer, DIR_ALL, -1, DIR_UPLOAD,
                          [](MeterSettings& s) -> int32_t& { return s.nDirection; }},
    SettingField<int32_t>{"transparency", FieldText::Integer, 70, kMinTransparency,
                          kMaxTransparency,
                          [](MeterSettings& s) -> int32_t& { return s.nTransparency; }},
    SettingField<int32_t>{"top_most", FieldText::Flag, 1, 0, 1,
                          [](MeterSettings& s) -> int32_t& { return s.bTopMost; }},
    SettingField<int32_t>{"speed", FieldText::Integer, SPEED_FAST, SPEED_SLOW, SPEED_FAST,
                          [](MeterSettings& s) -> int32_t& { return s.nSpeed; }},
    SettingField<int32_t>{"meter_visible", FieldText::Flag, 1, 0, 1,
                          [](MeterSettings& s) -> int32_t& { return s.bMeterVisible; }},
    SettingField<int32_t>{"billing_day", FieldText::Integer, BILLING_MANUAL, BILLING_MANUAL,
                          BILLING_LAST_DAY,
                          [](MeterSettings& s) -> int32_t& { return s.nBillingDay; }},
    SettingField<bool>{"ipv4", FieldText::Flag, CaptureChoice{}.bIpv4, false, true,
                       [](MeterSettings& s) -> bool& { return s.captureChoice.bIpv4; }},
    SettingField<bool>{"ipv6", FieldText::Flag, CaptureChoice{}.bIpv6, false, true,
                       [](MeterSettings& s) -> bool& { return s.captureChoice.bIpv6; }},
    SettingField<std::string>{
        "interface",
        FieldText::Name,
        {},
        {},
        {},
        [](MeterSettings& s) -> std::string& { return s.captureChoice.strInterface; },
        [](const std::string& name) { return IsInterfaceName(name); }},
    SettingField<std::string>{"free_hours",
                              FieldText::Name,
                              {},
                              {},
                              {},
                              [](MeterSettings& s) -> std::string& { return s.strFreeHours; },
                              [](const std::string& text) { return IsFreeHoursText(text); },
                              true},
    SettingField<int32_t>{"budget", FieldText::Integer, 0, 0, kInt32Max,
                          [](MeterSettings& s) -> int32_t& { return s.nBudget; }, nullptr, true},
    SettingField<int32_t>{"at_budget", FieldText::Flag, 0, 0, 1,
                          [](MeterSettings& s) -> int32_t& { return s.bAtBudget; }, nullptr, true},
    SettingField<int32_t>{"strip_dragged", FieldText::Flag, 0, 0, 1,
                          [](MeterSettings& s) -> int32_t& { return s.bStripDragged; }, nullptr,
                          true},
    SettingField<int32_t>{"strip_left", FieldText::Integer, 0, -kMaxStripCoordinate,
                          kMaxStripCoordinate,
                          [](MeterSettings& s) -> int32_t& { return s.nStripLeft; }, nullptr, true},
    SettingField<int32_t>{"strip_top", FieldText::Integer, 0, -kMaxStripCoordinate,
                          kMaxStripCoordinate,
                          [](MeterSettings& s) -> int32_t& { return s.nStripTop; }, nullptr, true},
};

// The key of the first setting whose value the dialogs would never produce,
// or empty when every value is one they accept.
std::string FirstInvalidSetting(const MeterSettings& settings);
