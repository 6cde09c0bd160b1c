// Reads the usage window of a running gavelstrand.exe back from the screen,
// for the end-to-end run under wine and Xvfb. It runs in the program's wine
// prefix, so it finds the program's windows and files as another program of
// the user's would:
//
//   usage_reader shows period|today|closed|apps <seconds>
//     Waits until the chart of the usage window on the screen is, pixel for
//     pixel, the shared chart of that tab drawn at the window's size: the
//     chart made from the usage view of the program's kept files (settings,
//     state, usage record, history of closed periods, usage by application,
//     and the way of counting its log names last) at this moment, drawn
//     by the same GDI drawing. Prints "shows <tab> <W>x<H> <n> bars"; after <seconds> without
//     a match it prints how many pixels differ, and where, and exits 1.
//
//   usage_reader point tabs|close
//     Prints the screen point "X Y" on the usage window's first tab (a click
//     selects it and gives the tabs the keyboard) or on its "닫기" button;
//     exits 1 without a usage window.
#include "AppUsageHistory.h"
#include "DurableFile.h"
#include "KeptFiles.h"
#include "KeptUsageFile.h"
#include "KnownFolders.h"
#include "MeterSettings.h"
#include "MeterState.h"
#include "SettingsText.h"
#include "UsageChart.h"
#include "UsageChartPaint.h"
#include "WinMeterPorts.h"
#include "WinSkin.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr DWORD kPollMs = 250;

std::optional<UsageTab> TabNamed(const char* name)
{
    const char* names[] = {"period", "today", "closed", "apps"};
    for (size_t i = 0; i < std::size(names); ++i)
        if (std::strcmp(name, names[i]) == 0)
            return kUsageTabs[i];
    return std::nullopt;
}

// The usage view of the program's kept files now; nothing (and why) when a
// file cannot be read.
std::optional<UsageView> KeptView(std::string& why)
{
    MeterSettings settings;
    const FileRead settingsFile = ReadWholeFile(SettingsFilePath(), 64 * 1024);
    if (settingsFile.outcome == FileRead::Failed) {
        why = "settings.ini cannot be read";
        return std::nullopt;
    }
    if (settingsFile.outcome == FileRead::Read) {
        why = ParseSettings(settingsFile.data, settings);
        if (!why.empty())
            return std::nullopt;
    }
    const FileRead stateFile = ReadWholeFile(StateFilePath(), 256 * 1024);
    MeterState state;
    if (stateFile.outcome != FileRead::Read ||
        ParseState(stateFile.data, settings.nUnitSize, state).problem != StateProblem::None) {
        why = "the state file cannot be read";
        return std::nullopt;
    }
    const int64_t now = CWinMeterClock().LocalMs() / 1000;
    const DayNumber today = DayNumber(now / kSecondsPerDay);
    CKeptUsageFile store(DiskFiles(), DefaultKeptPaths().usage);
    CUsageHistory history(store);
    const std::vector<std::string> problems = history.Load(today);
    if (!problems.empty()) {
        why = "the usage record: " + problems.front();
        return std::nullopt;
    }
    const FileRead historyFile = ReadWholeFile(HistoryFilePath(), kMaxHistoryBytes);
    return MakeUsageView(history, settings, state.nUnits, state.nPeriodStart, now,
                         ShownClosedPeriods(historyFile.outcome == FileRead::Read
                                                ? ParseHistory(historyFile.data)
                                                : std::vector<ClosedPeriod>{},
                                            state.pendingHistory));
}

// The usage by application over the view's period as the program keeps it,
// with the note for the way of counting the program's log names last.
std::optional<AppUsageView> KeptApps(const UsageView& view, std::string& why)
{
    CKeptUsageFile store(DiskFiles(), DefaultKeptPaths().apps);
    CAppUsageHistory history(store);
    const std::vector<std::string> problems = history.Load(view.today);
    if (!problems.empty()) {
        why = "the usage by application: " + problems.front();
        return std::nullopt;
    }
    AppUsageView apps;
    const DayNumber last = std::clamp(view.today, view.period.first, view.period.end - 1);
    apps.period = history.ByApp(view.period.first, last + 1);
    const FileRead log = ReadWholeFile(LogFilePath(), 4 << 20);
    const size_t raw = log.data.rfind("capture: counting every datagram through raw sockets");
    const size_t counters = log.data.rfind("capture: counting from the interface counters");
    if (counters != std::string::npos && (raw == std::string::npos || counters > raw))
        apps.note = kAppsNeedAdministrator;
    return apps;
}

// The box around the pixels that differ, and how many.
std::string Difference(const RgbImage& seen, const RgbImage& want)
{
    if (seen.width != want.width || seen.height != want.height)
        return "a different size";
    int count = 0, left = seen.width, top = seen.height, right = -1, bottom = -1;
    for (int y = 0; y < seen.height; ++y)
        for (int x = 0; x < seen.width; ++x) {
            const size_t i = size_t(y) * size_t(seen.width) + size_t(x);
            if (seen.pixels[i] == want.pixels[i])
                continue;
            ++count;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    return std::to_string(count) + " pixels differ in (" + std::to_string(left) + "," +
           std::to_string(top) + ")-(" + std::to_string(right) + "," + std::to_string(bottom) + ")";
}

int Shows(UsageTab tab, const char* tabName, int seconds)
{
    const DWORD until = GetTickCount() + DWORD(seconds) * 1000;
    std::string last = "no usage window";
    for (;;) {
        HWND window = FindWindowW(L"GavelstrandUsage", nullptr);
        HWND chart =
            window ? FindWindowExW(window, nullptr, L"GavelstrandUsageChart", nullptr) : nullptr;
        std::string why;
        const std::optional<UsageView> view =
            chart && IsWindowVisible(window) ? KeptView(why) : std::nullopt;
        const std::optional<AppUsageView> apps = view ? KeptApps(*view, why) : std::nullopt;
        if (!chart)
            last = "no usage window";
        else if (!view || !apps)
            last = why;
        else {
            RECT client{};
            GetClientRect(chart, &client);
            POINT origin{0, 0};
            ClientToScreen(chart, &origin);
            HDC screen = GetDC(nullptr);
            const RgbImage seen =
                ReadPixels(screen, client.right, client.bottom, origin.x, origin.y);
            HDC memory = CreateCompatibleDC(screen);
            HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
            HGDIOBJ old = SelectObject(memory, bitmap);
            PaintUsageChart(memory, client, UsageChartOf(*view, tab, *apps), UsageWindowDpi());
            const RgbImage want = ReadPixels(memory, client.right, client.bottom);
            SelectObject(memory, old);
            DeleteObject(bitmap);
            DeleteDC(memory);
            ReleaseDC(nullptr, screen);
            if (seen.pixels == want.pixels && seen.width == want.width) {
                std::printf("shows %s %dx%d %zu bars\n", tabName, int(client.right),
                            int(client.bottom), UsageChartOf(*view, tab, *apps).categories.size());
                return 0;
            }
            last = Difference(seen, want);
        }
        if (GetTickCount() >= until)
            break;
        Sleep(kPollMs);
    }
    std::printf("not %s: %s\n", tabName, last.c_str());
    return 1;
}

} // namespace

int Point(bool tabs)
{
    HWND window = FindWindowW(L"GavelstrandUsage", nullptr);
    HWND control = !window ? nullptr
                   : tabs  ? FindWindowExW(window, nullptr, L"SysTabControl32", nullptr)
                           : FindWindowExW(window, nullptr, L"Button", L"닫기");
    RECT r{};
    if (!control || !GetWindowRect(control, &r)) {
        std::printf("no usage window\n");
        return 1;
    }
    if (tabs)
        std::printf("%d %d\n", int(r.left + 20), int(r.top + 8));
    else
        std::printf("%d %d\n", int(r.left + r.right) / 2, int(r.top + r.bottom) / 2);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "point") == 0)
        return Point(std::strcmp(argv[2], "tabs") == 0);
    if (argc == 4 && std::strcmp(argv[1], "shows") == 0)
        if (const std::optional<UsageTab> tab = TabNamed(argv[2]))
            return Shows(*tab, argv[2], std::atoi(argv[3]));
    std::fprintf(
        stderr,
        "usage: usage_reader shows period|today|closed|apps <seconds> | point tabs|close\n");
    return 2;
}
