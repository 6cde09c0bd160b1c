#pragma once

#include "StripLayout.h"

#include <windows.h>

// The strip's bitmaps from the program's resources (IDB_BACKGROUND, IDB_RUNNING,
// ...), as the shared composition takes them. A bitmap that cannot be loaded
// is left empty; the composition then leaves its area as it is.
StripSkin LoadStripSkin(HINSTANCE hInstance);

// One bitmap resource as 32-bit pixels, top row first; empty on failure.
RgbImage LoadBitmapPixels(HINSTANCE hInstance, int id);

// Copies a composed strip to a device context at 0, 0, scaled whole by nearest
// neighbour to width x height device pixels.
void PaintStrip(HDC hdc, const RgbImage& strip, int width, int height);

// The pixels of a device context's area at left, top, 32-bit, top row first
// (what a window or the screen shows, for tests and checks).
RgbImage ReadPixels(HDC hdc, int width, int height, int left = 0, int top = 0);
