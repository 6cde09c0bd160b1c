#pragma once

// Size of the meter strip in pixels, before any scaling: what its bitmaps are
// composed into and what its placement makes room for.
constexpr int kStripWidth = 139;
constexpr int kStripHeight = 22;
