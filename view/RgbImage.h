#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A plain 32-bit pixel buffer, rows top to bottom, one 0xFFRRGGBB value per
// pixel: the layout of a Qt RGB32 image and of a 32-bit Windows DIB (whose
// fourth byte is ignored), so either front end copies it without converting.
struct RgbImage
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    RgbImage() = default;
    RgbImage(int w, int h, uint32_t fill = 0xFF000000u);

    bool IsNull() const { return width <= 0 || height <= 0; }
    uint32_t Pixel(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t* Row(int y) { return pixels.data() + size_t(y) * size_t(width); }
    const uint32_t* Row(int y) const { return pixels.data() + size_t(y) * size_t(width); }

    bool operator==(const RgbImage&) const = default;
};

// Copies a w x h block of src at (sx, sy) to dst at (dx, dy), clipped to both
// images. A plain copy: no blending, no scaling.
void CopyPixels(RgbImage& dst, int dx, int dy, const RgbImage& src, int sx, int sy, int w, int h);
