/*
 * Allocates pixel buffers, with negative sizes clamped to zero, and copies blocks between them row
 * by row after clipping.
 */
#include "RgbImage.h"

#include <algorithm>
#include <cstring>

RgbImage::RgbImage(int w, int h, uint32_t fill)
    : width(std::max(w, 0)), height(std::max(h, 0)), pixels(size_t(width) * size_t(height), fill)
{
}

void CopyPixels(RgbImage& dst, int dx, int dy, const RgbImage& src, int sx, int sy, int w, int h)
{
    if (src.IsNull() || dst.IsNull())
        return;
    // left and top skip whatever lies before either origin, while w and h become end offsets: dx =
    // -2 with w = 10 copies block columns 2 to 9, 8 pixels.
    const int left = std::max({0, -dx, -sx});
    const int top = std::max({0, -dy, -sy});
    w = std::min({w, dst.width - dx, src.width - sx});
    h = std::min({h, dst.height - dy, src.height - sy});
    if (w <= left || h <= top)
        return;
    for (int row = top; row < h; ++row)
        std::memcpy(dst.Row(dy + row) + dx + left, src.Row(sy + row) + sx + left,
                    sizeof(uint32_t) * size_t(w - left));
}
