// The hourly record as the meter keeps it: what goes in, when it reaches the
// file, and the projection alert.
#include "UsageRecorder.h"

#include "MemoryUsageStorage.h"

#include <gtest/gtest.h>

namespace {

const DayNumber kDay = DayFromDate(2026, 12, 14);

LocalSeconds At(int hour, int minute, int second = 0)
{
    return kDay * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

// Members are built in declaration order, so storage and now exist before usage takes them. The
// clock lambda reads now on each call, so a test moves time by assigning to it.
struct Recorder
{
    MemoryUsageStorage storage;
    LocalSeconds now = At(10, 15);
    CUsageRecorder usage{storage, [this] { return now; }};
};

// Billing day 1 makes the alert test's period run from Dec 1 to Jan 1.
MeterSettings Package()
{
    MeterSettings s;
    s.nFeeMode = FEE_BASE_PACKAGE;
    s.nBillingDay = 1;
    return s;
}

} // namespace

// Other-host traffic is dropped. Counts are bytes in, bytes out, datagrams in, datagrams out and
// charged bytes: 300 + 50 bytes out, and 1000 + 50 charged from the two charged calls.
TEST(UsageRecorder, SortsTrafficByDirectionAndCharge)
{
    Recorder r;
    r.usage.Load();
    r.usage.OnTraffic(1000, 2, PacketDirection::Incoming, true);
    r.usage.OnTraffic(300, 1, PacketDirection::Outgoing, false);
    r.usage.OnTraffic(50, 1, PacketDirection::Outgoing, true);
    r.usage.OnTraffic(7000, 5, PacketDirection::OtherHost, false);
    ASSERT_EQ(r.usage.History().Buckets().size(), 1u);
    EXPECT_EQ(r.usage.History().Buckets()[0].counts, (UsageCounts{1000, 350, 2, 2, 1050}));
}

// An hour is written when a tick lands in a later hour. A save also writes the open hour, and once
// that is written a later tick with no new traffic writes nothing.
TEST(UsageRecorder, HoursReachTheFileWhenTheyEndOrAtASave)
{
    Recorder r;
    r.usage.Load();
    r.usage.OnTraffic(1000, 1, PacketDirection::Incoming, true);
    r.now = At(10, 59, 59);
    EXPECT_EQ(r.usage.Tick(), std::nullopt);
    EXPECT_EQ(r.storage.nWrites, 0); // the hour goes on: no write
    r.now = At(11, 0);
    EXPECT_EQ(r.usage.Tick(), std::nullopt);
    EXPECT_EQ(r.storage.file, "gavelstrand-usage 1\n2026-12-14 10\t1000\t0\t1\t0\t1000\n");

    r.usage.OnTraffic(5, 1, PacketDirection::Outgoing, false);
    EXPECT_EQ(r.usage.Save(), std::nullopt);
    EXPECT_NE(r.storage.file->find("2026-12-14 11\t0\t5\t0\t1\t0\n"), std::string::npos);
    const int writes = r.storage.nWrites;
    r.now = At(12, 30);
    EXPECT_EQ(r.usage.Tick(), std::nullopt);
    EXPECT_EQ(r.storage.nWrites, writes); // nothing new: no write
}

// Only the tick that hits a failed write reports it. Later ticks wait a minute, retry and return
// nothing while the write still fails, but a save tries at once.
TEST(UsageRecorder, FailuresAreSaidOnceAndRetriedAfterAMinute)
{
    Recorder r;
    r.usage.Load();
    r.usage.OnTraffic(1000, 1, PacketDirection::Incoming, true);
    r.storage.bFails = true;
    r.now = At(11, 0);
    EXPECT_EQ(r.usage.Tick(), "disk full");
    EXPECT_EQ(r.storage.nWrites, 1);
    r.now = At(11, 0, 59);
    EXPECT_EQ(r.usage.Tick(), std::nullopt);
    EXPECT_EQ(r.storage.nWrites, 1);
    r.now = At(11, 1);
    EXPECT_EQ(r.usage.Tick(), std::nullopt); // still failing: not said again
    EXPECT_EQ(r.storage.nWrites, 2);
    r.storage.bFails = false;
    EXPECT_EQ(r.usage.Save(), std::nullopt); // a save tries at once
    EXPECT_EQ(r.storage.nWrites, 3);
    EXPECT_NE(r.storage.file->find("2026-12-14 10\t1000"), std::string::npos);
}

TEST(UsageRecorder, ReadsBackWhatWasSaved)
{
    Recorder r;
    r.usage.Load();
    r.usage.OnTraffic(1000, 1, PacketDirection::Incoming, true);
    ASSERT_EQ(r.usage.Save(), std::nullopt);

    // A second recorder on the same storage reads the saved hours back equal, and Load returns an
    // empty result.
    CUsageRecorder again(r.storage, [&] { return r.now; });
    EXPECT_TRUE(again.Load().empty());
    EXPECT_EQ(again.History().Buckets(), r.usage.History().Buckets());
}

// The alert fires the first time a package's projected fee passes the base fee in a period, and
// this is kept in storage, so a restarted recorder stays quiet for that start. A new start still
// fires when the write fails, reporting the failure through problem, and then does not fire again.
// A per-unit tariff does not fire.
TEST(UsageRecorder, ProjectionAlertOncePerPeriodAcrossRestarts)
{
    Recorder r;
    r.usage.Load();
    const DayNumber start = DayFromDate(2026, 12, 1);
    const DayNumber next = DayFromDate(2027, 1, 1);
    std::string problem;
    // 13 days and 10 hours in: 8000 units head for about 18,500, inside the
    // 20,000 base units; 10,000 head for about 23,000.
    const FeeProjection under = r.usage.Projection(Package(), 8000, start);
    EXPECT_EQ(under.nFeeAtPeriodRate, 14000);
    EXPECT_FALSE(r.usage.TakeProjectionAlert(Package(), under, start, problem));

    const FeeProjection over = r.usage.Projection(Package(), 10000, start);
    EXPECT_GT(over.nFeeAtPeriodRate, 14000);
    EXPECT_TRUE(r.usage.TakeProjectionAlert(Package(), over, start, problem));
    EXPECT_FALSE(r.usage.TakeProjectionAlert(Package(), over, start, problem));
    EXPECT_EQ(problem, "");

    CUsageRecorder restarted(r.storage, [&] { return r.now; });
    restarted.Load();
    EXPECT_FALSE(restarted.TakeProjectionAlert(Package(), over, start, problem));
    r.storage.bFails = true;
    EXPECT_TRUE(restarted.TakeProjectionAlert(Package(), over, next, problem));
    EXPECT_EQ(problem, "disk full");
    EXPECT_FALSE(restarted.TakeProjectionAlert(Package(), over, next, problem));

    MeterSettings perUnit = Package();
    perUnit.nFeeMode = FEE_PER_UNIT;
    EXPECT_FALSE(restarted.TakeProjectionAlert(perUnit, over, DayFromDate(2027, 2, 1), problem));
}
