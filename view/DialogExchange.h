#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Conversions between dialog fields and the text or state of their controls,
// the same for every front end. Edit texts are UTF-16 as both toolkits hold
// them; formatted texts are ASCII.

// How much of an edit box's text the scans look at.
constexpr int kIntTextMaxChars = 63;
constexpr int kFloatTextMaxChars = 399;

// Integer field to edit text: plain decimal, minus sign when negative.
std::string FormatIntField(int32_t nValue);

// Edit text to integer field, like scanning "%d": of the first 63 characters,
// blanks are skipped, an optional sign is taken, then the digits up to the first
// other character; the rest is ignored. No digit there, or a value outside the
// signed 32-bit range, gives nothing.
std::optional<int32_t> ParseIntField(std::u16string_view text);

// Float field to edit text: widened to double, at most six significant digits
// without trailing zeros ("%.*g" at precision 6), always with a '.' as the
// decimal point whatever the user's locale.
std::string FormatFloatField(float fValue);

// Edit text to float field, like scanning "%lf": of the first 399 characters,
// blanks are skipped and one decimal number (optional sign, digits, optional
// point and fraction, optional exponent) is read, the rest ignored; the double
// is rounded to the nearest float. No number there, or a value too large for a
// float, gives nothing. Only decimal digits count: "inf", "nan" and hex text
// are not numbers here.
std::optional<float> ParseFloatField(std::u16string_view text);

// List index towards a drop-down list of nCount items: the item to select, or
// -1 (no item) when the index matches none.
int ListIndexToControl(int nIndex, int nCount);

// Check state towards a check box: values outside 0 to 2 become 0.
int CheckStateToControl(int nValue);

// Radio index towards a group of nCount buttons: the position of the button to
// select, or -1 when the index matches none (all buttons cleared).
int RadioIndexToControl(int nIndex, int nCount);

// The refusal prompts of the two scans.
constexpr const char* kIntPrompt = "Please enter an integer.";
constexpr const char* kFloatPrompt = "Please enter a number.";
// The refusal of a unit size the meter cannot divide by (below kMinUnitSize).
constexpr const char* kUnitSizePrompt = "기본 패킷의 크기는 1 바이트 이상이어야 합니다.";
// The protocols dialog's refusal when neither IP version is ticked.
constexpr const char* kNoProtocolPrompt = "검사할 프로토콜을 하나 이상 선택하십시오.";
