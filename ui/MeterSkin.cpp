/*
 * Loads the strip's bitmaps and the application icon from compiled-in resources. Every bitmap is
 * converted to 32-bit RGB as it is loaded.
 */
#include "MeterSkin.h"

#include <QString>

namespace {

QImage LoadSkinBitmap(const char* name)
{
    // The resource path is ":/skin/<name>.bmp". A missing resource yields a null image, and
    // converting a null image leaves it null.
    const QImage image(QStringLiteral(":/skin/%1.bmp").arg(QLatin1String(name)));
    return image.convertToFormat(QImage::Format_RGB32);
}

constexpr int kIconSizes[] = {16, 22, 32, 48, 64, 128};

} // namespace

CMeterSkin CMeterSkin::Load()
{
    CMeterSkin skin;
    skin.m_bmpBackground = LoadSkinBitmap("background");
    skin.m_bmpRunning = LoadSkinBitmap("running");
    skin.m_bmpPaused = LoadSkinBitmap("paused");
    skin.m_bmpStopped = LoadSkinBitmap("stopped");
    skin.m_bmpDigits = LoadSkinBitmap("digits");
    skin.m_bmpWon = LoadSkinBitmap("won");
    return skin;
}

QIcon AppIcon()
{
    QIcon icon;
    // One PNG is registered per listed size, so the icon engine can pick the closest size for the
    // tray or a title bar.
    for (int size : kIconSizes)
        icon.addFile(QStringLiteral(":/icons/gavelstrand-%1.png").arg(size), QSize(size, size));
    return icon;
}
