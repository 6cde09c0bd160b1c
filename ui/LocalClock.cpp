#include "LocalClock.h"

#include <algorithm>
#include <limits>

namespace {

CLocalClock::Clock& ClockOverride()
{
    static CLocalClock::Clock clock;
    return clock;
}

CLocalClock::SteadyClock& SteadyOverride()
{
    static CLocalClock::SteadyClock clock;
    return clock;
}

const QDate kDayZero(1970, 1, 1);

} // namespace

void CLocalClock::SetClock(Clock clock)
{
    ClockOverride() = std::move(clock);
}

QDateTime CLocalClock::Now()
{
    return ClockOverride() ? ClockOverride()() : QDateTime::currentDateTime();
}

void CLocalClock::SetSteadyClock(SteadyClock clock)
{
    SteadyOverride() = std::move(clock);
}

int64_t CLocalClock::SteadyMs() const
{
    return SteadyOverride() ? SteadyOverride()() : m_steady.elapsed();
}

int64_t CLocalClock::LocalMs() const
{
    const QDateTime now = Now();
    return kDayZero.daysTo(now.date()) * 24 * 3600 * 1000 + now.time().msecsSinceStartOfDay();
}

CWakeTimer::CWakeTimer(std::function<void()> onWake)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, std::move(onWake));
}

void CWakeTimer::Start(int64_t ms)
{
    const int64_t most = std::numeric_limits<int>::max();
    m_timer.start(int(std::clamp<int64_t>(ms, 0, most)));
}
