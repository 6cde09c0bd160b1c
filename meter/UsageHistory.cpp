#include "UsageHistory.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr std::string_view kMagic = "gavelstrand-usage ";
constexpr std::string_view kAlertKey = "alert\t";
// Ends a row that a power cut or a failed write left torn, so that it can
// never be read as a row with a shortened number.
constexpr std::string_view kTornMark = "\t!\n";

bool ParseCount(std::string_view text, uint64_t& out)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "YYYY-MM-DD HH" or "YYYY-MM-DD".
bool ParseKey(std::string_view text, UsageBucket& row)
{
    const std::optional<DayNumber> day = ParseDay(text.substr(0, 10));
    if (!day)
        return false;
    if (text.size() == 10) {
        row.firstHour = FirstHourOf(*day);
        row.bWholeDay = true;
        return true;
    }
    uint64_t hour = 0;
    if (text.size() != 13 || text[10] != ' ' || !ParseCount(text.substr(11), hour) || hour > 23)
        return false;
    row.firstHour = FirstHourOf(*day) + HourNumber(hour);
    row.bWholeDay = false;
    return true;
}

std::optional<UsageBucket> ParseRow(std::string_view line)
{
    std::string_view fields[6];
    size_t n = 0;
    for (size_t pos = 0;; ++n) {
        const size_t tab = line.find('\t', pos);
        if (n == 6)
            return std::nullopt; // more fields than a row has
        fields[n] = line.substr(pos, tab == std::string_view::npos ? tab : tab - pos);
        if (tab == std::string_view::npos)
            break;
        pos = tab + 1;
    }
    UsageBucket row;
    UsageCounts& c = row.counts;
    if (n != 5 || !ParseKey(fields[0], row) || !ParseCount(fields[1], c.nDownBytes) ||
        !ParseCount(fields[2], c.nUpBytes) || !ParseCount(fields[3], c.nDownDatagrams) ||
        !ParseCount(fields[4], c.nUpDatagrams) || !ParseCount(fields[5], c.nChargedBytes))
        return std::nullopt;
    return row;
}

// Wrapping is impossible in practice (2^64 bytes); saturate all the same.
uint64_t AddSaturated(uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

bool Before(const UsageBucket& row, HourNumber hour)
{
    return row.firstHour < hour;
}

} // namespace

UsageCounts& UsageCounts::operator+=(const UsageCounts& o)
{
    nDownBytes = AddSaturated(nDownBytes, o.nDownBytes);
    nUpBytes = AddSaturated(nUpBytes, o.nUpBytes);
    nDownDatagrams = AddSaturated(nDownDatagrams, o.nDownDatagrams);
    nUpDatagrams = AddSaturated(nUpDatagrams, o.nUpDatagrams);
    nChargedBytes = AddSaturated(nChargedBytes, o.nChargedBytes);
    return *this;
}

std::string UsageHeaderLine()
{
    return std::string(kMagic) + std::to_string(kUsageVersion) + '\n';
}

std::string FormatUsageLine(const UsageBucket& b)
{
    std::string line = FormatDay(DayOfHour(b.firstHour));
    if (!b.bWholeDay) {
        const int hour = int(b.firstHour - FirstHourOf(DayOfHour(b.firstHour)));
        line += hour < 10 ? " 0" : " ";
        line += std::to_string(hour);
    }
    for (uint64_t v : {b.counts.nDownBytes, b.counts.nUpBytes, b.counts.nDownDatagrams,
                       b.counts.nUpDatagrams, b.counts.nChargedBytes}) {
        line += '\t';
        line += std::to_string(v);
    }
    line += '\n';
    return line;
}

std::string FormatAlertLine(DayNumber periodStart)
{
    return std::string(kAlertKey) + FormatDay(periodStart) + '\n';
}

UsageText ParseUsageText(std::string_view text)
{
    UsageText result;
    const size_t firstEnd = text.find('\n');
    const std::string_view first = text.substr(0, firstEnd);
    if (firstEnd == std::string_view::npos) {
        // Not even the version line is whole: a file torn at its creation
        // holds nothing; anything else is not ours.
        if (kMagic.substr(0, first.size()) == first.substr(0, kMagic.size()))
            result.bTornTail = !text.empty();
        else
            result.problem = UsageText::NotUsage;
        result.detail = std::string(first.substr(0, 80));
        return result;
    }
    uint64_t version = 0;
    if (first.substr(0, kMagic.size()) != kMagic ||
        !ParseCount(first.substr(kMagic.size()), version)) {
        result.problem = UsageText::NotUsage;
        result.detail = std::string(first.substr(0, 80));
        return result;
    }
    if (version > uint64_t(kUsageVersion)) {
        result.problem = UsageText::NewerVersion;
        result.detail = std::string(first);
        return result;
    }
    result.nLines = 1;
    size_t pos = firstEnd + 1;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) {
            // A power cut in the middle of an append: the row never was.
            result.bTornTail = true;
            break;
        }
        const std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++result.nLines;
        if (line.empty() || line.ends_with(kTornMark.substr(0, 2)))
            continue; // a torn row, ended by a later append
        if (std::optional<UsageBucket> row = ParseRow(line))
            result.rows.push_back(*row);
        else if (line.starts_with(kAlertKey) && ParseDay(line.substr(kAlertKey.size())))
            result.alertedPeriod = ParseDay(line.substr(kAlertKey.size()));
        else
            ++result.nBadLines;
    }
    return result;
}

CUsageHistory::CUsageHistory(IUsageStorage& storage) : m_storage(storage) {}

void CUsageHistory::Merge(std::vector<UsageBucket>& into, const UsageBucket& row)
{
    const DayNumber day = DayOfHour(row.firstHour);
    const HourNumber dayStart = FirstHourOf(day);
    auto at = std::lower_bound(into.begin(), into.end(), dayStart, Before);
    if (at != into.end() && at->bWholeDay && at->firstHour == dayStart) {
        at->counts += row.counts; // that day is kept whole already
        return;
    }
    if (row.bWholeDay) {
        // Hours of that day fold into it.
        UsageBucket whole{dayStart, true, row.counts};
        auto end = at;
        while (end != into.end() && end->firstHour < dayStart + 24)
            whole.counts += (end++)->counts;
        at = into.erase(at, end);
        into.insert(at, whole);
        return;
    }
    at = std::lower_bound(at, into.end(), row.firstHour, Before);
    if (at != into.end() && at->firstHour == row.firstHour)
        at->counts += row.counts;
    else
        into.insert(at, row);
}

std::vector<std::string> CUsageHistory::Load(DayNumber today)
{
    std::vector<std::string> problems;
    m_buckets.clear();
    m_pending.clear();
    m_nFileRows = 0;
    m_bFileExists = false;
    m_bTailUnsure = false;
    m_bDamaged = false;
    m_alertedPeriod.reset();

    std::string error;
    const std::optional<std::string> text = m_storage.ReadAll(error);
    if (!text) {
        if (!error.empty()) {
            // Neither read nor overwritten: appending blindly could spoil it.
            problems.push_back(error);
            m_bFileExists = true;
            m_bTailUnsure = true;
        }
        return problems;
    }
    UsageText parsed = ParseUsageText(*text);
    if (parsed.problem != UsageText::None) {
        const std::string aside = m_storage.MoveAside();
        problems.push_back((parsed.problem == UsageText::NewerVersion
                                ? "written by a newer version: "
                                : "not a usage file: ") +
                           parsed.detail + (aside.empty() ? "" : "; moved to " + aside));
        return problems;
    }
    m_bFileExists = parsed.nLines > 0; // a whole version line
    for (const UsageBucket& row : parsed.rows)
        Merge(m_buckets, row);
    m_nFileRows = parsed.rows.size();
    m_alertedPeriod = parsed.alertedPeriod;
    if (parsed.nBadLines > 0)
        problems.push_back(std::to_string(parsed.nBadLines) + " unreadable rows skipped");
    m_bTailUnsure = parsed.bTornTail;
    m_bDamaged = parsed.nBadLines > 0 || parsed.bTornTail;
    if (!CompactIfDue(today, error))
        problems.push_back(error);
    return problems;
}

void CUsageHistory::Add(HourNumber hour, const UsageCounts& counts)
{
    if (counts.IsEmpty())
        return;
    const UsageBucket row{hour, false, counts};
    Merge(m_buckets, row);
    Merge(m_pending, row);
}

std::optional<HourNumber> CUsageHistory::OldestUnsavedHour() const
{
    if (m_pending.empty())
        return std::nullopt;
    return m_pending.front().firstHour;
}

bool CUsageHistory::Write(const std::string& lines, std::string& error)
{
    if (!m_bFileExists) {
        // A new file appears whole or not at all.
        if (!m_storage.Replace(UsageHeaderLine() + lines, error))
            return false;
        m_bFileExists = true;
        return true;
    }
    const bool ok = m_storage.Append(m_bTailUnsure ? std::string(kTornMark) + lines : lines,
                                     UsageHeaderLine(), error);
    m_bTailUnsure = !ok;
    return ok;
}

bool CUsageHistory::Flush(std::string& error, HourNumber before)
{
    const auto end = std::lower_bound(m_pending.begin(), m_pending.end(), before, Before);
    if (end == m_pending.begin())
        return true;
    std::string text;
    for (auto it = m_pending.begin(); it != end; ++it)
        text += FormatUsageLine(*it);
    if (!Write(text, error))
        return false;
    m_nFileRows += size_t(end - m_pending.begin());
    m_pending.erase(m_pending.begin(), end);
    return true;
}

bool CUsageHistory::MarkAlerted(DayNumber periodStart, std::string& error)
{
    m_alertedPeriod = periodStart; // said is said, even if the line is lost
    return Write(FormatAlertLine(periodStart), error);
}

bool CUsageHistory::IsDue(DayNumber today) const
{
    if (m_bDamaged || m_nFileRows > m_buckets.size() + kSpareRows)
        return true;
    const HourNumber cutoff = FirstHourOf(today - kHourlyDays);
    for (const UsageBucket& b : m_buckets) {
        if (b.firstHour >= cutoff)
            break;
        if (!b.bWholeDay)
            return true;
    }
    return false;
}

std::string CUsageHistory::WholeText(DayNumber today) const
{
    std::vector<UsageBucket> rows;
    const HourNumber cutoff = FirstHourOf(today - kHourlyDays);
    for (UsageBucket b : m_buckets) {
        if (!b.bWholeDay && b.firstHour < cutoff) {
            b.firstHour = FirstHourOf(DayOfHour(b.firstHour));
            b.bWholeDay = true;
        }
        Merge(rows, b);
    }
    std::string text = UsageHeaderLine();
    if (m_alertedPeriod)
        text += FormatAlertLine(*m_alertedPeriod);
    for (const UsageBucket& b : rows)
        text += FormatUsageLine(b);
    return text;
}

bool CUsageHistory::CompactIfDue(DayNumber today, std::string& error)
{
    if (!IsDue(today))
        return true;
    const std::string text = WholeText(today);
    if (!m_storage.Replace(text, error))
        return false;
    // Memory follows the file.
    const UsageText written = ParseUsageText(text);
    m_alertedPeriod = written.alertedPeriod;
    m_buckets.clear();
    for (const UsageBucket& row : written.rows)
        Merge(m_buckets, row);
    m_pending.clear();
    m_nFileRows = m_buckets.size();
    m_bFileExists = true;
    m_bTailUnsure = false;
    m_bDamaged = false;
    return true;
}

UsageCounts CUsageHistory::Total(HourNumber from, HourNumber to) const
{
    UsageCounts total;
    auto it = std::lower_bound(m_buckets.begin(), m_buckets.end(), from, Before);
    for (; it != m_buckets.end() && it->firstHour < to; ++it) {
        if (!it->bWholeDay || it->firstHour + 24 <= to)
            total += it->counts;
    }
    return total;
}

std::vector<UsageCounts> CUsageHistory::ByDay(DayNumber first, DayNumber end) const
{
    std::vector<UsageCounts> days(size_t(std::max(0, end - first)));
    auto it = std::lower_bound(m_buckets.begin(), m_buckets.end(), FirstHourOf(first), Before);
    for (; it != m_buckets.end() && it->firstHour < FirstHourOf(end); ++it)
        days[size_t(DayOfHour(it->firstHour) - first)] += it->counts;
    return days;
}

std::vector<UsageCounts> CUsageHistory::ByHour(DayNumber day) const
{
    std::vector<UsageCounts> hours(24);
    auto it = std::lower_bound(m_buckets.begin(), m_buckets.end(), FirstHourOf(day), Before);
    for (; it != m_buckets.end() && it->firstHour < FirstHourOf(day + 1); ++it) {
        if (!it->bWholeDay)
            hours[size_t(it->firstHour - FirstHourOf(day))] += it->counts;
    }
    return hours;
}

std::optional<HourNumber> CUsageHistory::FirstHour() const
{
    if (m_buckets.empty())
        return std::nullopt;
    return m_buckets.front().firstHour;
}
