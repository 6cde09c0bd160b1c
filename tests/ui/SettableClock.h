#pragma once

#include "LocalClock.h"

#include <QDateTime>

#include <functional>

// The meter's clock as a test sets it: the system's local time and steady
// clock, each until the test gives its own.
class SettableClock : public IMeterClock
{
public:
    std::function<QDateTime()> local;
    std::function<int64_t()> steady;

    int64_t LocalMs() const override
    {
        return local ? CLocalClock::LocalMsOf(local()) : m_system.LocalMs();
    }
    int64_t SteadyMs() const override { return steady ? steady() : m_system.SteadyMs(); }

private:
    CLocalClock m_system;
};
