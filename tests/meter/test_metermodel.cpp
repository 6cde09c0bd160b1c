#include "FakePorts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "FeeCalc.h"

namespace {

using Calls = std::vector<std::string>;

// The calls that show the timer and the run state, without the collecting.
Calls Shown(const RecordingListener& l)
{
    Calls out;
    for (const std::string& c : l.calls)
        if (c != "collect")
            out.push_back(c);
    return out;
}

void Exit(CMeterModel& model)
{
    // As the exit command does: keep what is, then end this run.
    model.SaveAndFreeze();
    model.StopMeasuring();
}

} // namespace

TEST(MeterModel, Defaults)
{
    ModelWorld w;
    const CMeterModel& m = *w.model;
    EXPECT_TRUE(m.Settings() == MeterSettings{});
    EXPECT_EQ(m.RunState(), RUN_STOPPED);
    EXPECT_EQ(m.State().nUnits, 0);
    EXPECT_EQ(m.State().nCarryBytes, 0);
    EXPECT_EQ(m.Fee(), 0);
    EXPECT_TRUE(w.listener.calls.empty()); // starting starts no timer
}

enum Event
{
    Start,
    Pause,
    Stop,
    SpeedSlow,
    SpeedNormal,
    Toggle
};

TEST(MeterModel, Transitions)
{
    struct Row
    {
        const char* name;
        int from;
        Event event;
        int to;
        Calls calls;
        bool zeroed;
    };
    // Every start, pause and stop tells the front end at once, so the strip
    // shows the new state without waiting for a tick.
    const Row rows[] = {
        {"stopped start", RUN_STOPPED, Start, RUN_RUNNING, {"set:500", "state:1"}, false},
        {"paused start", RUN_PAUSED, Start, RUN_RUNNING, {"set:500", "state:1"}, false},
        {"running pause", RUN_RUNNING, Pause, RUN_PAUSED, {"kill", "state:2"}, false},
        {"stopped pause", RUN_STOPPED, Pause, RUN_PAUSED, {"state:2"}, false},
        {"running stop", RUN_RUNNING, Stop, RUN_STOPPED, {"kill", "state:3"}, true},
        {"paused stop", RUN_PAUSED, Stop, RUN_STOPPED, {"state:3"}, true},
        {"stopped stop", RUN_STOPPED, Stop, RUN_STOPPED, {"state:3"}, true},
        {"stopped speed", RUN_STOPPED, SpeedSlow, RUN_STOPPED, {"set:3000"}, false},
        {"paused speed", RUN_PAUSED, SpeedNormal, RUN_PAUSED, {"set:1000"}, false},
        {"running speed", RUN_RUNNING, SpeedSlow, RUN_RUNNING, {"kill", "set:3000"}, false},
        {"stopped toggle", RUN_STOPPED, Toggle, RUN_RUNNING, {"set:500", "state:1"}, false},
        {"paused toggle", RUN_PAUSED, Toggle, RUN_RUNNING, {"set:500", "state:1"}, false},
        {"running toggle", RUN_RUNNING, Toggle, RUN_PAUSED, {"kill", "state:2"}, false},
        {"unknown state toggle", 0, Toggle, 0, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelWorld w;
        CMeterModel& m = *w.model;
        MeterState s;
        s.nRunState = row.from;
        s.nUnits = 10;
        s.nCarryBytes = 5;
        m.RestoreState(s);
        const MeterState before = m.State();
        const int32_t feeBefore = m.Fee();
        w.listener.calls.clear();

        switch (row.event) {
        case Start:
            m.StartMeasuring();
            break;
        case Pause:
            m.PauseMeasuring();
            break;
        case Stop:
            m.StopMeasuring();
            break;
        case SpeedSlow:
            m.SetUpdateSpeed(SPEED_SLOW);
            break;
        case SpeedNormal:
            m.SetUpdateSpeed(SPEED_NORMAL);
            break;
        case Toggle:
            m.ToggleStartPause();
            break;
        }

        EXPECT_EQ(m.RunState(), row.to);
        EXPECT_EQ(Shown(w.listener), row.calls);
        EXPECT_EQ(m.State().nUnits, row.zeroed ? 0 : before.nUnits);
        EXPECT_EQ(m.State().nCarryBytes, row.zeroed ? 0 : before.nCarryBytes);
        EXPECT_EQ(m.Fee(), row.zeroed ? 0 : feeBefore);
    }
}

TEST(MeterModel, SpeedChangeWhilePausedKeepsTickingAfterStop)
{
    ModelWorld w;
    CMeterModel& m = *w.model;
    m.StartMeasuring();
    m.PauseMeasuring();
    EXPECT_EQ(w.listener.timerPeriod, 0);
    m.SetUpdateSpeed(SPEED_NORMAL);
    EXPECT_EQ(w.listener.timerPeriod, 1000);
    m.StopMeasuring(); // from Paused: the timer is not touched
    EXPECT_EQ(w.listener.timerPeriod, 1000);
    m.StartMeasuring();
    m.StopMeasuring(); // from Running: now it goes
    EXPECT_EQ(w.listener.timerPeriod, 0);
}

TEST(MeterModel, StoppedBasePackageShowsBaseFeeAfterSpeedChange)
{
    ModelWorld w;
    CMeterModel& m = *w.model;
    MeterSettings s;
    s.nFeeMode = FEE_BASE_PACKAGE;
    m.ApplySettings(s);
    m.SetUpdateSpeed(SPEED_FAST);
    EXPECT_EQ(w.listener.timerPeriod, 500);
    EXPECT_EQ(m.Fee(), 0);
    m.OnUpdateTick(); // the first tick
    EXPECT_EQ(m.Fee(), 14000);
}

TEST(MeterModel, CalcFeeReadsTheModelAnew)
{
    ModelWorld w;
    CMeterModel& m = *w.model;
    MeterState s;
    s.nRunState = RUN_PAUSED;
    s.nUnits = 123456;
    m.RestoreState(s);
    m.CalcFee();
    EXPECT_EQ(m.Fee(), 123456);
    MeterSettings tariff;
    tariff.nFeeMode = FEE_BASE_PACKAGE;
    m.RestoreSettings(tariff);
    m.CalcFee();
    EXPECT_EQ(m.Fee(), 117456);
}

TEST(MeterModel, PauseThenStartResumesStopThenStartRestarts)
{
    ModelWorld w;
    CMeterModel& m = *w.model;
    m.StartMeasuring();
    w.Count(3 * 4096 + 100);
    m.PauseMeasuring();
    m.StartMeasuring();
    EXPECT_EQ(m.State().nUnits, 3);
    EXPECT_EQ(m.State().nCarryBytes, 100);
    m.StopMeasuring();
    m.StartMeasuring();
    EXPECT_EQ(m.State().nUnits, 0);
    EXPECT_EQ(m.State().nCarryBytes, 0);
}

TEST(MeterModel, TrafficIsChargedUnderTheStateItWasCountedIn)
{
    struct Row
    {
        const char* name;
        // "+N" N bytes counted by the capture, "tick" the update timer, or a command.
        std::vector<std::string> steps;
        int64_t charged;
    };
    const Row rows[] = {
        {"counted while stopped, then start", {"+1000", "start", "+500", "tick"}, 500},
        {"counted while running, then pause", {"start", "+700", "pause", "+300", "tick"}, 700},
        {"counted while paused, then resume",
         {"start", "+700", "pause", "+300", "start", "+100", "tick"},
         800},
        {"counted while running, then stop and start",
         {"start", "+700", "stop", "+40", "start", "+50", "tick"},
         50},
        {"toggle both ways",
         {"+9", "toggle", "+4096", "toggle", "+8", "toggle", "+1", "tick"},
         4097},
        {"more than 4 GiB in one stall", {"start", "+6250000000", "+3", "tick"}, 6250000003},
        {"ticks while paused charge nothing",
         {"start", "pause", "+100", "tick", "+100", "tick", "start", "tick"},
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelWorld w;
        CMeterModel& m = *w.model;
        w.listener.calls.clear();
        for (const std::string& step : row.steps) {
            if (step[0] == '+')
                w.listener.pending += std::stoull(step.substr(1));
            else if (step == "tick")
                m.OnUpdateTick();
            else if (step == "start")
                m.StartMeasuring();
            else if (step == "pause")
                m.PauseMeasuring();
            else if (step == "stop")
                m.StopMeasuring();
            else if (step == "toggle")
                m.ToggleStartPause();
            else
                FAIL() << "unknown step " << step;
        }
        EXPECT_EQ(m.State().nUnits * m.Settings().nUnitSize + m.State().nCarryBytes, row.charged);
        // Each operation collected before it changed anything.
        const auto operations = std::count_if(row.steps.begin(), row.steps.end(),
                                              [](const std::string& s) { return s[0] != '+'; });
        EXPECT_EQ(int64_t(w.listener.Calls("collect").size()), int64_t(operations));
    }
}

TEST(MeterModel, UpdatePeriods)
{
    EXPECT_EQ(UpdatePeriod(SPEED_SLOW), 3000);
    EXPECT_EQ(UpdatePeriod(SPEED_NORMAL), 1000);
    EXPECT_EQ(UpdatePeriod(SPEED_FAST), 500);
}

// Keeping across restarts.

TEST(MeterKeeping, FirstStartUsesTheBuiltInSettings)
{
    ModelWorld w;
    EXPECT_TRUE(w.model->Settings() == MeterSettings{});
    EXPECT_EQ(w.model->RunState(), RUN_STOPPED);
    EXPECT_TRUE(w.problems.empty());
    // Both files exist from the first start on.
    ASSERT_TRUE(w.store.state);
    EXPECT_NE(w.store.state->find("period_start=2026-12-14\n"), std::string::npos);
    EXPECT_TRUE(w.store.settings);
}

TEST(MeterKeeping, SettingsSurviveARestart)
{
    ModelWorld w;
    MeterSettings chosen;
    chosen.fUnitFee = 3.0f;
    chosen.nUnitSize = 1500;
    chosen.nBillingDay = 25;
    chosen.nTransparency = 40;
    chosen.captureChoice = {true, false, "wlan0"};
    w.model->ApplySettings(chosen);
    w.model->SetUpdateSpeed(SPEED_SLOW);
    w.model->SetMeterVisible(false);
    chosen.nSpeed = SPEED_SLOW;
    chosen.bMeterVisible = 0;
    EXPECT_TRUE(w.model->Settings() == chosen);

    // A crash: no exit, nothing saved at the end.
    CMeterModel& second = w.Start();
    EXPECT_TRUE(second.Settings() == chosen);
    EXPECT_TRUE(w.problems.empty());
}

// Where the strip was dropped is a setting: kept through a restart, a failed
// save told like any other, and nothing of the measurement touched.
TEST(MeterKeeping, DroppedStripIsKeptWithTheSettings)
{
    ModelWorld w;
    EXPECT_EQ(w.store.settings->bStripDragged, 0);
    w.model->StartMeasuring();
    w.Count(8192);
    w.model->OnUpdateTick();
    const int64_t units = w.model->State().nUnits;

    w.model->DropStripAt(-1200, 35);
    EXPECT_EQ(w.store.settings->bStripDragged, 1);
    EXPECT_EQ(w.store.settings->nStripLeft, -1200);
    EXPECT_EQ(w.store.settings->nStripTop, 35);
    EXPECT_EQ(w.model->RunState(), RUN_RUNNING);
    EXPECT_EQ(w.model->State().nUnits, units);

    // Far beyond any desktop: kept at the edge of what the file accepts, so
    // the file stays readable.
    w.model->DropStripAt(INT32_MAX, INT32_MIN);
    Exit(*w.model);
    CMeterModel& second = w.Start();
    EXPECT_TRUE(w.problems.empty());
    EXPECT_EQ(second.Settings().bStripDragged, 1);
    EXPECT_EQ(second.Settings().nStripLeft, kMaxStripCoordinate);
    EXPECT_EQ(second.Settings().nStripTop, -kMaxStripCoordinate);

    w.store.settingsFailing = true;
    second.DropStripAt(10, 20);
    ASSERT_EQ(w.listener.failures.size(), 1u);
    EXPECT_NE(w.listener.failures[0].find("설정을 저장할 수 없습니다"), std::string::npos);
    EXPECT_EQ(second.Settings().nStripLeft, 10); // in force, saved once writable
    w.store.settingsFailing = false;
    w.clock.Pass(SaveRetry::kLongestPauseMs, second);
    EXPECT_EQ(w.store.settings->nStripLeft, 10);
    EXPECT_EQ(w.store.settings->nStripTop, 20);
}

TEST(MeterKeeping, MeasurementSurvivesExit)
{
    struct Row
    {
        const char* name;
        Event last; // the last command before the exit
        int runState;
        int64_t units;
    };
    const Row rows[] = {
        {"running goes on counting", Start, RUN_RUNNING, 1234},
        {"paused keeps its count", Pause, RUN_PAUSED, 1234},
        {"stopped shows 0", Stop, RUN_STOPPED, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelWorld w;
        CMeterModel& first = *w.model;
        first.StartMeasuring();
        w.Count(1234 * 4096 + 99); // counted meanwhile
        if (row.last == Start)
            first.StartMeasuring();
        else if (row.last == Pause)
            first.PauseMeasuring();
        else
            first.StopMeasuring();
        Exit(first);
        EXPECT_EQ(first.State().nUnits, 0); // the exit still stops this run

        CMeterModel& second = w.Start();
        EXPECT_EQ(second.RunState(), row.runState);
        EXPECT_EQ(second.State().nUnits, row.units);
        EXPECT_EQ(second.State().nCarryBytes, row.units ? 99 : 0);
        EXPECT_EQ(second.Fee(), row.units); // 1 won a unit, shown from the start
        if (row.runState == RUN_RUNNING) {
            // Counting goes on: the next tick shows the kept count and more.
            w.Count(10 * 4096);
            second.OnUpdateTick();
            EXPECT_EQ(second.Fee(), 1244);
        }
    }
}

TEST(MeterKeeping, BadFilesGiveOneMessageAndDefaults)
{
    const std::string good = "gavelstrand-state 1\nrun_state=1\nunits=500\ncarry=0\n"
                             "period_start=2026-12-01\nlast_period_fee=-1\nalert_nearly=0\n"
                             "alert_used=0\nalert_multiple=0\nend\n";
    struct Row
    {
        const char* name;
        std::string state;
        bool badSettings;
    };
    std::string newer = good, huge = good;
    newer.replace(newer.find("state 1"), 7, "state 2");
    huge.replace(huge.find("units=500"), 9, "units=18446744073709551616");
    const Row rows[] = {
        {"empty", "", false},
        {"truncated", good.substr(0, good.size() - 20), false},
        {"garbage", std::string("\x89PNG\r\n\x1a\n\x00\x00", 10), false},
        {"version 2 without the count's tariff", newer, false},
        {"huge numbers", huge, false},
        {"and bad settings too", "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelWorld w;
        w.store.state = row.state;
        if (row.badSettings)
            w.store.settingsRefusal = "transparency is out of range";
        CMeterModel& m = w.Start();
        ASSERT_EQ(w.problems.size(), row.badSettings ? 2u : 1u);
        EXPECT_NE(w.problems.back().find("state: bad state"), std::string::npos);
        EXPECT_NE(w.problems.back().find("state.bad(으)로 옮겼습니다"), std::string::npos);
        if (row.badSettings) {
            EXPECT_NE(w.problems[0].find("settings.ini: transparency"), std::string::npos);
        }
        EXPECT_EQ(m.RunState(), RUN_STOPPED);
        EXPECT_EQ(m.State().nUnits, 0);
        EXPECT_TRUE(m.Settings() == MeterSettings{});
        // A fresh file in its place.
        ASSERT_TRUE(w.store.state);
        EXPECT_TRUE(w.store.state->starts_with("gavelstrand-state 2\nrun_state=3\n"));

        // The next start is quiet again.
        w.store.settingsRefusal.reset();
        w.Start();
        EXPECT_TRUE(w.problems.empty());
    }
}

TEST(MeterKeeping, BillingDayClosesThePeriodAtMidnight)
{
    ModelWorld w;
    w.clock.SetLocal(2026, 11, 30, 23, 59);
    CMeterModel& m = w.Start();
    MeterSettings s;
    s.nBillingDay = 1; // "매월 1일"
    m.ApplySettings(s);
    m.StartMeasuring();
    w.Count(500 * 4096);

    w.clock.Pass(59 * 1000, m); // 23:59:59
    EXPECT_TRUE(w.listener.closed.empty());
    w.listener.pending = 10; // counted by the capture in the last second, before a tick
    w.clock.Pass(1500, m);   // 00:00:00.500
    ASSERT_EQ(w.listener.closed.size(), 1u);
    EXPECT_EQ(m.State().nLastPeriodFee, 500);
    EXPECT_EQ(m.State().nUnits, 0);
    EXPECT_EQ(m.RunState(), RUN_RUNNING);
    EXPECT_EQ(w.store.history,
              std::vector<std::string>{"2026-11-30\t2026-11-30\t500\t2048010\t500"});
    EXPECT_NE(w.store.state->find("period_start=2026-12-01\nlast_period_fee=500\n"),
              std::string::npos);
}

TEST(MeterKeeping, BoundaryPassedWhileNotRunningAppliesAtStart)
{
    ModelWorld w;
    w.clock.SetLocal(2026, 10, 10, 12, 0);
    {
        CMeterModel& m = w.Start();
        MeterSettings s;
        s.nBillingDay = 5;
        m.ApplySettings(s);
        m.StartMeasuring();
        w.Count(77 * 4096);
        m.PauseMeasuring();
        Exit(m);
    }
    w.clock.SetLocal(2026, 12, 20, 9, 0);
    CMeterModel& m = w.Start();
    EXPECT_EQ(w.store.history, std::vector<std::string>{"2026-10-10\t2026-11-04\t77\t315392\t77"});
    EXPECT_EQ(m.RunState(), RUN_PAUSED);
    EXPECT_EQ(m.State().nUnits, 0);
    EXPECT_NE(w.store.state->find("period_start=2026-12-05\n"), std::string::npos);
    EXPECT_TRUE(w.problems.empty());
}

TEST(MeterKeeping, CountIsSavedAtMostEveryTenSecondsAndNotWhileIdle)
{
    ModelWorld w;
    CMeterModel& m = *w.model;
    m.StartMeasuring(); // a state change: saved at once
    EXPECT_NE(w.store.state->find("run_state=1\nunits=0\n"), std::string::npos);
    const int started = w.store.stateWrites;

    // Ticks without traffic write nothing.
    for (int i = 0; i < 5; ++i) {
        w.clock.Pass(500, m);
        m.OnUpdateTick();
    }
    EXPECT_EQ(w.store.stateWrites, started);

    // Traffic within 10 s of the last save waits for the 10 s to pass.
    w.Count(5 * 4096);
    m.OnUpdateTick();
    w.Count(4 * 4096);
    m.OnUpdateTick();
    EXPECT_EQ(w.store.stateWrites, started);
    w.clock.Pass(7400, m); // 9.9 s after the start
    EXPECT_EQ(w.store.stateWrites, started);
    w.clock.Pass(100, m);
    EXPECT_EQ(w.store.stateWrites, started + 1);
    EXPECT_NE(w.store.state->find("units=9\n"), std::string::npos);

    // Idle again: no more writes.
    for (int i = 0; i < 40; ++i) {
        w.clock.Pass(500, m);
        m.OnUpdateTick();
    }
    EXPECT_EQ(w.store.stateWrites, started + 1);
    // Counting long after the last save is written at the next tick.
    w.Count(4096);
    m.OnUpdateTick();
    EXPECT_EQ(w.store.stateWrites, started + 2);
}

TEST(MeterKeeping, EndOfSessionSavesTheCount)
{
    ModelWorld w;
    CMeterModel& m = *w.model;
    m.StartMeasuring();
    w.Count(321 * 4096);
    m.OnUpdateTick(); // within 10 s of the start: not written yet
    EXPECT_EQ(w.store.state->find("units=321\n"), std::string::npos);
    m.SaveNow();
    EXPECT_NE(w.store.state->find("run_state=1\nunits=321\n"), std::string::npos);
    // What the capture counted after the last tick is kept too.
    w.listener.pending = 9 * 4096;
    m.SaveNow();
    EXPECT_NE(w.store.state->find("run_state=1\nunits=330\n"), std::string::npos);
}

TEST(MeterKeeping, AllowanceAlertsOncePerPeriod)
{
    ModelWorld w;
    MeterSettings s;
    s.nFeeMode = FEE_BASE_PACKAGE;
    s.nBaseUnits = 100;
    s.nBaseFee = 1000;
    s.fUnitFee = 10.0f;
    w.model->ApplySettings(s);
    w.model->StartMeasuring();
    int64_t counted = 0;
    for (int64_t units : {50, 80, 81, 100, 150, 199, 200}) {
        w.Count((units - counted) * 4096);
        counted = units;
        w.model->OnUpdateTick();
    }
    const std::vector<std::string> expected = {
        "Gavelstrand: 기본 패킷의 80%를 썼습니다: 80 / 100 패킷.",
        "Gavelstrand: 기본 패킷 100개를 모두 썼습니다. 이제부터 추가 패킷 요금이 붙습니다.",
        "Gavelstrand: 요금이 기본 패킷 요금의 2배를 넘었습니다: 2000원.",
    };
    EXPECT_EQ(w.listener.alerts, expected);

    // A restart remembers what was said; a stop starts afresh.
    Exit(*w.model);
    CMeterModel& again = w.Start();
    again.OnUpdateTick();
    EXPECT_TRUE(w.listener.alerts.empty());
    again.StopMeasuring();
    again.StartMeasuring();
    w.Count(85 * 4096);
    again.OnUpdateTick();
    ASSERT_EQ(w.listener.alerts.size(), 1u);
    EXPECT_NE(w.listener.alerts[0].find("80%를 썼습니다"), std::string::npos);
}

// A save that fails (full disk, read-only folder) is told once, retried with
// growing pauses rather than at every tick, and the count reaches the disk
// as soon as writing works again; what was on disk stays as it was.
TEST(MeterKeeping, FailingSaveIsToldOnceAndRetriedWithPauses)
{
    ModelWorld w;
    CMeterModel& m = *w.model;
    m.StartMeasuring();
    w.clock.Pass(20000, m);
    const std::string before = *w.store.state;

    w.store.failing = true;
    for (int i = 0; i < 120; ++i) { // a minute of ticks with traffic
        w.Count(4096);
        m.OnUpdateTick();
        w.clock.Pass(500, m);
    }
    ASSERT_EQ(w.listener.failures.size(), 1u);
    EXPECT_NE(w.listener.failures[0].find("계측 상태를 저장할 수 없습니다"), std::string::npos);
    EXPECT_NE(w.listener.failures[0].find("Read-only file system"), std::string::npos);
    // The first try, then retries after 5, 10, 20, 30 s: not one per tick.
    EXPECT_LE(w.store.failedWrites, 6);
    EXPECT_GE(w.store.failedWrites, 3);
    EXPECT_EQ(*w.store.state, before);
    EXPECT_TRUE(w.listener.recoveries.empty());

    // A command tries at once; still no second message.
    m.PauseMeasuring();
    EXPECT_EQ(w.listener.failures.size(), 1u);
    m.StartMeasuring();

    // Writable again: saved by the next retry at the latest, and said so.
    w.store.failing = false;
    w.Count(4096);
    m.OnUpdateTick();
    w.clock.Pass(SaveRetry::kLongestPauseMs, m);
    EXPECT_EQ(w.store.SavedState().nUnits, m.State().nUnits);
    EXPECT_EQ(w.store.SavedState().nUnits, 121);
    EXPECT_EQ(w.listener.recoveries.size(), 1u);

    // A later failure is told again.
    w.store.failing = true;
    m.PauseMeasuring();
    EXPECT_EQ(w.listener.failures.size(), 2u);
}

// The clock jumps a year ahead and back while the program runs: one period
// closes with the count, and billing days go on closing afterwards.
TEST(MeterKeeping, ClockJumpAheadAndBackKeepsBillingDaysClosing)
{
    ModelWorld w;
    CMeterModel& m = *w.model;
    MeterSettings s;
    s.nBillingDay = 15;
    m.ApplySettings(s);
    m.StartMeasuring();
    w.Count(100 * 4096);

    w.clock.SetLocal(2027, 12, 14, 10, 0); // a wrong date
    w.clock.Pass(SaveRetry::kLongestPauseMs + CMeterModel::kMaxBillingWaitMs, m);
    ASSERT_EQ(w.listener.closed.size(), 1u);
    EXPECT_EQ(w.listener.closed[0].nUnits, 100);
    EXPECT_EQ(FormatDay(m.State().nPeriodStart), "2027-11-15");

    w.Count(3 * 4096);
    w.clock.SetLocal(2026, 12, 14, 11, 0); // put right again
    w.clock.Pass(CMeterModel::kMaxBillingWaitMs, m);
    // Back to the present, but not into the days already closed.
    EXPECT_EQ(FormatDay(m.State().nPeriodStart), "2026-12-15");
    EXPECT_EQ(w.listener.closed.size(), 1u);
    EXPECT_EQ(w.store.SavedState().nPeriodStart, m.State().nPeriodStart);

    // The billing day after that period closes it, with the count since the
    // jump; the 15th of December closes nothing twice.
    w.clock.Pass(int64_t(24) * 3600 * 1000, m);
    EXPECT_EQ(w.listener.closed.size(), 1u);
    w.clock.SetLocal(2027, 1, 15, 0, 0, 500);
    m.OnUpdateTick();
    ASSERT_EQ(w.listener.closed.size(), 2u);
    EXPECT_EQ(w.listener.closed[1].nUnits, 3);
    EXPECT_EQ(FormatDay(w.listener.closed[1].firstDay), "2026-12-15");
    EXPECT_EQ(FormatDay(w.listener.closed[1].lastDay), "2027-01-14");
    EXPECT_EQ(FormatDay(m.State().nPeriodStart), "2027-01-15");
}

// A clock set to another day is noticed at the next tick, not an hour later.
TEST(MeterKeeping, ADayChangeIsSeenAtTheNextTick)
{
    ModelWorld w;
    CMeterModel& m = *w.model;
    MeterSettings s;
    s.nBillingDay = 15;
    m.ApplySettings(s);
    m.StartMeasuring();
    w.Count(8 * 4096);
    m.OnUpdateTick();
    EXPECT_TRUE(w.listener.closed.empty());
    w.clock.SetLocal(2027, 1, 20, 9, 0);
    m.OnUpdateTick();
    ASSERT_EQ(w.listener.closed.size(), 1u);
    EXPECT_EQ(w.listener.closed[0].nUnits, 8);
    EXPECT_EQ(m.Fee(), 0);
    w.clock.SetLocal(2026, 12, 14, 10, 0);
    m.OnUpdateTick();
    // Back, but not into the closed days up to 2026-12-14.
    EXPECT_EQ(FormatDay(m.State().nPeriodStart), "2026-12-15");
    EXPECT_EQ(FormatDay(w.store.SavedState().nPeriodStart), "2026-12-15");
}

// ---- Nothing billed is lost ----

namespace {

constexpr int64_t kHourMs = int64_t(3600) * 1000;

// The bytes of every line in the history.
int64_t HistoryBytes(const FakeStore& store)
{
    int64_t bytes = 0;
    for (const ClosedPeriod& p : ParseHistory(store.historyText))
        bytes += p.nBytes;
    return bytes;
}

// A model counting under billing day 1 (unit size 1 byte, so units are bytes)
// since 2026-12-01, started on 2026-12-31 23:59.
struct BillingWorld : ModelWorld
{
    explicit BillingWorld(int feeMode = FEE_PER_UNIT, int billingDay = 1)
    {
        clock.SetLocal(2026, 12, 31, 23, 59);
        Start();
        MeterSettings s;
        s.nBillingDay = billingDay;
        s.nUnitSize = 1;
        s.nFeeMode = feeMode;
        s.nBaseUnits = 100000;
        model->ApplySettings(s);
        EditState(*model, [&](MeterState& st) {
            st.nPeriodStart = PresentPeriodStart(model->Today(), billingDay);
        });
        model->StartMeasuring();
    }
    // Counts bytes and lets the tick take them, as the running program does.
    void CountAndTick(uint64_t bytes)
    {
        Count(bytes);
        counted += int64_t(bytes);
        model->OnUpdateTick();
    }
    int64_t counted = 0;
};

} // namespace

// The history cannot be written at the billing day (read-only, held open)
// while the state can: the period waits in the state, is shown as closed,
// survives a restart, and is written once as soon as the file takes it.
TEST(MeterHistory, ClosedPeriodWaitsUntilTheHistoryTakesIt)
{
    BillingWorld w;
    CMeterModel* m = w.model.get();
    w.CountAndTick(107800);
    w.store.historyFault = FakeStore::HistoryFault::Refused;
    w.clock.Pass(2 * 60000, *m); // past midnight
    ASSERT_EQ(w.listener.closed.size(), 1u);
    EXPECT_TRUE(w.store.history.empty());
    ASSERT_EQ(w.listener.failures.size(), 1u);
    EXPECT_NE(w.listener.failures[0].find("마감된 기간을 기록할 수 없습니다"), std::string::npos);
    // The state holds it, and the count begins anew.
    const ClosedPeriod december{DayFromDate(2026, 12, 1), DayFromDate(2026, 12, 31), 107800, 107800,
                                107800};
    EXPECT_EQ(w.store.SavedState().pendingHistory, std::vector<ClosedPeriod>{december});
    EXPECT_EQ(w.store.SavedState().nUnits, 0);
    EXPECT_EQ(m->State().nLastPeriodFee, 107800);
    EXPECT_EQ(ShownClosedPeriods(ParseHistory(w.store.historyText), m->State().pendingHistory),
              std::vector<ClosedPeriod>{december});

    // Retried with the save pauses, said once.
    w.CountAndTick(500);
    const int tries = w.store.historyAppends;
    w.clock.Pass(2 * 60000, *m);
    EXPECT_GE(w.store.historyAppends - tries, 3);
    EXPECT_LE(w.store.historyAppends - tries, 6);
    EXPECT_EQ(w.listener.failures.size(), 1u);

    // A restart while still read-only keeps it pending.
    m->SaveAndFreeze();
    m = &w.Start();
    EXPECT_EQ(m->State().pendingHistory, std::vector<ClosedPeriod>{december});
    EXPECT_EQ(m->State().nUnits, 500);

    // Writable again: in the history within the longest pause, exactly once.
    w.store.historyFault = FakeStore::HistoryFault::None;
    w.clock.Pass(SaveRetry::kLongestPauseMs, *m);
    EXPECT_EQ(w.store.history, std::vector<std::string>{FormatHistoryLine(december)});
    EXPECT_TRUE(w.store.SavedState().pendingHistory.empty());
    EXPECT_EQ(HistoryBytes(w.store) + w.store.SavedState().nUnits, w.counted);
    w.clock.Pass(kHourMs, *m);
    m->PauseMeasuring();
    EXPECT_EQ(w.store.history.size(), 1u);
}

// An append whose outcome is unknown: its bytes reached the file but the
// flush failed, or half the line reached it. The retry looks at the file's
// end first: one whole line, never two, and a cut line stays apart.
TEST(MeterHistory, UncertainAppendNeverWritesALineTwice)
{
    struct Row
    {
        const char* name;
        FakeStore::HistoryFault fault;
        bool restart; // the program ends before the retry
    };
    const Row rows[] = {
        {"written, flush failed", FakeStore::HistoryFault::WrittenUnsure, false},
        {"written, flush failed, then a restart", FakeStore::HistoryFault::WrittenUnsure, true},
        {"cut short", FakeStore::HistoryFault::CutShort, false},
        {"cut short, then a restart", FakeStore::HistoryFault::CutShort, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BillingWorld w;
        CMeterModel* m = w.model.get();
        w.store.historyText = "gavelstrand-history 1\n2026-11-01\t2026-11-30\t5\t5\t5\n";
        w.CountAndTick(4000);
        w.store.historyFault = row.fault;
        w.clock.Pass(61000, *m); // midnight; the retry is 5 s away
        ASSERT_EQ(w.listener.closed.size(), 1u);
        EXPECT_EQ(m->State().pendingHistory.size(), 1u);
        w.store.historyFault = FakeStore::HistoryFault::None;
        if (row.restart) {
            m->SaveAndFreeze();
            m = &w.Start();
        }
        w.clock.Pass(SaveRetry::kLongestPauseMs, *m);
        m->PauseMeasuring();
        EXPECT_EQ(w.store.history,
                  (std::vector<std::string>{"2026-11-01\t2026-11-30\t5\t5\t5",
                                            "2026-12-01\t2026-12-31\t4000\t4000\t4000"}));
        EXPECT_TRUE(m->State().pendingHistory.empty());
        EXPECT_TRUE(w.store.historyText.ends_with("\n2026-12-01\t2026-12-31\t4000\t4000\t4000\n"));
    }
}

// "계측 종료하기", and the settings dialog confirmed while counting, end the
// measurement with its count in the history, at the tariff it was counted
// in; nothing counted, or the exit (which keeps the count), adds no line.
TEST(MeterHistory, MeasurementEndedByTheUserIsRecorded)
{
    ModelWorld w;
    CMeterModel& m = *w.model;
    m.StartMeasuring();
    w.Count(10 * 4096 + 5);
    m.StopMeasuring(); // "계측 종료하기"
    EXPECT_EQ(m.State().nUnits, 0);
    EXPECT_EQ(w.store.history, std::vector<std::string>{"2026-12-14\t2026-12-14\t10\t40965\t10"});
    EXPECT_EQ(m.State().nLastPeriodFee, -1); // the tooltip's last period is a billing day's

    // Nothing counted: no line.
    m.StartMeasuring();
    m.StopMeasuring();
    EXPECT_EQ(w.store.history.size(), 1u);

    // The dialog with new settings stops a running count: its line is priced
    // under the old ones, from the day it began.
    w.clock.SetLocal(2026, 12, 16, 9, 0);
    m.StartMeasuring();
    w.Count(3 * 4096);
    MeterSettings dearer = m.Settings();
    dearer.fUnitFee = 100.0f;
    dearer.nBillingDay = 20;
    m.ApplySettings(dearer);
    EXPECT_EQ(m.RunState(), RUN_STOPPED);
    ASSERT_EQ(w.store.history.size(), 2u);
    // (the period began when the last one was ended)
    EXPECT_EQ(w.store.history[1], "2026-12-14\t2026-12-16\t3\t12288\t3");

    // Paused with a count, then ended: recorded too.
    m.StartMeasuring();
    w.Count(4096);
    m.PauseMeasuring();
    m.StopMeasuring();
    ASSERT_EQ(w.store.history.size(), 3u);
    EXPECT_EQ(w.store.history[2], "2026-12-16\t2026-12-16\t1\t4096\t100");

    // The exit keeps the count for the next start: no line.
    m.StartMeasuring();
    w.Count(4096);
    Exit(m);
    EXPECT_EQ(w.store.history.size(), 3u);
    EXPECT_EQ(w.store.SavedState().nUnits, 1);
}

// Files of a newer version: never changed, read for nothing, said once at
// start (the history when it is first written); what would go into the
// history waits.
TEST(MeterHistory, NewerVersionFilesAreNeverChanged)
{
    ModelWorld w;
    const std::string newerHistory = "gavelstrand-history 2\nfirst\tlast\textra\n"
                                     "2026-11-01\t2026-11-30\t9\t9\t9\n";
    w.store.historyText = newerHistory;
    std::string newerState = FormatState(MeterState{});
    newerState.replace(0, 19, "gavelstrand-state 3");
    w.store.state = newerState;
    w.store.settingsNewer = true;
    w.store.settings = MeterSettings{};
    w.store.settingsWrites = 0;
    CMeterModel& m = w.Start();
    ASSERT_EQ(w.problems.size(), 2u);
    EXPECT_NE(w.problems[0].find("설정 파일이 이 프로그램보다 새 버전"), std::string::npos);
    EXPECT_NE(w.problems[1].find("계측 상태 파일이 이 프로그램보다 새 버전"), std::string::npos);
    EXPECT_TRUE(ParseHistory(newerHistory).empty()); // its lines may mean something else

    m.StartMeasuring();
    w.Count(4096 * 7);
    m.SetUpdateSpeed(SPEED_SLOW);
    m.StopMeasuring();
    m.StartMeasuring();
    w.Count(4096);
    m.StopMeasuring();
    w.clock.Pass(kHourMs, m);
    EXPECT_EQ(w.store.state, newerState);
    EXPECT_EQ(w.store.settingsWrites, 0);
    EXPECT_EQ(w.store.historyText, newerHistory);
    ASSERT_EQ(w.listener.failures.size(), 1u) << ::testing::PrintToString(w.listener.failures);
    EXPECT_NE(w.listener.failures[0].find("마감된 기간을 기록할 수 없습니다"), std::string::npos);
    EXPECT_EQ(m.State().pendingHistory.size(), 2u);
    EXPECT_EQ(ShownClosedPeriods(ParseHistory(w.store.historyText), m.State().pendingHistory),
              m.State().pendingHistory);
}

// settings.ini refused (damaged, or a newer version's) at start: the kept
// count goes into the history at the unit size and fee it was counted in,
// and the built-in settings count anew, never re-pricing it.
TEST(MeterHistory, RefusedSettingsNeverRepriceTheCount)
{
    for (const bool newer : {false, true}) {
        SCOPED_TRACE(newer ? "newer settings" : "damaged settings");
        ModelWorld w;
        {
            CMeterModel& m = *w.model;
            MeterSettings bytes;
            bytes.nUnitSize = 1;
            bytes.fUnitFee = 2.0f;
            m.ApplySettings(bytes);
            m.StartMeasuring();
            w.Count(7000);
            Exit(m);
        }
        if (newer)
            w.store.settingsNewer = true;
        else
            w.store.settingsRefusal = "unit_size is out of range";
        w.clock.SetLocal(2026, 12, 20, 8, 0);
        CMeterModel& m = w.Start();
        EXPECT_EQ(w.problems.size(), 1u);
        EXPECT_EQ(m.Settings().nUnitSize, 4096);
        EXPECT_EQ(w.store.history,
                  std::vector<std::string>{"2026-12-14\t2026-12-20\t7000\t7000\t14000"});
        EXPECT_EQ(m.State().nUnits, 0);
        EXPECT_EQ(m.RunState(), RUN_RUNNING);
        w.Count(4096);
        m.OnUpdateTick();
        EXPECT_EQ(m.State().nUnits, 1);
        EXPECT_EQ(m.Fee(), 1);
    }
}

// The clock or the zone steps back across a billing midnight: each period
// closes once, at its own billing day's local midnight, with its own bytes,
// under both tariffs.
TEST(MeterHistory, StepsBackAcrossABillingMidnightCloseEachPeriodOnce)
{
    struct Row
    {
        const char* name;
        int billingDay;
        // Local time after the first close, as a step from 00:01 on the boundary.
        int64_t stepMs;
        std::vector<std::string> lines; // dates of the lines, in order
    };
    const Row rows[] = {
        {"30 s back", 1, -90 * 1000, {"2026-12-01\t2026-12-31", "2027-01-01\t2027-01-31"}},
        {"a month back",
         1,
         -int64_t(31) * 24 * kHourMs,
         {"2026-12-01\t2026-12-31", "2027-01-01\t2027-01-31"}},
        {"the zone to UTC+9 and back", 15, 0, {"2026-12-15\t2027-01-14", "2027-01-15\t2027-02-14"}},
    };
    for (const int feeMode : {FEE_PER_UNIT, FEE_BASE_PACKAGE}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (feeMode ? ", base package" : ", per unit"));
            BillingWorld w(feeMode, row.billingDay);
            CMeterModel& m = *w.model;
            const bool zone = row.billingDay == 15;
            if (zone) // 2027-01-14 20:00 local, UTC+0
                w.clock.SetLocal(2027, 1, 14, 20, 0);
            w.CountAndTick(5000);
            if (zone)
                w.clock.local += 9 * kHourMs; // the zone moves to UTC+9: 05:00 the next day
            else
                w.clock.Pass(2 * 60000, m); // 00:01 on the boundary
            m.OnUpdateTick();
            ASSERT_EQ(w.listener.closed.size(), 1u);
            w.CountAndTick(102800); // the new period's traffic

            if (zone)
                w.clock.local -= 9 * kHourMs; // back to UTC+0: 20:00 the day before
            else
                w.clock.local += row.stepMs;
            w.CountAndTick(308400);
            // Through the billing midnight again and on to the next one.
            for (int h = 0; h < 24 * 33; ++h) {
                w.clock.Pass(kHourMs, m);
                m.OnUpdateTick();
            }
            w.clock.SetLocal(2027, 2, row.billingDay, 0, 30);
            m.OnUpdateTick();
            ASSERT_EQ(w.store.history.size(), row.lines.size());
            for (size_t i = 0; i < row.lines.size(); ++i)
                EXPECT_TRUE(w.store.history[i].starts_with(row.lines[i] + "\t"))
                    << w.store.history[i];
            const std::vector<ClosedPeriod> periods = ParseHistory(w.store.historyText);
            EXPECT_EQ(periods[0].nBytes, 5000);
            EXPECT_EQ(periods[1].nBytes, 102800 + 308400);
            EXPECT_EQ(periods[1].nFee, CalcFee(m.Settings(), 102800 + 308400));
            EXPECT_EQ(HistoryBytes(w.store) + m.State().nUnits, w.counted);
        }
    }
}
