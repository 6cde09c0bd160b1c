/*
 * Loads the committed skin bitmaps with plain C file reads and compares two images, so tests can
 * hold what Windows draws against the files on disk. ReadBmpFile returns an empty image whenever
 * the file is missing, not 24-bit or too short.
 */
#pragma once

#include "RgbImage.h"

#include <cstdio>
#include <string>
#include <vector>

// Reads a 24-bit bottom-up .bmp file (the committed skin) into pixels, top row
// first, without any Windows call: the ground truth the resources must match.
inline RgbImage ReadBmpFile(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    std::vector<unsigned char> data;
    unsigned char buf[4096];
    // Reads 4096 bytes at a time until fread returns 0, keeping the whole file in memory.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    auto u32 = [&](size_t at) {
        return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
               uint32_t(data[at + 3]) << 24;
    };
    // 54 bytes covers both headers read below; byte 28 is the bit count's low byte.
    if (data.size() < 54 || data[0] != 'B' || data[1] != 'M' || data[28] != 24)
        return {};
    const uint32_t offset = u32(10);
    const int width = int(u32(18));
    const int height = int(u32(22));
    // Each stored row is padded to a multiple of four bytes: width 5 gives 15 bytes, rounded to
    // 16.
    const size_t stride = (size_t(width) * 3 + 3) / 4 * 4;
    if (data.size() < offset + stride * size_t(height))
        return {};
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up, so y = 0 reads the last stored row.
        const unsigned char* row = data.data() + offset + stride * size_t(height - 1 - y);
        // Bytes come blue, green, red and are packed opaque as 0xFFRRGGBB.
        for (int x = 0; x < width; ++x)
            image.Row(y)[x] = 0xFF000000u | uint32_t(row[3 * x + 2]) << 16 |
                              uint32_t(row[3 * x + 1]) << 8 | row[3 * x];
    }
    return image;
}

// Empty when equal, else where they first differ.
inline std::string FirstDifference(const RgbImage& got, const RgbImage& want)
{
    if (got.width != want.width || got.height != want.height)
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) +
               ", expected " + std::to_string(want.width) + "x" + std::to_string(want.height);
    // Scanning row by row reports the topmost, then leftmost, differing pixel.
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            if (got.Pixel(x, y) != want.Pixel(x, y)) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel %d,%d is %08x, expected %08x", x, y,
                              unsigned(got.Pixel(x, y)), unsigned(want.Pixel(x, y)));
                return text;
            }
    return {};
}
