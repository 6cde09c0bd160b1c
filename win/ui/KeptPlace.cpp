/*
 * Lists the monitors for the shared strip placement and moves the strip window to its kept spot.
 * MonitorScreens enumerates the displays through AddMonitor, which records each monitor's full and
 * work rectangles and the strip's device-pixel size at that monitor's DPI. PlaceAtKeptSpot reads
 * the spot from the settings and lets PlaceKeptStrip choose a rectangle among those screens. It
 * then applies that rectangle without changing the z-order or activating the window.
 */
#include "KeptPlace.h"

namespace {

constexpr int kBaseDpi = 96;

// The monitor's DPI (Windows 8.1 and later), else the system's.
int MonitorDpi(HMONITOR monitor)
{
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // Looked up once per process and kept in a static; without shcore.dll or the function it stays
    // null, and the system DPI is used instead.
    static const auto getDpi = [] {
        const HMODULE shcore = LoadLibraryW(L"shcore.dll");
        return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    UINT x = 0, y = 0;
    if (getDpi && getDpi(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y) == S_OK && x > 0)
        return int(x);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kBaseDpi;
}

ScreenRect FromRect(const RECT& r)
{
    return ScreenRect{r.left, r.top, r.right, r.bottom};
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        // The strip's size is scaled by the monitor's DPI over 96, so at 144 DPI the ratio is 1.5.
        const PixelSize strip = StripDevicePixels(double(MonitorDpi(monitor)) / kBaseDpi);
        auto* screens = reinterpret_cast<std::vector<PlacementScreen>*>(data);
        // The primary monitor first: the nearest of equally near ones.
        const PlacementScreen screen{FromRect(info.rcMonitor), FromRect(info.rcWork), strip};
        if (info.dwFlags & MONITORINFOF_PRIMARY)
            screens->insert(screens->begin(), screen);
        else
            screens->push_back(screen);
    }
    return TRUE;
}

} // namespace

std::vector<PlacementScreen> MonitorScreens()
{
    std::vector<PlacementScreen> screens;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&screens));
    return screens;
}

bool PlaceAtKeptSpot(HWND strip, const MeterSettings& settings)
{
    const std::optional<StripSpot> spot = KeptStripSpot(settings);
    if (!spot)
        return false;
    const std::optional<PlacedStrip> placed = PlaceKeptStrip(*spot, MonitorScreens());
    if (!placed)
        return false;
    const ScreenRect& r = placed->strip;
    SetWindowPos(strip, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}
