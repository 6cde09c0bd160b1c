#pragma once

#include "StripPlacement.h"

class QRect;

// The panel area the desktop reserves on a screen, relative to the screen's
// origin: the band between the full and the available geometry. All zeros when
// nothing is reserved.
ScreenRect TaskbarRect(const QRect& screenGeometry, const QRect& availableGeometry);
