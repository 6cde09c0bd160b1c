// Traffic by application: flows' growth between samples, and rows that add up
// to the total whatever could be named.
#include "AppUsage.h"
#include "AppUsageHistory.h"
#include "MemoryUsageStorage.h"

#include <gtest/gtest.h>

namespace {

FlowSample Flow(uint8_t id, uint64_t inBytes, uint64_t outBytes)
{
    FlowSample f;
    f.id[0] = id;
    f.in = {inBytes, inBytes / 100};
    f.out = {outBytes, outBytes / 100};
    return f;
}

AppTraffic Traffic(uint64_t inBytes, uint64_t outBytes)
{
    return {{inBytes, inBytes / 100}, {outBytes, outBytes / 100}};
}

const DayNumber kToday = DayFromDate(2026, 12, 15);

} // namespace

TEST(FlowGrowth, GrowthSinceTheLastSampleAndFlowsSeenAnew)
{
    CFlowGrowth growth;
    // First sample: everything is new.
    auto g = growth.Update({Flow(1, 1000, 200), Flow(2, 0, 500)});
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].in.bytes, 1000u);
    EXPECT_EQ(g[1].out.bytes, 500u);

    // Flow 1 grew; flow 2 did not and is left out; flow 3 is new.
    g = growth.Update({Flow(1, 1500, 200), Flow(2, 0, 500), Flow(3, 300, 0)});
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].id[0], 1);
    EXPECT_EQ(g[0].in.bytes, 500u);
    EXPECT_EQ(g[0].out.bytes, 0u);
    EXPECT_EQ(g[1].id[0], 3);
    EXPECT_EQ(g[1].in.bytes, 300u);

    // Flow 1 was dropped and counted anew (its totals fell): all of it is new.
    // Flow 2 left the table and comes back later: new again.
    g = growth.Update({Flow(1, 100, 0), Flow(3, 300, 0)});
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].in.bytes, 100u);
    g = growth.Update({Flow(2, 0, 400)});
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].out.bytes, 400u);
}

namespace {

// The counted traffic of one read, one call per direction, as the usage
// record hands it on; every byte charged.
void Count(CAppUsageRecorder& recorder, const AppTraffic& total)
{
    const HourNumber hour = FirstHourOf(kToday) + 10;
    if (total.in.bytes != 0 || total.in.datagrams != 0)
        recorder.OnCounted(hour, {total.in.bytes, 0, total.in.datagrams, 0, total.in.bytes});
    if (total.out.bytes != 0 || total.out.datagrams != 0)
        recorder.OnCounted(hour, {0, total.out.bytes, 0, total.out.datagrams, total.out.bytes});
}

// The rows as the file keeps them (what still waits for a name under "기타"),
// and their charged bytes together.
std::map<std::string, AppTraffic> KeptRows(CAppUsageRecorder& recorder, MemoryUsageStorage& storage,
                                           uint64_t* charged)
{
    EXPECT_EQ(recorder.Flush(kToday), std::nullopt);
    std::map<std::string, AppTraffic> rows;
    *charged = 0;
    if (!storage.file)
        return rows;
    const AppUsageText text = ParseAppUsageText(*storage.file);
    EXPECT_EQ(text.problem, UsageText::None);
    for (const AppDayRow& row : text.rows) {
        AppTraffic& t = rows[row.app];
        t.in.bytes += row.counts.nDownBytes;
        t.in.datagrams += row.counts.nDownDatagrams;
        t.out.bytes += row.counts.nUpBytes;
        t.out.datagrams += row.counts.nUpDatagrams;
        *charged += row.counts.nChargedBytes;
    }
    return rows;
}

} // namespace

TEST(AppUsageRecorder, RowsAddUpToTheTotalWithTheRestUnderOther)
{
    struct Case
    {
        const char* what;
        AppTraffic total;
        std::map<std::string, AppTraffic> named;
        std::map<std::string, AppTraffic> rows;
    };
    const Case cases[] = {
        {"all named",
         Traffic(1000, 600),
         {{"a", Traffic(1000, 0)}, {"b", Traffic(0, 600)}},
         {{"a", Traffic(1000, 0)}, {"b", Traffic(0, 600)}}},
        {"unnamed traffic with the rest",
         Traffic(1500, 900),
         {{"a", Traffic(1200, 0)}, {"", Traffic(0, 600)}},
         {{"a", Traffic(1200, 0)}, {kOtherApplication, Traffic(300, 900)}}},
        {"traffic named like the rest stays there",
         Traffic(100, 0),
         {{kOtherApplication, Traffic(100, 0)}},
         {{kOtherApplication, Traffic(100, 0)}}},
        // Flows read after the totals could hold more than they: never more
        // than the total is put in rows.
        {"named beyond the total is clamped",
         Traffic(500, 0),
         {{"a", Traffic(400, 0)}, {"b", Traffic(400, 0)}},
         {{"a", Traffic(400, 0)}, {"b", Traffic(100, 0)}}},
        {"nothing", Traffic(0, 0), {}, {}},
    };
    for (const Case& c : cases) {
        MemoryUsageStorage storage;
        CAppUsageRecorder recorder(storage);
        recorder.Load(kToday);
        Count(recorder, c.total);
        recorder.EndRead(c.named);
        uint64_t charged = 0;
        EXPECT_EQ(KeptRows(recorder, storage, &charged), c.rows) << c.what;
        EXPECT_EQ(charged, c.total.in.bytes + c.total.out.bytes) << c.what;
    }
}

TEST(AppUsageRecorder, ReadsAccumulateAndTheRestWaitsForTheNextReadsNames)
{
    MemoryUsageStorage storage;
    CAppUsageRecorder recorder(storage);
    recorder.Load(kToday);
    Count(recorder, Traffic(1000, 0));
    recorder.EndRead({{"a", Traffic(800, 0)}});
    // The next read names what the last one could not first, then its own.
    Count(recorder, Traffic(500, 300));
    recorder.EndRead({{"a", Traffic(500, 300)}});
    const std::map<std::string, AppTraffic> rows{{"a", Traffic(1300, 300)},
                                                 {kOtherApplication, Traffic(200, 0)}};
    uint64_t charged = 0;
    EXPECT_EQ(KeptRows(recorder, storage, &charged), rows);
    EXPECT_EQ(charged, 1800u);
}
