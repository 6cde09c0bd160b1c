#pragma once

#include "RgbImage.h"
#include "StripSize.h"

// The bitmaps the strip is made of, as each front end loaded them.
struct StripSkin
{
    RgbImage background; // kStripWidth x kStripHeight, the whole strip
    RgbImage running;    // 16 x 16 state symbols
    RgbImage paused;
    RgbImage stopped;
    RgbImage digits; // 99 x 13: cells of 9 x 13 for 0..9, then a blank cell
    RgbImage won;    // 11 x 13, right of the digits
};

// Composes the whole strip from the skin: the background, the symbol of the
// run state, the fee as right-aligned digits and the won sign. Every piece is a
// plain pixel copy; the result is kStripWidth x kStripHeight and is shown in
// one step. Missing bitmaps leave their area as it was (black without a
// background).
//
// A run state other than RUN_RUNNING, RUN_PAUSED or RUN_STOPPED draws no
// symbol; the well of the background shows instead.
//
// A negative fee shows its digits right-aligned as any fee, with a minus
// directly left of the leftmost digit: a 4-column slice of the blank digit cell
// crossed by a piece of the middle segment. Even the longest fee, -2147483648,
// keeps it inside the display area (columns 25-28).
RgbImage ComposeStrip(const StripSkin& skin, int nRunState, int nFee);
