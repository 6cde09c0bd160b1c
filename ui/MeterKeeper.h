#pragma once

#include "MeterRecord.h"
#include "SettingsStore.h"
#include "StateStore.h"
#include "UsageRecorder.h"
#include "UsageStore.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class QWidget;

// Keeps the user's settings and the measurement across runs: restores them at
// start, saves them when they change (the count at most every 10 seconds, and
// never while nothing is counted), closes billing periods at their midnight
// and raises the allowance alerts. The meter window owns one and tells it
// what happened; it never calls the window back except through its signals.
class CMeterKeeper : public QObject
{
    Q_OBJECT

public:
    // The local time; tests replace it.
    using Clock = std::function<QDateTime()>;
    static void SetClock(Clock clock);
    static QDateTime Now();
    // The same as seconds of local time.
    static LocalSeconds LocalNow();

    explicit CMeterKeeper(CMeterRecord& record);
    ~CMeterKeeper() override;

    // Reads the kept settings and measurement into the record and applies a
    // period end that passed meanwhile. Unusable files are reported in one
    // message box (owned by owner) and on stderr, and moved aside.
    void RestoreAtStart(QWidget* owner = nullptr);

    // After a command or any other change of settings or run state: saves what
    // changed. A stop starts a new period on today's date.
    void KeepChanges();
    // On every update tick: the count is saved when it changed, at most every
    // 10 seconds; due allowance alerts are raised.
    void Tick();
    // Saves everything now (exit, signals, end of session).
    void SaveNow();
    // Saves everything, then keeps the files as they are: the exit command
    // stops the measurement afterwards, which must not reach the disk.
    void SaveAndFreeze();

    // Closes the period if its end has come; true when it did.
    bool CheckPeriodEnd();

    static constexpr int kCountSaveIntervalMs = 10000;

    // The hourly usage record, kept with the measurement.
    CUsageRecorder& Usage() { return m_usage; }
    const CUsageRecorder& Usage() const { return m_usage; }
    // The fee the period is heading for at its rate so far.
    FeeProjection Projection() const;
    // The closed periods kept in the history file (read on each call).
    std::vector<ClosedPeriod> ClosedPeriods() const;

signals:
    // An allowance alert for the user.
    void alert(const QString& title, const QString& text);
    // A period was closed: the count went back to 0.
    void periodClosed();

private:
    void SaveSettings();
    void SaveState();
    void SaveUsage();
    void ScheduleBillingCheck();
    DayNumber Today() const;
    static QString AlertText(const DueAlert& alert, const CMeterRecord& record);

    CMeterRecord& m_record;
    CSettingsStore m_settingsStore;
    CStateStore m_stateStore;
    CUsageStore m_usageStore;
    CUsageRecorder m_usage{m_usageStore, &CMeterKeeper::LocalNow};
    std::optional<MeterSettings> m_savedSettings;
    std::optional<MeterState> m_savedState;
    QTimer m_countSaveTimer;
    QTimer m_billingTimer;
    QElapsedTimer m_sinceStateSave; // invalid until the first save
    bool m_bFrozen = false;
};
