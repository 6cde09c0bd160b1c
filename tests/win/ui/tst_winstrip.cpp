// The Win32 strip, pixel for pixel: the bitmaps the resources give are the
// committed skin files, the composition puts each piece where the strip's
// layout says, and the window shows exactly that.
#include "FakePorts.h"
#include "MeterController.h"
#include "NoCapture.h"
#include "SkinFiles.h"
#include "StripScale.h"
#include "StripWindow.h"
#include "WinSkin.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <vector>

namespace {

struct SkinFiles
{
    RgbImage background, running, paused, stopped, digits, won;
};

SkinFiles ReadSkin(const std::string& dir)
{
    return {ReadBmpFile(dir + "/background.bmp"), ReadBmpFile(dir + "/running.bmp"),
            ReadBmpFile(dir + "/paused.bmp"),     ReadBmpFile(dir + "/stopped.bmp"),
            ReadBmpFile(dir + "/digits.bmp"),     ReadBmpFile(dir + "/won.bmp")};
}

constexpr int kNoMinus = -1;

struct Case
{
    const char* name;
    int state;
    int fee;
    const RgbImage SkinFiles::*symbol; // nullptr: no symbol
    int leftmost;                      // left edge of the leftmost digit
    const char* digits;
    int minusX;
};

// The strip painted by hand from the files: background, symbol at 4,3, digits
// 9 columns apart from leftmost at row 4, the minus as four columns of the
// blank cell with ink along row 10, the won sign at 122,4.
RgbImage Expected(const SkinFiles& s, const Case& c)
{
    RgbImage image = s.background;
    auto put = [&image](int dx, int dy, const RgbImage& src, int sx, int sy, int w, int h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.Row(dy + y)[dx + x] = src.Pixel(sx + x, sy + y);
    };
    if (c.symbol)
        put(4, 3, s.*c.symbol, 0, 0, 16, 16);
    for (int i = 0; c.digits[i]; ++i)
        put(c.leftmost + 9 * i, 4, s.digits, 9 * (c.digits[i] - '0'), 0, 9, 13);
    if (c.minusX != kNoMinus) {
        put(c.minusX, 4, s.digits, 90, 0, 4, 13);
        const uint32_t ink = s.digits.Pixel(9 * 8 + 4, 6);
        for (int x = 0; x < 4; ++x)
            image.Row(10)[c.minusX + x] = ink;
    }
    put(122, 4, s.won, 0, 0, 11, 13);
    return image;
}

const Case kCases[] = {
    {"0, stopped", RUN_STOPPED, 0, &SkinFiles::stopped, 110, "0", kNoMinus},
    {"14000, running", RUN_RUNNING, 14000, &SkinFiles::running, 74, "14000", kNoMinus},
    {"2147483647, paused", RUN_PAUSED, 2147483647, &SkinFiles::paused, 29, "2147483647", kNoMinus},
    {"every digit once", RUN_RUNNING, 1234567890, &SkinFiles::running, 29, "1234567890", kNoMinus},
    {"12345", RUN_RUNNING, 12345, &SkinFiles::running, 74, "12345", kNoMinus},
    {"-1", RUN_RUNNING, -1, &SkinFiles::running, 110, "1", 106},
    {"-905", RUN_STOPPED, -905, &SkinFiles::stopped, 92, "905", 88},
    {"-2147483648", RUN_RUNNING, INT_MIN, &SkinFiles::running, 29, "2147483648", 25},
    {"state 0 draws no symbol", 0, 7, nullptr, 110, "7", kNoMinus},
};

// Puts a case into the model as a meter would hold it: the fee as a count at
// plus or minus 1 won a unit. False for a case no meter shows (a stopped one
// shows 0).
bool ShowCase(CMeterModel& model, const Case& c)
{
    if (c.state == RUN_STOPPED && c.fee != 0)
        return false;
    MeterSettings settings = model.Settings();
    settings.nFeeMode = FEE_PER_UNIT;
    settings.fUnitFee = c.fee < 0 ? -1.0f : 1.0f;
    model.RestoreSettings(settings);
    MeterState state = model.State();
    state.nRunState = c.state;
    state.nUnits = c.fee < 0 ? -int64_t(c.fee) : int64_t(c.fee);
    model.RestoreState(state);
    return true;
}

} // namespace

TEST(WinStrip, ResourcesAreTheSkinFiles)
{
    HINSTANCE hInstance = GetModuleHandleW(nullptr);
    const SkinFiles files = ReadSkin(GAVEL_SKIN);
    const std::pair<int, const RgbImage*> bitmaps[] = {
        {IDB_BACKGROUND, &files.background}, {IDB_RUNNING, &files.running},
        {IDB_PAUSED, &files.paused},         {IDB_STOPPED, &files.stopped},
        {IDB_DIGITS, &files.digits},         {IDB_WON, &files.won},
    };
    for (const auto& [id, file] : bitmaps) {
        EXPECT_TRUE(!file->IsNull()) << "skin file for " + std::to_string(id);
        const std::string diff = FirstDifference(LoadBitmapPixels(hInstance, id), *file);
        EXPECT_TRUE(diff.empty()) << "bitmap " + std::to_string(id) + ": " + diff;
    }
}

TEST(WinStrip, CompositionMatchesTheLayout)
{
    HINSTANCE hInstance = GetModuleHandleW(nullptr);
    const SkinFiles files = ReadSkin(GAVEL_SKIN);
    const StripSkin skin = LoadStripSkin(hInstance);
    for (const Case& c : kCases) {
        const std::string diff =
            FirstDifference(ComposeStrip(skin, c.state, c.fee), Expected(files, c));
        EXPECT_TRUE(diff.empty()) << std::string(c.name) + ": " + diff;
    }
}

// What the window shows, read back from its device context and through
// PrintWindow, is the composition, for every case.
TEST(WinStrip, WindowShowsTheComposition)
{
    HINSTANCE hInstance = GetModuleHandleW(nullptr);
    const SkinFiles files = ReadSkin(GAVEL_SKIN);
    FakeStore store;
    FakeClock clock;
    NoCapture capture;
    CMeterController controller(ControllerPorts{store, clock, clock, capture});
    CMeterModel& model = controller.Model();
    CStripWindow window(hInstance, controller);
    EXPECT_TRUE(window.Create());
    HWND hWnd = window.Handle();

    RECT client{};
    GetClientRect(hWnd, &client);
    EXPECT_EQ(client.right, 139);
    EXPECT_EQ(client.bottom, 22);
    const LONG_PTR exStyle = GetWindowLongPtrW(hWnd, GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_LAYERED);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
    BYTE alpha = 0;
    DWORD flags = 0;
    EXPECT_TRUE(GetLayeredWindowAttributes(hWnd, nullptr, &alpha, &flags));
    EXPECT_EQ(int(alpha), 178);
    EXPECT_TRUE(flags & LWA_ALPHA);
    EXPECT_TRUE(IsWindowVisible(hWnd));

    for (const Case& c : kCases) {
        if (!ShowCase(model, c))
            continue;
        EXPECT_EQ(model.Fee(), c.fee) << c.name;
        EXPECT_EQ(model.RunState(), c.state) << c.name;
        InvalidateRect(hWnd, nullptr, FALSE);
        UpdateWindow(hWnd);
        const RgbImage want = Expected(files, c);

        HDC windowDc = GetDC(hWnd);
        const std::string shown = FirstDifference(ReadPixels(windowDc, 139, 22), want);
        ReleaseDC(hWnd, windowDc);
        EXPECT_TRUE(shown.empty()) << std::string(c.name) + " (window DC): " + shown;

        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 139, 22);
        HGDIOBJ old = SelectObject(memory, bitmap);
        EXPECT_TRUE(PrintWindow(hWnd, memory, PW_CLIENTONLY));
        const std::string printed = FirstDifference(ReadPixels(memory, 139, 22), want);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        EXPECT_TRUE(printed.empty()) << std::string(c.name) + " (PrintWindow): " + printed;
    }
}

// Scaled strips keep every row and column: at 125, 150 and 200 % the window's
// pixels are the composition scaled whole by nearest neighbour.
TEST(WinStrip, ScaledStripKeepsEveryPixel)
{
    HINSTANCE hInstance = GetModuleHandleW(nullptr);
    const RgbImage strip = ComposeStrip(LoadStripSkin(hInstance), RUN_RUNNING, 2147483647);
    const struct
    {
        double ratio;
        int width, height;
    } sizes[] = {{1.0, 139, 22}, {1.25, 174, 28}, {1.5, 209, 33}, {2.0, 278, 44}};
    for (const auto& s : sizes) {
        const PixelSize size = StripDevicePixels(s.ratio);
        EXPECT_EQ(size.width, s.width);
        EXPECT_EQ(size.height, s.height);
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, size.width, size.height);
        HGDIOBJ old = SelectObject(memory, bitmap);
        PaintStrip(memory, strip, size.width, size.height);
        const RgbImage painted = ReadPixels(memory, size.width, size.height);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        // Every source column appears: the painted columns, mapped back, run 0..138.
        for (int x = 0; x < size.width; ++x) {
            const int source = int(int64_t(x) * 139 / size.width);
            for (int y = 0; y < size.height; ++y) {
                const int sourceRow = int(int64_t(y) * 22 / size.height);
                if (painted.Pixel(x, y) != strip.Pixel(source, sourceRow)) {
                    EXPECT_TRUE(false) << "ratio " + std::to_string(s.ratio) + " pixel " +
                                              std::to_string(x) + "," + std::to_string(y);
                    return;
                }
            }
        }
        // The gold frame closes every side, the last row and column included.
        EXPECT_EQ(painted.Pixel(size.width - 1, size.height - 1), 0xFFB49740u);
        EXPECT_EQ(painted.Pixel(0, 0), 0xFFB49740u);
    }
}
