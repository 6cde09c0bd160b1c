#pragma once

#include "StripPlacement.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

class QScreen;
class QWidget;

// The strip's kept place on Qt's screens. Qt gives every screen its logical
// geometry with the screen's top-left corner where the window system has it
// and the size divided by the screen's ratio; the kept place is in the window
// system's (device) pixels, so it means the same spot at any scale.

// A logical point on `screen` in device pixels of the desktop, and back.
QPoint DevicePointOn(const QScreen& screen, QPoint logical);
QPoint LogicalPointOn(const QScreen& screen, QPoint device);

// The strip window's logical size on a screen of this ratio.
using StripSizeAt = QSize (*)(qreal ratio);

// Every screen as the shared placement sees it: its device rectangle, its
// free area (the work area, or what a compositor's bars leave, where it says)
// and the strip window's device size at its ratio.
std::vector<PlacementScreen> PlacementScreens(StripSizeAt stripSize);

// Puts the strip window at the spot kept in the settings, by the shared rule,
// at its size on the screen it lands on; false when the user never dragged it
// (nothing is done then).
bool PlaceAtKeptSpot(QWidget* strip, const MeterSettings& settings, StripSizeAt stripSize);

// Where the strip window's top-left corner is, in device pixels of the desktop.
StripSpot SpotOfWindow(const QWidget* strip);
