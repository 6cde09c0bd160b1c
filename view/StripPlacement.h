#pragma once

#include "MeterSettings.h"
#include "StripScale.h"
#include "StripSize.h"

#include <cstddef>
#include <optional>
#include <vector>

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

// Where the user dropped the strip, kept across restarts: its top-left corner
// in device pixels of the whole desktop (the X11 root window, the Windows
// virtual screen), the coordinates the window system itself uses. Device
// pixels, not logical ones: a spot on a monitor stays the same spot when the
// scale factor changes (the strip grows from it), and a desktop of monitors
// with different scales has no single logical grid.
struct StripSpot
{
    int left, top;
    bool operator==(const StripSpot&) const = default;
};

// The kept spot, when the user has dragged the strip; none when it was never
// dragged (the strip is then placed by the tray as always).
std::optional<StripSpot> KeptStripSpot(const MeterSettings& settings);

// One monitor as the placement sees it, in device pixels of the desktop.
struct PlacementScreen
{
    ScreenRect bounds;    // the whole monitor
    ScreenRect available; // what panels and bars leave free (inside bounds)
    PixelSize strip;      // the strip's size at this monitor's scale
};

struct PlacedStrip
{
    ScreenRect strip;  // device pixels of the desktop
    size_t screen = 0; // index into the screens given
};

// Where a kept strip stands at start: on the monitor that holds the largest
// share of it (at that monitor's size of the strip), or, when it lies on none (the
// monitor is gone, or the desktop smaller than it was), on the nearest one
// (the first listed of equally near ones); moved the least that puts it
// wholly inside that monitor's available area, against its left and top
// edges when it is larger. None without any monitor.
std::optional<PlacedStrip> PlaceKeptStrip(StripSpot spot,
                                          const std::vector<PlacementScreen>& screens);

// Alpha 0-255 for an opacity percent: percent / 100 * 255 in double precision,
// rounded to float, truncated, low 8 bits. 20 -> 51, 70 -> 178, 100 -> 255.
int AlphaFromPercent(int nPercent);
