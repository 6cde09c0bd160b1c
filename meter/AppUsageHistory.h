#pragma once

#include "AppUsage.h"
#include "UsageHistory.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

// Traffic per day and application, kept beside the usage file ("apps.tsv").
// Small (a few rows a day), so it is written whole through a temporary file
// renamed into place: a failed write leaves the old file as it was, and the
// rows stay in memory for the next try, so nothing is lost or counted twice.

constexpr int kAppUsageVersion = 1;

struct AppDayRow
{
    DayNumber day = 0;
    std::string app;
    UsageCounts counts;
    bool operator==(const AppDayRow&) const = default;
};

// "gavelstrand-apps 1": the first line.
std::string AppUsageHeaderLine();
// "YYYY-MM-DD<TAB>application<TAB>down bytes<TAB>up bytes<TAB>down datagrams
// <TAB>up datagrams<TAB>charged bytes\n". Tabs and line ends in a name are
// written as spaces.
std::string FormatAppUsageLine(const AppDayRow& row);

struct AppUsageText
{
    UsageText::Problem problem = UsageText::None;
    std::vector<AppDayRow> rows;
    size_t nBadLines = 0; // lines that could not be read (skipped)
    std::string detail;   // for a problem: the first line
};
AppUsageText ParseAppUsageText(std::string_view text);

class CAppUsageHistory
{
public:
    // Days older than this before today are dropped when the file is written.
    static constexpr int kKeptDays = 400;

    explicit CAppUsageHistory(IUsageStorage& storage);

    // Reads the file; each problem comes back as one line of text. A file
    // that is not ours is moved aside. Another version's file is left as it
    // is, neither read nor written: this run's rows stay in memory only. A
    // file that cannot be read is not written either until it can be read
    // again (each Flush tries), and then this run's rows join its own.
    std::vector<std::string> Load(DayNumber today);
    // Counts an application's traffic into a day (kept until Flush).
    void Add(DayNumber day, const std::string& app, const UsageCounts& counts);
    bool HasUnsaved() const { return m_bDirty; }
    // Writes the file whole when something was added (or extra is not
    // empty: rows written as if added, not kept); on failure the rows stay
    // for the next try. True, writing nothing, over another version's file.
    bool Flush(DayNumber today, std::string& error, const std::vector<AppDayRow>& extra = {});
    // The file is another version's: this run's rows are not kept.
    bool KeptInMemoryOnly() const { return m_file == FileState::Foreign; }

    // Rows by day, then application.
    const std::vector<AppDayRow>& Rows() const { return m_rows; }
    // Each application's traffic over the days [first, end).
    std::map<std::string, UsageCounts> ByApp(DayNumber first, DayNumber end) const;

private:
    enum class FileState
    {
        Ours,       // read (or none yet): written whole when rows change
        Foreign,    // another version's: never read, written or moved
        Unreadable, // read again before it is written
    };
    // Reads the file and puts its rows before those in memory; the problems.
    std::vector<std::string> Read();

    IUsageStorage& m_storage;
    std::vector<AppDayRow> m_rows; // sorted by (day, app), one per pair
    bool m_bDirty = false;
    FileState m_file = FileState::Ours;
};

// Splits what the meter counted among applications. The meter's usage record
// tells it each amount counted (OnCounted); after each read of the capture,
// EndRead() hands it the traffic the capture could name since the read
// before. Named traffic goes to its application, up to what was counted in
// its direction; what was counted beyond the named goes to kOtherApplication,
// so each day's rows add up to the day's usage exactly. Traffic the meter did
// not count (paused, not measuring) is nobody's here either.
//
// A read takes the flows before the totals, so what arrives between the two
// is counted in one read and named in the next: what a read counted and
// could not give to an application waits for the next read's names, and
// only what that read does not name either goes to kOtherApplication. The
// file, written whole, holds what still waits under kOtherApplication, so
// it always adds up; a later write puts it where it belongs.
class CAppUsageRecorder
{
public:
    explicit CAppUsageRecorder(IUsageStorage& storage) : m_history(storage) {}

    std::vector<std::string> Load(DayNumber today) { return m_history.Load(today); }
    void OnCounted(HourNumber hour, const UsageCounts& counts);
    void EndRead(const std::map<std::string, AppTraffic>& named);
    // Writes the file when something is unsaved; the error, if it failed.
    std::optional<std::string> Flush(DayNumber today);
    const CAppUsageHistory& History() const { return m_history; }

private:
    // Bytes and datagrams of one direction, with their charged bytes.
    struct Pool
    {
        uint64_t bytes = 0;
        uint64_t datagrams = 0;
        uint64_t charged = 0;
        bool IsEmpty() const { return bytes == 0 && datagrams == 0 && charged == 0; }
    };
    UsageCounts Waiting() const;

    CAppUsageHistory m_history;
    UsageCounts m_down, m_up; // counted since the last read, by direction
    HourNumber m_hour = 0;
    Pool m_waitingDown, m_waitingUp; // counted, not named by the last read
    DayNumber m_waitingDay = 0;
};
