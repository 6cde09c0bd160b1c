/*
 * Converts points between Qt's logical coordinates and device pixels, one screen at a time. The
 * screen's top-left corner stays fixed, and only the offset from it is scaled and rounded.
 * PlacementScreens describes every screen to the shared placement rule. PlaceAtKeptSpot runs that
 * rule and converts the chosen corner back to logical coordinates for the window.
 */
#include "StripScreens.h"

#include "CompositorBars.h"
#include "WindowAppearance.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

// A screen at (1920, 0) with ratio 1.5 maps logical (2020, 100) to (1920 + 150, 0 + 150) = (2070,
// 150).
QPoint DevicePointOn(const QScreen& screen, QPoint logical)
{
    const QPoint origin = screen.geometry().topLeft();
    const qreal ratio = screen.devicePixelRatio();
    return origin + QPoint(int(std::lround((logical.x() - origin.x()) * ratio)),
                           int(std::lround((logical.y() - origin.y()) * ratio)));
}

// The reverse of DevicePointOn: (2070, 150) gives back (2020, 100). At fractional ratios a round
// trip can land one pixel off.
QPoint LogicalPointOn(const QScreen& screen, QPoint device)
{
    const QPoint origin = screen.geometry().topLeft();
    const qreal ratio = screen.devicePixelRatio();
    return origin + QPoint(int(std::lround((device.x() - origin.x()) / ratio)),
                           int(std::lround((device.y() - origin.y()) / ratio)));
}

namespace {

// The far corner is top-left plus the size, so right and bottom are exclusive. It is converted
// like any other point, so both edges round the same way.
ScreenRect DeviceRect(const QScreen& screen, const QRect& logical)
{
    const QPoint topLeft = DevicePointOn(screen, logical.topLeft());
    const QPoint end =
        DevicePointOn(screen, logical.topLeft() + QPoint(logical.width(), logical.height()));
    return ScreenRect{topLeft.x(), topLeft.y(), end.x(), end.y()};
}

} // namespace

std::vector<PlacementScreen> PlacementScreens(StripSizeAt stripSize)
{
    std::vector<PlacementScreen> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        // The compositor's usable area is read as offsets from the screen's logical top-left
        // corner.
        QRect available = screen->availableGeometry();
        // A compositor's bars (sway) show in no work area: asked for.
        if (const std::optional<ScreenRect> usable =
                CompositorUsableArea(DevicePointOn(*screen, geometry.topLeft()), ratio))
            available = QRect(geometry.x() + usable->left, geometry.y() + usable->top,
                              usable->right - usable->left, usable->bottom - usable->top);
        // Qt's rounding of a logical size to device pixels.
        const QSize logical = stripSize(ratio);
        // A logical 209 x 33 at 1.5 becomes 314 x 50, since 313.5 and 49.5 round up.
        const QSize strip(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
        screens.push_back(PlacementScreen{DeviceRect(*screen, geometry),
                                          DeviceRect(*screen, available),
                                          PixelSize{strip.width(), strip.height()}});
    }
    return screens;
}

bool PlaceAtKeptSpot(QWidget* strip, const MeterSettings& settings, StripSizeAt stripSize)
{
    const std::optional<StripSpot> spot = KeptStripSpot(settings);
    if (!spot)
        return false;
    const QList<QScreen*> screens = QGuiApplication::screens();
    const std::optional<PlacedStrip> placed = PlaceKeptStrip(*spot, PlacementScreens(stripSize));
    // An index outside Qt's current screen list is refused, not used.
    if (!placed || placed->screen >= size_t(screens.size()))
        return false;
    const QScreen& screen = *screens[qsizetype(placed->screen)];
    // The strip takes its logical size at the ratio of the screen it lands on.
    const QSize size = stripSize(screen.devicePixelRatio());
    strip->setGeometry(
        QRect(LogicalPointOn(screen, QPoint(placed->strip.left, placed->strip.top)), size));
    FixStripSize(strip, size);
    return true;
}

StripSpot SpotOfWindow(const QWidget* strip)
{
    const QScreen* screen = strip->screen();
    // Without a screen, the logical position is taken as the device position.
    const QPoint at = screen ? DevicePointOn(*screen, strip->pos()) : strip->pos();
    return StripSpot{at.x(), at.y()};
}
