/*
 * Supplies the meter model's time sources: local wall time counted in milliseconds from 1970-01-01
 * in local time, a monotonic elapsed count, and a single-shot wake timer.
 */
#include "LocalClock.h"

#include <algorithm>
#include <limits>

namespace {

const QDate kDayZero(1970, 1, 1);

} // namespace

int64_t CLocalClock::SteadyMs() const
{
    return m_steady.elapsed();
}

int64_t CLocalClock::LocalMsOf(const QDateTime& now)
{
    return kDayZero.daysTo(now.date()) * 24 * 3600 * 1000 + now.time().msecsSinceStartOfDay();
}

int64_t CLocalClock::LocalMs() const
{
    return LocalMsOf(QDateTime::currentDateTime());
}

CWakeTimer::CWakeTimer(std::function<void()> onWake)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, std::move(onWake));
}

void CWakeTimer::Start(int64_t ms)
{
    const int64_t most = std::numeric_limits<int>::max();
    // QTimer takes an int. A negative delay becomes 0, and a delay longer than about 24.8 days
    // (the int maximum in milliseconds) is cut to that maximum.
    m_timer.start(int(std::clamp<int64_t>(ms, 0, most)));
}
