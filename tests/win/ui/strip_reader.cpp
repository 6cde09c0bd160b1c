// Reads the strip of a running gavelstrand.exe back from the screen, for the
// end-to-end runs under wine and Xvfb. It runs in the program's wine prefix,
// so it finds the program's windows and files as another program of the
// user's would:
//
//   strip_reader shows running|paused|stopped <bytes> <seconds>
//     Waits until the strip's pixels on the screen are the shared composition
//     of that run state and of the fee for <bytes> counted under the settings
//     in the program's settings.ini (the built-in ones while there is none):
//     the counting rule makes units of the bytes, the fee rule (CalcFee) a fee
//     of the units, and the composition draws it from the committed skin
//     files (res/skin), as the Linux strip does. Prints "shows <state> <fee>";
//     after <seconds> without a match it prints what the strip showed instead
//     and exits 1.
//
//   strip_reader endsession
//     Ends the Windows session for the program as the system does: asks its
//     strip (WM_QUERYENDSESSION), tells it the session ends (WM_ENDSESSION),
//     then ends its process. Prints "session ended"; exits 1 when there is no
//     strip or it refuses the end.
//
//   strip_reader placement <seconds>
//     Waits for the strip and the taskbar (a wine virtual desktop's) and
//     checks that the strip stands where the placement rule puts it, just
//     above the taskbar's notification area. Prints the rectangles; exits 1
//     when the strip stands elsewhere or nothing appeared in time.
#include "DurableFile.h"
#include "FeeCalc.h"
#include "KnownFolders.h"
#include "MeterSettings.h"
#include "MeterTypes.h"
#include "PacketAnalyzer.h"
#include "SettingsText.h"
#include "SkinFiles.h"
#include "StripLayout.h"
#include "StripPlacement.h"
#include "StripScale.h"
#include "WinSkin.h"
#include "resource.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr DWORD kPollMs = 250;

const char* StateName(int state)
{
    switch (state) {
    case RUN_RUNNING:
        return "running";
    case RUN_PAUSED:
        return "paused";
    case RUN_STOPPED:
        return "stopped";
    default:
        return "no symbol";
    }
}

int StateNamed(const char* name)
{
    for (int state : {RUN_RUNNING, RUN_PAUSED, RUN_STOPPED})
        if (std::strcmp(name, StateName(state)) == 0)
            return state;
    return 0;
}

std::string RectText(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// The program's strip window, once it is shown.
HWND VisibleStrip()
{
    const HWND strip = FindWindowW(L"GavelstrandStrip", L"Gavelstrand");
    return strip && IsWindowVisible(strip) ? strip : nullptr;
}

// The strip's client area as the screen shows it, and where.
RgbImage StripOnScreen(HWND strip, RECT& where)
{
    RECT client{};
    GetClientRect(strip, &client);
    POINT origin{0, 0};
    ClientToScreen(strip, &origin);
    where = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    HDC screen = GetDC(nullptr);
    RgbImage seen = ReadPixels(screen, client.right, client.bottom, origin.x, origin.y);
    ReleaseDC(nullptr, screen);
    return seen;
}

// The settings the program keeps now, read as it reads them.
std::optional<MeterSettings> KeptSettings(std::string& why)
{
    MeterSettings settings;
    const FileRead file = ReadWholeFile(SettingsFilePath(), 64 * 1024);
    if (file.outcome == FileRead::Missing)
        return settings;
    if (file.outcome == FileRead::Failed) {
        why = "settings.ini cannot be read";
        return std::nullopt;
    }
    why = ParseSettings(file.data, settings);
    if (!why.empty())
        return std::nullopt;
    return settings;
}

class Composer
{
public:
    Composer(const StripSkin& skin, int width, int height)
        : m_skin(skin), m_width(width), m_height(height)
    {
    }
    RgbImage operator()(int state, long long fee) const
    {
        return ScaleNearest(ComposeStrip(m_skin, state, int(fee)), m_width, m_height);
    }

private:
    const StripSkin& m_skin;
    int m_width, m_height;
};

// Pixels where any of the images differs from the first.
std::vector<bool> Varying(const std::vector<RgbImage>& images)
{
    std::vector<bool> mask(images.front().pixels.size(), false);
    for (const RgbImage& image : images)
        for (size_t i = 0; i < mask.size(); ++i)
            mask[i] = mask[i] || image.pixels[i] != images.front().pixels[i];
    return mask;
}

bool SameWhere(const RgbImage& a, const RgbImage& b, const std::vector<bool>& mask)
{
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i] && a.pixels[i] != b.pixels[i])
            return false;
    return true;
}

// What the strip shows, read through the composition itself: the run state
// whose symbol it has, and the fee digit by digit from the right (each digit
// compared with the ten the composition draws in its place). Only for the
// failure message.
std::string Describe(const RgbImage& seen, const Composer& compose, int expectedState)
{
    std::vector<RgbImage> symbols;
    for (int state : {RUN_RUNNING, RUN_PAUSED, RUN_STOPPED})
        symbols.push_back(compose(state, 0));
    const std::vector<bool> symbolArea = Varying(symbols);
    int state = 0;
    for (int s : {RUN_RUNNING, RUN_PAUSED, RUN_STOPPED})
        if (SameWhere(seen, symbols[size_t(s - RUN_RUNNING)], symbolArea))
            state = s;
    std::string text = state ? StateName(state) : "an unknown symbol";

    const int asState = state ? state : expectedState;
    long long low = 0, place = 1;
    for (int position = 0; position < 9; ++position, place *= 10) {
        // A 1 above this position makes a 0 here show as a digit.
        std::vector<RgbImage> digits;
        for (int d = 0; d <= 9; ++d)
            digits.push_back(compose(asState, 10 * place + d * place + low));
        const std::vector<bool> cell = Varying(digits);
        int found = -1;
        for (int d = 0; d <= 9; ++d)
            if (SameWhere(seen, digits[size_t(d)], cell))
                found = d;
        if (found < 0) {
            if (position > 0 && SameWhere(seen, compose(asState, low), cell))
                return text + ", fee " + std::to_string(low);
            return text + ", fee unreadable (digit " + std::to_string(position + 1) +
                   " from the right is none of 0-9)";
        }
        low += found * place;
    }
    return text + ", fee of 10 digits or more";
}

// The box around the pixels that differ, and how many.
std::string Difference(const RgbImage& seen, const RgbImage& want)
{
    if (seen.width != want.width || seen.height != want.height)
        return "size " + std::to_string(seen.width) + "x" + std::to_string(seen.height);
    int count = 0, left = want.width, top = want.height, right = -1, bottom = -1;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            if (seen.Pixel(x, y) != want.Pixel(x, y)) {
                ++count;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    return std::to_string(count) + " pixels differ within " + std::to_string(left) + "," +
           std::to_string(top) + "-" + std::to_string(right) + "," + std::to_string(bottom);
}

// The skin as the committed files have it.
std::optional<StripSkin> SkinFromFiles(const std::string& dir)
{
    const StripSkin skin{ReadBmpFile(dir + "/background.bmp"), ReadBmpFile(dir + "/running.bmp"),
                         ReadBmpFile(dir + "/paused.bmp"),     ReadBmpFile(dir + "/stopped.bmp"),
                         ReadBmpFile(dir + "/digits.bmp"),     ReadBmpFile(dir + "/won.bmp")};
    for (const RgbImage* image :
         {&skin.background, &skin.running, &skin.paused, &skin.stopped, &skin.digits, &skin.won})
        if (image->IsNull())
            return std::nullopt;
    return skin;
}

int Shows(int state, unsigned long long bytes, DWORD seconds)
{
    const std::optional<StripSkin> files = SkinFromFiles(GAVEL_SKIN);
    if (!files) {
        std::printf("FAIL: cannot read the skin files in %s\n", GAVEL_SKIN);
        return 1;
    }
    const StripSkin& skin = *files;
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(seconds) * 1000;
    std::string last = "no strip window shown";
    for (;;) {
        std::string why;
        const std::optional<MeterSettings> settings = KeptSettings(why);
        const HWND strip = VisibleStrip();
        if (!settings) {
            last = why;
        } else if (strip) {
            int64_t units = 0;
            int32_t carry = 0;
            CPacketAnalyzer::AddBytes(bytes, settings->nUnitSize, units, carry);
            const int32_t fee = CalcFee(*settings, units);
            RECT where{};
            const RgbImage seen = StripOnScreen(strip, where);
            const Composer compose(skin, seen.width, seen.height);
            const RgbImage want = compose(state, fee);
            if (!seen.IsNull() && seen == want) {
                std::printf("shows %s %d at %s\n", StateName(state), int(fee),
                            RectText(where).c_str());
                return 0;
            }
            last = "expected " + std::string(StateName(state)) + ", fee " + std::to_string(fee) +
                   " (" + std::to_string(bytes) + " bytes: " + std::to_string(units) +
                   " units of " + std::to_string(settings->nUnitSize) + " bytes at " +
                   std::to_string(settings->fUnitFee) + " won, tariff " +
                   std::to_string(settings->nFeeMode) + "); the strip at " + RectText(where) +
                   " shows " +
                   (seen.IsNull() ? std::string("nothing readable")
                                  : Describe(seen, compose, state) + "; " + Difference(seen, want));
        }
        if (GetTickCount64() >= deadline)
            break;
        Sleep(kPollMs);
    }
    std::printf("FAIL: %s\n", last.c_str());
    return 1;
}

int EndSession()
{
    const HWND strip = FindWindowW(L"GavelstrandStrip", L"Gavelstrand");
    DWORD pid = 0;
    if (!strip || !GetWindowThreadProcessId(strip, &pid)) {
        std::printf("FAIL: no strip window\n");
        return 1;
    }
    const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (!process) {
        std::printf("FAIL: cannot open the program's process\n");
        return 1;
    }
    DWORD_PTR agreed = 0;
    const bool answered = SendMessageTimeoutW(strip, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                              SMTO_ABORTIFHUNG, 30000, &agreed) != 0;
    if (!answered || !agreed) {
        std::printf("FAIL: the strip %s the end of the session\n",
                    answered ? "refused" : "did not answer");
        CloseHandle(process);
        return 1;
    }
    // Returns once the program has handled it: then the system ends it.
    SendMessageTimeoutW(strip, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 30000,
                        nullptr);
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 30000);
    CloseHandle(process);
    std::printf("session ended\n");
    return 0;
}

ScreenRect Screen(const RECT& r)
{
    return ScreenRect{r.left, r.top, r.right, r.bottom};
}

// The program's tray icon as the taskbar shows it: its small icon drawn on
// the taskbar's background (its most common colour), looked for among the
// taskbar's pixels on the screen. wine's taskbar paints its icons itself, with
// no window of their own to ask.
std::optional<RECT> IconOnTaskbar(const RECT& bar)
{
    HDC screen = GetDC(nullptr);
    const RgbImage shot =
        ReadPixels(screen, bar.right - bar.left, bar.bottom - bar.top, bar.left, bar.top);
    std::map<uint32_t, int> counts;
    for (uint32_t px : shot.pixels)
        ++counts[px];
    uint32_t background = 0;
    int most = 0;
    for (const auto& [px, n] : counts)
        if (n > most)
            background = px, most = n;

    const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
    const HICON icon = static_cast<HICON>(LoadImageW(
        GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, cx, cy, 0));
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, cx, cy);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    const HBRUSH brush = CreateSolidBrush(
        RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF));
    const RECT all{0, 0, cx, cy};
    FillRect(memory, &all, brush);
    DrawIconEx(memory, 0, 0, icon, cx, cy, 0, nullptr, DI_NORMAL);
    const RgbImage drawn = ReadPixels(memory, cx, cy);
    SelectObject(memory, old);
    DeleteObject(brush);
    DeleteObject(bitmap);
    DeleteDC(memory);
    DestroyIcon(icon);
    ReleaseDC(nullptr, screen);

    for (int y = 0; y + cy <= shot.height; ++y)
        for (int x = 0; x + cx <= shot.width; ++x) {
            bool same = true;
            for (int v = 0; same && v < cy; ++v)
                same = std::equal(drawn.Row(v), drawn.Row(v) + cx, shot.Row(y + v) + x);
            if (same)
                return RECT{bar.left + x, bar.top + y, bar.left + x + cx, bar.top + y + cy};
        }
    return std::nullopt;
}

int Placement(DWORD seconds)
{
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(seconds) * 1000;
    HWND strip = nullptr, taskbar = nullptr;
    while (!(strip = VisibleStrip()) || !(taskbar = FindWindowW(L"Shell_TrayWnd", nullptr)) ||
           !IsWindowVisible(taskbar)) {
        if (GetTickCount64() >= deadline) {
            std::printf("FAIL: no %s after %lu s\n", strip ? "taskbar" : "strip window", seconds);
            return 1;
        }
        Sleep(kPollMs);
    }
    RECT desktop{}, bar{}, placed{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(taskbar, &bar);
    GetWindowRect(strip, &placed);
    std::printf("desktop %s taskbar %s strip %s\n", RectText(desktop).c_str(),
                RectText(bar).c_str(), RectText(placed).c_str());
    const ScreenRect want = PlaceNearTray(Screen(desktop), Screen(bar));
    if (!(Screen(placed) == want)) {
        std::printf("FAIL: the placement rule puts the strip at %d,%d-%d,%d\n", want.left, want.top,
                    want.right, want.bottom);
        return 1;
    }
    // The icon appears a moment after the taskbar.
    std::optional<RECT> icon;
    while (!(icon = IconOnTaskbar(bar)) && GetTickCount64() < deadline)
        Sleep(kPollMs);
    if (!icon) {
        std::printf("FAIL: the taskbar does not show the program's icon\n");
        return 1;
    }
    std::printf("tray icon %s\n", RectText(*icon).c_str());
    // Just above the notification area: the taskbar's top edge a margin
    // below the strip, the program's icon under the strip.
    if (placed.bottom + PLACEMENT_MARGIN != bar.top || icon->right <= placed.left ||
        icon->left >= placed.right) {
        std::printf("FAIL: the strip is not just above the program's tray icon\n");
        return 1;
    }
    std::printf("placement ok\n");
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Plain "\n" line ends for the shell that reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc == 5 && std::strcmp(argv[1], "shows") == 0 && StateNamed(argv[2]))
        return Shows(StateNamed(argv[2]), std::strtoull(argv[3], nullptr, 10),
                     DWORD(std::strtoul(argv[4], nullptr, 10)));
    if (argc == 2 && std::strcmp(argv[1], "endsession") == 0)
        return EndSession();
    if (argc == 3 && std::strcmp(argv[1], "placement") == 0)
        return Placement(DWORD(std::strtoul(argv[2], nullptr, 10)));
    std::fprintf(stderr, "usage: strip_reader shows running|paused|stopped <bytes> <seconds>\n"
                         "       strip_reader endsession\n"
                         "       strip_reader placement <seconds>\n");
    return 2;
}
