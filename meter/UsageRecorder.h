#pragma once

#include "MeterSettings.h"
#include "MeterTypes.h"
#include "UsageHistory.h"
#include "UsageProjection.h"

#include <functional>
#include <optional>
#include <string>

// Keeps the hourly usage for the meter: counts traffic as the fee rule sorted
// it, appends the hours when they end and at every save the keeping policy
// makes, compacts the file at most once a day, and says when the projected
// fee first passes the base fee in a period.
class CUsageRecorder
{
public:
    // The local time now.
    using Clock = std::function<LocalSeconds()>;

    CUsageRecorder(IUsageStorage& storage, Clock clock);

    // Reads the file at start; each problem as one line of text.
    std::vector<std::string> Load();

    // Traffic counted while running: bytes and datagrams of one direction,
    // and whether the fee rule charged them. Other hosts' traffic is no
    // one's usage.
    void OnTraffic(uint64_t bytes, uint64_t datagrams, PacketDirection direction, bool bCharged);

    // On every update tick: appends the hours that have ended and compacts
    // once a day. The error comes back when a run of failures begins; after a
    // failure the next try waits a minute (a save tries at once).
    std::optional<std::string> Tick();
    // With every save of the measurement: appends everything counted.
    std::optional<std::string> Save();

    // Keeps a correction of the count by bytes (negative: fewer) in the
    // present hour; the error when it could not be written yet.
    std::optional<std::string> Adjust(int64_t bytes);

    const CUsageHistory& History() const { return m_history; }

    // Told of every amount counted into the history, and of every moment the
    // history is written, so that a record kept beside it (the usage by
    // application) counts the same traffic and is written at the same times.
    using CountedFn = std::function<void(HourNumber hour, const UsageCounts& counts)>;
    using WritingFn = std::function<void(DayNumber today)>;
    void SetCompanion(CountedFn counted, WritingFn writing);
    LocalSeconds Now() const { return m_clock(); }

    // The projection for a count and period start under a tariff, now.
    FeeProjection Projection(const MeterSettings& tariff, int64_t nUnits,
                             DayNumber periodStart) const;
    // True once per period: the first time, under the base package, that the
    // projection at the period's rate passes the base fee. Remembered in the
    // file across restarts; error tells a failed write.
    bool TakeProjectionAlert(const MeterSettings& tariff, const FeeProjection& projection,
                             DayNumber periodStart, std::string& error);

    static constexpr LocalSeconds kRetryAfter = 60;

private:
    std::optional<std::string> Flush(LocalSeconds now, HourNumber before);

    CUsageHistory m_history;
    Clock m_clock;
    CountedFn m_counted;
    WritingFn m_writing;
    DayNumber m_lastCompactDay = 0;
    std::optional<LocalSeconds> m_retryAt; // set while writes fail
};
