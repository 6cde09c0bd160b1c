#pragma once

#include "MeterModel.h"
#include "MeterState.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The model's world in memory: files, a clock set by hand, the wake timer and
// a listener that writes down what it heard.

// Kept files as the store holds them. A failing store refuses every write;
// each file can also fail alone, and the history can take the bytes of an
// append and still fail it (written, but not flushed).
class FakeStore : public IMeterStore
{
public:
    // How the history file takes an append.
    enum class HistoryFault
    {
        None,
        Refused,       // nothing reaches the file (read-only, held open)
        WrittenUnsure, // the line reaches the file, the flush fails
        CutShort,      // half the line reaches the file, then it fails
    };

    StoreLoad LoadSettings(MeterSettings& out) override
    {
        if (settingsNewer)
            return {StoreLoad::Newer, "written by a newer version (2)", "settings.ini", {}};
        if (settingsRefusal)
            return {StoreLoad::Refused, *settingsRefusal, "settings.ini", "settings.ini.bad"};
        if (!settings)
            return {};
        out = *settings;
        return {StoreLoad::Loaded, {}, "settings.ini", {}};
    }
    StoreLoad LoadState(int32_t nUnitSize, MeterState& out) override
    {
        if (!state)
            return {};
        const StateParseResult r = ParseState(*state, nUnitSize, out);
        if (r.problem == StateProblem::NewerVersion)
            return {StoreLoad::Newer, "written by a newer version", "state", {}};
        if (r.problem != StateProblem::None) {
            state.reset();
            return {StoreLoad::Refused, "bad state: " + r.detail, "state", "state.bad"};
        }
        return {StoreLoad::Loaded, {}, "state", {}};
    }
    bool SaveSettings(const MeterSettings& s, std::string* error) override
    {
        if (failing || settingsFailing)
            return Fail(error);
        settings = s;
        ++settingsWrites;
        return true;
    }
    bool SaveState(const MeterState& s, std::string* error) override
    {
        if (failing || stateFailing)
            return Fail(error);
        state = FormatState(s);
        ++stateWrites;
        return true;
    }
    // The history file's text is historyText; history holds its periods'
    // lines (the version line and cut lines left out).
    bool AppendHistory(const ClosedPeriod& period, bool bAfterFailure, std::string* error) override
    {
        ++historyAppends;
        const HistoryAppend plan = PlanHistoryAppend(period, historyText, bAfterFailure);
        if (plan.outcome == HistoryAppend::NewerVersion)
            return Fail(error);
        if (plan.outcome == HistoryAppend::AlreadyThere)
            return true;
        if (failing || historyFault == HistoryFault::Refused)
            return Fail(error);
        if (historyFault == HistoryFault::CutShort) {
            historyText += plan.text.substr(0, plan.text.size() / 2);
            return Fail(error);
        }
        historyText += plan.text;
        history.clear();
        for (const ClosedPeriod& p : ParseHistory(historyText))
            history.push_back(FormatHistoryLine(p));
        if (historyFault == HistoryFault::WrittenUnsure)
            return Fail(error);
        return true;
    }

    // The state as it was last written.
    MeterState SavedState() const
    {
        MeterState s;
        if (state)
            ParseState(*state, 1, s);
        return s;
    }

    std::optional<MeterSettings> settings;
    std::optional<std::string> settingsRefusal;
    std::optional<std::string> state; // the state file's text
    std::vector<std::string> history;
    std::string historyText;
    bool failing = false;
    bool settingsFailing = false;
    bool stateFailing = false;
    HistoryFault historyFault = HistoryFault::None;
    bool settingsNewer = false;
    int historyAppends = 0;
    int settingsWrites = 0;
    int stateWrites = 0;
    int failedWrites = 0;

private:
    bool Fail(std::string* error)
    {
        ++failedWrites;
        if (error)
            *error = "state: Read-only file system";
        return false;
    }
};

// Local time and the steady clock, moved by the test. The wake timer fires
// when the steady clock passes its deadline.
class FakeClock : public IMeterClock, public IMeterTimer
{
public:
    static constexpr int64_t kDayMs = 24 * 3600 * 1000;

    int64_t LocalMs() const override { return local; }
    int64_t SteadyMs() const override { return steady; }
    void Start(int64_t ms) override { wakeAt = steady + ms; }
    void Stop() override { wakeAt.reset(); }

    // Sets the local date and time (the steady clock moves on by the same
    // amount when forward, as a real clock would, and not at all when back).
    void SetLocal(int year, int month, int day, int hour = 0, int minute = 0, int ms = 0)
    {
        const int64_t next = int64_t(DayFromDate(year, month, day)) * kDayMs +
                             (int64_t(hour) * 60 + minute) * 60000 + ms;
        if (next > local && local != 0)
            steady += next - local;
        local = next;
    }
    // Lets ms pass on both clocks, firing the wake timer whenever it is due.
    void Pass(int64_t ms, CMeterModel& model)
    {
        const int64_t end = steady + ms;
        while (wakeAt && *wakeAt <= end) {
            const int64_t step = std::max<int64_t>(*wakeAt - steady, 0);
            steady += step;
            local += step;
            wakeAt.reset();
            model.OnWake();
        }
        local += end - steady;
        steady = end;
    }

    int64_t local = 0;
    int64_t steady = 1000000;
    std::optional<int64_t> wakeAt;
};

// Everything the model told its front end, in order.
class RecordingListener : public IMeterListener
{
public:
    void CollectTraffic() override
    {
        calls.push_back("collect");
        if (model && pending) {
            const uint64_t bytes = pending;
            pending = 0;
            model->OnDatagram(bytes, PacketDirection::Incoming, IpVersion::V4);
        }
    }
    void RunStateChanged(int32_t nRunState) override
    {
        calls.push_back("state:" + std::to_string(nRunState));
    }
    void UpdateTimerChanged(int periodMs) override
    {
        calls.push_back(periodMs ? "set:" + std::to_string(periodMs) : "kill");
        timerPeriod = periodMs;
    }
    void Alert(const std::string& title, const std::string& text) override
    {
        alerts.push_back(title + ": " + text);
    }
    void PeriodClosed(const ClosedPeriod& period) override { closed.push_back(period); }
    void BudgetReached(int32_t nFee) override { budgetReached.push_back(nFee); }
    void SaveFailed(const std::string& text) override { failures.push_back(text); }
    void SaveRecovered(const std::string& text) override { recoveries.push_back(text); }

    // Only the calls of one kind ("set", "kill", "state", "collect").
    std::vector<std::string> Calls(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }

    CMeterModel* model = nullptr;
    uint64_t pending = 0; // bytes the capture counted and not yet handed over
    std::vector<std::string> calls;
    int timerPeriod = 0;
    std::vector<std::string> alerts;
    std::vector<ClosedPeriod> closed;
    std::vector<int32_t> budgetReached; // the fee each time the budget was reached
    std::vector<std::string> failures;
    std::vector<std::string> recoveries;
};

// A model with its fake world, started on 2026-12-14 10:00.
struct ModelWorld
{
    ModelWorld()
    {
        clock.SetLocal(2026, 12, 14, 10, 0);
        Start();
    }
    // Starts the program anew on the same files.
    CMeterModel& Start()
    {
        model = std::make_unique<CMeterModel>(store, clock, clock);
        listener = RecordingListener{};
        listener.model = model.get();
        model->SetListener(&listener);
        if (usage)
            model->KeepUsage(*usage);
        problems = model->RestoreAtStart();
        for (std::string& problem : model->LoadUsage())
            problems.push_back(std::move(problem));
        return *model;
    }
    // Counts bytes as the capture would while running.
    void Count(uint64_t bytes)
    {
        model->OnDatagram(bytes, PacketDirection::Incoming, IpVersion::V4);
    }

    FakeStore store;
    FakeClock clock;
    RecordingListener listener;
    std::unique_ptr<CMeterModel> model;
    std::vector<std::string> problems;
    IUsageStorage* usage = nullptr; // kept by the model when set
};

// Changes values of a model as a test needs them, without any command.
template <class Edit> void EditState(CMeterModel& model, Edit edit)
{
    MeterState s = model.State();
    edit(s);
    model.RestoreState(s);
}
template <class Edit> void EditSettings(CMeterModel& model, Edit edit)
{
    MeterSettings s = model.Settings();
    edit(s);
    model.RestoreSettings(s);
}
