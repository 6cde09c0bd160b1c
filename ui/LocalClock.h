#pragma once

#include "MeterPorts.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// The local time and a steady clock for the meter model.
class CLocalClock : public IMeterClock
{
public:
    // The local time; tests replace it.
    using Clock = std::function<QDateTime()>;
    static void SetClock(Clock clock);
    static QDateTime Now();
    // The steady clock in milliseconds; tests replace it too.
    using SteadyClock = std::function<int64_t()>;
    static void SetSteadyClock(SteadyClock clock);

    CLocalClock() { m_steady.start(); }
    int64_t LocalMs() const override;
    int64_t SteadyMs() const override;

private:
    QElapsedTimer m_steady;
};

// The model's wake timer: a single-shot QTimer that calls back on expiry.
class CWakeTimer : public QObject, public IMeterTimer
{
    Q_OBJECT

public:
    explicit CWakeTimer(std::function<void()> onWake);
    void Start(int64_t ms) override;
    void Stop() override { m_timer.stop(); }
    bool IsActive() const { return m_timer.isActive(); }

private:
    QTimer m_timer;
};
