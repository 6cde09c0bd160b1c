/*
 * Keeps the count, the settings and the billing period, prices the count with CalcFee, writes
 * everything through the store and tells the listener of each change. Traffic arrives through
 * OnDatagram, which adds charged bytes to units and carry only while running. OnUpdateTick marks
 * the day, collects the capture, recomputes fee and alerts and spaces out state writes; OnWake
 * closes ended periods and retries failed writes. Keep persists settings, state, pending history
 * and usage, then plans the next wake. A closed period enters the state's pending list before the
 * history file gets it. After SaveAndFreeze, the saving and closing paths do nothing.
 */
#include "MeterModel.h"

#include "Brake.h"
#include "Budget.h"
#include "FeeCalc.h"
#include "FreeHours.h"
#include "PacketAnalyzer.h"

#include <algorithm>

namespace {

constexpr int64_t kDayMs = 24 * 3600 * 1000;

// Builds a problem message: what happened, then the file's path and the reason, plus one more line
// naming movedTo when it is set.
std::string Problem(const std::string& what, const StoreLoad& load)
{
    std::string text = what + "\n" + load.path + ": " + load.reason;
    if (!load.movedTo.empty())
        text += "\n원래 파일은 " + load.movedTo + "(으)로 옮겼습니다.";
    return text;
}

} // namespace

CMeterModel::CMeterModel(IMeterStore& store, IMeterClock& clock, IMeterTimer& wakeTimer)
    : m_store(store), m_clock(clock), m_wakeTimer(wakeTimer)
{
    // A model used before RestoreAtStart still has a present period that begins today.
    m_state.nPeriodStart = Today();
}

DayNumber CMeterModel::Today() const
{
    const int64_t ms = m_clock.LocalMs();
    // Floors toward minus infinity: ms = -1 gives 0 with a negative remainder, so day -1, the day
    // before 1970-01-01.
    const int64_t day = ms / kDayMs - (ms % kDayMs < 0 ? 1 : 0);
    return static_cast<DayNumber>(day);
}

void CMeterModel::KeepUsage(IUsageStorage& storage)
{
    // The recorder's clock is local seconds, floored the same way as Today.
    m_pUsage = std::make_unique<CUsageRecorder>(storage, [this] {
        const int64_t ms = m_clock.LocalMs();
        return ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    });
}

std::optional<FeeProjection> CMeterModel::Projection() const
{
    if (!m_pUsage)
        return std::nullopt;
    return m_pUsage->Projection(m_settings, m_state.nUnits, m_state.nPeriodStart);
}

std::vector<std::string> CMeterModel::LoadUsage()
{
    std::vector<std::string> problems;
    if (!m_pUsage)
        return problems;
    for (const std::string& problem : m_pUsage->Load())
        problems.push_back("사용량 기록을 다 읽지 못했습니다.\n" + problem);
    // What was counted meanwhile, and a period closed at the start, go in now.
    SaveUsage();
    return problems;
}

std::vector<std::string> CMeterModel::RestoreAtStart()
{
    std::vector<std::string> problems;
    MeterSettings settings;
    // Settings are loaded before the state, because the state is read at the restored unit size.
    const StoreLoad settingsLoad = m_store.LoadSettings(settings);
    if (settingsLoad.outcome == StoreLoad::Refused)
        problems.push_back(
            Problem("저장된 설정을 읽을 수 없어 기본 설정으로 시작합니다.", settingsLoad));
    if (settingsLoad.outcome == StoreLoad::Newer) {
        // Locked settings are never written, so the newer file is left alone.
        m_bSettingsLocked = true;
        problems.push_back(Problem("설정 파일이 이 프로그램보다 새 버전의 것입니다. 그 파일은 "
                                   "그대로 두고 기본 설정으로 시작하며, 설정을 바꿔도 그 "
                                   "파일에는 저장하지 않습니다.",
                                   settingsLoad));
    }
    RestoreSettings(settings);
    // Only a loaded file counts as already saved. Otherwise the first Keep writes the settings,
    // unless they are locked.
    if (settingsLoad.outcome == StoreLoad::Loaded)
        m_keptSettings.saved = settings;

    MeterState state;
    // The state's start is today unless the load sets another.
    state.nPeriodStart = Today();
    const StoreLoad stateLoad = m_store.LoadState(m_settings.nUnitSize, state);
    if (stateLoad.outcome == StoreLoad::Refused)
        problems.push_back(
            Problem("저장된 계측 상태를 읽을 수 없어 멈춘 상태에서 0부터 시작합니다.", stateLoad));
    if (stateLoad.outcome == StoreLoad::Newer) {
        m_bStateLocked = true;
        problems.push_back(Problem("계측 상태 파일이 이 프로그램보다 새 버전의 것입니다. 그 "
                                   "파일은 그대로 두고 멈춘 상태에서 0부터 시작하며, 이번 "
                                   "계측은 그 파일에 저장하지 않습니다.",
                                   stateLoad));
    }
    RestoreState(state);
    // m_state rather than state is marked saved, so a stopped state zeroed by RestoreState is not
    // written again for that alone.
    if (stateLoad.outcome == StoreLoad::Loaded)
        m_keptState.saved = m_state;
    // Periods a run before could not write may be at the history's end.
    m_bHistoryUncertain = !m_state.pendingHistory.empty();

    // A count kept under settings that are now refused is not re-priced: it
    // goes into the history at the unit size and fee it was counted in, and
    // counting goes on from 0 under the built-in settings.
    const bool settingsGone =
        settingsLoad.outcome == StoreLoad::Refused || settingsLoad.outcome == StoreLoad::Newer;
    // An nCountUnitSize above 0 means the count was stamped with the unit size and fee it was
    // priced at. Only a non-empty count is recorded.
    if (settingsGone && stateLoad.outcome == StoreLoad::Loaded && m_state.nCountUnitSize > 0 &&
        (m_state.nUnits != 0 || m_state.nCarryBytes != 0)) {
        m_state.pendingHistory.push_back(EndedCount(
            m_state, m_state.nCountUnitSize, m_state.nCountFee, m_state.nPeriodStart, Today()));
        m_state.nUnits = 0;
        m_state.nCarryBytes = 0;
        m_state.alerts = AlertsGiven{};
        // Counting restarts in the present period under the settings now in force, with no alerts
        // given.
        m_state.nPeriodStart = PresentPeriodStart(Today(), m_settings.nBillingDay);
        CalcFee();
    }

    // A period that ended while the program was not running closes now.
    CheckPeriodEnd();
    // MarkDay sets today's start count; Keep then writes settings, state and any pending periods.
    MarkDay();
    Keep();
    return problems;
}

void CMeterModel::RestoreSettings(const MeterSettings& settings)
{
    m_settings = settings;
}

void CMeterModel::RestoreState(const MeterState& state)
{
    m_state = state;
    if (m_state.nRunState == RUN_STOPPED) {
        // A stopped measurement has no count, whatever the file says.
        m_state.nUnits = 0;
        m_state.nCarryBytes = 0;
        m_nFee = 0;
    } else {
        // A kept count is priced under the settings just restored.
        CalcFee();
    }
}

void CMeterModel::StartUpdateTimer()
{
    Listener().UpdateTimerChanged(UpdatePeriod(m_settings.nSpeed));
}

void CMeterModel::StopUpdateTimer()
{
    // Only a running measurement owns the timer; a timer that a speed change
    // started while paused or stopped keeps ticking.
    if (m_state.nRunState == RUN_RUNNING)
        Listener().UpdateTimerChanged(0);
}

void CMeterModel::StartMeasuring()
{
    // Collected before the switch: traffic counted while paused or stopped reaches OnDatagram
    // while not running and is dropped.
    Listener().CollectTraffic();
    m_state.nRunState = RUN_RUNNING;
    StartUpdateTimer();
    RunStateChanged();
}

void CMeterModel::PauseMeasuring()
{
    // Collected before pausing, so traffic up to now is still charged.
    Listener().CollectTraffic();
    StopUpdateTimer();
    m_state.nRunState = RUN_PAUSED;
    RunStateChanged();
}

void CMeterModel::StopMeasuring()
{
    // A stop records the count under the present settings and period start.
    EndMeasurement(m_settings, m_state.nPeriodStart);
}

// countedUnder and firstDay let a settings change record the count under the tariff and the start
// it was counted in.
void CMeterModel::EndMeasurement(const MeterSettings& countedUnder, DayNumber firstDay)
{
    Listener().CollectTraffic();
    StopUpdateTimer();
    // A count the user ends goes into the history (not at the exit, which
    // keeps it for the next start).
    if (m_state.nRunState != RUN_STOPPED && !m_bFrozen &&
        (m_state.nUnits != 0 || m_state.nCarryBytes != 0))
        m_state.pendingHistory.push_back(
            EndedMeasurement(countedUnder, m_state, firstDay, Today()));
    if (m_state.nRunState != RUN_STOPPED) {
        // The next measurement begins a new period today, with nothing said yet.
        m_state.nPeriodStart = Today();
        m_state.alerts = AlertsGiven{};
    }
    // Whatever its run state, the measurement ends stopped, with an empty count and a fee of 0.
    m_state.nRunState = RUN_STOPPED;
    m_state.nUnits = 0;
    m_state.nCarryBytes = 0;
    m_nFee = 0;
    RunStateChanged();
}

void CMeterModel::RunStateChanged()
{
    Listener().RunStateChanged(m_state.nRunState);
    Keep();
}

void CMeterModel::SetUpdateSpeed(int nSpeed)
{
    const MeterSettings before = m_settings;
    m_settings.nSpeed = nSpeed;
    // StopUpdateTimer sends 0 only while running. The start then sends the new speed's period in
    // every run state.
    StopUpdateTimer();
    StartUpdateTimer();
    Listener().SettingsChanged(before);
    Keep();
}

void CMeterModel::ToggleStartPause()
{
    if (m_state.nRunState == RUN_STOPPED || m_state.nRunState == RUN_PAUSED)
        StartMeasuring();
    else if (m_state.nRunState == RUN_RUNNING)
        PauseMeasuring();
}

void CMeterModel::SetMeterVisible(bool bVisible)
{
    const MeterSettings before = m_settings;
    m_settings.bMeterVisible = bVisible ? 1 : 0;
    if (m_settings != before)
        Listener().SettingsChanged(before);
    // Keep is called even when nothing changed; Save skips a value equal to the saved one.
    Keep();
}

void CMeterModel::DropStripAt(int32_t left, int32_t top)
{
    const MeterSettings before = m_settings;
    m_settings.bStripDragged = 1;
    // Clamped to plus or minus kMaxStripCoordinate. A drop that changes nothing writes nothing.
    m_settings.nStripLeft = std::clamp(left, -kMaxStripCoordinate, kMaxStripCoordinate);
    m_settings.nStripTop = std::clamp(top, -kMaxStripCoordinate, kMaxStripCoordinate);
    if (m_settings == before)
        return;
    Listener().SettingsChanged(before);
    Keep();
}

void CMeterModel::ApplySettings(const MeterSettings& settings)
{
    // What was counted under the old settings is charged under them.
    Listener().CollectTraffic();
    const MeterSettings before = m_settings;
    // Taken before the billing day can move the start, so an ended measurement keeps its own first
    // day.
    const DayNumber countedFrom = m_state.nPeriodStart;
    m_settings = settings;
    // A changed billing day begins a new period today.
    if (m_settings.nBillingDay != before.nBillingDay)
        m_state.nPeriodStart = Today();
    Listener().SettingsChanged(before);
    // Only a running measurement is ended and recorded. A paused one keeps its count, which the
    // next CalcFee prices under the new settings.
    if (m_state.nRunState == RUN_RUNNING)
        EndMeasurement(before, countedFrom);
    Keep();
}

std::string CMeterModel::SetUsedBytes(int64_t bytes)
{
    // While frozen, nothing changes and no error is returned.
    if (m_bFrozen)
        return {};
    if (m_state.nRunState == RUN_STOPPED)
        return "계측 중이 아니어서 사용량을 맞출 수 없습니다. 먼저 계측을 시작하세요.";
    if (bytes < 0 || bytes > kMaxKeptBytes)
        return "사용량 " + std::to_string(bytes) + "바이트는 맞출 수 없는 값입니다.";
    Listener().CollectTraffic();
    MarkDay();
    const int64_t before = CountBytes(m_state.nUnits, m_state.nCarryBytes, m_settings.nUnitSize);
    const int64_t unitsBefore = m_state.nUnits;
    // Example: unit size 512 and 1300 bytes give 2 units and a carry of 276.
    m_state.nUnits = bytes / m_settings.nUnitSize;
    m_state.nCarryBytes = static_cast<int32_t>(bytes % m_settings.nUnitSize);
    // The correction belongs to the period, not to today's spend.
    m_state.nDayStartUnits = std::clamp<int64_t>(
        m_state.nDayStartUnits + (m_state.nUnits - unitsBefore), 0, m_state.nUnits);
    // The usage record is told only the difference in bytes, and only when there is one.
    if (m_pUsage && bytes != before)
        if (const std::optional<std::string> error = m_pUsage->Adjust(bytes - before))
            UsageSaved(error);
    CalcFee();
    Listener().FeeChanged(m_nFee);
    RaiseDueAlerts();
    Keep();
    return {};
}

void CMeterModel::LiftBrake()
{
    if (m_bFrozen)
        return;
    ::LiftBrake(m_state.alerts);
    Keep();
}

void CMeterModel::CalcFee()
{
    m_nFee = ::CalcFee(m_settings, m_state.nUnits);
}

void CMeterModel::OnDatagram(uint64_t length, PacketDirection direction, IpVersion version,
                             uint64_t datagrams)
{
    // Nothing is counted unless the measurement is running, not even in the usage record.
    if (m_state.nRunState != RUN_RUNNING)
        return;
    // Free hours are recorded, never charged.
    const bool charged = DirectionCounts(m_settings.nDirection, direction) &&
                         m_settings.captureChoice.Counts(version) && !InFreeHours();
    // The usage record sees all traffic while running, charged or not. Only charged bytes reach
    // the count.
    if (m_pUsage)
        m_pUsage->OnTraffic(length, datagrams, direction, charged);
    if (charged)
        CPacketAnalyzer::AddBytes(length, m_settings.nUnitSize, m_state.nUnits,
                                  m_state.nCarryBytes);
}

bool CMeterModel::InFreeHours() const
{
    return InFreeHoursAt(m_settings.strFreeHours, m_clock.LocalMs());
}

std::optional<int64_t> CMeterModel::TodaysAllowance() const
{
    // When today's mark is set, the fee before today comes from the day's start count, capped at
    // the count. Otherwise the whole count counts as before today, so nothing has been spent
    // today.
    const int64_t before =
        m_state.nDay == Today() ? std::min(m_state.nDayStartUnits, m_state.nUnits) : m_state.nUnits;
    return ::TodaysAllowance(m_settings.nBudget, ::CalcFee(m_settings, before), m_nFee,
                             m_state.nPeriodStart, m_settings.nBillingDay, Today());
}

void CMeterModel::MarkDay()
{
    // A new day begins with what the period had counted before it; a count
    // put back (a closed period, a stop) never leaves a larger start behind.
    if (m_state.nDay != Today()) {
        m_state.nDay = Today();
        m_state.nDayStartUnits = m_state.nUnits;
    }
    // Example: a day start of 40 with the count put back to 0 becomes 0.
    m_state.nDayStartUnits = std::min(m_state.nDayStartUnits, m_state.nUnits);
}

void CMeterModel::OnUpdateTick()
{
    // What the capture holds now is counted in the new day.
    MarkDay();
    // The in-kernel counter wakes nobody: each tick takes what it counted.
    Listener().CollectTraffic();
    // A new day (midnight, or a clock set forward or back) is looked at
    // now rather than at the next wake.
    if (Today() != m_lastTickDay) {
        m_lastTickDay = Today();
        CheckPeriodEnd();
    }
    CalcFee();
    Listener().FeeChanged(m_nFee);
    RaiseDueAlerts();
    if (m_pUsage && !m_bFrozen)
        UsageSaved(m_pUsage->Tick());
    // A deferred save already waits on the wake timer, so the tick plans no other.
    if (m_bFrozen || m_countSaveDue)
        return;
    // Stamped before comparing, so a count whose unit size and fee are unchanged compares equal to
    // the saved state.
    StampCount();
    if (m_keptState.saved && m_state == *m_keptState.saved)
        return; // nothing counted: no write, no timer
    const int64_t now = m_clock.SteadyMs();
    if (!m_keptState.retry.Due(now))
        return; // the wake timer retries
    // No save yet counts as a full interval, so the first change is written at once. If the last
    // save was 20 s ago and the interval is 60 s, the save waits 40 s more. A negative gap (steady
    // clock gone back) saves at once.
    const int64_t sinceLast = m_lastStateSave ? now - *m_lastStateSave : kCountSaveIntervalMs;
    if (sinceLast >= kCountSaveIntervalMs || sinceLast < 0)
        SaveState();
    else
        m_countSaveDue = *m_lastStateSave + kCountSaveIntervalMs;
    ScheduleWake();
}

void CMeterModel::OnWake()
{
    const int64_t now = m_clock.SteadyMs();
    // Ended periods are looked at on every wake, and ScheduleWake plans one for the billing
    // boundary's midnight.
    CheckPeriodEnd();
    if ((m_countSaveDue && now >= *m_countSaveDue) ||
        (m_keptState.retry.Failing() && m_keptState.retry.Due(now)))
        SaveState();
    if (m_keptSettings.retry.Failing() && m_keptSettings.retry.Due(now))
        SaveSettings();
    // A history write that got through is followed by a state save, so the written periods leave
    // the pending list on disk too.
    if (m_historyRetry.Failing() && m_historyRetry.Due(now) && WritePendingHistory())
        SaveState();
    ScheduleWake();
}

bool CMeterModel::CheckPeriodEnd()
{
    if (m_bFrozen)
        return false;
    // Traffic up to the period's end belongs to it.
    if (const std::optional<DayNumber> boundary =
            NextBoundary(m_state.nPeriodStart, m_settings.nBillingDay);
        boundary && *boundary <= Today())
        Listener().CollectTraffic();
    // Taken to tell a start that CloseEndedPeriod moved back, with nothing closed, from no change
    // at all.
    const DayNumber startBefore = m_state.nPeriodStart;
    const std::optional<ClosedPeriod> closed = CloseEndedPeriod(m_settings, m_state, Today());
    if (!closed) {
        if (m_state.nPeriodStart != startBefore)
            Keep(); // the clock went back: the period start moved to the present
        return false;
    }
    // The shown fee stays 0 until the next CalcFee prices the new period.
    m_nFee = 0;
    // Pending first: the state holds the period until the history does.
    m_state.pendingHistory.push_back(*closed);
    // Keep saves the state holding the period, then appends the period to the history, then saves
    // the state again without it.
    Keep();
    Listener().PeriodClosed(*closed);
    Listener().FeeChanged(m_nFee);
    return true;
}

void CMeterModel::SaveNow()
{
    // What the capture counted since the last tick is kept too.
    if (!m_bFrozen)
        Listener().CollectTraffic();
    Keep();
}

void CMeterModel::SaveAndFreeze()
{
    SaveNow();
    // Frozen after the last save, so every later Keep, save and period close does nothing.
    m_bFrozen = true;
    // A deferred count save is dropped and the wake timer stopped, since no wake has work left.
    m_countSaveDue.reset();
    m_wakeTimer.Stop();
}

void CMeterModel::Keep()
{
    if (m_bFrozen)
        return;
    // The state holding the pending periods is written before the history, so a crash between the
    // two leaves them pending for the next start rather than lost.
    SaveSettings();
    SaveState();
    if (WritePendingHistory())
        SaveState();
    SaveUsage();
    ScheduleWake();
}

bool CMeterModel::WritePendingHistory()
{
    if (m_bFrozen)
        return false;
    bool wrote = false;
    // Oldest first. The first failure stops the loop, so periods are never appended out of order.
    while (!m_state.pendingHistory.empty()) {
        std::string error;
        if (!m_store.AppendHistory(m_state.pendingHistory.front(), m_bHistoryUncertain, &error)) {
            // The next attempt is told that the last outcome is unknown.
            m_bHistoryUncertain = true;
            // SaveFailed is sent only when Failed returns true; Succeeded plays the same part for
            // SaveRecovered.
            if (m_historyRetry.Failed(m_clock.SteadyMs()))
                Listener().SaveFailed("마감된 기간을 기록할 수 없습니다. 기록할 수 있게 되면 "
                                      "다시 기록합니다.\n" +
                                      error);
            break;
        }
        m_state.pendingHistory.erase(m_state.pendingHistory.begin());
        m_bHistoryUncertain = false;
        wrote = true;
        if (m_historyRetry.Succeeded())
            Listener().SaveRecovered("the closed periods are in the history again");
    }
    return wrote;
}

void CMeterModel::StampCount()
{
    // Records the unit size and fee the count was priced at, so a start whose settings are refused
    // can still record it (RestoreAtStart).
    m_state.nCountUnitSize = m_settings.nUnitSize;
    m_state.nCountFee = ::CalcFee(m_settings, m_state.nUnits);
}

void CMeterModel::SaveUsage()
{
    if (m_pUsage && !m_bFrozen)
        UsageSaved(m_pUsage->Save());
}

void CMeterModel::UsageSaved(const std::optional<std::string>& error)
{
    if (error)
        Listener().SaveFailed("사용량 기록을 저장할 수 없습니다. 다음에 다시 저장합니다.\n" +
                              *error);
}

template <class Value, class Write>
bool CMeterModel::Save(const Value& value, Kept<Value>& kept, Write write, const Texts& texts)
{
    if (m_bFrozen)
        return false;
    // A value equal to the saved one ends any run of failures without a write.
    if (kept.saved && *kept.saved == value) {
        kept.retry.Succeeded(); // nothing left to write
        return false;
    }
    std::string error;
    if (write(value, &error)) {
        // Only a value the store accepted is taken as saved.
        kept.saved = value;
        if (kept.retry.Succeeded())
            Listener().SaveRecovered(texts.recovered);
        return true;
    }
    if (kept.retry.Failed(m_clock.SteadyMs()))
        Listener().SaveFailed(texts.failed + error);
    return false;
}

void CMeterModel::SaveSettings()
{
    if (m_bSettingsLocked)
        return; // a newer version's file stays as it is
    static const Texts texts{"설정을 저장할 수 없습니다.\n", "the settings are saved again"};
    Save(
        m_settings, m_keptSettings,
        [this](const MeterSettings& s, std::string* e) { return m_store.SaveSettings(s, e); },
        texts);
}

void CMeterModel::SaveState()
{
    static const Texts texts{
        "계측 상태를 저장할 수 없습니다. 저장할 수 있게 되면 다시 저장합니다.\n",
        "the measurement is saved again"};
    // Any save cancels the deferred one, and the count is stamped even when the file is locked.
    m_countSaveDue.reset();
    StampCount();
    if (m_bStateLocked)
        return; // a newer version's file stays as it is
    if (Save(
            m_state, m_keptState,
            [this](const MeterState& s, std::string* e) { return m_store.SaveState(s, e); }, texts))
        m_lastStateSave = m_clock.SteadyMs();
}

void CMeterModel::ScheduleWake()
{
    if (m_bFrozen) {
        m_wakeTimer.Stop();
        return;
    }
    const int64_t now = m_clock.SteadyMs();
    std::optional<int64_t> wait;
    // Keeps the smallest wait; a negative one (already due) becomes 0.
    auto consider = [&](std::optional<int64_t> ms) {
        if (ms && (!wait || *ms < *wait))
            wait = std::max<int64_t>(*ms, 0);
    };
    if (m_countSaveDue)
        consider(*m_countSaveDue - now);
    if (m_keptState.retry.Failing())
        consider(*m_keptState.retry.RetryAt() - now);
    if (m_keptSettings.retry.Failing())
        consider(*m_keptSettings.retry.RetryAt() - now);
    if (m_historyRetry.Failing())
        consider(*m_historyRetry.RetryAt() - now);
    if (const std::optional<DayNumber> boundary =
            NextBoundary(m_state.nPeriodStart, m_settings.nBillingDay)) {
        // Milliseconds from now to the local midnight that begins the boundary day.
        const int64_t untilMidnight = int64_t(*boundary) * kDayMs - m_clock.LocalMs();
        // At least 1 s, so a boundary already passed does not wake in a tight loop; at most
        // kMaxBillingWaitMs, so a changed clock is noticed. Example: 500 ms to midnight waits 1000
        // ms.
        consider(std::clamp<int64_t>(untilMidnight, 1000, kMaxBillingWaitMs));
    }
    // With nothing due, the timer is stopped.
    if (wait)
        m_wakeTimer.Start(*wait);
    else
        m_wakeTimer.Stop();
}

void CMeterModel::RaiseDueAlerts()
{
    // Allowance alerts follow the unit count; budget alerts follow the fee.
    for (const DueAlert& due : TakeDueAlerts(m_settings, m_state.nUnits, m_state.alerts))
        Listener().Alert("Gavelstrand", AlertText(due));
    for (const DueAlert& due : TakeBudgetAlerts(m_settings.nBudget, m_nFee, m_state.alerts)) {
        Listener().Alert("Gavelstrand", AlertText(due));
        // Only the budget-reached alert is also reported as BudgetReached.
        if (due.kind == AllowanceAlert::BudgetReached)
            Listener().BudgetReached(due.nFee);
    }
    // The brake's mark is kept at once, so a restart does not act on it again.
    if (TakeBrake(m_settings, m_nFee, m_state.alerts)) {
        Keep();
        Listener().ApplyBrake(m_nFee);
    }
    if (!m_pUsage || m_bFrozen)
        return;
    // Projection is present here, since it is empty only without a usage recorder.
    const FeeProjection projection = *Projection();
    std::string error;
    if (m_pUsage->TakeProjectionAlert(m_settings, projection, m_state.nPeriodStart, error))
        Listener().Alert("Gavelstrand", "이대로 쓰면 이번 기간 요금이 예상 " +
                                            std::to_string(projection.nFeeAtPeriodRate) +
                                            "원으로 기본 요금 " +
                                            std::to_string(m_settings.nBaseFee) + "원을 넘습니다.");
    // A failure while taking the projection alert is reported as a usage save failure.
    if (!error.empty())
        UsageSaved(error);
}

std::string CMeterModel::AlertText(const DueAlert& due) const
{
    // Counts come from the present state and settings; the multiple and the fee come from the
    // alert itself.
    switch (due.kind) {
    case AllowanceAlert::NearlyUsed:
        return "기본 패킷의 " + std::to_string(kNearlyUsedPercent) +
               "%를 썼습니다: " + std::to_string(m_state.nUnits) + " / " +
               std::to_string(m_settings.nBaseUnits) + " 패킷.";
    case AllowanceAlert::UsedUp:
        return "기본 패킷 " + std::to_string(m_settings.nBaseUnits) +
               "개를 모두 썼습니다. 이제부터 추가 패킷 요금이 붙습니다.";
    case AllowanceAlert::FeeMultiple:
        return "요금이 기본 패킷 요금의 " + std::to_string(due.nMultiple) +
               "배를 넘었습니다: " + std::to_string(due.nFee) + "원.";
    case AllowanceAlert::BudgetNearly:
        return "이번 기간 요금이 예산 " + std::to_string(m_settings.nBudget) + "원의 " +
               std::to_string(kNearlyUsedPercent) +
               "%에 이르렀습니다: " + std::to_string(due.nFee) + "원.";
    case AllowanceAlert::BudgetReached:
        return "이번 기간 요금이 예산 " + std::to_string(m_settings.nBudget) +
               "원에 이르렀습니다: " + std::to_string(due.nFee) + "원.";
    }
    // A kind not listed gives no text.
    return {};
}
