// The strip window's behaviour through the messages Windows sends it: menu
// commands, close, the tray icon's notices, the timer, the end of the session,
// the taskbar's restart and the exit command.
#include "AppUsageHistory.h"
#include "FakePorts.h"
#include "MemoryUsageStorage.h"
#include "MeterController.h"
#include "SingleInstance.h"
#include "StripWindow.h"
#include "UsageWords.h"
#include "WinAsideBoxes.h"
#include "WinDialog.h"
#include "WinMessageBox.h"
#include "WinText.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// A capture that hands the model what the test put in it, and notes each read.
class RecordingCapture : public ICapturePort
{
public:
    bool Open(const CaptureChoice&) override { return true; }
    void Collect(CMeterModel& model) override
    {
        events.push_back("collect");
        model.OnDatagram(pending, PacketDirection::Incoming, IpVersion::V4);
        pending = 0;
    }
    void SetChoice(const CaptureChoice&) override {}
    void Close() override {}
    std::vector<std::string> InterfaceNames() override { return {}; }
    std::string BoundName() const override { return {}; }
    CaptureNotes Notes() const override { return notes; }

    std::vector<std::string> events;
    uint64_t pending = 0;
    CaptureNotes notes;
};

// The strip on a controller with files, clock and capture in memory; with a
// usage record or without.
template <bool kKeepsUsage> class StripFixture : public ::testing::Test
{
protected:
    StripFixture() : window(GetModuleHandleW(nullptr), controller) {}
    void SetUp() override { ASSERT_TRUE(window.Create()); }

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendMessageW(window.Handle(), message, wParam, lParam);
    }
    LRESULT Command(int id) { return Send(WM_COMMAND, MAKEWPARAM(id, 0), 0); }

    RecordingCapture capture;
    FakeStore store;
    FakeClock clock;
    MemoryUsageStorage usageFile;
    CMeterController controller{ControllerPorts{
        store, clock, clock, capture, kKeepsUsage ? &usageFile : nullptr, nullptr, {}}};
    CMeterModel& model = controller.Model();
    CStripWindow window; // ends before the controller it is attached to
};
using WinStripWindow = StripFixture<false>;
using WinStripWindowWithUsage = StripFixture<true>;

TEST_F(WinStripWindow, MenuCommandsDriveTheModel)
{
    Command(ID_TRAY_START);
    EXPECT_EQ(model.RunState(), RUN_RUNNING);
    Command(ID_TRAY_PAUSE);
    EXPECT_EQ(model.RunState(), RUN_PAUSED);
    Command(ID_SPEED_SLOW);
    EXPECT_EQ(model.Settings().nSpeed, SPEED_SLOW);
    Command(ID_TRAY_STOP);
    EXPECT_EQ(model.RunState(), RUN_STOPPED);
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(50, 10));
    EXPECT_EQ(model.RunState(), RUN_RUNNING);
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(50, 10));
    EXPECT_EQ(model.RunState(), RUN_PAUSED);
    // Every command was kept; the state changes first collected the traffic.
    EXPECT_EQ(store.SavedState().nRunState, RUN_PAUSED);
    ASSERT_TRUE(store.settings);
    EXPECT_EQ(store.settings->nSpeed, SPEED_SLOW);
    EXPECT_EQ(std::count(capture.events.begin(), capture.events.end(), "collect"), 5);
}

// A tick charges what the capture counted, recomputes the fee and puts it in
// the tray tip.
TEST_F(WinStripWindow, TickChargesAndShowsTheFee)
{
    Command(ID_TRAY_START);
    capture.events.clear();
    capture.pending = 3 * 4096;
    Send(WM_TIMER, 0, 0);
    EXPECT_EQ(model.State().nUnits, 3);
    EXPECT_EQ(model.Fee(), 3);
    EXPECT_EQ(capture.events, (std::vector<std::string>{"collect"}));
    EXPECT_EQ(Narrow(window.TipText()), "Gavelstrand\n3원");
    EditState(model, [](MeterState& state) { state.nLastPeriodFee = 500; });
    capture.notes.tip = "인터페이스 카운터";
    EXPECT_EQ(Narrow(window.TipText()), "Gavelstrand\n3원\n지난 기간 500원\n인터페이스 카운터");
}

// The tray tip names today's top application from the usage by application;
// "기타" and the interface counters' "이 컴퓨터" name none.
TEST(WinStripWindowTip, NamesTodaysTopApplication)
{
    struct Case
    {
        const char* what;
        std::map<std::string, UsageCounts> today;
        const char* tip;
    };
    const Case cases[] = {
        {"nothing today", {}, "Gavelstrand\n0원"},
        {"the most charged, not the most bytes",
         {{"firefox.exe", {900, 0, 9, 0, 900}},
          {"backup.exe", {0, 5000, 0, 50, 0}},
          {"기타", {8000, 0, 80, 0, 8000}}},
         "Gavelstrand\n0원\n오늘 가장 많이 쓴 앱: firefox.exe"},
        {"the interface counters' one row",
         {{"이 컴퓨터", {4000, 100, 4, 1, 4100}}},
         "Gavelstrand\n0원"},
        {"an application beside the counters' row",
         {{"이 컴퓨터", {4000, 100, 4, 1, 4100}}, {"curl.exe", {10, 0, 1, 0, 10}}},
         "Gavelstrand\n0원\n오늘 가장 많이 쓴 앱: curl.exe"},
    };
    for (const Case& c : cases) {
        RecordingCapture capture;
        FakeStore store;
        FakeClock clock;
        // Today's rows as the kept usage by application holds them.
        MemoryUsageStorage appsFile;
        appsFile.file = AppUsageHeaderLine();
        const DayNumber today = DayOfSeconds(clock.LocalMs() / 1000);
        for (const auto& [app, counts] : c.today)
            *appsFile.file += FormatAppUsageLine(AppDayRow{today, app, counts});
        CAppUsageRecorder apps(appsFile);
        CMeterController controller{
            ControllerPorts{store, clock, clock, capture, nullptr, &apps, {}}};
        CStripWindow window(GetModuleHandleW(nullptr), controller);
        ASSERT_TRUE(window.Create()) << c.what;
        EXPECT_EQ(Narrow(window.TipText()), c.tip) << c.what;
    }
}

TEST_F(WinStripWindow, CloseHidesAndTheMenuOrTheTrayShows)
{
    HWND hWnd = window.Handle();
    ASSERT_TRUE(IsWindowVisible(hWnd));
    Send(WM_CLOSE);
    EXPECT_TRUE(IsWindow(hWnd)); // the program goes on
    EXPECT_FALSE(IsWindowVisible(hWnd));
    EXPECT_EQ(model.Settings().bMeterVisible, 0);
    Command(ID_TRAY_SHOWMETER);
    EXPECT_TRUE(IsWindowVisible(hWnd));
    EXPECT_EQ(model.Settings().bMeterVisible, 1);
    Command(ID_TRAY_SHOWMETER);
    EXPECT_FALSE(IsWindowVisible(hWnd));

    // The tray icon's double click shows it; notices for another icon, or
    // other mouse messages, do nothing.
    EXPECT_EQ(Send(WM_TRAYNOTIFY, 130, WM_LBUTTONDBLCLK), 0);
    EXPECT_FALSE(IsWindowVisible(hWnd));
    EXPECT_EQ(Send(WM_TRAYNOTIFY, 129, WM_LBUTTONUP), 1);
    EXPECT_FALSE(IsWindowVisible(hWnd));
    EXPECT_EQ(Send(WM_TRAYNOTIFY, 129, WM_LBUTTONDBLCLK), 1);
    EXPECT_TRUE(IsWindowVisible(hWnd));
    EXPECT_EQ(model.Settings().bMeterVisible, 1);
}

TEST_F(WinStripWindow, SettingsShapeTheWindow)
{
    HWND hWnd = window.Handle();
    BYTE alpha = 0;
    window.SetTransparency(20);
    GetLayeredWindowAttributes(hWnd, nullptr, &alpha, nullptr);
    EXPECT_EQ(alpha, 51);
    window.SetTransparency(100);
    GetLayeredWindowAttributes(hWnd, nullptr, &alpha, nullptr);
    EXPECT_EQ(alpha, 255);
    window.SetTopMost(0);
    EXPECT_FALSE(GetWindowLongPtrW(hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    window.SetTopMost(1);
    EXPECT_TRUE(GetWindowLongPtrW(hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // A hidden strip stays hidden when its band changes.
    Send(WM_CLOSE);
    window.SetTopMost(0);
    EXPECT_FALSE(IsWindowVisible(hWnd));
}

TEST_F(WinStripWindow, TheSessionsEndSavesEverything)
{
    EXPECT_EQ(Send(WM_QUERYENDSESSION, 0, 0), TRUE);
    Send(WM_ENDSESSION, TRUE, 0);
    Send(WM_ENDSESSION, FALSE, 0); // the end was called off: nothing more
    // Each save first takes in what the capture still holds.
    EXPECT_EQ(capture.events, (std::vector<std::string>{"collect", "collect"}));
    EXPECT_EQ(store.SavedState().nRunState, RUN_STOPPED);
}

// `gavelstrand --usage` asks the running copy to write its records: what the
// capture holds is counted and kept before the answer.
TEST_F(WinStripWindow, TheSaveRequestKeepsWhatTheCaptureHoldsThenAnswers)
{
    Command(ID_TRAY_START);
    capture.events.clear();
    capture.pending = 5 * 4096;
    EXPECT_EQ(Send(SaveRecordsMessage()), kRecordsSaved);
    EXPECT_EQ(capture.events, (std::vector<std::string>{"collect"}));
    EXPECT_EQ(store.SavedState().nUnits, 5);
}

TEST_F(WinStripWindow, ATaskbarRestartAddsTheIconAgain)
{
    if (!window.TrayIcon().IsEnabled())
        GTEST_SKIP() << "no notification area in this session";
    Send(RegisterWindowMessageW(L"TaskbarCreated"));
    EXPECT_TRUE(window.TrayIcon().IsEnabled());
    EXPECT_EQ(window.TrayIcon().Id(), 129u);
}

// Confirmed settings reach the model and the window; a running measurement
// stops; a second request while the dialog is open opens no other.
TEST_F(WinStripWindow, SettingsConfirmedStopAndApply)
{
    Command(ID_TRAY_START);
    int opened = 0;
    CWinDialog::SetOpenHook([this, &opened](HWND d) {
        ++opened;
        Command(ID_TRAY_SETTINGS);
        SendDlgItemMessageW(d, IDC_TRANSPARENCY, TBM_SETPOS, TRUE, 40);
        SetDlgItemTextW(d, IDC_UNIT_FEE, L"2.5");
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Command(ID_TRAY_SETTINGS);
    CWinDialog::SetOpenHook(nullptr);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(model.RunState(), RUN_STOPPED);
    EXPECT_EQ(model.Settings().fUnitFee, 2.5f);
    EXPECT_EQ(model.Settings().nTransparency, 40);
    BYTE alpha = 0;
    GetLayeredWindowAttributes(window.Handle(), nullptr, &alpha, nullptr);
    EXPECT_EQ(alpha, 102);

    // Cancelled: nothing changes, a paused measurement keeps its count.
    Command(ID_TRAY_START);
    Command(ID_TRAY_PAUSE);
    EditState(model, [](MeterState& state) { state.nUnits = 7; });
    CWinDialog::SetOpenHook([](HWND d) {
        SendDlgItemMessageW(d, IDC_TRANSPARENCY, TBM_SETPOS, TRUE, 90);
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    Command(ID_TRAY_SETTINGS);
    CWinDialog::SetOpenHook(nullptr);
    EXPECT_EQ(model.RunState(), RUN_PAUSED);
    EXPECT_EQ(model.State().nUnits, 7);
    EXPECT_EQ(model.Settings().nTransparency, 40);
}

TEST_F(WinStripWindow, TheUsageItemWithoutARecordSaysSo)
{
    // Without a usage record: said in a box, no window.
    std::vector<std::wstring> boxes;
    SetMessageBoxHook([&boxes](const MessageBoxCall& call) { boxes.push_back(call.text); });
    Command(ID_TRAY_USAGE);
    // The box stops nothing: it stands on a thread of its own, ended here.
    CloseAsideBoxes();
    SetMessageBoxHook({});
    EXPECT_FALSE(window.UsageWindow().IsOpen());
    ASSERT_EQ(boxes.size(), 1u);
}

TEST_F(WinStripWindowWithUsage, TheUsageItemOpensTheUsageWindowOnTheControllersView)
{
    std::vector<std::wstring> boxes;
    SetMessageBoxHook([&boxes](const MessageBoxCall& call) { boxes.push_back(call.text); });
    capture.notes.apps = kAppsNeedAdministrator;
    Command(ID_TRAY_START);
    capture.pending = 5 * 4096;
    Command(ID_TRAY_USAGE);
    ASSERT_TRUE(window.UsageWindow().IsOpen());
    // What was counted so far shows.
    EXPECT_EQ(model.State().nUnits, 5);
    EXPECT_EQ(window.UsageWindow().View().nUnits, 5);
    EXPECT_EQ(window.UsageWindow().Summary(), UsageSummary(controller.CurrentUsageView()));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(window.UsageWindow().Apps().note, kAppsNeedAdministrator);
    // The exit closes it with the strip.
    HWND usage = window.UsageWindow().Handle();
    Command(ID_TRAY_EXIT);
    EXPECT_FALSE(IsWindow(usage));
    SetMessageBoxHook({});
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

// The exit keeps the measurement as it stood, then stops and ends the window
// and the message loop.
TEST_F(WinStripWindow, ExitKeepsThenStopsAndEnds)
{
    Command(ID_TRAY_START);
    HWND hWnd = window.Handle();
    Command(ID_TRAY_EXIT);
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_EQ(model.RunState(), RUN_STOPPED);
    EXPECT_EQ(store.SavedState().nRunState, RUN_RUNNING); // kept as it stood
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// What the strip window was sent while a test ran: the start of the
// system's move loop (WM_NCLBUTTONDOWN on the caption, then WM_ENTERSIZEMOVE).
// A move loop that starts is ended with Escape, as a user would.
struct SentMessages
{
    static SentMessages*& Current()
    {
        static SentMessages* current = nullptr;
        return current;
    }
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && Current() && sent->hwnd == Current()->window) {
            if (sent->message == WM_NCLBUTTONDOWN && sent->wParam == HTCAPTION)
                ++Current()->moveStarts;
            if (sent->message == WM_ENTERSIZEMOVE) {
                ++Current()->moveLoops;
                if (Current()->endMoveLoops)
                    PostMessageW(sent->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    explicit SentMessages(HWND hWnd) : window(hWnd)
    {
        Current() = this;
        hook = SetWindowsHookExW(WH_CALLWNDPROC, Hook, nullptr, GetCurrentThreadId());
    }
    ~SentMessages()
    {
        UnhookWindowsHookEx(hook);
        Current() = nullptr;
    }
    HWND window;
    HHOOK hook = nullptr;
    bool endMoveLoops = true;
    int moveStarts = 0;
    int moveLoops = 0;
};

// A drag starts only from a press on the strip and only once the pointer has
// left the system's drag distance; a button reported down without a press
// there (the click that closed a menu elsewhere) moves nothing.
TEST_F(WinStripWindow, OnlyAPressOnTheStripStartsAMove)
{
    const int dragX = GetSystemMetrics(SM_CXDRAG);
    struct Case
    {
        const char* name;
        bool press;
        int dx;
        bool moves;
    };
    const Case cases[] = {
        {"button down without a press on the strip", false, 30, false},
        {"press, no movement", true, 0, false},
        {"press, within the drag distance", true, dragX / 2, false},
        {"press, past the drag distance", true, dragX + 10, true},
        {"press released, then a move", true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SentMessages sent(window.Handle());
        const LPARAM at = MAKELPARAM(20, 10);
        if (c.press)
            Send(WM_LBUTTONDOWN, MK_LBUTTON, at);
        if (c.dx < 0) {
            Send(WM_LBUTTONUP, 0, at);
            Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20 + 30, 10));
        } else {
            Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20 + c.dx, 10));
        }
        EXPECT_EQ(sent.moveStarts, c.moves ? 1 : 0);
        EXPECT_EQ(sent.moveLoops, c.moves ? 1 : 0);
        Send(WM_LBUTTONUP, 0, at);
        EXPECT_TRUE(IsWindow(window.Handle()));
    }
}

// The exit command issued from inside a modal loop: the loop ends, the window
// goes and the program's own loop ends as well. A thread timer gives the
// command while the loop runs; a second one, far later, only ends a loop that
// did not end (the test then fails instead of hanging).
class ExitInsideModalLoop : public WinStripWindow
{
protected:
    static ExitInsideModalLoop*& Current()
    {
        static ExitInsideModalLoop* current = nullptr;
        return current;
    }
    static void CALLBACK GiveExit(HWND, UINT, UINT_PTR id, DWORD)
    {
        KillTimer(nullptr, id);
        ExitInsideModalLoop* test = Current();
        if (!test || test->exitGiven)
            return;
        test->exitGiven = true;
        test->insideLoop = test->loopDepth > 0;
        SendMessageW(test->window.Handle(), WM_COMMAND, MAKEWPARAM(ID_TRAY_EXIT, 0), 0);
    }
    static void CALLBACK Watchdog(HWND, UINT, UINT_PTR id, DWORD)
    {
        KillTimer(nullptr, id);
        Current()->watchdogFired = true;
        EndMenu();
        if (HWND active = GetActiveWindow())
            PostMessageW(active, WM_KEYDOWN, VK_ESCAPE, 0);
        PostQuitMessage(1);
    }
    void SetUp() override
    {
        WinStripWindow::SetUp();
        Current() = this;
        Command(ID_TRAY_START);
    }
    void TearDown() override
    {
        if (watchdog)
            KillTimer(nullptr, watchdog);
        Current() = nullptr;
        // A quit message the modal loop did not take stays for the next test.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            ;
    }
    // Runs `enterLoop` (which returns when its modal loop ends) with the exit
    // command given inside, then the program's loop.
    template <typename Enter> void Run(Enter enterLoop)
    {
        HWND hWnd = window.Handle();
        SetTimer(nullptr, 0, 50, GiveExit);
        watchdog = SetTimer(nullptr, 0, 120000, Watchdog);
        ++loopDepth;
        enterLoop();
        --loopDepth;
        window.RunMessageLoop();
        EXPECT_FALSE(watchdogFired) << "a loop did not end on the exit command";
        EXPECT_TRUE(exitGiven);
        EXPECT_TRUE(insideLoop) << "the command came after the modal loop";
        EXPECT_TRUE(window.ExitRequested());
        EXPECT_FALSE(IsWindow(hWnd));
        EXPECT_EQ(model.RunState(), RUN_STOPPED);
        EXPECT_EQ(store.SavedState().nRunState, RUN_RUNNING); // kept as it stood
    }

    int loopDepth = 0;
    bool exitGiven = false;
    bool insideLoop = false;
    bool watchdogFired = false;
    UINT_PTR watchdog = 0;
};

TEST_F(ExitInsideModalLoop, PopupMenu)
{
    Run([this] { Send(WM_RBUTTONUP, 0, MAKELPARAM(20, 10)); });
}

TEST_F(ExitInsideModalLoop, SettingsDialog)
{
    Run([this] { Command(ID_TRAY_SETTINGS); });
}

TEST_F(ExitInsideModalLoop, MoveLoop)
{
    SentMessages sent(window.Handle());
    sent.endMoveLoops = false; // the exit command ends it
    Run([this] {
        Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
        Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20 + GetSystemMetrics(SM_CXDRAG) + 10, 10));
    });
    EXPECT_EQ(sent.moveLoops, 1);
}

} // namespace
