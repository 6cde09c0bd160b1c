#include "StripPlacement.h"

ScreenRect PlaceNearTray(const ScreenRect& desktop, const ScreenRect& taskbar)
{
    const bool dockedRight = taskbar.right == desktop.right && taskbar.left != 0;
    const int right = dockedRight
                          ? desktop.right - (taskbar.right - taskbar.left) - PLACEMENT_MARGIN
                          : desktop.right - PLACEMENT_MARGIN;
    // A taskbar starting at the top row (top edge, or docked at a side) leaves
    // the bottom edge free.
    const int bottom = taskbar.top == 0
                           ? desktop.bottom - PLACEMENT_MARGIN
                           : desktop.bottom - (taskbar.bottom - taskbar.top) - PLACEMENT_MARGIN;
    return ScreenRect{right - kStripWidth, bottom - kStripHeight, right, bottom};
}

ScreenRect PlaceClearOfBars(const ScreenRect& desktop, const ScreenRect& usable)
{
    const int right = usable.right - PLACEMENT_MARGIN;
    if (usable.bottom >= desktop.bottom) {
        const int bottom = usable.bottom - PLACEMENT_MARGIN;
        return ScreenRect{right - kStripWidth, bottom - kStripHeight, right, bottom};
    }
    const int top = usable.top + PLACEMENT_MARGIN;
    return ScreenRect{right - kStripWidth, top, right, top + kStripHeight};
}

int AlphaFromPercent(int nPercent)
{
    const float alpha = static_cast<float>(nPercent / 100.0 * 255);
    return static_cast<unsigned char>(static_cast<int>(alpha));
}
