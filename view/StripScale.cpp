/*
 * Converts the logical strip size to device pixels for a scale ratio and scales the composed strip
 * to that size by nearest neighbour.
 */
#include "StripScale.h"

#include "StripLayout.h"

#include <cmath>

int ScaledLengthCeil(int length, double ratio)
{
    // The epsilon stops a product that lands a hair above an integer from rounding up a whole
    // extra pixel.
    return static_cast<int>(std::ceil(length * ratio - 1e-6));
}

PixelSize StripDevicePixels(double ratio)
{
    return PixelSize{ScaledLengthCeil(kStripWidth, ratio), ScaledLengthCeil(kStripHeight, ratio)};
}

RgbImage ScaleNearest(const RgbImage& source, int width, int height)
{
    if (source.IsNull() || width <= 0 || height <= 0)
        return {};
    if (source.width == width && source.height == height)
        return source;
    RgbImage out(width, height);
    std::vector<int> columns(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[size_t(x)] = static_cast<int>(int64_t(x) * source.width / width);
    for (int y = 0; y < height; ++y) {
        const uint32_t* in = source.Row(static_cast<int>(int64_t(y) * source.height / height));
        uint32_t* line = out.Row(y);
        for (int x = 0; x < width; ++x)
            line[x] = in[columns[size_t(x)]];
    }
    return out;
}
