// The Win32 strip, pixel for pixel: the bitmaps the resources give are the
// committed skin files, the composition puts each piece where the strip's
// layout says, and the window shows exactly that.
#include "MeterRecord.h"
#include "SkinFiles.h"
#include "StripListener.h"
#include "StripScale.h"
#include "StripWindow.h"
#include "WinCheck.h"
#include "WinSkin.h"
#include "resource.h"

#include <windows.h>

#include <climits>
#include <vector>

namespace {

struct SkinFiles
{
    RgbImage background, running, paused, stopped, digits, won, packetLabel;
};

SkinFiles ReadSkin(const std::string& dir)
{
    return {ReadBmpFile(dir + "/background.bmp"), ReadBmpFile(dir + "/running.bmp"),
            ReadBmpFile(dir + "/paused.bmp"),     ReadBmpFile(dir + "/stopped.bmp"),
            ReadBmpFile(dir + "/digits.bmp"),     ReadBmpFile(dir + "/won.bmp"),
            ReadBmpFile(dir + "/packetlabel.bmp")};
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

class QuietListener : public IStripListener
{
};

void ResourcesAreTheSkinFiles(HINSTANCE hInstance, const SkinFiles& files)
{
    const std::pair<int, const RgbImage*> bitmaps[] = {
        {IDB_BACKGROUND, &files.background},   {IDB_RUNNING, &files.running},
        {IDB_PAUSED, &files.paused},           {IDB_STOPPED, &files.stopped},
        {IDB_DIGITS, &files.digits},           {IDB_WON, &files.won},
        {IDB_PACKETLABEL, &files.packetLabel},
    };
    for (const auto& [id, file] : bitmaps) {
        CHECK_MSG(!file->IsNull(), "skin file for " + std::to_string(id));
        const std::string diff = FirstDifference(LoadBitmapPixels(hInstance, id), *file);
        CHECK_MSG(diff.empty(), "bitmap " + std::to_string(id) + ": " + diff);
    }
}

void CompositionMatchesTheLayout(HINSTANCE hInstance, const SkinFiles& files)
{
    const StripSkin skin = LoadStripSkin(hInstance);
    for (const Case& c : kCases) {
        const std::string diff =
            FirstDifference(ComposeStrip(skin, c.state, c.fee), Expected(files, c));
        CHECK_MSG(diff.empty(), std::string(c.name) + ": " + diff);
    }
}

// What the window shows, read back from its device context and through
// PrintWindow, is the composition, for every case.
void WindowShowsTheComposition(HINSTANCE hInstance, const SkinFiles& files)
{
    QuietListener listener;
    CStripWindow window(hInstance, listener);
    CMeterRecord record(window.Host());
    window.Attach(record);
    CHECK(window.Create());
    HWND hWnd = window.Handle();

    RECT client{};
    GetClientRect(hWnd, &client);
    CHECK_EQ(client.right, 139);
    CHECK_EQ(client.bottom, 22);
    const LONG_PTR exStyle = GetWindowLongPtrW(hWnd, GWL_EXSTYLE);
    CHECK(exStyle & WS_EX_LAYERED);
    CHECK(exStyle & WS_EX_TOOLWINDOW);
    CHECK(exStyle & WS_EX_TOPMOST);
    BYTE alpha = 0;
    DWORD flags = 0;
    CHECK(GetLayeredWindowAttributes(hWnd, nullptr, &alpha, &flags));
    CHECK_EQ(int(alpha), 178);
    CHECK(flags & LWA_ALPHA);
    CHECK(IsWindowVisible(hWnd));

    for (const Case& c : kCases) {
        record.m_nRunState = c.state;
        record.m_nFee = c.fee;
        InvalidateRect(hWnd, nullptr, FALSE);
        UpdateWindow(hWnd);
        const RgbImage want = Expected(files, c);

        HDC windowDc = GetDC(hWnd);
        const std::string shown = FirstDifference(ReadPixels(windowDc, 139, 22), want);
        ReleaseDC(hWnd, windowDc);
        CHECK_MSG(shown.empty(), std::string(c.name) + " (window DC): " + shown);

        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 139, 22);
        HGDIOBJ old = SelectObject(memory, bitmap);
        CHECK(PrintWindow(hWnd, memory, PW_CLIENTONLY));
        const std::string printed = FirstDifference(ReadPixels(memory, 139, 22), want);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        CHECK_MSG(printed.empty(), std::string(c.name) + " (PrintWindow): " + printed);
    }
}

// Scaled strips keep every row and column: at 125, 150 and 200 % the window's
// pixels are the composition scaled whole by nearest neighbour.
void ScaledStripKeepsEveryPixel(HINSTANCE hInstance)
{
    const RgbImage strip = ComposeStrip(LoadStripSkin(hInstance), RUN_RUNNING, 2147483647);
    const struct
    {
        double ratio;
        int width, height;
    } sizes[] = {{1.0, 139, 22}, {1.25, 174, 28}, {1.5, 209, 33}, {2.0, 278, 44}};
    for (const auto& s : sizes) {
        const PixelSize size = StripDevicePixels(s.ratio);
        CHECK_EQ(size.width, s.width);
        CHECK_EQ(size.height, s.height);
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
                    CHECK_MSG(false, "ratio " + std::to_string(s.ratio) + " pixel " +
                                         std::to_string(x) + "," + std::to_string(y));
                    return;
                }
            }
        }
        // The gold frame closes every side, the last row and column included.
        CHECK_EQ(painted.Pixel(size.width - 1, size.height - 1), 0xFFB49740u);
        CHECK_EQ(painted.Pixel(0, 0), 0xFFB49740u);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tst_winstrip SKIN_FOLDER\n");
        return 2;
    }
    HINSTANCE hInstance = GetModuleHandleW(nullptr);
    const SkinFiles files = ReadSkin(argv[1]);
    ResourcesAreTheSkinFiles(hInstance, files);
    CompositionMatchesTheLayout(hInstance, files);
    WindowShowsTheComposition(hInstance, files);
    ScaledStripKeepsEveryPixel(hInstance);
    return CheckResult("tst_winstrip");
}
