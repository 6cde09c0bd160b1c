#include "Placement.h"

#include <QRect>

// When panels reserve more than one edge, the bottom one wins (it decides how
// high the strip sits), then right, top and left.
ScreenRect TaskbarRect(const QRect& screenGeometry, const QRect& availableGeometry)
{
    const QRect& g = screenGeometry;
    const QRect& a = availableGeometry;
    if (g.isEmpty() || a.isEmpty() || !g.contains(a) || a == g)
        return ScreenRect{0, 0, 0, 0};

    // Everything relative to the screen's origin, edges exclusive.
    const int width = g.width();
    const int height = g.height();
    const int availLeft = a.x() - g.x();
    const int availTop = a.y() - g.y();
    const int availRight = availLeft + a.width();
    const int availBottom = availTop + a.height();

    if (availBottom < height)
        return ScreenRect{0, availBottom, width, height};
    if (availRight < width)
        return ScreenRect{availRight, 0, width, height};
    if (availTop > 0)
        return ScreenRect{0, 0, width, availTop};
    return ScreenRect{0, 0, availLeft, height};
}
