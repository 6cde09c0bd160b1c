/*
 * Gives the meter model its Windows time and waking: local wall time in milliseconds since 1970,
 * steady time from the tick count, and a window timer clamped to the range it accepts.
 */
#include "WinMeterPorts.h"

#include <algorithm>

namespace {

// 100 ns steps between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDifference = 116444736000000000LL;

} // namespace

int64_t CWinMeterClock::LocalMs() const
{
    FILETIME utc{};
    GetSystemTimeAsFileTime(&utc);
    FILETIME local{};
    if (!FileTimeToLocalFileTime(&utc, &local))
        local = utc;
    ULARGE_INTEGER ticks{};
    ticks.LowPart = local.dwLowDateTime;
    ticks.HighPart = local.dwHighDateTime;
    // Steps of 100 ns since 1601, less the offset, are steps since 1970, and dividing by 10000
    // turns them into milliseconds.
    return (int64_t(ticks.QuadPart) - kEpochDifference) / 10000;
}

int64_t CWinMeterClock::SteadyMs() const
{
    return int64_t(GetTickCount64());
}

void CWindowWakeTimer::Start(int64_t ms)
{
    // A window timer takes at most about 24.8 days; the model wakes sooner.
    const int64_t bounded = std::clamp<int64_t>(ms, USER_TIMER_MINIMUM, 0x7FFFFFFF);
    SetTimer(m_window, m_timerId, UINT(bounded), nullptr);
}

void CWindowWakeTimer::Stop()
{
    KillTimer(m_window, m_timerId);
}
