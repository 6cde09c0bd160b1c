#include "StripScaling.h"

#include "StripComposer.h"

#include <QtMath>

#include <cstring>
#include <vector>

namespace {

// Rounds up, forgiving the error of a ratio like 1.1 that binary cannot hold.
int CeilScaled(int length, qreal ratio)
{
    return qCeil(length * ratio - 1e-6);
}

} // namespace

QSize DeviceSizeOf(QSize logical, qreal devicePixelRatio)
{
    return QSize(qRound(logical.width() * devicePixelRatio),
                 qRound(logical.height() * devicePixelRatio));
}

QSize StripDeviceSize(qreal devicePixelRatio)
{
    return QSize(CeilScaled(kStripWidth, devicePixelRatio),
                 CeilScaled(kStripHeight, devicePixelRatio));
}

QSize StripLogicalSize(qreal devicePixelRatio)
{
    const QSize needed = StripDeviceSize(devicePixelRatio);
    QSize logical(kStripWidth, kStripHeight);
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
    const QImage src = source.convertToFormat(QImage::Format_RGB32);
    if (src.size() == size)
        return src;
    QImage out(size, QImage::Format_RGB32);
    std::vector<int> columns(static_cast<size_t>(size.width()));
    for (int x = 0; x < size.width(); ++x)
        columns[static_cast<size_t>(x)] = static_cast<int>(qint64(x) * src.width() / size.width());
    for (int y = 0; y < size.height(); ++y) {
        const int sy = static_cast<int>(qint64(y) * src.height() / size.height());
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = in[columns[static_cast<size_t>(x)]];
    }
    return out;
}
