#pragma once

#include <QImage>
#include <QSize>

// The strip on screens of any density, on Qt's sizes and images (the rule
// itself is shared: StripScale.h). Qt gives the window round(logical size x
// ratio) device pixels; the composition (kStripWidth x kStripHeight) is scaled
// by nearest neighbour to exactly that size, so no row or column of the skin
// is lost and none is blurred.

// The device pixels that hold the whole strip at this ratio: the scaled size
// rounded up.
QSize StripDeviceSize(qreal devicePixelRatio);

// The smallest logical window size whose device size covers StripDeviceSize.
// kStripWidth x kStripHeight at every ratio where Qt's rounding goes up (1,
// 1.25, 1.5, 2, 3, ...), one more where it would lose a pixel.
QSize StripLogicalSize(qreal devicePixelRatio);

// The window's size in device pixels, as Qt rounds a logical size.
QSize DeviceSizeOf(QSize logical, qreal devicePixelRatio);

// Scales by nearest neighbour to size, as the shared ScaleNearest does.
QImage ScaleNearest(const QImage& source, QSize size);
