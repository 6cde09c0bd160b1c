#pragma once

#include "UsageChart.h"

#include <windows.h>

// The usage window's charts drawn with GDI: the same pixels for the window
// and for anything that draws the same chart at the same size and dots per
// inch (the window draws into a bitmap first, then shows it).

// The dots per inch the usage window is laid out and drawn at: the screen's.
int UsageWindowDpi();

// The usage window's font at dpi (bold for the chart titles); the caller
// deletes it.
HFONT CreateUsageFont(int dpi, bool bold = false);

// Draws chart over the whole of area (white first) at dpi.
void PaintUsageChart(HDC hdc, const RECT& area, const UsageChart& chart, int dpi);
