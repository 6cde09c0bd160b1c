/*
 * Drives CMeterController through fake ports and checks, as an ordered trace of strings, what it
 * asks of the window and the capture, and what reaches the in-memory store. FakeWindow and
 * FakeCapture push into one Trace owned by World, so their steps interleave in call order.
 * World::Steps returns only the entries added since its previous call, so a test can drop the
 * start-up steps and look at one command's effect. The fakes also keep side outputs (boxes, tray
 * notes, log lines, tip, menu marks) in public fields, and let a test script the settings dialog
 * and the bytes waiting in the capture. World declares the fakes and stores before the controller
 * that is built from them.
 */
#include "../meter/FakePorts.h"
#include "../meter/MemoryUsageStorage.h"
#include "AppUsageHistory.h"
#include "MeterController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Everything the controller had the window and the capture do, in order.
using Trace = std::vector<std::string>;

// Visible steps go into the shared trace; text outputs go into public fields so that order and
// content can be checked apart. SetTip, MarkMenu and Log leave no trace step, so tip updates, menu
// marks and log lines never upset an exact trace comparison.
class FakeWindow : public IMeterWindow
{
public:
    explicit FakeWindow(Trace& trace) : m_trace(trace) {}

    void SetShown(bool bShown) override { m_trace.push_back(bShown ? "show" : "hide"); }
    void Place() override { m_trace.push_back("place"); }
    void Redraw() override { m_trace.push_back("redraw"); }
    void SetOpacity(int nPercent) override
    {
        m_trace.push_back("opacity " + std::to_string(nPercent));
    }
    void SetTopMost(bool bTopMost) override { m_trace.push_back(bTopMost ? "top" : "not top"); }
    void SetUpdateTimer(int periodMs) override
    {
        m_trace.push_back("timer " + std::to_string(periodMs));
    }
    void SetTip(const std::string& text) override { tip = text; }
    void MarkMenu() override { ++marks; }
    void ShowBox(const std::string& text) override
    {
        boxes.push_back(text);
        m_trace.push_back("box");
    }
    // Acts as if a tray exists only while bHasTray is set, and returns false otherwise so the
    // caller can fall back; AlertsGoToTheTrayOrElseALine expects a log line in that case.
    bool Notify(const std::string& title, const std::string& text) override
    {
        if (bHasTray)
            notes.push_back(title + ": " + text);
        return bHasTray;
    }
    void Log(const std::string& line) override { lines.push_back(line); }
    // Acts as a blocking dialog. whileSettingsOpen runs first, as if commands arrived while it was
    // open. With confirm set, the edits are applied to context.current() and not to the settings
    // passed in, so a change made during the dialog survives. With no confirm it returns nullopt,
    // which stands for a cancel.
    std::optional<MeterSettings> OpenSettings(const MeterSettings& settings,
                                              const SettingsContext& context) override
    {
        m_trace.push_back("settings");
        shownSettings = settings;
        shownContext = context;
        if (whileSettingsOpen)
            whileSettingsOpen();
        if (!confirm)
            return std::nullopt;
        MeterSettings confirmed = context.current();
        confirm(confirmed);
        return confirmed;
    }
    void OpenAbout(const std::string& note) override { m_trace.push_back("about " + note); }
    // Returns whether a usage window is open, and adds a trace step only then, so the controller
    // can open a new window when this returns false.
    bool RaiseUsage() override
    {
        if (usage)
            m_trace.push_back("raise usage");
        return usage.has_value();
    }
    // OpenUsage and SetUsageView both store the view but trace different steps, so tests can count
    // refreshes apart from openings.
    void OpenUsage(const UsageView& view) override
    {
        m_trace.push_back("open usage");
        usage = view;
    }
    bool IsUsageOpen() const override { return usage.has_value(); }
    void SetUsageView(const UsageView& view) override
    {
        m_trace.push_back("usage view");
        usage = view;
    }
    void ApplyBrake(int32_t nFee) override { m_trace.push_back("brake " + std::to_string(nFee)); }
    void Close() override { m_trace.push_back("close"); }

    bool bHasTray = true;
    std::string tip;
    int marks = 0;
    std::vector<std::string> boxes, notes, lines;
    std::optional<MeterSettings> shownSettings;
    // Holds the context from the last OpenSettings call, so tests can check which interface names
    // and protocol note the dialog got.
    SettingsContext shownContext;
    // The user's edits in the settings dialog (none: cancelled).
    std::function<void(MeterSettings&)> confirm;
    // Runs inside OpenSettings before confirm, to act like events that arrive while the dialog is
    // open.
    std::function<void()> whileSettingsOpen;
    // Set by OpenUsage and SetUsageView and never cleared here, so once opened the usage window
    // stays open for the rest of the test.
    std::optional<UsageView> usage;

private:
    Trace& m_trace;
};

// A capture that counts what the test gives it, in bytes received.
class FakeCapture : public ICapturePort
{
public:
    explicit FakeCapture(Trace& trace) : m_trace(trace) {}

    bool Open(const CaptureChoice& choice) override
    {
        m_trace.push_back("open " + choice.strInterface);
        bOpen = true;
        return true;
    }
    // Hands all pending bytes to the model as one incoming IPv4 datagram and then zeroes pending.
    // A test can therefore tell whether the controller collected before acting (pending is back to
    // 0), and the trace shows the amount. While closed, or with nothing pending, it returns early
    // and adds no trace step.
    void Collect(CMeterModel& model) override
    {
        if (!bOpen || pending == 0)
            return;
        m_trace.push_back("collect " + std::to_string(pending));
        model.OnDatagram(pending, PacketDirection::Incoming, IpVersion::V4);
        pending = 0;
    }
    // Only traced: the interface chosen for a running capture shows as "choice <name>" without
    // reopening.
    void SetChoice(const CaptureChoice& choice) override
    {
        m_trace.push_back("choice " + choice.strInterface);
    }
    void Close() override
    {
        m_trace.push_back("close capture");
        bOpen = false;
    }
    // Fixed names; BoundName does not follow Open's choice, so tests of the chosen interface read
    // the trace or the store.
    std::vector<std::string> InterfaceNames() override { return {"eth0", "wlan0"}; }
    std::string BoundName() const override { return "eth0"; }
    CaptureNotes Notes() const override { return notes; }

    // Bytes waiting to be collected; tests set it and Collect drains it.
    uint64_t pending = 0;
    bool bOpen = false;
    CaptureNotes notes;

private:
    Trace& m_trace;
};

// A controller on files, a clock, a capture and a window in memory.
struct World
{
    // Fixes the local clock at noon of a fixed day so that day and period arithmetic repeats from
    // run to run, and attaches the window before any test calls Start.
    World()
    {
        clock.local = int64_t(20800) * FakeClock::kDayMs + 12 * 3600 * 1000; // 2026-12-14 12:00
        controller.Attach(&window);
    }
    // The store's settings at start (before Start).
    MeterSettings& KeptSettings()
    {
        // Creates default settings on first use so a test can change single fields; the store
        // keeps no settings unless a test asks for them.
        if (!store.settings)
            store.settings = MeterSettings();
        return *store.settings;
    }
    // Steps the trace has had since the last call.
    Trace Steps()
    {
        // seen is the index of the first step not yet returned. For example, if Start adds five
        // steps, the first call returns all five and sets seen to 5, and the next call returns
        // only later steps.
        Trace steps(trace.begin() + long(seen), trace.end());
        seen = trace.size();
        return steps;
    }

    Trace trace;
    size_t seen = 0;
    FakeStore store;
    FakeClock clock;
    MemoryUsageStorage usage;
    MemoryUsageStorage appUsageFile;
    CAppUsageRecorder appUsage{appUsageFile};
    FakeCapture capture{trace};
    FakeWindow window{trace};
    std::vector<ClosedPeriod> history;
    // The history callback captures this and returns a copy of history on each call, so a test may
    // change w.history after the controller is built.
    CMeterController controller{ControllerPorts{store, clock, clock, capture, &usage, &appUsage,
                                                [this] { return history; }}};
    // Bound after controller because it is declared after it, so Model() is called on a
    // constructed controller.
    CMeterModel& model = controller.Model();
};

// A hidden meter gets neither a show step nor a hide step; placing, opacity and the topmost state
// always follow, and the capture opens last on the kept interface.
TEST(MeterController, StartShowsPlacesAndOpensAsTheKeptSettingsSay)
{
    struct Case
    {
        bool bVisible;
        int nTransparency;
        bool bTopMost;
        Trace expected;
    };
    for (const Case& c : {
             Case{true, 70, true, {"show", "place", "opacity 70", "top", "open wlan0"}},
             Case{false, 40, false, {"place", "opacity 40", "not top", "open wlan0"}},
         }) {
        World w;
        MeterSettings& kept = w.KeptSettings();
        kept.bMeterVisible = c.bVisible;
        kept.nTransparency = c.nTransparency;
        kept.bTopMost = c.bTopMost;
        kept.captureChoice.strInterface = "wlan0";
        w.controller.Start();
        EXPECT_EQ(w.Steps(), c.expected);
        EXPECT_TRUE(w.window.boxes.empty());
        // Start marks the menu at least once, so its items reflect the loaded state.
        EXPECT_GE(w.window.marks, 1);
    }
}

// Two unusable files give one combined box, whose parts are separated by a blank line, plus one
// single-line log entry per file.
TEST(MeterController, StartSaysUnusableFilesInOneBoxAndALineEach)
{
    World w;
    w.store.settingsRefusal = "bad line 3\nof settings.ini";
    w.store.state = "not a state";
    w.controller.Start();
    ASSERT_EQ(w.window.boxes.size(), 1u);
    EXPECT_NE(w.window.boxes[0].find("\n\n"), std::string::npos) << w.window.boxes[0];
    ASSERT_EQ(w.window.lines.size(), 2u);
    for (const std::string& line : w.window.lines)
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

TEST(MeterController, RunningMeasurementResumesAtStart)
{
    World w;
    MeterState running;
    running.nRunState = RUN_RUNNING;
    w.store.state = FormatState(running);
    w.controller.Start();
    EXPECT_EQ(w.model.RunState(), RUN_RUNNING);
    const Trace steps = w.Steps();
    // The timer is the last start-up step, and its period comes from the speed through
    // UpdatePeriod.
    EXPECT_EQ(steps.back(), "timer " + std::to_string(UpdatePeriod(w.model.Settings().nSpeed)))
        << testing::PrintToString(steps);
}

TEST(MeterController, MeasurementCommandsReachTheModelAndMarkTheMenu)
{
    struct Case
    {
        std::vector<MeterCommand> commands;
        int runState;
        // -1 means the speed is not checked in that case.
        int speed;
    };
    for (const Case& c : {
             Case{{MeterCommand::Start}, RUN_RUNNING, -1},
             Case{{MeterCommand::Start, MeterCommand::Pause}, RUN_PAUSED, -1},
             Case{{MeterCommand::Start, MeterCommand::Stop}, RUN_STOPPED, -1},
             Case{{MeterCommand::SpeedSlow}, RUN_STOPPED, 0},
             Case{{MeterCommand::SpeedFast}, RUN_STOPPED, 2},
         }) {
        World w;
        w.controller.Start();
        const int marks = w.window.marks;
        for (MeterCommand command : c.commands)
            w.controller.OnCommand(command);
        EXPECT_EQ(w.model.RunState(), c.runState);
        if (c.speed >= 0) {
            EXPECT_EQ(w.model.Settings().nSpeed, c.speed);
        }
        // Each command marks the menu at least once.
        EXPECT_GE(w.window.marks, marks + int(c.commands.size()));
        // Every command is kept at once.
        ASSERT_TRUE(w.store.settings);
        // The stored settings must equal the model's settings right after the commands, with no
        // later flush.
        EXPECT_EQ(*w.store.settings, w.model.Settings());
    }
}

// Pause must collect the waiting 4096 bytes before the run state changes; otherwise those bytes
// would not be charged to the running measurement.
TEST(MeterController, CountedTrafficIsChargedBeforeTheRunStateChanges)
{
    World w;
    w.controller.Start();
    w.controller.OnCommand(MeterCommand::Start);
    w.capture.pending = 4096;
    w.controller.OnCommand(MeterCommand::Pause);
    EXPECT_EQ(w.model.State().nUnits, 1); // 4096 bytes: one unit of the default size
    EXPECT_EQ(w.capture.pending, 0u);
}

TEST(MeterController, ShowMeterTogglesTheStripAndKeepsIt)
{
    World w;
    w.controller.Start();
    w.Steps();
    w.controller.OnCommand(MeterCommand::ShowMeter);
    EXPECT_EQ(w.Steps(), Trace{"hide"});
    EXPECT_EQ(w.model.Settings().bMeterVisible, 0);
    EXPECT_EQ(w.store.settings->bMeterVisible, 0);
    w.controller.OnCommand(MeterCommand::ShowMeter);
    EXPECT_EQ(w.Steps(), Trace{"show"});
    EXPECT_EQ(w.store.settings->bMeterVisible, 1);
    // Closing the strip only hides it; a later start's request shows it.
    w.controller.CloseMeter();
    EXPECT_EQ(w.Steps(), Trace{"hide"});
    // Unlike the ShowMeter command, ShowMeter() shows without toggling: two calls give two show
    // steps and the kept flag stays 1.
    w.controller.ShowMeter();
    w.controller.ShowMeter();
    EXPECT_EQ(w.Steps(), (Trace{"show", "show"}));
    EXPECT_EQ(w.store.settings->bMeterVisible, 1);
}

TEST(MeterController, SettingsDialogGetsTheCaptureAndItsEditsApply)
{
    World w;
    w.capture.notes.protocol = "counters count both";
    w.controller.Start();
    w.controller.OnCommand(MeterCommand::Start);
    w.Steps();
    // The speed changes while the dialog runs: the edits go to the settings
    // in force when it is confirmed.
    w.window.whileSettingsOpen = [&] { w.controller.OnCommand(MeterCommand::SpeedFast); };
    w.window.confirm = [](MeterSettings& s) {
        s.nTransparency = 55;
        s.bTopMost = 0;
        s.captureChoice.strInterface = "wlan0";
    };
    w.controller.OnCommand(MeterCommand::Settings);
    EXPECT_EQ(w.window.shownContext.interfaceNames, (std::vector<std::string>{"eth0", "wlan0"}));
    EXPECT_EQ(w.window.shownContext.protocolNote, "counters count both");
    EXPECT_EQ(w.model.Settings().nTransparency, 55);
    // SpeedFast arrived while the dialog was open; it survives because the confirmed edits were
    // applied to the settings in force at that time.
    EXPECT_EQ(w.model.Settings().nSpeed, 2);
    EXPECT_EQ(w.store.settings->captureChoice.strInterface, "wlan0");
    // The window and the capture follow what changed; the measurement stops.
    const Trace steps = w.Steps();
    // Only presence is checked, not order, because the settings change may trigger other steps in
    // between.
    for (const char* step : {"settings", "opacity 55", "not top", "choice wlan0"})
        EXPECT_NE(std::find(steps.begin(), steps.end(), step), steps.end())
            << step << " in " << testing::PrintToString(steps);
    EXPECT_EQ(w.model.RunState(), RUN_STOPPED);
}

TEST(MeterController, CancelledSettingsChangeNothing)
{
    World w;
    w.controller.Start();
    const MeterSettings before = w.model.Settings();
    // A cancel must not write the settings: the write counter stays where it was.
    const int writes = w.store.settingsWrites;
    w.controller.OnCommand(MeterCommand::Settings);
    EXPECT_EQ(w.model.Settings(), before);
    EXPECT_EQ(w.store.settingsWrites, writes);
}

TEST(MeterController, AboutBoxCarriesTheCaptureNote)
{
    World w;
    w.capture.notes.about = "raw sockets need administrator rights";
    w.controller.Start();
    w.Steps();
    w.controller.OnCommand(MeterCommand::About);
    EXPECT_EQ(w.Steps(), Trace{"about raw sockets need administrator rights"});
}

TEST(MeterController, ExitSavesThenStopsOnlyThisRun)
{
    World w;
    w.controller.Start();
    w.controller.OnCommand(MeterCommand::Start);
    w.capture.pending = 10000;
    w.Steps();
    w.controller.OnCommand(MeterCommand::Exit);
    // The traffic so far is counted and saved with the measurement running,
    // then the capture closes and the window goes.
    const Trace steps = w.Steps();
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps.front(), "collect 10000");
    // The capture closes before the window, and both are the last steps of the exit.
    EXPECT_EQ(Trace(steps.end() - 2, steps.end()), (Trace{"close capture", "close"}));
    EXPECT_TRUE(w.controller.Exited());
    EXPECT_EQ(w.model.RunState(), RUN_STOPPED);
    MeterState saved;
    ASSERT_TRUE(w.store.state);
    ASSERT_EQ(ParseState(*w.store.state, w.model.Settings().nUnitSize, saved).problem,
              StateProblem::None);
    EXPECT_EQ(saved.nRunState, RUN_RUNNING);
    EXPECT_EQ(saved.nUnits, 2);           // 10000 bytes in 4096-byte units
    EXPECT_TRUE(w.store.history.empty()); // the stop wrote no period
    // Nothing more reaches the files or the window.
    const int writes = w.store.stateWrites + w.store.settingsWrites;
    w.controller.OnCommand(MeterCommand::ShowMeter);
    w.controller.OnCommand(MeterCommand::Exit);
    w.controller.SaveNow();
    EXPECT_EQ(w.store.stateWrites + w.store.settingsWrites, writes);
    EXPECT_TRUE(w.Steps().empty());
}

TEST(MeterController, FailedSaveIsABoxOnceAndRecoveryALine)
{
    World w;
    w.controller.Start();
    w.store.failing = true;
    w.controller.OnCommand(MeterCommand::Start);
    w.controller.OnCommand(MeterCommand::Pause);
    // Pause also saves and fails again, yet only one box appears.
    ASSERT_EQ(w.window.boxes.size(), 1u); // said once per run of failures
    EXPECT_TRUE(w.window.lines.empty());
    w.store.failing = false;
    w.controller.OnCommand(MeterCommand::Start);
    EXPECT_EQ(w.window.boxes.size(), 1u);
    EXPECT_FALSE(w.window.lines.empty());
    // SavedState reads the store's state back, so this checks that the recovery save went through.
    EXPECT_EQ(w.store.SavedState().nRunState, RUN_RUNNING);
}

TEST(MeterController, AlertsGoToTheTrayOrElseALine)
{
    for (const bool bHasTray : {true, false}) {
        World w;
        w.KeptSettings().nFeeMode = FEE_BASE_PACKAGE;
        w.KeptSettings().nBaseUnits = 100;
        // Units of one byte make each byte one unit, so the pending byte count maps directly to a
        // share of the base units.
        w.KeptSettings().nUnitSize = 1;
        w.controller.Start();
        // Set after Start, so only the alerts raised after start-up see the chosen tray presence.
        w.window.bHasTray = bHasTray;
        w.controller.OnCommand(MeterCommand::Start);
        w.capture.pending = 90; // 90 % of the base units
        w.controller.OnTick();
        if (bHasTray) {
            EXPECT_FALSE(w.window.notes.empty());
            EXPECT_TRUE(w.window.lines.empty());
        } else {
            EXPECT_TRUE(w.window.notes.empty());
            EXPECT_FALSE(w.window.lines.empty());
        }
    }
}

TEST(MeterController, UsageWindowOpensOnWhatWasCountedAndFollowsTheCount)
{
    World w;
    w.history = {};
    w.controller.Start();
    w.controller.OnCommand(MeterCommand::Start);
    w.capture.pending = 2000;
    w.Steps();
    w.controller.OnCommand(MeterCommand::Usage);
    // The collect comes before the open, so the view includes the 2000 bytes waiting.
    EXPECT_EQ(w.Steps(), (Trace{"collect 2000", "open usage"}));
    ASSERT_TRUE(w.window.usage);
    EXPECT_EQ(w.window.usage->nUnits, w.model.State().nUnits);
    // Open already: brought to the front.
    w.controller.OnCommand(MeterCommand::Usage);
    EXPECT_EQ(w.Steps(), Trace{"raise usage"});
    // The ticks' changes reach it at most every kUsageRefreshMs; a command at once.
    w.capture.pending = 10;
    // This tick falls inside the refresh interval, so the counted bytes must not refresh the view
    // yet.
    w.controller.OnTick();
    Trace steps = w.Steps();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "usage view"), 0);
    // Moving the steady clock by exactly the interval lets the next tick refresh the view once.
    w.clock.steady += CMeterController::kUsageRefreshMs;
    w.capture.pending = 10;
    w.controller.OnTick();
    steps = w.Steps();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "usage view"), 1);
    // Pause refreshes the open view at once, without waiting for the interval.
    w.controller.OnCommand(MeterCommand::Pause);
    steps = w.Steps();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "usage view"), 1);
}

TEST(MeterController, CarriersCountIsRefusedWithoutAMeasurement)
{
    World w;
    w.controller.Start();
    // A non-empty string is a refusal; with no measurement running, the count is refused.
    EXPECT_FALSE(w.controller.ApplyUsedBytes(1000).empty());
    w.controller.OnCommand(MeterCommand::Start);
    w.capture.pending = 100;
    // An empty string means the count was accepted; the bytes waiting in the capture are collected
    // first, and the tip is updated afterwards.
    EXPECT_EQ(w.controller.ApplyUsedBytes(5000), "");
    EXPECT_EQ(w.capture.pending, 0u); // what was counted came first
    EXPECT_NE(w.window.tip.find("Gavelstrand"), std::string::npos);
}

TEST(MeterController, TipCarriesTheCaptureNote)
{
    World w;
    w.capture.notes.tip = "인터페이스 카운터로 계측";
    w.controller.Start();
    const std::string tip = w.controller.TipText();
    // rfind with position 0 is a starts-with check; the tip must begin with the program name and
    // end with the capture's note exactly.
    EXPECT_EQ(tip.rfind("Gavelstrand", 0), 0u) << tip;
    EXPECT_EQ(tip.substr(tip.size() - w.capture.notes.tip.size()), w.capture.notes.tip) << tip;
}

} // namespace
