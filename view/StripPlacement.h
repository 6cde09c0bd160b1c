#pragma once

#include "StripSize.h"

// Where the strip stands and how opaque it is: plain arithmetic that every
// front end applies with its own window calls.

// A screen rectangle in pixels; right and bottom are exclusive.
struct ScreenRect
{
    int left, top, right, bottom;
};

constexpr bool operator==(const ScreenRect& a, const ScreenRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The gap kept to the screen edge or to the taskbar.
constexpr int PLACEMENT_MARGIN = 5;

// Where the strip goes: next to the tray corner of the taskbar, given the
// desktop D (origin 0,0) and the taskbar T (all zeros when there is none).
ScreenRect PlaceNearTray(const ScreenRect& desktop, const ScreenRect& taskbar);

// Where the strip goes on a desktop whose bars tell only the area they leave
// free (`usable`, inside the desktop D), as a Wayland compositor's bars do:
// never over a bar, whose tray icons the strip would otherwise cover. The
// bottom-right corner of the usable area when no bar takes the bottom edge,
// else its top-right corner (below a bar along the top, if there is one).
ScreenRect PlaceClearOfBars(const ScreenRect& desktop, const ScreenRect& usable);

// Alpha 0-255 for an opacity percent: percent / 100 * 255 in double precision,
// rounded to float, truncated, low 8 bits. 20 -> 51, 70 -> 178, 100 -> 255.
int AlphaFromPercent(int nPercent);
