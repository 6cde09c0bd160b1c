#pragma once

#include "StripPlacement.h"

#include <windows.h>

#include <vector>

// The strip's kept place on the Windows desktop. The program is aware of each
// monitor's DPI, so window and monitor rectangles are in device pixels of the
// virtual screen: the kept place's own coordinates.

// Every monitor as the shared placement sees it: its rectangle, its work area
// (what the taskbar leaves) and the strip's size at its DPI.
std::vector<PlacementScreen> MonitorScreens();

// Puts the strip window at the spot kept in the settings, by the shared rule,
// at its size on the monitor it lands on; false when the user never dragged it
// (nothing is done then).
bool PlaceAtKeptSpot(HWND strip, const MeterSettings& settings);
