#pragma once

#include "StripPlacement.h" // AlphaFromPercent

#include <QSize>

class QWidget;

// The window opacity level that Qt keeps and sends as exactly alpha / 255
// (QWidget stores the level as a truncated 0-255 value, so alpha / 255.0 may
// need nudging up by one ulp to survive that).
double OpacityLevelForAlpha(int alpha);

// Whole-window opacity of a top-level widget, from a percent; given to the
// window again every time it is shown.
void ApplyOpacity(QWidget* w, int nPercent);

// Makes w a frameless, always-on-top tool window without a taskbar or pager
// entry. Call before the window is first shown.
// Under the X11 window manager of a wlroots compositor (sway, river, labwc,
// Wayfire, ... through XWayland) the window bypasses the window manager
// (override-redirect): managed, it would be tiled or floated in the middle of
// the screen at a minimum size of the compositor's choosing, while an
// unmanaged window keeps the size and place the program gives it. Such a
// window moves itself when dragged and gets no keyboard focus from a click.
void MakeToolStrip(QWidget* w);

// Fixes a top-level window at size, with size hints that let a window manager
// choose that size and no other, also on a scaled screen.
void FixStripSize(QWidget* w, QSize size);

// Moves a top-level window into or out of the always-on-top band without
// unmapping it: a shown window stays shown, a hidden one
// hidden (it takes the band when it is next shown). On X11, Qt replaces the
// native window at the next show after such a change: ask windowHandle() for
// the current id, QWidget::winId() keeps the old one.
void SetStaysOnTop(QWidget* w, bool onTop);
