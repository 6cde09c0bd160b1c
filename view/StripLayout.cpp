#include "StripLayout.h"

#include "MeterTypes.h"

#include <string>

namespace {

// Where the pieces go on the strip.
constexpr int kSymbolX = 4, kSymbolY = 3, kSymbolSize = 16;
constexpr int kUnitsDigitX = 110, kDigitY = 4;
constexpr int kCellWidth = 9, kCellHeight = 13;
constexpr int kWonX = 122, kWonY = 4, kWonWidth = 11, kWonHeight = 13;

// The minus sign, made from the digit strip: a slice of the blank eleventh
// cell with the first columns of the 8's middle segment copied across the
// middle-segment row.
constexpr int kBlankCell = 10;
constexpr int kMinusWidth = 4;
constexpr int kMiddleSegmentRow = 6, kMiddleSegmentLeft = 2;
constexpr int kFullCell = 8;

const RgbImage* StateSymbol(const StripSkin& skin, int nRunState)
{
    switch (nRunState) {
    case RUN_RUNNING:
        return &skin.running;
    case RUN_PAUSED:
        return &skin.paused;
    case RUN_STOPPED:
        return &skin.stopped;
    default:
        return nullptr;
    }
}

} // namespace

RgbImage ComposeStrip(const StripSkin& skin, int nRunState, int nFee)
{
    RgbImage strip(kStripWidth, kStripHeight);
    // The background goes first on every call, so nothing of an earlier,
    // longer fee survives.
    CopyPixels(strip, 0, 0, skin.background, 0, 0, kStripWidth, kStripHeight);

    if (const RgbImage* symbol = StateSymbol(skin, nRunState))
        CopyPixels(strip, kSymbolX, kSymbolY, *symbol, 0, 0, kSymbolSize, kSymbolSize);

    // "%d" text: the digits right-aligned, the units digit at kUnitsDigitX.
    const std::string text = std::to_string(nFee);
    const bool negative = nFee < 0;
    const int nDigits = static_cast<int>(text.size()) - (negative ? 1 : 0);
    for (int i = 0; i < nDigits; ++i) {
        const int d = text[text.size() - 1 - size_t(i)] - '0';
        CopyPixels(strip, kUnitsDigitX - kCellWidth * i, kDigitY, skin.digits, kCellWidth * d, 0,
                   kCellWidth, kCellHeight);
    }
    if (negative) {
        const int leftmostDigitX = kUnitsDigitX - kCellWidth * (nDigits - 1);
        const int minusX = leftmostDigitX - kMinusWidth;
        CopyPixels(strip, minusX, kDigitY, skin.digits, kCellWidth * kBlankCell, 0, kMinusWidth,
                   kCellHeight);
        CopyPixels(strip, minusX, kDigitY + kMiddleSegmentRow, skin.digits,
                   kCellWidth * kFullCell + kMiddleSegmentLeft, kMiddleSegmentRow, kMinusWidth, 1);
    }

    CopyPixels(strip, kWonX, kWonY, skin.won, 0, 0, kWonWidth, kWonHeight);
    return strip;
}
