#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Conversions between dialog fields and the text or state of their controls,
// the same for every front end. Edit texts are UTF-16 as both toolkits hold
// them; formatted texts are ASCII.

// Integer field to edit text: plain decimal, minus sign when negative.
std::string FormatIntField(int32_t nValue);

// Edit text to integer field. The whole text is one number: blanks around it,
// an optional sign, then decimal digits, which may be grouped by thousands
// with commas as people write amounts ("14,000", "-1,000": the number meant;
// "1,00" or "12,3456" are no grouping). Anything else in the text ("12abc",
// "12원", "12.5"), no digit at all, or a value outside the signed 32-bit
// range gives nothing: the field is refused, never read as a shorter number.
std::optional<int32_t> ParseIntField(std::u16string_view text);

// Float field to edit text: widened to double, at most six significant digits
// without trailing zeros ("%.*g" at precision 6), always with a '.' as the
// decimal point whatever the user's locale.
std::string FormatFloatField(float fValue);

// Edit text to float field. The whole text is one decimal number: blanks
// around it, an optional sign, digits (grouped by thousands with commas or
// not, as for integers), an optional '.' and fraction, an optional exponent
// ("1.5e3"); the double is rounded to the nearest float. Anything else in the
// text, no digit, or a value too large for a float gives nothing. A comma is
// never a decimal point ("1,5" is refused, not 1 or 1.5), and only decimal
// digits count: "inf", "nan" and hex text are not numbers here.
std::optional<float> ParseFloatField(std::u16string_view text);

// Edit text to a text field: the blanks around it dropped (those a scan
// skips, and the no-break and ideographic spaces a Korean input method types),
// as UTF-8.
std::string TrimmedFieldText(std::u16string_view text);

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
