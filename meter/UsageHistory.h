#pragma once

#include "BillingPeriod.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An hour of local time, counted from 1970-01-01 00:00: day * 24 + hour of the day.
using HourNumber = int64_t;

constexpr HourNumber FirstHourOf(DayNumber day)
{
    return HourNumber(day) * 24;
}

constexpr DayNumber DayOfHour(HourNumber hour)
{
    return DayNumber(hour >= 0 ? hour / 24 : (hour - 23) / 24);
}

// Traffic seen while measuring: both directions as they were, and what the
// fee rule charged of them.
struct UsageCounts
{
    uint64_t nDownBytes = 0;
    uint64_t nUpBytes = 0;
    uint64_t nDownDatagrams = 0;
    uint64_t nUpDatagrams = 0;
    uint64_t nChargedBytes = 0;

    UsageCounts& operator+=(const UsageCounts& other);
    bool IsEmpty() const { return *this == UsageCounts{}; }
    bool operator==(const UsageCounts&) const = default;
};

// One row of the usage file: an hour, or a whole day for days older than the
// hourly window.
struct UsageBucket
{
    HourNumber firstHour = 0;
    bool bWholeDay = false;
    UsageCounts counts;
    bool operator==(const UsageBucket&) const = default;
};

// The version of the usage text this program writes and reads.
constexpr int kUsageVersion = 1;

// "gavelstrand-usage 1": the first line of the file.
std::string UsageHeaderLine();
// "YYYY-MM-DD HH" (an hour) or "YYYY-MM-DD" (a day), then the five counts
// (down bytes, up bytes, down datagrams, up datagrams, charged bytes), tab
// separated, ending in '\n'.
std::string FormatUsageLine(const UsageBucket& bucket);

// "alert\tYYYY-MM-DD\n": the projection alert was given in the period that
// began that day.
std::string FormatAlertLine(DayNumber periodStart);

// What a usage text holds. Rows of the same hour are listed as found.
struct UsageText
{
    enum Problem
    {
        None,
        NotUsage,     // no version line: some other file
        NewerVersion, // written by a newer program
    };
    Problem problem = None;
    std::vector<UsageBucket> rows;
    size_t nLines = 0;                      // complete lines, the version line included
    size_t nBadLines = 0;                   // complete lines that could not be read (skipped)
    bool bTornTail = false;                 // the text ends inside a line (ignored)
    std::optional<DayNumber> alertedPeriod; // the last alert line's period
    std::string detail;                     // for a problem: the first line
};
UsageText ParseUsageText(std::string_view text);

// The largest usage file any platform reads: far above the bounded file's
// size (under 1 MB for 400 days by the hour plus the days before).
constexpr size_t kMaxUsageFileBytes = 64 * 1024 * 1024;

// Where the usage file lives; each platform supplies one.
class IUsageStorage
{
public:
    virtual ~IUsageStorage() = default;
    // The whole file; nothing with error empty when there is no file, nothing
    // with error set when it cannot be read.
    virtual std::optional<std::string> ReadAll(std::string& error) = 0;
    // Appends text and flushes it to disk; a file found empty (or made anew
    // because something else stood in its place) gets headerIfNew first.
    virtual bool Append(std::string_view text, std::string_view headerIfNew,
                        std::string& error) = 0;
    // Replaces the file through a temporary file renamed into place.
    virtual bool Replace(std::string_view text, std::string& error) = 0;
    // Moves a file that cannot be used aside; its new name, or empty.
    virtual std::string MoveAside() = 0;
};

// Usage by the hour for the last kHourlyDays days and by the day before that,
// kept in a line-oriented file. New traffic is appended as rows of what was
// added since the last row (rows of the same hour add up), so a power cut
// loses at most what was not yet appended; the file is rewritten whole, rows
// merged and old hours folded into days, only when that is due.
class CUsageHistory
{
public:
    static constexpr int kHourlyDays = 400;
    // Extra rows (repeated hours) tolerated before the file is rewritten.
    static constexpr size_t kSpareRows = 2000;

    explicit CUsageHistory(IUsageStorage& storage);

    // Reads the file. Each problem comes back as one line of text; the file is
    // moved aside when it is not ours or is from a newer program. Compacts
    // when due.
    std::vector<std::string> Load(DayNumber today);

    // Counts traffic into an hour (kept in memory until Flush).
    void Add(HourNumber hour, const UsageCounts& counts);
    bool HasUnsaved() const { return !m_pending.empty(); }
    // Hours with traffic not yet appended, oldest first.
    std::optional<HourNumber> OldestUnsavedHour() const;
    // Appends what was added since the last flush to the hours before
    // `before` (all of it by default); kept for the next try on failure.
    bool Flush(std::string& error, HourNumber before = INT64_MAX);
    // Rewrites the file when hours older than the window or too many repeated
    // rows are in it (or the last load found damage). True when nothing was
    // due or the rewrite worked.
    bool CompactIfDue(DayNumber today, std::string& error);

    // Sorted rows, merged, including what is not yet appended.
    const std::vector<UsageBucket>& Buckets() const { return m_buckets; }
    // Totals of the hours in [from, to); a whole-day row counts when its day
    // lies wholly inside.
    UsageCounts Total(HourNumber from, HourNumber to) const;
    // One total per day in [first, end).
    std::vector<UsageCounts> ByDay(DayNumber first, DayNumber end) const;
    // The 24 hours of a day.
    std::vector<UsageCounts> ByHour(DayNumber day) const;
    // The first hour anything was counted in, if any.
    std::optional<HourNumber> FirstHour() const;

    // The period (by its first day) in which the projection alert was last
    // given, kept in the file so that a restart does not give it again.
    std::optional<DayNumber> AlertedPeriod() const { return m_alertedPeriod; }
    bool MarkAlerted(DayNumber periodStart, std::string& error);

private:
    static void Merge(std::vector<UsageBucket>& into, const UsageBucket& row);
    bool IsDue(DayNumber today) const;
    std::string WholeText(DayNumber today) const;
    // Appends whole lines, making the file first when there is none.
    bool Write(const std::string& lines, std::string& error);

    IUsageStorage& m_storage;
    std::vector<UsageBucket> m_buckets;
    std::vector<UsageBucket> m_pending;
    std::optional<DayNumber> m_alertedPeriod;
    size_t m_nFileRows = 0;
    bool m_bFileExists = false;
    bool m_bTailUnsure = false; // the file may end inside a line
    bool m_bDamaged = false;
};
