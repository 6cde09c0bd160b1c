#pragma once

#include "StripLayout.h"

#include <QImage>

struct CMeterSkin;

// The strip as composed by the shared layout (StripLayout.h) from the skin's
// images: a kStripWidth x kStripHeight Format_RGB32 image that the window
// shows in one step.
QImage ComposeStrip(const CMeterSkin& skin, int nRunState, int nFee);

// Between Qt images and the shared pixel buffers; both hold 0xFFRRGGBB per pixel.
RgbImage ToRgbImage(const QImage& image);
QImage ToQImage(const RgbImage& image);
