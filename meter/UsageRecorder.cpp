/*
 * Records hourly traffic into CUsageHistory and writes it out. OnTraffic adds counts to the
 * current hour and passes them to the companion callback. Tick and Save both go through Flush,
 * which tells the companion, writes the history, asks for compaction when the day has changed and
 * spaces retries after a failure. Load must run first, since it sets the day that compaction is
 * measured from.
 */
#include "UsageRecorder.h"

#include "UsageView.h"

#include <cstdint>

namespace {

HourNumber HourOf(LocalSeconds t)
{
    return t >= 0 ? t / 3600 : (t - 3599) / 3600;
}

} // namespace

CUsageRecorder::CUsageRecorder(IUsageStorage& storage, Clock clock)
    : m_history(storage), m_clock(std::move(clock))
{
}

std::vector<std::string> CUsageRecorder::Load()
{
    // Starting the compaction day at today means no compaction is asked for until the local day
    // changes.
    m_lastCompactDay = DayOfHour(HourOf(m_clock()));
    return m_history.Load(m_lastCompactDay);
}

void CUsageRecorder::OnTraffic(uint64_t bytes, uint64_t datagrams, PacketDirection direction,
                               bool bCharged)
{
    if (direction == PacketDirection::OtherHost || bytes == 0)
        return;
    UsageCounts c;
    if (direction == PacketDirection::Incoming) {
        c.nDownBytes = bytes;
        c.nDownDatagrams = datagrams;
    } else {
        c.nUpBytes = bytes;
        c.nUpDatagrams = datagrams;
    }
    if (bCharged)
        c.nChargedBytes = bytes;
    const HourNumber hour = HourOf(m_clock());
    m_history.Add(hour, c);
    if (m_counted)
        m_counted(hour, c);
}

void CUsageRecorder::SetCompanion(CountedFn counted, WritingFn writing)
{
    m_counted = std::move(counted);
    m_writing = std::move(writing);
}

std::optional<std::string> CUsageRecorder::Adjust(int64_t bytes)
{
    std::string error;
    if (m_history.Adjust({HourOf(m_clock()), bytes}, error))
        return std::nullopt;
    return error;
}

std::optional<std::string> CUsageRecorder::Flush(LocalSeconds now, HourNumber before)
{
    std::string error;
    const DayNumber today = DayOfHour(HourOf(now));
    if (m_writing)
        m_writing(today);
    bool ok = m_history.Flush(error, before);
    // Compaction follows only a successful flush, and the day is recorded only when compaction
    // succeeds, so a failed compaction is tried again at the next flush.
    if (ok && today != m_lastCompactDay) {
        ok = m_history.CompactIfDue(today, error);
        if (ok)
            m_lastCompactDay = today;
    }
    if (ok) {
        m_retryAt.reset();
        return std::nullopt;
    }
    // Only the first failure of a run returns its error. Later failures return nothing, while each
    // one moves the retry time another 60 seconds ahead.
    const bool first = !m_retryAt;
    m_retryAt = now + kRetryAfter;
    if (first)
        return error;
    return std::nullopt;
}

std::optional<std::string> CUsageRecorder::Tick()
{
    const LocalSeconds now = m_clock();
    const std::optional<HourNumber> oldest = m_history.OldestUnsavedHour();
    const bool hourEnded = oldest && *oldest < HourOf(now);
    const bool newDay = DayOfHour(HourOf(now)) != m_lastCompactDay;
    if (!hourEnded && !newDay)
        return std::nullopt;
    if (m_retryAt && now < *m_retryAt)
        return std::nullopt;
    return Flush(now, HourOf(now)); // the hour that goes on waits for its end
}

std::optional<std::string> CUsageRecorder::Save()
{
    return Flush(m_clock(), INT64_MAX);
}

FeeProjection CUsageRecorder::Projection(const MeterSettings& tariff, int64_t nUnits,
                                         DayNumber periodStart) const
{
    return ProjectNow(m_history, tariff, nUnits, periodStart, m_clock());
}

bool CUsageRecorder::TakeProjectionAlert(const MeterSettings& tariff,
                                         const FeeProjection& projection, DayNumber periodStart,
                                         std::string& error)
{
    // Fires once per period start: the history is marked before true is returned, and only when
    // the fee at the period's rate exceeds the base fee.
    if (tariff.nFeeMode != FEE_BASE_PACKAGE || m_history.AlertedPeriod() == periodStart ||
        projection.nFeeAtPeriodRate <= tariff.nBaseFee)
        return false;
    m_history.MarkAlerted(periodStart, error);
    return true;
}
