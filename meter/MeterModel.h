#pragma once

#include "AllowanceAlerts.h"
#include "BillingPeriod.h"
#include "MeterListener.h"
#include "MeterPorts.h"
#include "MeterSettings.h"
#include "MeterState.h"
#include "MeterTypes.h"
#include "SaveRetry.h"
#include "UsageRecorder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The meter: the user's settings, the measurement and its run state, the
// counting and fee rules, billing periods, allowance alerts, and when all of
// it is written to disk. Any front end holds one, feeds it datagrams, ticks
// and commands, and hears back through an IMeterListener.
//
// Keeping: settings and measurement are saved at every command and settings
// change, at the end (SaveNow), and while counting at most every 10 s
// (never while nothing changes). A failed write is said once and retried
// with growing pauses, immediately at the next command.
//
// Nothing billed is lost: a closed period, a measurement the user ends (with
// anything counted) and a count whose settings were refused at start go into
// the state's pending history first, and each leaves it only once its line
// is durably in the history file. Writing them is tried at start, at every
// command and with the save pauses; after a failed append the file's end is
// looked at before the next try, so no line is there twice. Files of a
// newer version are read for nothing and never written.
class CMeterModel
{
public:
    CMeterModel(IMeterStore& store, IMeterClock& clock, IMeterTimer& wakeTimer);

    CMeterModel(const CMeterModel&) = delete;
    CMeterModel& operator=(const CMeterModel&) = delete;

    // The front end that hears about changes (nullptr: nobody).
    void SetListener(IMeterListener* pListener) { m_pListener = pListener; }

    // Keeps usage by the hour in that storage (before RestoreAtStart): what
    // is counted goes in, ended hours are appended at the update tick and
    // everything at every save, and the projection alert is given.
    void KeepUsage(IUsageStorage& storage);
    // Reads the usage record (after RestoreAtStart, once the capture counts:
    // a large record takes a while). What was counted before stays in it;
    // nothing is written to it before. The problems, one text each.
    std::vector<std::string> LoadUsage();
    const CUsageRecorder* Usage() const { return m_pUsage.get(); }
    CUsageRecorder* Usage() { return m_pUsage.get(); }
    // The fee the period is heading for at its rate so far (nothing without
    // a usage record).
    std::optional<FeeProjection> Projection() const;

    // Reads the kept settings and measurement and closes a period that ended
    // meanwhile. Returns the problems with unusable files (already moved
    // aside), one text each, for one message; empty when all went well.
    std::vector<std::string> RestoreAtStart();

    // Commands.
    void StartMeasuring();
    void PauseMeasuring();
    void StopMeasuring();
    void SetUpdateSpeed(int nSpeed);
    void ToggleStartPause();
    void SetMeterVisible(bool bVisible);
    // The user dropped the strip with its top-left corner here (device pixels
    // of the desktop): kept with the settings, saved as any setting is.
    void DropStripAt(int32_t left, int32_t top);
    // New settings from the dialog: traffic so far is charged under the old
    // ones, and a running measurement stops (its count into the history).
    void ApplySettings(const MeterSettings& settings);

    // The carrier's count: the period's count becomes bytes (at the unit
    // size in force, the rest in the carry) and the difference is kept as an
    // adjustment in the usage record. Returns empty, or why it was refused
    // (no measurement on, or more than a count may hold), for the user.
    std::string SetUsedBytes(int64_t bytes);

    // The user reconnected after the brake: it stays lifted until the
    // period ends (kept across restarts).
    void LiftBrake();

    // The update timer of a running measurement (or after a speed change).
    void StartUpdateTimer();
    void StopUpdateTimer();

    // Recomputes the shown fee from the whole count and the present tariff.
    void CalcFee();

    // The one place that decides whether a captured datagram is charged: only
    // while running, only in the directions and IP versions the user pays
    // for; length is its length on the wire, or the sum of the lengths of
    // several datagrams of that direction and version (any 64-bit amount).
    // Everything counted while running goes into the usage record, charged
    // or not, with its number of datagrams.
    void OnDatagram(uint64_t length, PacketDirection direction, IpVersion version,
                    uint64_t datagrams = 1);

    // The update timer ticked: collect, recompute, alert, keep the count.
    void OnUpdateTick();
    // The wake timer fired.
    void OnWake();
    // Whether the local time now lies in the free hours of the settings.
    bool InFreeHours() const;
    // What today may still cost under the budget (nothing without one); see
    // TodaysAllowance in Budget.h.
    std::optional<int64_t> TodaysAllowance() const;

    // Closes the period if its end has come; true when it did.
    bool CheckPeriodEnd();

    // Saves everything that changed now (end of session, signals).
    void SaveNow();
    // Saves, then writes nothing more: the exit stops the measurement
    // afterwards, which must not reach the disk.
    void SaveAndFreeze();

    const MeterSettings& Settings() const { return m_settings; }
    const MeterState& State() const { return m_state; }
    int32_t Fee() const { return m_nFee; }
    int32_t RunState() const { return m_state.nRunState; }

    // Takes values back without saving or telling anyone (start-up, tests).
    // A stopped measurement comes back with no count; the fee follows the
    // count. Starts no timer.
    void RestoreSettings(const MeterSettings& settings);
    void RestoreState(const MeterState& state);

    // The local day now.
    DayNumber Today() const;

    static constexpr int64_t kCountSaveIntervalMs = 10000;
    // The longest sleep before the billing day is looked at again, so a
    // suspend or a change of the clock delays a period end by an hour at most.
    static constexpr int64_t kMaxBillingWaitMs = 3600 * 1000;

private:
    void RunStateChanged();
    void EndMeasurement(const MeterSettings& countedUnder, DayNumber firstDay);
    void Keep();
    bool WritePendingHistory();
    void StampCount();
    void SaveSettings();
    void SaveState();
    void ScheduleWake();
    void RaiseDueAlerts();
    void MarkDay();
    void SaveUsage();
    void UsageSaved(const std::optional<std::string>& error);
    std::string AlertText(const DueAlert& due) const;

    IMeterStore& m_store;
    IMeterClock& m_clock;
    IMeterTimer& m_wakeTimer;
    IMeterListener* m_pListener = nullptr;
    IMeterListener m_nobody;

    MeterSettings m_settings;
    MeterState m_state;
    int32_t m_nFee = 0;

    // What was last written of a kept value, and the retries after a failure.
    template <class Value> struct Kept
    {
        std::optional<Value> saved;
        SaveRetry retry;
    };
    // What to say when writing a value fails (then the reason) and works again.
    struct Texts
    {
        std::string failed;
        std::string recovered;
    };
    // Writes value unless it is what was last written; true when it wrote.
    template <class Value, class Write>
    bool Save(const Value& value, Kept<Value>& kept, Write write, const Texts& texts);

    Kept<MeterSettings> m_keptSettings;
    Kept<MeterState> m_keptState;
    SaveRetry m_historyRetry;
    // The first pending period's last append failed, or it came from the
    // file: the history's end may already hold it.
    bool m_bHistoryUncertain = false;
    // A newer version's file is in place: it is not written this run.
    bool m_bSettingsLocked = false;
    bool m_bStateLocked = false;
    std::optional<int64_t> m_lastStateSave; // steady ms
    std::optional<int64_t> m_countSaveDue;  // steady ms
    bool m_bFrozen = false;
    std::unique_ptr<CUsageRecorder> m_pUsage;
    DayNumber m_lastTickDay = 0;

    IMeterListener& Listener() { return m_pListener ? *m_pListener : m_nobody; }
};
