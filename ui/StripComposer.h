#pragma once

#include <QImage>

struct CMeterSkin;

// Size of the meter strip in pixels.
constexpr int kStripWidth = 139;
constexpr int kStripHeight = 22;

// Composes the whole strip off-screen from the skin: the background, the symbol of the run
// state, the fee as right-aligned digits and the won sign. Every piece is a plain pixel copy.
// Returns a kStripWidth x kStripHeight Format_RGB32 image that the window shows in one step.
//
// A run state other than RUN_RUNNING, RUN_PAUSED or RUN_STOPPED draws no symbol; the well of
// the background shows instead.
//
// A negative fee shows its digits right-aligned as any fee, with a minus directly left of the
// leftmost digit: a 4-column slice of the blank digit cell crossed by a piece of the middle
// segment. Even the longest fee, -2147483648, keeps it inside the display area (columns 25-28).
QImage ComposeStrip(const CMeterSkin& skin, int nRunState, int nFee);
