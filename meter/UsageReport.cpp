/*
 * Builds the usage report of a billing period and renders it as JSON or as a text table.
 * MakeUsageReport takes a usage view and counts by application, derives each day's fee from the
 * view's cumulative fees, and splits the period's fee among applications by their charged bytes.
 * KeptUsageReport first moves a stored period past any that have ended, then builds the view and
 * the report. Utf8Length underlies both the JSON escaping and the table's column widths, so
 * invalid bytes are treated alike in each.
 */
#include "UsageReport.h"

#include "DigitGroups.h"
#include "UsageCsv.h"

#include <algorithm>
#include <cstdio>

namespace {

// part / whole of amount, rounded to the nearest whole.
// Length of the valid UTF-8 sequence at text[at], or 0.
size_t Utf8Length(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    size_t length = 0;
    uint32_t point = 0;
    if (first < 0x80)
        return 1;
    // Lead bytes 0xc0 and 0xc1 could only start overlong two-byte forms, and 0xf5 and above lie
    // past U+10FFFF, so these, like stray continuation bytes, give 0.
    if (first >= 0xc2 && first <= 0xdf)
        length = 2, point = first & 0x1f;
    else if (first >= 0xe0 && first <= 0xef)
        length = 3, point = first & 0x0f;
    else if (first >= 0xf0 && first <= 0xf4)
        length = 4, point = first & 0x07;
    else
        return 0;
    // A sequence cut off by the end of the text is invalid rather than read past the end.
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80)
            return 0;
        point = point << 6 | (byte(at + i) & 0x3f);
    }
    // Overlong forms, surrogates and points beyond Unicode are not UTF-8.
    const uint32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
    if (point < least || (point >= 0xd800 && point <= 0xdfff) || point > 0x10ffff)
        return 0;
    return length;
}

std::string Number(uint64_t value)
{
    return std::to_string(value);
}

std::string Date(DayNumber day)
{
    return JsonString(FormatDay(day));
}

// Columns of the table: text padded to width by its characters, not bytes.
std::string Padded(const std::string& text, size_t width, bool right)
{
    // Hangul and CJK (U+3000 to U+DFFF) take two columns in a terminal.
    size_t columns = 0;
    for (size_t i = 0; i < text.size();) {
        // An invalid byte counts as one column and moves on by one byte, so the loop always
        // advances.
        const size_t length = std::max<size_t>(1, Utf8Length(text, i));
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        columns += length == 3 && lead >= 0xe3 && lead <= 0xed ? 2 : 1;
        i += length;
    }
    // Text already wider than width is returned unpadded, not cut, so a long name pushes its row's
    // later columns to the right.
    const std::string fill(width > columns ? width - columns : 0, ' ');
    return right ? fill + text : text + fill;
}

} // namespace

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = Utf8Length(text, i);
        // Each invalid byte becomes its own replacement character and the scan resumes at the next
        // byte, so two bad bytes give two U+FFFD.
        if (length == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
            out += escaped;
        } else {
            // A multi-byte sequence is copied whole, since only its lead byte was tested above.
            out.append(text.substr(i, length));
        }
        i += length;
    }
    out += '"';
    return out;
}

UsageReport MakeUsageReport(const UsageView& view, const std::map<std::string, UsageCounts>& apps)
{
    UsageReport r;
    r.periodStart = view.period.first;
    // BILLING_MANUAL leaves periodEnd and projectedFee empty. Otherwise periodEnd is end minus
    // one, because end is the next period's first day.
    const bool manual = view.tariff.nBillingDay == BILLING_MANUAL;
    if (!manual)
        r.periodEnd = view.period.end - 1;
    r.units = view.nUnits;
    r.fee = view.nFee;
    if (!manual)
        r.projectedFee = view.projection.nFeeAtPeriodRate;
    int32_t before = 0;
    for (size_t i = 0; i < view.periodDays.size(); ++i) {
        const UsageCounts& c = view.periodDays[i];
        r.bytesDown += c.nDownBytes;
        r.bytesUp += c.nUpBytes;
        // Day fees are the differences of the cumulative fees: [100, 250, 250] gives 100, 150 and
        // 0. A day beyond the list repeats the last total and so adds 0.
        const int32_t upTo = i < view.cumulativeFees.size() ? view.cumulativeFees[i] : before;
        r.days.push_back(
            {view.period.first + DayNumber(i), c.nDownBytes, c.nUpBytes, int64_t(upTo) - before});
        before = upTo;
    }
    uint64_t charged = 0;
    // The charged total counts every application, including those skipped below for having no
    // traffic.
    for (const auto& [name, c] : apps)
        charged += c.nChargedBytes;
    for (const auto& [name, c] : apps) {
        if (c.nDownBytes == 0 && c.nUpBytes == 0)
            continue;
        r.apps.push_back(
            {name, c.nDownBytes, c.nUpBytes, FeeShare(r.fee, c.nChargedBytes, charged)});
    }
    std::sort(r.apps.begin(), r.apps.end(), [](const UsageReportApp& a, const UsageReportApp& b) {
        if (a.fee != b.fee)
            return a.fee > b.fee;
        if (a.bytesDown + a.bytesUp != b.bytesDown + b.bytesUp)
            return a.bytesDown + a.bytesUp > b.bytesDown + b.bytesUp;
        return a.name < b.name;
    });
    return r;
}

UsageReport MakeUsageReport(const UsageView& view, const CAppUsageHistory& apps)
{
    return MakeUsageReport(view, apps.ByApp(view.period.first, view.period.end));
}

UsageReport KeptUsageReport(const CUsageHistory& usage, const CAppUsageHistory& apps,
                            const MeterSettings& settings, const MeterState& state,
                            LocalSeconds now)
{
    const DayNumber today = DayOfSeconds(now);
    // The kept period, and each one after it that has ended by today (the
    // meter closes them when it next runs); without a billing day the count
    // goes on, its span growing.
    int64_t units = state.nUnits;
    PeriodSpan span = CurrentPeriodSpan(state.nPeriodStart, settings.nBillingDay, today);
    // A span that does not move past its start would loop forever, so the walk stops there. Each
    // period crossed drops the kept count to 0, since that count belonged to the closed period.
    while (span.end <= today && span.end > span.first) {
        span = CurrentPeriodSpan(span.end, settings.nBillingDay, today);
        units = 0;
    }
    return MakeUsageReport(MakeUsageView(usage, settings, units, span.first, now, {}), apps);
}

std::string UsageReportJson(const UsageReport& r)
{
    // Unsigned byte counts go through Number, and signed units and fees through std::to_string.
    // Dates arrive already quoted from Date.
    std::string out =
        "{\"period_start\":" + Date(r.periodStart) +
        ",\"period_end\":" + (r.periodEnd ? Date(*r.periodEnd) : "null") +
        ",\"bytes_down\":" + Number(r.bytesDown) + ",\"bytes_up\":" + Number(r.bytesUp) +
        ",\"units\":" + std::to_string(r.units) + ",\"fee\":" + std::to_string(r.fee) +
        ",\"projected_fee\":" + (r.projectedFee ? std::to_string(*r.projectedFee) : "null") +
        ",\"apps\":[";
    for (size_t i = 0; i < r.apps.size(); ++i) {
        const UsageReportApp& a = r.apps[i];
        out += (i ? ",{" : "{") + std::string("\"name\":") + JsonString(a.name) +
               ",\"bytes_down\":" + Number(a.bytesDown) + ",\"bytes_up\":" + Number(a.bytesUp) +
               ",\"fee\":" + std::to_string(a.fee) + "}";
    }
    out += "],\"days\":[";
    for (size_t i = 0; i < r.days.size(); ++i) {
        const UsageReportDay& d = r.days[i];
        out += (i ? ",{" : "{") + std::string("\"date\":") + Date(d.date) +
               ",\"bytes_down\":" + Number(d.bytesDown) + ",\"bytes_up\":" + Number(d.bytesUp) +
               ",\"fee\":" + std::to_string(d.fee) + "}";
    }
    out += "]}\n";
    return out;
}

std::string UsageReportTable(const UsageReport& r)
{
    std::string out = "기간: " + FormatDay(r.periodStart) + " ~ " +
                      (r.periodEnd ? FormatDay(*r.periodEnd) : std::string("(수동)")) + "\n";
    out += "받은 바이트: " + GroupDigits(int64_t(r.bytesDown)) + "\n";
    out += "보낸 바이트: " + GroupDigits(int64_t(r.bytesUp)) + "\n";
    // Units, fees and day fees are shown no lower than 0, while application fees are printed as
    // computed.
    out += "단위: " + GroupDigits(std::max<int64_t>(0, r.units)) + "\n";
    out += "요금: " + GroupDigits(std::max<int64_t>(0, r.fee)) + "원\n";
    if (r.projectedFee)
        out += "예상 요금: " + GroupDigits(std::max<int64_t>(0, *r.projectedFee)) + "원\n";
    const auto row = [](const std::string& first, uint64_t down, uint64_t up,
                        const std::string& fee) {
        // Widths 24, 16, 16 and 12 count terminal columns, so Hangul names line up with ASCII
        // ones.
        return Padded(first, 24, false) + Padded(GroupDigits(int64_t(down)), 16, true) +
               Padded(GroupDigits(int64_t(up)), 16, true) + Padded(fee, 12, true) + "\n";
    };
    const auto header = [](const std::string& first) {
        return Padded(first, 24, false) + Padded("받은 바이트", 16, true) +
               Padded("보낸 바이트", 16, true) + Padded("요금", 12, true) + "\n";
    };
    out += '\n';
    out += header("앱");
    for (const UsageReportApp& a : r.apps) {
        std::string fee = "약 ";
        fee += GroupDigits(a.fee);
        fee += "원";
        out += row(a.name, a.bytesDown, a.bytesUp, fee);
    }
    out += '\n';
    out += header("날짜");
    for (const UsageReportDay& d : r.days)
        out += row(FormatDay(d.date), d.bytesDown, d.bytesUp,
                   GroupDigits(std::max<int64_t>(0, d.fee)) + "원");
    return out;
}
