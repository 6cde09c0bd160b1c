#pragma once

class QRect;

// A screen rectangle in pixels; right and bottom are exclusive.
struct ScreenRect
{
    int left, top, right, bottom;
};

constexpr bool operator==(const ScreenRect& a, const ScreenRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Strip size and the gap kept to the screen edge or to the taskbar.
constexpr int STRIP_WIDTH = 139;
constexpr int STRIP_HEIGHT = 22;
constexpr int PLACEMENT_MARGIN = 5;

// Where the strip goes: next to the tray corner of the taskbar, given the
// desktop D (origin 0,0) and the taskbar T (all zeros when there is none).
ScreenRect PlaceNearTray(const ScreenRect& desktop, const ScreenRect& taskbar);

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
