/*
 * Reads and writes the per-day, per-application usage file and splits counted traffic among
 * applications. ParseAppUsageText checks the version line and turns each tab-separated line into
 * an AppDayRow. CAppUsageHistory merges those rows with this run's in a vector sorted by day and
 * name, and writes them whole through IUsageStorage::Replace. CAppUsageRecorder pools what the
 * meter counted by direction; at each EndRead it gives named traffic first from what waited since
 * the previous read, then from what this read counted.
 */
#include "AppUsageHistory.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace {

constexpr std::string_view kMagic = "gavelstrand-apps ";

bool ParseCount(std::string_view text, uint64_t& out)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::optional<AppDayRow> ParseRow(std::string_view line)
{
    std::vector<std::string_view> fields;
    // Splitting stops once an eighth field is found, so a line with too many tabs ends with eight
    // fields and is refused below.
    for (size_t pos = 0;;) {
        const size_t tab = line.find('\t', pos);
        fields.push_back(line.substr(pos, tab == std::string_view::npos ? tab : tab - pos));
        if (tab == std::string_view::npos || fields.size() > 7)
            break;
        pos = tab + 1;
    }
    AppDayRow row;
    UsageCounts& c = row.counts;
    const std::optional<DayNumber> day = fields.empty() ? std::nullopt : ParseDay(fields[0]);
    // Counts must be decimal digits filling the whole field. An empty name is refused, though
    // FormatAppUsageLine writes "?" rather than an empty one.
    if (fields.size() != 7 || !day || fields[0].size() != 10 || fields[1].empty() ||
        !ParseCount(fields[2], c.nDownBytes) || !ParseCount(fields[3], c.nUpBytes) ||
        !ParseCount(fields[4], c.nDownDatagrams) || !ParseCount(fields[5], c.nUpDatagrams) ||
        !ParseCount(fields[6], c.nChargedBytes))
        return std::nullopt;
    row.day = *day;
    row.app = std::string(fields[1]);
    return row;
}

bool Less(const AppDayRow& a, DayNumber day, const std::string& app)
{
    return a.day != day ? a.day < day : a.app < app;
}

std::string Cleaned(const std::string& name)
{
    std::string out = name;
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return out.empty() ? std::string("?") : out;
}

} // namespace

std::string AppUsageHeaderLine()
{
    return std::string(kMagic) + std::to_string(kAppUsageVersion) + '\n';
}

std::string FormatAppUsageLine(const AppDayRow& row)
{
    std::string line = FormatDay(row.day) + '\t' + Cleaned(row.app);
    for (uint64_t v : {row.counts.nDownBytes, row.counts.nUpBytes, row.counts.nDownDatagrams,
                       row.counts.nUpDatagrams, row.counts.nChargedBytes}) {
        line += '\t';
        line += std::to_string(v);
    }
    line += '\n';
    return line;
}

AppUsageText ParseAppUsageText(std::string_view text)
{
    AppUsageText result;
    const size_t firstEnd = text.find('\n');
    const std::string_view first = text.substr(0, firstEnd);
    uint64_t version = 0;
    if (firstEnd == std::string_view::npos || first.substr(0, kMagic.size()) != kMagic ||
        !ParseCount(first.substr(kMagic.size()), version)) {
        // Written whole, so a file without a whole version line is not ours.
        result.problem = UsageText::NotUsage;
        result.detail = std::string(first.substr(0, 80));
        return result;
    }
    if (version != uint64_t(kAppUsageVersion)) {
        result.problem = UsageText::OtherVersion;
        result.detail = std::string(first);
        return result;
    }
    for (size_t pos = firstEnd + 1; pos < text.size();) {
        const size_t end = text.find('\n', pos);
        const std::string_view line =
            text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // A last line without its '\n' counts as a bad line, not a row. A text ending in '\n' adds
        // no bad line, since the loop stops at its end.
        if (std::optional<AppDayRow> row =
                end == std::string_view::npos ? std::nullopt : ParseRow(line))
            result.rows.push_back(std::move(*row));
        else
            ++result.nBadLines;
        if (end == std::string_view::npos)
            break;
        pos = end + 1;
    }
    return result;
}

CAppUsageHistory::CAppUsageHistory(IUsageStorage& storage) : m_storage(storage) {}

std::vector<std::string> CAppUsageHistory::Load(DayNumber today)
{
    (void)today;
    m_rows.clear();
    m_bDirty = false;
    return Read();
}

std::vector<std::string> CAppUsageHistory::Read()
{
    std::vector<std::string> problems;
    std::string error;
    const std::optional<std::string> text = m_storage.ReadAll(error);
    if (!text) {
        // No text and no error is taken as an empty file of our own. An error marks the file
        // Unreadable, which makes Flush read it again before writing.
        m_file = error.empty() ? FileState::Ours : FileState::Unreadable;
        if (!error.empty())
            problems.push_back("the usage by application cannot be read (" + error +
                               "): not written until it can be");
        return problems;
    }
    const AppUsageText parsed = ParseAppUsageText(*text);
    if (parsed.problem == UsageText::OtherVersion) {
        // Its rows may mean something else: nothing of it is believed, and
        // nothing is written into it.
        m_file = FileState::Foreign;
        problems.push_back("another version's usage by application (\"" + parsed.detail +
                           "\"): left as it is, not read; nothing is written to it, and this "
                           "run's usage by application is not kept");
        return problems;
    }
    m_file = FileState::Ours;
    // A file that is not a usage file is moved aside while the rows in memory and m_bDirty stay,
    // so the next Flush writes a fresh file in its place.
    if (parsed.problem != UsageText::None) {
        const std::string aside = m_storage.MoveAside();
        problems.push_back("the usage by application is not a usage file" +
                           (aside.empty() ? std::string(" and could not be moved aside")
                                          : "; moved aside to " + aside));
        return problems;
    }
    // The file's rows, then what this run counted before it could be read.
    const std::vector<AppDayRow> counted = std::exchange(m_rows, {});
    // Add sets m_bDirty, so the state from before is kept and restored: merging the file's own
    // rows is not in itself a change to write back.
    const bool dirty = m_bDirty;
    // Add sums rows with the same (day, name) and drops all-zero ones, so even a damaged file
    // yields one row per pair.
    for (const AppDayRow& row : parsed.rows)
        Add(row.day, row.app, row.counts);
    for (const AppDayRow& row : counted)
        Add(row.day, row.app, row.counts);
    m_bDirty = dirty || parsed.nBadLines != 0; // rewritten without the damage
    if (parsed.nBadLines != 0)
        problems.push_back("the usage by application has " + std::to_string(parsed.nBadLines) +
                           " unreadable lines, left out");
    return problems;
}

void CAppUsageHistory::Add(DayNumber day, const std::string& app, const UsageCounts& counts)
{
    if (counts.IsEmpty())
        return;
    // Rows are keyed by the cleaned name, the one FormatAppUsageLine writes, so a name holding a
    // tab finds its row again after a reload.
    const std::string name = Cleaned(app);
    // This is a binary search for the first row not before (day, name); inserting there keeps
    // m_rows sorted with one row per pair.
    auto it =
        std::lower_bound(m_rows.begin(), m_rows.end(), std::pair{day, name},
                         [](const AppDayRow& row, const std::pair<DayNumber, std::string>& k) {
                             return Less(row, k.first, k.second);
                         });
    if (it == m_rows.end() || it->day != day || it->app != name)
        it = m_rows.insert(it, AppDayRow{day, name, {}});
    it->counts += counts;
    m_bDirty = true;
}

bool CAppUsageHistory::Flush(DayNumber today, std::string& error,
                             const std::vector<AppDayRow>& extra)
{
    if ((!m_bDirty && extra.empty()) || m_file == FileState::Foreign)
        return true;
    if (m_file == FileState::Unreadable) {
        // Written whole, so the file's own rows must be in memory first.
        const std::vector<std::string> problems = Read();
        if (m_file == FileState::Foreign)
            return true;
        if (m_file == FileState::Unreadable) {
            error = problems.empty() ? std::string("cannot be read") : problems.front();
            return false;
        }
    }
    // Rows are copied so that extra reaches the file without entering m_rows; a later EndRead can
    // still give that waiting traffic to an application.
    std::vector<AppDayRow> rows = m_rows;
    for (const AppDayRow& add : extra) {
        auto it = std::find_if(rows.begin(), rows.end(), [&](const AppDayRow& row) {
            return row.day == add.day && row.app == Cleaned(add.app);
        });
        if (it != rows.end())
            it->counts += add.counts;
        else
            rows.insert(std::upper_bound(rows.begin(), rows.end(), add,
                                         [](const AppDayRow& a, const AppDayRow& b) {
                                             return Less(a, b.day, b.app);
                                         }),
                        AppDayRow{add.day, Cleaned(add.app), add.counts});
    }
    std::string text = AppUsageHeaderLine();
    for (const AppDayRow& row : rows)
        if (row.day > today - kKeptDays)
            text += FormatAppUsageLine(row);
    // On failure m_rows and m_bDirty are untouched, so the next Flush writes the same rows again.
    if (!m_storage.Replace(text, error))
        return false;
    std::erase_if(m_rows, [&](const AppDayRow& row) { return row.day <= today - kKeptDays; });
    m_bDirty = false;
    return true;
}

std::map<std::string, UsageCounts> CAppUsageHistory::ByApp(DayNumber first, DayNumber end) const
{
    std::map<std::string, UsageCounts> byApp;
    for (const AppDayRow& row : m_rows)
        if (row.day >= first && row.day < end)
            byApp[row.app] += row.counts;
    return byApp;
}

void CAppUsageRecorder::OnCounted(HourNumber hour, const UsageCounts& counts)
{
    m_hour = hour;
    // A counted amount with any download bytes or datagrams is taken as download traffic;
    // otherwise it is taken as upload.
    if (counts.nDownBytes != 0 || counts.nDownDatagrams != 0)
        m_down += counts;
    else
        m_up += counts;
}

namespace {

// Takes up to bytes and datagrams from pool, with their share of its charged
// bytes (all of them when the pool's bytes are all taken).
template <typename Pool> Pool Take(Pool& pool, uint64_t bytes, uint64_t datagrams)
{
    Pool taken;
    taken.bytes = std::min(bytes, pool.bytes);
    taken.datagrams = std::min(datagrams, pool.datagrams);
    // Charged bytes follow the share of bytes taken, computed in 128 bits so the product cannot
    // overflow: a pool of 1000 bytes with 1200 charged gives 300 charged for 250 bytes. When every
    // byte is taken, a pool of 0 bytes included, all charged bytes go and no division happens.
    taken.charged = taken.bytes == pool.bytes
                        ? pool.charged
                        : uint64_t((unsigned __int128)pool.charged * taken.bytes / pool.bytes);
    pool.bytes -= taken.bytes;
    pool.datagrams -= taken.datagrams;
    pool.charged -= taken.charged;
    return taken;
}

template <typename Pool> UsageCounts CountsOf(const Pool& down, const Pool& up)
{
    return {down.bytes, up.bytes, down.datagrams, up.datagrams, down.charged + up.charged};
}

} // namespace

void CAppUsageRecorder::EndRead(const std::map<std::string, AppTraffic>& named)
{
    // Only the download fields of m_down and the upload fields of m_up form this read's pools.
    Pool newDown{m_down.nDownBytes, m_down.nDownDatagrams, m_down.nChargedBytes};
    Pool newUp{m_up.nUpBytes, m_up.nUpDatagrams, m_up.nChargedBytes};
    m_down = m_up = {};
    const DayNumber day = DayOfHour(m_hour);
    // A read that counted nothing (paused, or the last datagrams all came
    // between the previous read's flows and its totals) still names what
    // waited; beyond that, what grew is nobody's.
    for (const auto& [app, traffic] : named) {
        if (app.empty() || app == kOtherApplication)
            continue;
        // What waited first: it was counted before what this read counted.
        const Pool oldDown = Take(m_waitingDown, traffic.in.bytes, traffic.in.datagrams);
        const Pool oldUp = Take(m_waitingUp, traffic.out.bytes, traffic.out.datagrams);
        const Pool down = Take(newDown, traffic.in.bytes - oldDown.bytes,
                               traffic.in.datagrams - oldDown.datagrams);
        const Pool up =
            Take(newUp, traffic.out.bytes - oldUp.bytes, traffic.out.datagrams - oldUp.datagrams);
        // Waiting traffic is dated to the read that counted it; this read's traffic goes to the
        // day of the last OnCounted hour.
        m_history.Add(m_waitingDay, app, CountsOf(oldDown, oldUp));
        m_history.Add(day, app, CountsOf(down, up));
    }
    // Whatever waited and no name claimed is final now. Add skips empty counts, so the first read,
    // with nothing waiting and m_waitingDay still 0, adds nothing.
    m_history.Add(m_waitingDay, kOtherApplication, Waiting());
    m_waitingDown = newDown;
    m_waitingUp = newUp;
    m_waitingDay = day;
}

UsageCounts CAppUsageRecorder::Waiting() const
{
    return CountsOf(m_waitingDown, m_waitingUp);
}

std::optional<std::string> CAppUsageRecorder::Flush(DayNumber today)
{
    std::string error;
    std::vector<AppDayRow> waiting;
    // Traffic still waiting goes into the file under kOtherApplication but not into the history,
    // so a later read can still name it.
    if (const UsageCounts c = Waiting(); !c.IsEmpty())
        waiting.push_back({m_waitingDay, kOtherApplication, c});
    if (m_history.Flush(today, error, waiting))
        return std::nullopt;
    return error;
}
