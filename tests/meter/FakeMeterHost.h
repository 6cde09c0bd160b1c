#pragma once

#include "MeterHost.h"

#include <QStringList>

// Records what the record asked of its window, and whether timer 0 runs.
class FakeMeterHost : public IMeterHost
{
public:
    void SetUpdateTimer(int periodMs) override
    {
        calls << QStringLiteral("set:%1").arg(periodMs);
        timerRunning = true;
        period = periodMs;
    }
    void KillUpdateTimer() override
    {
        calls << QStringLiteral("kill");
        timerRunning = false;
    }
    void RedrawNow() override { calls << QStringLiteral("redraw"); }

    QStringList calls;
    bool timerRunning = false;
    int period = 0;
};
