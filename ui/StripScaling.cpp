/*
 * Fits the fixed-size strip to a screen's device-pixel ratio in Qt terms, while the
 * nearest-neighbour scaling itself runs on the shared RgbImage.
 */
#include "StripScaling.h"

#include "StripComposer.h"
#include "StripScale.h"

QSize DeviceSizeOf(QSize logical, qreal devicePixelRatio)
{
    return QSize(qRound(logical.width() * devicePixelRatio),
                 qRound(logical.height() * devicePixelRatio));
}

QSize StripDeviceSize(qreal devicePixelRatio)
{
    const PixelSize size = StripDevicePixels(devicePixelRatio);
    return QSize(size.width, size.height);
}

QSize StripLogicalSize(qreal devicePixelRatio)
{
    const QSize needed = StripDeviceSize(devicePixelRatio);
    QSize logical(kStripWidth, kStripHeight);
    // Adds one logical pixel at a time while Qt's rounding of that side still falls short of the
    // device pixels needed; the starting size, kStripWidth x kStripHeight, is the floor.
    while (qRound(logical.width() * devicePixelRatio) < needed.width())
        logical.rwidth()++;
    while (qRound(logical.height() * devicePixelRatio) < needed.height())
        logical.rheight()++;
    return logical;
}

QImage ScaleNearest(const QImage& source, QSize size)
{
    if (source.isNull() || size.isEmpty())
        return {};
    return ToQImage(::ScaleNearest(ToRgbImage(source), size.width(), size.height()));
}
