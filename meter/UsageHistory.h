#pragma once

#include "BillingPeriod.h"

#include <cstdint>
#include <functional>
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

// A correction of the period's count to what the carrier reports: made in
// hour, it adds nBytes (may be negative) to the charged bytes, so the hours
// plus the adjustments make the count.
struct UsageAdjustment
{
    HourNumber hour = 0;
    int64_t nBytes = 0;
    bool operator==(const UsageAdjustment&) const = default;
};
// "adjust\tYYYY-MM-DD HH\t<bytes>\n".
std::string FormatAdjustLine(const UsageAdjustment& adjustment);

// What a usage text holds. Rows of the same hour are listed as found.
struct UsageText
{
    enum Problem
    {
        None,
        NotUsage,     // no version line: some other file
        OtherVersion, // a version line other than this program's: another program's form
    };
    Problem problem = None;
    std::vector<UsageBucket> rows;
    size_t nLines = 0;                        // complete lines, the version line included
    size_t nBadLines = 0;                     // complete lines that could not be read (skipped)
    bool bTornTail = false;                   // the text ends inside a line (ignored)
    std::optional<DayNumber> alertedPeriod;   // the last alert line's period
    std::vector<UsageAdjustment> adjustments; // in the order of the file
    std::string detail;                       // for a problem: the first line
};
UsageText ParseUsageText(std::string_view text);

// Reads a usage text piece by piece, as it comes from the disk, in memory
// bounded by the longest line it keeps (a longer line is unreadable). Each
// row goes to the callback; rows, a problem and tallies end up in Finish().
class CUsageTextReader
{
public:
    explicit CUsageTextReader(std::function<void(const UsageBucket&)> row);
    // Stops taking pieces once the text turned out not to be this version's.
    void Feed(std::string_view piece);
    UsageText Finish();
    bool Refused() const { return m_result.problem != UsageText::None; }

    // No row, version or alert line is longer.
    static constexpr size_t kLongestLine = 256;

private:
    void Line(std::string_view line);

    std::function<void(const UsageBucket&)> m_row;
    UsageText m_result;
    std::string m_carry;
    bool m_bOverlong = false; // the line being read has grown past kLongestLine
    bool m_bFirst = true;
};

// The largest usage file the program keeps appending to: far above the
// bounded file's size (under 1 MB for 400 days by the hour plus the days
// before). A larger one is read, moved whole to a dated file beside it and
// followed by a fresh record of its rows, merged.
constexpr size_t kMaxUsageFileBytes = 64 * 1024 * 1024;

// How a storage's read went.
enum class UsageRead
{
    Read,
    Missing,
    Failed,
};

// Where the usage file lives; each platform supplies one.
class IUsageStorage
{
public:
    virtual ~IUsageStorage() = default;
    // The whole file; nothing with error empty when there is no file, nothing
    // with error set when it cannot be read.
    virtual std::optional<std::string> ReadAll(std::string& error) = 0;
    // The whole file handed to take in pieces, in order, for stores that can
    // read it without holding it all (by default: ReadAll in one piece).
    virtual UsageRead ReadInPieces(const std::function<void(std::string_view)>& take,
                                   std::string& error);
    // Appends text and flushes it to disk; a file found empty (or made anew
    // because something else stood in its place) gets headerIfNew first.
    virtual bool Append(std::string_view text, std::string_view headerIfNew,
                        std::string& error) = 0;
    // Replaces the file through a temporary file renamed into place.
    virtual bool Replace(std::string_view text, std::string& error) = 0;
    // Moves a file that cannot be used aside; its new name, or empty.
    virtual std::string MoveAside() = 0;
    // Moves the file to a name beside it that carries day ("YYYY-MM-DD"),
    // never over an existing file; its new name, or empty with error set.
    virtual std::string MoveToDated(std::string_view day, std::string& error);
};

// Usage by the hour for the last kHourlyDays days and by the day before that,
// kept in a line-oriented file. New traffic is appended as rows of what was
// added since the last row (rows of the same hour add up), so a power cut
// loses at most what was not yet appended; the file is rewritten whole, rows
// merged and old hours folded into days, only when that is due.
//
// No row is ever on disk twice: after an append that failed (some of it may
// have reached the file, or all of it with only the flush failing) the next
// write replaces the file whole from memory instead of appending again. A
// file that could not be read is never replaced; one of another version is
// neither read nor written, and what is counted stays in memory. Loading
// reads the file in pieces and merges the rows in sorted blocks: time
// n log n, whatever the rows' order, and memory bounded by the hourly window
// and the days before it (older hours are kept as their days at once).
class CUsageHistory
{
public:
    static constexpr int kHourlyDays = 400;
    // Extra rows (repeated hours) tolerated before the file is rewritten.
    static constexpr size_t kSpareRows = 2000;

    // nRotateBytes: the size past which the file is moved to a dated name.
    explicit CUsageHistory(IUsageStorage& storage, size_t nRotateBytes = kMaxUsageFileBytes);

    // Reads the file. Each problem comes back as one line of text; the file is
    // moved aside when it is not a usage file, left alone (not read, never
    // written) when it carries another version. A file larger than
    // kMaxUsageFileBytes is moved to a dated name and replaced by its rows,
    // merged. Compacts when due. Traffic added before the load is kept and
    // goes to the file with the next flush; until the load nothing is written.
    std::vector<std::string> Load(DayNumber today);
    // Rows are merged in sorted blocks of this many.
    static constexpr size_t kLoadBlockRows = 65536;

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

    // Corrections of the count, oldest first; kept in the file for good.
    const std::vector<UsageAdjustment>& Adjustments() const { return m_adjustments; }
    // The adjusted bytes of the hours in [from, to).
    int64_t AdjustedBytes(HourNumber from, HourNumber to) const;
    // Keeps a correction (in memory even when the write fails: the next
    // write of the whole file holds it).
    bool Adjust(const UsageAdjustment& adjustment, std::string& error);

    // Sorts rows and merges those of the same hour (and hours into a whole
    // day of theirs) in one pass.
    static void SortAndMerge(std::vector<UsageBucket>& rows);

private:
    enum class FileState
    {
        NotRead,    // before Load: nothing is written
        Unreadable, // the read failed: read again before each write, never replaced
        Foreign,    // another version's file: neither read nor written
        Ours,       // read (or missing, then made by the first write)
    };
    enum class Written
    {
        Appended,
        Replaced, // everything in memory is in the file now
        Held,     // nothing may be written there; kept in memory
        Failed,
    };
    static void Merge(std::vector<UsageBucket>& into, const UsageBucket& row);
    // m_buckets becomes the file's rows with the unsaved traffic on top.
    // Problems as Load says them; false when the file could not be read.
    bool ReadFile(std::vector<std::string>& problems, size_t& nBytes);
    bool IsDue(DayNumber today) const;
    // Everything in memory but the unsaved traffic from `before` on; hours
    // older than the hourly window before foldBefore folded into their days.
    // pRows: how many rows it holds.
    std::string WholeText(std::optional<DayNumber> foldBefore, HourNumber before,
                          size_t* pRows = nullptr) const;
    // Appends whole lines (the unsaved hours before `before`); replaces the
    // file whole instead when an append may have left part of itself
    // behind, or there is no file yet.
    Written Write(const std::string& lines, HourNumber before, std::string& error);

    IUsageStorage& m_storage;
    size_t m_nRotateBytes;
    std::vector<UsageBucket> m_buckets;
    std::vector<UsageBucket> m_pending;
    std::optional<DayNumber> m_alertedPeriod;
    std::vector<UsageAdjustment> m_adjustments;
    size_t m_nFileRows = 0;
    FileState m_file = FileState::NotRead;
    bool m_bReplaceDue = false; // an append whose outcome is unknown: rewrite whole
    bool m_bNoFile = false;     // none yet: the first write makes it whole
    bool m_bTailUnsure = false; // the file may end inside a line (known torn, or unread)
    bool m_bDamaged = false;
    bool m_bOldHoursInFile = false; // hours the window no longer holds: folded in memory
    DayNumber m_today = 0;          // of the last load
};
