/*
 * Bridges Qt images and the shared RgbImage type by copying 32-bit pixels row by row. ComposeStrip
 * hands the skin to the shared composer and turns its result back into a QImage.
 */
#include "StripComposer.h"

#include "MeterSkin.h"

#include <cstring>

RgbImage ToRgbImage(const QImage& image)
{
    if (image.isNull())
        return {};
    // Conversion fixes each pixel at one uint32_t, so a row is exactly width values. Copying
    // through each side's row pointer does not depend on the two strides matching.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    RgbImage out(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(out.Row(y), rgb.constScanLine(y), sizeof(uint32_t) * size_t(rgb.width()));
    return out;
}

QImage ToQImage(const RgbImage& image)
{
    if (image.IsNull())
        return {};
    QImage out(image.width, image.height, QImage::Format_RGB32);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(out.scanLine(y), image.Row(y), sizeof(uint32_t) * size_t(image.width));
    return out;
}

QImage ComposeStrip(const CMeterSkin& skin, int nRunState, int nFee)
{
    // The leading :: selects the shared composer's overload that takes the skin's shared form.
    return ToQImage(::ComposeStrip(skin.Shared(), nRunState, nFee));
}
