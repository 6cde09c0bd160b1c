#pragma once

#include "StripPlacement.h"

class QRect;

// Where a window of width x height goes so that it does not cover `owner`:
// above it, else below, else to its left, else to its right, with `gap`
// pixels between and inside `screen`, right-aligned with the owner where it
// can be; centred on the screen when none of these fits.
ScreenRect PlaceBeside(const ScreenRect& owner, int width, int height, const ScreenRect& screen,
                       int gap);

// The panel area the desktop reserves on a screen, relative to the screen's
// origin: the band between the full and the available geometry. All zeros when
// nothing is reserved.
ScreenRect TaskbarRect(const QRect& screenGeometry, const QRect& availableGeometry);
