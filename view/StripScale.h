#pragma once

#include "RgbImage.h"

// The strip on screens of any density: the composition is scaled whole, by
// nearest neighbour, to the device pixels that hold it, so no row or column of
// the skin is lost and none is blurred.

struct PixelSize
{
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// Device pixels that hold a length of logical pixels at this ratio: the scaled
// length rounded up, forgiving the error of a ratio like 1.1 that binary
// cannot hold.
int ScaledLengthCeil(int length, double ratio);

// The device pixels that hold the whole strip at this ratio (139 x 22 at 1,
// 174 x 28 at 1.25, 209 x 33 at 1.5, 278 x 44 at 2).
PixelSize StripDevicePixels(double ratio);

// Scales by nearest neighbour to width x height: device pixel x shows source
// column x * source width / width (rounded down), rows alike. When the size
// is at least the source's, every source column and row appears, each as a run
// of floor(ratio) or ceil(ratio) pixels. An empty source or size gives an
// empty image.
RgbImage ScaleNearest(const RgbImage& source, int width, int height);
