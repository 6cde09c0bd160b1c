/*
 * Moves pixels between GDI and the shared RgbImage buffers, which are 32-bit with the top row
 * first. Bitmap resources and device-context areas are read through GetDIBits; composed strips are
 * scaled and written back with SetDIBitsToDevice. All three transfers use the same TopDown32
 * header, and every read sets the alpha byte so pixels count as opaque.
 */
#include "WinSkin.h"

#include "StripScale.h"
#include "resource.h"

namespace {

BITMAPINFO TopDown32(int width, int height)
{
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = -height; // top row first
    bmi.bmiHeader.biPlanes = 1;
    // At 32 bits per pixel, BI_RGB rows need no padding, so width * height values fill the image
    // exactly.
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    return bmi;
}

// Opaque pixels as the shared buffers hold them: GDI leaves the fourth byte 0.
void MakeOpaque(RgbImage& image)
{
    for (uint32_t& px : image.pixels)
        px |= 0xFF000000u;
}

} // namespace

RgbImage LoadBitmapPixels(HINSTANCE hInstance, int id)
{
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageW(hInstance, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap)
        return {};
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    RgbImage image(info.bmWidth, info.bmHeight);
    BITMAPINFO bmi = TopDown32(info.bmWidth, info.bmHeight);
    HDC screen = GetDC(nullptr);
    // Returns the number of rows copied; the screen DC serves only for the format conversion.
    const int rows = GetDIBits(screen, bitmap, 0, UINT(info.bmHeight), image.pixels.data(), &bmi,
                               DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // Deleted on every path, so a short read does not leak the bitmap.
    DeleteObject(bitmap);
    // Any short read gives an empty image rather than a partial one.
    if (rows != info.bmHeight)
        return {};
    MakeOpaque(image);
    return image;
}

StripSkin LoadStripSkin(HINSTANCE hInstance)
{
    return StripSkin{
        LoadBitmapPixels(hInstance, IDB_BACKGROUND), LoadBitmapPixels(hInstance, IDB_RUNNING),
        LoadBitmapPixels(hInstance, IDB_PAUSED),     LoadBitmapPixels(hInstance, IDB_STOPPED),
        LoadBitmapPixels(hInstance, IDB_DIGITS),     LoadBitmapPixels(hInstance, IDB_WON),
    };
}

void PaintStrip(HDC hdc, const RgbImage& strip, int width, int height)
{
    const RgbImage scaled = ScaleNearest(strip, width, height);
    // When scaling yields no image, nothing is drawn and the device keeps its old pixels.
    if (scaled.IsNull())
        return;
    // One copy of the whole strip: it never shows half drawn.
    const BITMAPINFO bmi = TopDown32(scaled.width, scaled.height);
    SetDIBitsToDevice(hdc, 0, 0, DWORD(scaled.width), DWORD(scaled.height), 0, 0, 0,
                      UINT(scaled.height), scaled.pixels.data(), &bmi, DIB_RGB_COLORS);
}

RgbImage ReadPixels(HDC hdc, int width, int height, int left, int top)
{
    HDC memory = CreateCompatibleDC(hdc);
    HBITMAP bitmap = CreateCompatibleBitmap(hdc, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Source origin left, top: left 5, top 5, width 10 copies the device area from (5,5) to
    // (15,15).
    BitBlt(memory, 0, 0, width, height, hdc, left, top, SRCCOPY);
    // Deselected before GetDIBits, which needs the bitmap not to be selected into a DC.
    SelectObject(memory, old);
    RgbImage image(width, height);
    BITMAPINFO bmi = TopDown32(width, height);
    const int rows =
        GetDIBits(memory, bitmap, 0, UINT(height), image.pixels.data(), &bmi, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    if (rows != height)
        return {};
    MakeOpaque(image);
    return image;
}
