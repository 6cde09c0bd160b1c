#include "StripComposer.h"

#include "MeterSkin.h"
#include "MeterTypes.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Where the pieces go on the strip.
constexpr int kSymbolX = 4, kSymbolY = 3, kSymbolSize = 16;
constexpr int kUnitsDigitX = 110, kDigitY = 4;
constexpr int kCellWidth = 9, kCellHeight = 13;
constexpr int kWonX = 122, kWonY = 4, kWonWidth = 11, kWonHeight = 13;

// The minus sign, made from the digit strip: a slice of the blank eleventh cell with the
// first columns of the 8's middle segment copied across the middle-segment row.
constexpr int kBlankCell = 10;
constexpr int kMinusWidth = 4;
constexpr int kMiddleSegmentRow = 6, kMiddleSegmentLeft = 2;
constexpr int kFullCell = 8;

// Copies a w x h block of src at (sx, sy) to dst at (dx, dy), clipped to both images.
void CopyPixels(QImage& dst, int dx, int dy, const QImage& src, int sx, int sy, int w, int h)
{
    if (src.isNull())
        return;
    const QImage& from =
        src.format() == QImage::Format_RGB32 ? src : src.convertToFormat(QImage::Format_RGB32);
    const int left = std::max({0, -dx, -sx});
    const int top = std::max({0, -dy, -sy});
    w = std::min({w, dst.width() - dx, from.width() - sx});
    h = std::min({h, dst.height() - dy, from.height() - sy});
    if (w <= left || h <= top)
        return;
    for (int row = top; row < h; ++row) {
        const QRgb* in = reinterpret_cast<const QRgb*>(from.constScanLine(sy + row)) + sx + left;
        QRgb* out = reinterpret_cast<QRgb*>(dst.scanLine(dy + row)) + dx + left;
        std::memcpy(out, in, sizeof(QRgb) * (w - left));
    }
}

const QImage* StateSymbol(const CMeterSkin& skin, int nRunState)
{
    switch (nRunState) {
    case RUN_RUNNING:
        return &skin.m_bmpRunning;
    case RUN_PAUSED:
        return &skin.m_bmpPaused;
    case RUN_STOPPED:
        return &skin.m_bmpStopped;
    default:
        return nullptr;
    }
}

} // namespace

QImage ComposeStrip(const CMeterSkin& skin, int nRunState, int nFee)
{
    QImage strip(kStripWidth, kStripHeight, QImage::Format_RGB32);
    strip.fill(Qt::black);
    // The background goes first on every call, so nothing of an earlier, longer fee survives.
    CopyPixels(strip, 0, 0, skin.m_bmpBackground, 0, 0, kStripWidth, kStripHeight);

    if (const QImage* symbol = StateSymbol(skin, nRunState))
        CopyPixels(strip, kSymbolX, kSymbolY, *symbol, 0, 0, kSymbolSize, kSymbolSize);

    // "%d" text: the digits right-aligned, the units digit at kUnitsDigitX.
    const std::string text = std::to_string(nFee);
    const bool negative = nFee < 0;
    const int nDigits = static_cast<int>(text.size()) - (negative ? 1 : 0);
    for (int i = 0; i < nDigits; ++i) {
        const int d = text[text.size() - 1 - i] - '0';
        CopyPixels(strip, kUnitsDigitX - kCellWidth * i, kDigitY, skin.m_bmpDigits, kCellWidth * d,
                   0, kCellWidth, kCellHeight);
    }
    if (negative) {
        const int leftmostDigitX = kUnitsDigitX - kCellWidth * (nDigits - 1);
        const int minusX = leftmostDigitX - kMinusWidth;
        CopyPixels(strip, minusX, kDigitY, skin.m_bmpDigits, kCellWidth * kBlankCell, 0,
                   kMinusWidth, kCellHeight);
        CopyPixels(strip, minusX, kDigitY + kMiddleSegmentRow, skin.m_bmpDigits,
                   kCellWidth * kFullCell + kMiddleSegmentLeft, kMiddleSegmentRow, kMinusWidth, 1);
    }

    CopyPixels(strip, kWonX, kWonY, skin.m_bmpWon, 0, 0, kWonWidth, kWonHeight);
    return strip;
}
