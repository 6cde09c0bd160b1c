#pragma once

#include "StripPlacement.h"

#include <QByteArray>
#include <QRect>

#include <optional>

// The area a Wayland compositor's bars leave free on a screen. Such bars are
// the compositor's own surfaces: an X11 client (through XWayland) sees no work
// area for them, and a Wayland client sees nothing of them either. sway (and
// i3) tell it over their IPC socket: a workspace fills what the bars leave.

// From sway's replies to "get_outputs" and "get_workspaces" (JSON): the free
// area of the active output whose rectangle contains `nativeOrigin`, the
// screen's top-left corner in the compositor's pixels, relative to that
// output's origin. Empty when the replies name no such output or workspace.
std::optional<QRect> UsableAreaFromReplies(const QByteArray& outputs, const QByteArray& workspaces,
                                           const QPoint& nativeOrigin);

// A free area in the compositor's pixels as the screen's logical pixels, for a
// screen of `ratio` device pixels per logical one; rounded inwards.
ScreenRect LogicalUsableArea(const QRect& usable, qreal ratio);

// Asks the compositor on the socket named by SWAYSOCK (or I3SOCK) for the free
// area of the screen at `nativeOrigin`, in the screen's logical pixels
// relative to its origin; empty without a socket, or when the compositor does
// not answer within a second.
std::optional<ScreenRect> CompositorUsableArea(const QPoint& nativeOrigin, qreal ratio);
