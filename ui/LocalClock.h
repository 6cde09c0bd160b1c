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
    CLocalClock() { m_steady.start(); }
    int64_t LocalMs() const override;
    int64_t SteadyMs() const override;

    // A local time as the model counts it: milliseconds since 1970-01-01
    // 00:00 in local time.
    static int64_t LocalMsOf(const QDateTime& localTime);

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
