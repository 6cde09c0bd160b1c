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
    if (parsed.problem != UsageText::None) {
        const std::string aside = m_storage.MoveAside();
        problems.push_back("the usage by application is not a usage file" +
                           (aside.empty() ? std::string(" and could not be moved aside")
                                          : "; moved aside to " + aside));
        return problems;
    }
    // The file's rows, then what this run counted before it could be read.
    const std::vector<AppDayRow> counted = std::exchange(m_rows, {});
    const bool dirty = m_bDirty;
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
    const std::string name = Cleaned(app);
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

bool CAppUsageHistory::Flush(DayNumber today, std::string& error)
{
    if (!m_bDirty || m_file == FileState::Foreign)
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
    std::string text = AppUsageHeaderLine();
    for (const AppDayRow& row : m_rows)
        if (row.day > today - kKeptDays)
            text += FormatAppUsageLine(row);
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
    if (counts.nDownBytes != 0 || counts.nDownDatagrams != 0)
        m_down += counts;
    else
        m_up += counts;
}

void CAppUsageRecorder::EndRead(const std::map<std::string, AppTraffic>& named)
{
    if (m_down.IsEmpty() && m_up.IsEmpty())
        return;
    UsageCounts left;
    left.nDownBytes = m_down.nDownBytes;
    left.nDownDatagrams = m_down.nDownDatagrams;
    left.nUpBytes = m_up.nUpBytes;
    left.nUpDatagrams = m_up.nUpDatagrams;
    left.nChargedBytes = m_down.nChargedBytes + m_up.nChargedBytes;
    // An application's charged bytes: its share of each direction's charged
    // bytes (all or none of a direction unless the fee rule split it).
    const auto share = [](uint64_t part, uint64_t whole, uint64_t charged) {
        return whole == 0 ? 0 : uint64_t((unsigned __int128)charged * part / whole);
    };
    const DayNumber day = DayOfHour(m_hour);
    for (const auto& [app, traffic] : named) {
        if (app.empty() || app == kOtherApplication)
            continue;
        UsageCounts c;
        c.nDownBytes = std::min(traffic.in.bytes, left.nDownBytes);
        c.nDownDatagrams = std::min(traffic.in.datagrams, left.nDownDatagrams);
        c.nUpBytes = std::min(traffic.out.bytes, left.nUpBytes);
        c.nUpDatagrams = std::min(traffic.out.datagrams, left.nUpDatagrams);
        c.nChargedBytes = std::min(share(c.nDownBytes, m_down.nDownBytes, m_down.nChargedBytes) +
                                       share(c.nUpBytes, m_up.nUpBytes, m_up.nChargedBytes),
                                   left.nChargedBytes);
        left.nDownBytes -= c.nDownBytes;
        left.nDownDatagrams -= c.nDownDatagrams;
        left.nUpBytes -= c.nUpBytes;
        left.nUpDatagrams -= c.nUpDatagrams;
        left.nChargedBytes -= c.nChargedBytes;
        m_history.Add(day, app, c);
    }
    m_history.Add(day, kOtherApplication, left);
    m_down = m_up = {};
}

std::optional<std::string> CAppUsageRecorder::Flush(DayNumber today)
{
    std::string error;
    if (m_history.Flush(today, error))
        return std::nullopt;
    return error;
}
