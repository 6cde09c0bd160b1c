/*
 * Places a window beside its owner by trying above, below, left and right in that order, and
 * centres it on the screen when no side fits.
 */
#include "Placement.h"

#include <algorithm>

namespace {

// The start of a span of `length` at `wanted`, moved inside [low, high).
int Within(int wanted, int length, int low, int high)
{
    // For example, wanted 600, length 300 and range [0, 1920) give max(0, min(600, 1620)) = 600.
    return std::max(low, std::min(wanted, high - length));
}

} // namespace

ScreenRect PlaceBeside(const ScreenRect& owner, int width, int height, const ScreenRect& screen,
                       int gap)
{
    auto at = [&](int left, int top) { return ScreenRect{left, top, left + width, top + height}; };
    // Right edges line up: an owner whose right edge is at 900, with width 300, gives left 600
    // before clamping.
    const int alignedLeft = Within(owner.right - width, width, screen.left, screen.right);
    const int alignedTop = Within(owner.top, height, screen.top, screen.bottom);
    // For example, owner top 100, gap 8 and height 80 give 100 − 8 − 80 = 12, which is at least a
    // screen top of 0, so the window goes above at top 12.
    if (owner.top - gap - height >= screen.top)
        return at(alignedLeft, owner.top - gap - height);
    if (owner.bottom + gap + height <= screen.bottom)
        return at(alignedLeft, owner.bottom + gap);
    if (owner.left - gap - width >= screen.left)
        return at(owner.left - gap - width, alignedTop);
    if (owner.right + gap + width <= screen.right)
        return at(owner.right + gap, alignedTop);
    return at(screen.left + (screen.right - screen.left - width) / 2,
              screen.top + (screen.bottom - screen.top - height) / 2);
}
