/*
 * Reads and writes the line-oriented usage text and keeps the usage history built on it.
 * CUsageTextReader gathers pieces into lines, checks the version line, and routes each later line
 * as a row, an alert line or an adjustment line, tallying the rest. CUsageHistory holds every row,
 * sorted and merged, in m_buckets, and the unsaved traffic, also sorted, in m_pending. Add feeds
 * both, Flush formats pending hours, and Write appends them or replaces the file whole. Load must
 * run first: until it marks the file as ours nothing reaches the storage, and the flags it sets
 * choose between append, replace and compaction.
 */
#include "UsageHistory.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace {

constexpr std::string_view kMagic = "gavelstrand-usage ";
constexpr std::string_view kAlertKey = "alert\t";
constexpr std::string_view kAdjustKey = "adjust\t";
// Ends a row that a power cut or a failed write left torn, so that it can
// never be read as a row with a shortened number.
constexpr std::string_view kTornMark = "\t!\n";

// Takes the whole text as plain decimal digits: an empty text, a sign, a space, trailing
// characters or a value past UINT64_MAX all fail.
bool ParseCount(std::string_view text, uint64_t& out)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "YYYY-MM-DD HH" or "YYYY-MM-DD".
bool ParseKey(std::string_view text, UsageBucket& row)
{
    // The first ten characters are judged as the day; the length then tells a day row (10) from an
    // hour row (13: a space, then two digits such as 07).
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
    // The loop refuses a seventh field before storing it. On leaving, n is the index of the last
    // field, so n == 5 means exactly six fields: the key and five counts.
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

// Orders a row against an hour for std::lower_bound, which then lands on the first row starting at
// or after that hour; a whole-day row starts at its day's first hour.
bool Before(const UsageBucket& row, HourNumber hour)
{
    return row.firstHour < hour;
}

// "adjust\tYYYY-MM-DD HH\t<bytes>".
std::optional<UsageAdjustment> ParseAdjustment(std::string_view line)
{
    if (!line.starts_with(kAdjustKey))
        return std::nullopt;
    line.remove_prefix(kAdjustKey.size());
    const size_t tab = line.find('\t');
    UsageBucket key;
    // A day-only key is refused, because a correction belongs to an hour.
    if (tab == std::string_view::npos || !ParseKey(line.substr(0, tab), key) || key.bWholeDay)
        return std::nullopt;
    const std::string_view number = line.substr(tab + 1);
    int64_t bytes = 0;
    // Signed, unlike ParseCount, so a leading minus is taken; the whole text must be digits and
    // fit in int64_t.
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), bytes);
    if (ec != std::errc() || end != number.data() + number.size() || number.empty())
        return std::nullopt;
    return UsageAdjustment{key.firstHour, bytes};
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
        // Zero-padded to two digits so that ParseKey's thirteen-character form reads it back.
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

std::string FormatAdjustLine(const UsageAdjustment& a)
{
    UsageBucket key;
    key.firstHour = a.hour;
    std::string line = FormatUsageLine(key); // the hour, then counts
    // Cutting at the first tab keeps the date and hour, since a default bucket is not a whole day.
    line = line.substr(0, line.find('\t'));
    return std::string(kAdjustKey) + line + '\t' + std::to_string(a.nBytes) + '\n';
}

std::string FormatAlertLine(DayNumber periodStart)
{
    return std::string(kAlertKey) + FormatDay(periodStart) + '\n';
}

UsageRead IUsageStorage::ReadInPieces(const std::function<void(std::string_view)>& take,
                                      std::string& error)
{
    const std::optional<std::string> text = ReadAll(error);
    // By the ReadAll contract, an empty error means there is no file, which the caller treats as a
    // fresh start rather than a failure.
    if (!text)
        return error.empty() ? UsageRead::Missing : UsageRead::Failed;
    take(*text);
    return UsageRead::Read;
}

std::string IUsageStorage::MoveToDated(std::string_view, std::string& error)
{
    // An empty name with error set makes Load report that the oversized file could not be moved;
    // Load still has it rewritten from memory.
    error = "this storage keeps no dated files";
    return {};
}

CUsageTextReader::CUsageTextReader(std::function<void(const UsageBucket&)> row)
    : m_row(std::move(row))
{
}

void CUsageTextReader::Feed(std::string_view piece)
{
    // m_carry holds the unfinished line across pieces; once the text is refused, the remaining
    // pieces are ignored.
    while (!piece.empty() && !Refused()) {
        const size_t nl = piece.find('\n');
        const std::string_view part = piece.substr(0, nl);
        if (!m_bOverlong) {
            m_carry.append(part);
            // Capped one past the limit so that memory stays bounded while the size still shows
            // the line was too long; the rest of that line is dropped until its newline.
            if (m_carry.size() > kLongestLine) {
                m_bOverlong = true; // unreadable whatever follows: not kept
                m_carry.resize(kLongestLine + 1);
            }
        }
        if (nl == std::string_view::npos)
            return;
        piece.remove_prefix(nl + 1);
        Line(m_carry);
        m_carry.clear();
        m_bOverlong = false;
    }
}

void CUsageTextReader::Line(std::string_view line)
{
    if (m_bFirst) {
        m_bFirst = false;
        // Only this program's own version line: any other number (older,
        // newer, or written differently) is another form of rows.
        if (line.substr(0, kMagic.size()) != kMagic) {
            m_result.problem = UsageText::NotUsage;
            m_result.detail = std::string(line.substr(0, 80));
        } else if (std::string(line) + '\n' != UsageHeaderLine()) {
            m_result.problem = UsageText::OtherVersion;
            m_result.detail = std::string(line.substr(0, 80));
        } else {
            m_result.nLines = 1;
        }
        return;
    }
    ++m_result.nLines;
    // An overlong line counts as read and as bad; the part kept of it is not parsed.
    if (m_bOverlong) {
        ++m_result.nBadLines;
        return;
    }
    // The torn mark's own newline ends a partial row as a line ending in a tab and '!', which is
    // skipped before parsing. An empty line is skipped without counting as bad.
    if (line.empty() || line.ends_with(kTornMark.substr(0, 2)))
        return; // a torn row, ended by a later append
    // Tried in order: a row, then an alert line (the last one in the file wins), then an
    // adjustment; anything else is a bad line.
    if (std::optional<UsageBucket> row = ParseRow(line))
        m_row(*row);
    else if (line.starts_with(kAlertKey) && ParseDay(line.substr(kAlertKey.size())))
        m_result.alertedPeriod = ParseDay(line.substr(kAlertKey.size()));
    else if (const std::optional<UsageAdjustment> adjustment = ParseAdjustment(line))
        m_result.adjustments.push_back(*adjustment);
    else
        ++m_result.nBadLines;
}

UsageText CUsageTextReader::Finish()
{
    // Only text after the last newline is left here: an unterminated line, or the kept part of an
    // overlong one. After a whole version line it is a torn row. Before one, text that agrees with
    // kMagic as far as both run (such as the version line without its newline, whatever its
    // number) counts as torn, and anything else as not a usage file.
    if (!Refused() && (!m_carry.empty() || m_bOverlong)) {
        if (!m_bFirst) {
            // A power cut in the middle of an append: the row never was.
            m_result.bTornTail = true;
        } else if (!m_bOverlong && kMagic.substr(0, m_carry.size()) ==
                                       std::string_view(m_carry).substr(0, kMagic.size())) {
            // Not even the version line is whole: a file torn at its
            // creation holds nothing.
            m_result.bTornTail = true;
            m_result.detail = m_carry.substr(0, 80);
        } else {
            m_result.problem = UsageText::NotUsage;
            m_result.detail = m_carry.substr(0, 80);
        }
    }
    m_carry.clear();
    return std::move(m_result);
}

UsageText ParseUsageText(std::string_view text)
{
    std::vector<UsageBucket> rows;
    CUsageTextReader reader([&rows](const UsageBucket& row) { rows.push_back(row); });
    reader.Feed(text);
    UsageText result = reader.Finish();
    // Rows are handed back only for a text of this version; for a refused text only the problem
    // and detail matter.
    if (result.problem == UsageText::None)
        result.rows = std::move(rows);
    return result;
}

CUsageHistory::CUsageHistory(IUsageStorage& storage, size_t nRotateBytes)
    : m_storage(storage), m_nRotateBytes(nRotateBytes)
{
}

// Keeps into sorted by first hour, with each day held either as one whole-day row or as hour rows,
// never both. A row for a day that is already whole adds into it, a whole-day row swallows that
// day's hours, and an hour row adds into its hour or is inserted in order.
void CUsageHistory::Merge(std::vector<UsageBucket>& into, const UsageBucket& row)
{
    const DayNumber day = DayOfHour(row.firstHour);
    const HourNumber dayStart = FirstHourOf(day);
    // at is the first row of that day or a later one; the day's whole-day row, if any, sits
    // exactly there.
    auto at = std::lower_bound(into.begin(), into.end(), dayStart, Before);
    if (at != into.end() && at->bWholeDay && at->firstHour == dayStart) {
        at->counts += row.counts; // that day is kept whole already
        return;
    }
    if (row.bWholeDay) {
        // Hours of that day fold into it.
        UsageBucket whole{dayStart, true, row.counts};
        auto end = at;
        // The day's hours run up to dayStart + 24; erase returns the place where the whole row
        // goes, so the order holds.
        while (end != into.end() && end->firstHour < dayStart + 24)
            whole.counts += (end++)->counts;
        at = into.erase(at, end);
        into.insert(at, whole);
        return;
    }
    // Searching from at is enough, since the hour cannot lie before its day's start.
    at = std::lower_bound(at, into.end(), row.firstHour, Before);
    if (at != into.end() && at->firstHour == row.firstHour)
        at->counts += row.counts;
    else
        into.insert(at, row);
}

namespace {

// A day's whole row before the rows of its hours, which fold into it.
bool SortsBefore(const UsageBucket& a, const UsageBucket& b)
{
    // bool compares true above false, so at the same first hour the whole-day row comes first.
    return a.firstHour < b.firstHour || (a.firstHour == b.firstHour && a.bWholeDay > b.bWholeDay);
}

// Merges sorted rows in one pass: an hour's rows add up, a day's whole row
// takes every row of its day.
void MergeSorted(std::vector<UsageBucket>& rows)
{
    // Compacts in place, with out trailing i: each row either adds into the last kept row or is
    // copied down. Example: a whole day d, two rows of hour 3 of d and hour 0 of d+1 leave two
    // rows, with d holding the first three rows' counts. This relies on SortsBefore order, in
    // which a whole-day row precedes every other row of its day.
    size_t out = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const UsageBucket& row = rows[i];
        if (out > 0) {
            UsageBucket& last = rows[out - 1];
            const bool sameDay = DayOfHour(last.firstHour) == DayOfHour(row.firstHour);
            if ((last.bWholeDay && sameDay) ||
                (!last.bWholeDay && !row.bWholeDay && last.firstHour == row.firstHour)) {
                last.counts += row.counts;
                continue;
            }
        }
        rows[out++] = row;
    }
    rows.resize(out);
}

// Adds sorted, merged rows into sorted, merged rows: linear in both.
void MergeInto(std::vector<UsageBucket>& into, const std::vector<UsageBucket>& more)
{
    std::vector<UsageBucket> both;
    both.reserve(into.size() + more.size());
    std::merge(into.begin(), into.end(), more.begin(), more.end(), std::back_inserter(both),
               SortsBefore);
    MergeSorted(both);
    into = std::move(both);
}

} // namespace

void CUsageHistory::SortAndMerge(std::vector<UsageBucket>& rows)
{
    std::sort(rows.begin(), rows.end(), SortsBefore);
    MergeSorted(rows);
}

bool CUsageHistory::ReadFile(std::vector<std::string>& problems, size_t& nBytes)
{
    std::vector<UsageBucket> rows;
    std::vector<UsageBucket> block;
    size_t nRows = 0;
    // Each full block is sorted on its own and merged into rows, which stays sorted and merged
    // throughout.
    const auto mergeBlock = [&] {
        SortAndMerge(block);
        MergeInto(rows, block);
        block.clear();
    };
    // Hours older than the hourly window are kept as their days at once, as
    // the next compaction writes them: memory stays bounded by the window
    // and the days, whatever the file holds.
    const HourNumber cutoff = FirstHourOf(m_today - kHourlyDays);
    bool oldHours = false;
    CUsageTextReader reader([&](const UsageBucket& row) {
        ++nRows;
        block.push_back(row);
        // Rewritten as a whole-day row of its day so that MergeSorted folds it with that day's
        // other rows; oldHours lets IsDue see that the file still holds such hours.
        if (!row.bWholeDay && row.firstHour < cutoff) {
            block.back().firstHour = FirstHourOf(DayOfHour(row.firstHour));
            block.back().bWholeDay = true;
            oldHours = true;
        }
        if (block.size() >= kLoadBlockRows)
            mergeBlock();
    });
    // nBytes counts every byte handed over, even after the reader refused the text; Load compares
    // it with m_nRotateBytes.
    nBytes = 0;
    std::string error;
    const UsageRead read = m_storage.ReadInPieces(
        [&](std::string_view piece) {
            nBytes += piece.size();
            reader.Feed(piece);
        },
        error);
    if (read == UsageRead::Failed) {
        // Neither read nor overwritten: appending blindly could spoil it.
        problems.push_back(error);
        m_file = FileState::Unreadable;
        m_bTailUnsure = true;
        return false;
    }
    mergeBlock();
    UsageText parsed = reader.Finish();
    // Every file flag is reset here and then set again from what this read found.
    m_file = FileState::Ours;
    m_bTailUnsure = false;
    m_bDamaged = false;
    m_bOldHoursInFile = false;
    m_bReplaceDue = false;
    m_bNoFile = read == UsageRead::Missing;
    m_nFileRows = 0;
    if (parsed.problem == UsageText::OtherVersion) {
        // Its rows may mean something else: nothing of it is believed, and
        // nothing is written into it.
        problems.push_back("another version's usage file (\"" + parsed.detail +
                           "\"): left as it is, not read; nothing is written to it, and this "
                           "run's usage is not kept");
        m_file = FileState::Foreign;
        // m_buckets is left as it was (Load sets it to the unsaved traffic), so counting goes on
        // in memory only.
        return true;
    }
    if (parsed.problem == UsageText::NotUsage) {
        // The rows read are dropped: the file counts as absent, and the next write makes a new one
        // from the unsaved traffic.
        const std::string aside = m_storage.MoveAside();
        problems.push_back("not a usage file: " + parsed.detail +
                           (aside.empty() ? "" : "; moved to " + aside));
        m_bNoFile = true;
    } else {
        // Rows as found, before merging; IsDue compares this with the merged count to spot
        // repeated hours.
        m_nFileRows = nRows;
        // Keeps the later of the file's and memory's alerted period; memory can hold one when
        // ReadFile runs again from Write.
        if (parsed.alertedPeriod && (!m_alertedPeriod || *m_alertedPeriod < *parsed.alertedPeriod))
            m_alertedPeriod = parsed.alertedPeriod;
        // Corrections made while the file could not be read follow its own.
        parsed.adjustments.insert(parsed.adjustments.end(), m_adjustments.begin(),
                                  m_adjustments.end());
        m_adjustments = std::move(parsed.adjustments);
        if (parsed.nBadLines > 0)
            problems.push_back(std::to_string(parsed.nBadLines) + " unreadable rows skipped");
        m_bTailUnsure = parsed.bTornTail;
        m_bDamaged = parsed.nBadLines > 0 || parsed.bTornTail;
        m_bOldHoursInFile = oldHours;
        // Torn while it was made: there is no file to append to.
        if (parsed.nLines == 0)
            m_bNoFile = true;
        else
            MergeInto(rows, m_pending);
    }
    if (m_bNoFile)
        rows = m_pending;
    m_buckets = std::move(rows);
    return true;
}

std::vector<std::string> CUsageHistory::Load(DayNumber today)
{
    std::vector<std::string> problems;
    m_today = today;
    m_buckets = m_pending; // what was counted before the file is read
    // Cleared so that, on a fresh load, ReadFile's merging of memory's alert and corrections adds
    // nothing.
    m_alertedPeriod.reset();
    m_adjustments.clear();
    size_t nBytes = 0;
    // Another version's file, or an unreadable one, is neither rotated nor compacted.
    if (!ReadFile(problems, nBytes) || m_file != FileState::Ours)
        return problems;
    std::string error;
    if (nBytes > m_nRotateBytes) {
        // Too large to go on appending to: kept whole under a dated name, and
        // the record goes on from its rows, merged.
        const std::string dated = m_storage.MoveToDated(FormatDay(today), error);
        if (dated.empty())
            problems.push_back("the usage file is larger than " + std::to_string(m_nRotateBytes) +
                               " bytes and could not be moved aside: " + error);
        else
            problems.push_back("the usage file was larger than " + std::to_string(m_nRotateBytes) +
                               " bytes: kept as " + dated +
                               "; its rows go on, merged, in a new file");
        // Set whether or not the move worked: IsDue then holds, and CompactIfDue just below writes
        // the merged rows whole, to a new file or over the old one.
        m_bReplaceDue = true;
    }
    if (!CompactIfDue(today, error))
        problems.push_back(error);
    return problems;
}

void CUsageHistory::Add(HourNumber hour, const UsageCounts& counts)
{
    // Empty counts are dropped, so no empty row is ever made.
    if (counts.IsEmpty())
        return;
    const UsageBucket row{hour, false, counts};
    Merge(m_buckets, row);
    // m_buckets answers queries; m_pending is what Flush still owes the file.
    Merge(m_pending, row);
}

std::optional<HourNumber> CUsageHistory::OldestUnsavedHour() const
{
    if (m_pending.empty())
        return std::nullopt;
    return m_pending.front().firstHour;
}

CUsageHistory::Written CUsageHistory::Write(const std::string& lines, HourNumber before,
                                            std::string& error)
{
    if (m_file == FileState::Unreadable) {
        // Read before writing: what is there is known only then.
        std::vector<std::string> problems;
        size_t nBytes = 0;
        // When the read now works, the call repeats with the file known as ours.
        if (ReadFile(problems, nBytes) && m_file == FileState::Ours)
            return Write(lines, before, error);
        if (m_file == FileState::Foreign)
            return Written::Held;
        if (m_bReplaceDue) {
            // An append into it failed: what reached it is unknown.
            error = problems.empty() ? std::string("cannot read the usage file") : problems[0];
            return Written::Failed;
        }
    }
    // Before Load, or for another version's file, the lines stay in memory.
    if (m_file == FileState::NotRead || m_file == FileState::Foreign)
        return Written::Held;
    if ((m_bReplaceDue || m_bNoFile) && m_file == FileState::Ours) {
        // A new file appears whole or not at all; an hour that goes on
        // waits for its end as it would for an append.
        size_t nRows = 0;
        // No folding here, and none of the pending traffic from `before` on, which stays in
        // m_pending for a later flush.
        if (!m_storage.Replace(WholeText(std::nullopt, before, &nRows), error))
            return Written::Failed;
        m_pending.erase(m_pending.begin(),
                        std::lower_bound(m_pending.begin(), m_pending.end(), before, Before));
        m_nFileRows = nRows;
        m_bReplaceDue = false;
        m_bNoFile = false;
        m_bTailUnsure = false;
        m_bDamaged = false;
        m_bOldHoursInFile = false;
        return Written::Replaced;
    }
    // After a torn tail, the mark ends the partial line so that the reader skips it; had the file
    // ended cleanly, the mark alone forms a line that is also skipped. A still unreadable file
    // with no failed append behind reaches this point too, and gets the mark.
    const bool ok = m_storage.Append(m_bTailUnsure ? std::string(kTornMark) + lines : lines,
                                     UsageHeaderLine(), error);
    if (!ok) {
        // Some of it, or all of it, may be in the file: appending it again
        // could count it twice.
        m_bReplaceDue = true;
        return Written::Failed;
    }
    m_bTailUnsure = false;
    return Written::Appended;
}

bool CUsageHistory::Flush(std::string& error, HourNumber before)
{
    // end is the first pending row at or after `before`; nothing before it means nothing to write.
    const auto end = std::lower_bound(m_pending.begin(), m_pending.end(), before, Before);
    if (end == m_pending.begin())
        return true;
    std::string text;
    for (auto it = m_pending.begin(); it != end; ++it)
        text += FormatUsageLine(*it);
    switch (Write(text, before, error)) {
    case Written::Appended:
        // Appended rows join the file's row count that IsDue uses.
        m_nFileRows += size_t(end - m_pending.begin());
        m_pending.erase(m_pending.begin(), end);
        return true;
    case Written::Replaced:
    // Replaced has already trimmed m_pending; Held keeps it for a later write.
    case Written::Held:
        return true;
    case Written::Failed:
        break;
    }
    return false;
}

bool CUsageHistory::MarkAlerted(DayNumber periodStart, std::string& error)
{
    m_alertedPeriod = periodStart; // said is said, even if the line is lost
    // With INT64_MAX, a Write that replaces the file takes all the unsaved traffic into it along
    // with the alert line.
    return Write(FormatAlertLine(periodStart), INT64_MAX, error) != Written::Failed;
}

int64_t CUsageHistory::AdjustedBytes(HourNumber from, HourNumber to) const
{
    int64_t total = 0;
    for (const UsageAdjustment& a : m_adjustments)
        if (a.hour >= from && a.hour < to)
            total += a.nBytes;
    return total;
}

bool CUsageHistory::Adjust(const UsageAdjustment& adjustment, std::string& error)
{
    m_adjustments.push_back(adjustment);
    return Write(FormatAdjustLine(adjustment), INT64_MAX, error) != Written::Failed;
}

bool CUsageHistory::IsDue(DayNumber today) const
{
    // Example: 1000 merged rows against 3100 rows read or appended exceeds 1000 + kSpareRows, so
    // the file is rewritten.
    if (m_bDamaged || m_bReplaceDue || m_bOldHoursInFile ||
        m_nFileRows > m_buckets.size() + kSpareRows)
        return true;
    const HourNumber cutoff = FirstHourOf(today - kHourlyDays);
    // Any hour row older than the window makes a rewrite due; the rows are sorted, so the scan
    // stops at the cutoff.
    for (const UsageBucket& b : m_buckets) {
        if (b.firstHour >= cutoff)
            break;
        if (!b.bWholeDay)
            return true;
    }
    return false;
}

std::string CUsageHistory::WholeText(std::optional<DayNumber> foldBefore, HourNumber before,
                                     size_t* pRows) const
{
    std::vector<UsageBucket> rows = m_buckets;
    // Unsaved traffic from `before` on is left out (each pending hour is
    // part of its row in memory).
    for (auto p = std::lower_bound(m_pending.begin(), m_pending.end(), before, Before);
         p != m_pending.end(); ++p) {
        // Only an hour row of the same hour holds that pending hour's counts; std::min keeps each
        // count from wrapping below zero.
        auto at = std::lower_bound(rows.begin(), rows.end(), p->firstHour, Before);
        if (at == rows.end() || at->firstHour != p->firstHour || at->bWholeDay)
            continue;
        UsageCounts& c = at->counts;
        c.nDownBytes -= std::min(c.nDownBytes, p->counts.nDownBytes);
        c.nUpBytes -= std::min(c.nUpBytes, p->counts.nUpBytes);
        c.nDownDatagrams -= std::min(c.nDownDatagrams, p->counts.nDownDatagrams);
        c.nUpDatagrams -= std::min(c.nUpDatagrams, p->counts.nUpDatagrams);
        c.nChargedBytes -= std::min(c.nChargedBytes, p->counts.nChargedBytes);
    }
    // Rows that held only unsaved traffic become empty and are not written.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const UsageBucket& b) { return b.counts.IsEmpty(); }),
               rows.end());
    if (foldBefore) {
        // The cut-off is a day's start: folded rows stay in order.
        const HourNumber cutoff = FirstHourOf(*foldBefore - kHourlyDays);
        for (UsageBucket& b : rows) {
            if (b.firstHour >= cutoff)
                break;
            b.firstHour = FirstHourOf(DayOfHour(b.firstHour));
            b.bWholeDay = true;
        }
        MergeSorted(rows);
    }
    // Header, then the alert, the corrections and the rows; the row count goes to pRows for
    // m_nFileRows.
    std::string text = UsageHeaderLine();
    if (m_alertedPeriod)
        text += FormatAlertLine(*m_alertedPeriod);
    for (const UsageAdjustment& a : m_adjustments)
        text += FormatAdjustLine(a);
    for (const UsageBucket& b : rows)
        text += FormatUsageLine(b);
    if (pRows)
        *pRows = rows.size();
    return text;
}

bool CUsageHistory::CompactIfDue(DayNumber today, std::string& error)
{
    // A file not read is never replaced: what it holds would be lost.
    if (m_file != FileState::Ours || !IsDue(today))
        return true;
    // today as foldBefore folds the old hours; INT64_MAX keeps every unsaved hour in.
    const std::string text = WholeText(today, INT64_MAX);
    if (!m_storage.Replace(text, error))
        return false;
    // Memory follows the file.
    const UsageText written = ParseUsageText(text);
    m_alertedPeriod = written.alertedPeriod;
    m_adjustments = written.adjustments;
    m_buckets = written.rows; // written sorted and merged
    m_pending.clear();
    m_nFileRows = m_buckets.size();
    m_bReplaceDue = false;
    m_bNoFile = false;
    m_bTailUnsure = false;
    m_bDamaged = false;
    m_bOldHoursInFile = false;
    return true;
}

UsageCounts CUsageHistory::Total(HourNumber from, HourNumber to) const
{
    UsageCounts total;
    // Starting at from skips a whole-day row that begins before it, so a day counts only when it
    // lies wholly in the range.
    auto it = std::lower_bound(m_buckets.begin(), m_buckets.end(), from, Before);
    for (; it != m_buckets.end() && it->firstHour < to; ++it) {
        if (!it->bWholeDay || it->firstHour + 24 <= to)
            total += it->counts;
    }
    return total;
}

std::vector<UsageCounts> CUsageHistory::ByDay(DayNumber first, DayNumber end) const
{
    // An empty or reversed range gives no days; hour rows and whole-day rows both add into their
    // day.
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
        // Whole-day rows are skipped, so a folded day shows 24 empty hours.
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
