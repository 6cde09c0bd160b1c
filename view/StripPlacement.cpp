/*
 * Computes where the strip window goes, in screen pixels, and how opaque it is, from rectangles
 * and settings the front ends pass in. PlaceNearTray and PlaceClearOfBars give the default spot
 * from the taskbar or the usable area. When the user has dragged the strip, KeptStripSpot returns
 * the saved corner and PlaceKeptStrip fits it onto a monitor. All coordinate products run in
 * int64_t so that large desktops cannot overflow.
 */
#include "StripPlacement.h"

#include <algorithm>
#include <cstdint>

ScreenRect PlaceNearTray(const ScreenRect& desktop, const ScreenRect& taskbar)
{
    // A bar spanning the full width starts at column 0, so only a bar standing against the right
    // edge alone counts as docked there.
    const bool dockedRight = taskbar.right == desktop.right && taskbar.left != 0;
    const int right = dockedRight
                          ? desktop.right - (taskbar.right - taskbar.left) - PLACEMENT_MARGIN
                          : desktop.right - PLACEMENT_MARGIN;
    // A taskbar starting at the top row (top edge, or docked at a side) leaves
    // the bottom edge free.
    const int bottom = taskbar.top == 0
                           ? desktop.bottom - PLACEMENT_MARGIN
                           : desktop.bottom - (taskbar.bottom - taskbar.top) - PLACEMENT_MARGIN;
    // Example: desktop {0,0,1920,1080} with a bottom taskbar {0,1040,1920,1080} gives right 1915
    // and bottom 1035, so the strip is {1776,1013,1915,1035}.
    return ScreenRect{right - kStripWidth, bottom - kStripHeight, right, bottom};
}

ScreenRect PlaceClearOfBars(const ScreenRect& desktop, const ScreenRect& usable)
{
    const int right = usable.right - PLACEMENT_MARGIN;
    // A usable area that reaches the desktop's bottom means no bar takes the bottom edge.
    if (usable.bottom >= desktop.bottom) {
        const int bottom = usable.bottom - PLACEMENT_MARGIN;
        return ScreenRect{right - kStripWidth, bottom - kStripHeight, right, bottom};
    }
    const int top = usable.top + PLACEMENT_MARGIN;
    return ScreenRect{right - kStripWidth, top, right, top + kStripHeight};
}

int AlphaFromPercent(int nPercent)
{
    // Example: 150 gives 382.5, truncated to 382; its low 8 bits give 126.
    const float alpha = static_cast<float>(nPercent / 100.0 * 255);
    return static_cast<unsigned char>(static_cast<int>(alpha));
}

std::optional<StripSpot> KeptStripSpot(const MeterSettings& settings)
{
    // Only a dragged strip has a spot worth keeping; otherwise the tray placement applies.
    if (!settings.bStripDragged)
        return std::nullopt;
    return StripSpot{settings.nStripLeft, settings.nStripTop};
}

namespace {

ScreenRect StripAt(StripSpot spot, PixelSize size)
{
    return ScreenRect{spot.left, spot.top, spot.left + size.width, spot.top + size.height};
}

int64_t Overlap(const ScreenRect& a, const ScreenRect& b)
{
    const int64_t w = int64_t(std::min(a.right, b.right)) - std::max(a.left, b.left);
    const int64_t h = int64_t(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// The squared distance between two rectangles (0 when they touch or overlap).
int64_t DistanceSquared(const ScreenRect& a, const ScreenRect& b)
{
    const int64_t dx = std::max<int64_t>({0, int64_t(b.left) - a.right, int64_t(a.left) - b.right});
    const int64_t dy = std::max<int64_t>({0, int64_t(b.top) - a.bottom, int64_t(a.top) - b.bottom});
    return dx * dx + dy * dy;
}

// The start of a span of `length` at `wanted`, moved inside [low, high); at
// low when it does not fit.
int Within(int wanted, int length, int low, int high)
{
    return std::max(low, std::min(wanted, high - length));
}

bool IsEmpty(const ScreenRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

} // namespace

std::optional<PlacedStrip> PlaceKeptStrip(StripSpot spot,
                                          const std::vector<PlacementScreen>& screens)
{
    if (screens.empty())
        return std::nullopt;
    // The share of the strip on each monitor, at that monitor's size of it:
    // overlap / area, compared as products.
    size_t best = 0;
    // bestArea starts at 1 so that the first monitor with any overlap beats the initial zero
    // share, and the strict comparison keeps the earlier monitor on ties.
    int64_t bestOverlap = 0, bestArea = 1;
    for (size_t i = 0; i < screens.size(); ++i) {
        const PixelSize size = screens[i].strip;
        const int64_t overlap = Overlap(StripAt(spot, size), screens[i].bounds);
        // Clamped to 1 so that a zero-sized strip cannot make every product zero.
        const int64_t area = std::max<int64_t>(1, int64_t(size.width) * size.height);
        if (overlap * bestArea > bestOverlap * area) {
            best = i;
            bestOverlap = overlap;
            bestArea = area;
        }
    }
    // No monitor holds any part of the strip, so the strip goes to the nearest monitor instead,
    // with strict < keeping the first of equally near ones.
    if (bestOverlap == 0) {
        int64_t nearest = -1;
        for (size_t i = 0; i < screens.size(); ++i) {
            const int64_t d = DistanceSquared(StripAt(spot, screens[i].strip), screens[i].bounds);
            if (nearest < 0 || d < nearest) {
                best = i;
                nearest = d;
            }
        }
    }
    const PlacementScreen& screen = screens[best];
    // An empty available area falls back to the whole monitor.
    const ScreenRect& area = IsEmpty(screen.available) ? screen.bounds : screen.available;
    // Example: left 1900, width 139, area [0,1920) gives min(1900, 1781) = 1781.
    const int left = Within(spot.left, screen.strip.width, area.left, area.right);
    const int top = Within(spot.top, screen.strip.height, area.top, area.bottom);
    return PlacedStrip{StripAt({left, top}, screen.strip), best};
}
