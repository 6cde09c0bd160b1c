#pragma once

#include "MeterPorts.h"

#include <windows.h>

// The model's clock on Windows: local wall time from the system's time zone,
// steady time from the tick count.
class CWinMeterClock : public IMeterClock
{
public:
    int64_t LocalMs() const override;
    int64_t SteadyMs() const override;
};

// The model's wake timer as a window timer: WM_TIMER with timerId reaches the
// window, whose owner then calls CMeterModel::OnWake (and Stop, since a
// window timer repeats).
class CWindowWakeTimer : public IMeterTimer
{
public:
    CWindowWakeTimer(HWND window, UINT_PTR timerId) : m_window(window), m_timerId(timerId) {}
    void Start(int64_t ms) override;
    void Stop() override;

private:
    HWND m_window;
    UINT_PTR m_timerId;
};
