// The meter model keeps usage by the hour: what goes in under the counting
// rule, when it reaches the file, the projection alert and problems.
#include "FakePorts.h"
#include "MemoryUsageStorage.h"
#include "TrayTip.h"

#include <gtest/gtest.h>

namespace {

// A model that keeps its usage in memory.
struct UsageWorld : ModelWorld
{
    // Points the usage storage at the in-memory disk before Start(), so the model started here
    // uses it and the tests can set or read disk.file and disk.bFails.
    UsageWorld()
    {
        usage = &disk;
        Start();
    }
    // Totals the half-open range [h, h + 1) of December 2026, so Hour(14, 10) is exactly 10:00 to
    // 11:00 on the 14th, the hour the clock starts in.
    UsageCounts Hour(int day, int hour) const
    {
        const HourNumber h = FirstHourOf(DayFromDate(2026, 12, day)) + hour;
        return model->Usage()->History().Total(h, h + 1);
    }

    MemoryUsageStorage disk;
};

} // namespace

TEST(MeterUsage, CountsUnderTheFeesRuleAndKeepsTheRawSplit)
{
    // UsageCounts holds in bytes, out bytes, in datagrams, out datagrams and charged bytes, in the
    // same order as the file rows. The IPv4-only download case charges only the 1000, yet the IPv6
    // 30 stays in the raw 1030. Paused and stopped keep nothing, and the other host's 7000 shows
    // in no field.
    struct Case
    {
        const char* name;
        int32_t nRunState;
        int nDirection;
        bool bIpv6;
        UsageCounts expected;
    } cases[] = {
        // Each case: 1000 bytes in over IPv4, 200 out over IPv4, 30 in over
        // IPv6, 7000 of another host's.
        {"running, all", RUN_RUNNING, DIR_ALL, true, {1030, 200, 2, 1, 1230}},
        {"running, upload", RUN_RUNNING, DIR_UPLOAD, true, {1030, 200, 2, 1, 200}},
        {"running, download, IPv4 only", RUN_RUNNING, DIR_DOWNLOAD, false, {1030, 200, 2, 1, 1000}},
        {"paused", RUN_PAUSED, DIR_ALL, true, {}},
        {"stopped", RUN_STOPPED, DIR_ALL, true, {}},
    };
    for (const Case& c : cases) {
        UsageWorld w;
        EditSettings(*w.model, [&](MeterSettings& s) {
            s.nDirection = c.nDirection;
            s.captureChoice.bIpv6 = c.bIpv6;
        });
        EditState(*w.model, [&](MeterState& s) { s.nRunState = c.nRunState; });
        w.model->OnDatagram(1000, PacketDirection::Incoming, IpVersion::V4);
        w.model->OnDatagram(200, PacketDirection::Outgoing, IpVersion::V4);
        w.model->OnDatagram(30, PacketDirection::Incoming, IpVersion::V6);
        w.model->OnDatagram(7000, PacketDirection::OtherHost, IpVersion::V4, 9);
        EXPECT_EQ(w.Hour(14, 10), c.expected) << c.name;
        // The fee counts exactly the charged bytes.
        EXPECT_EQ(w.model->State().nUnits * 4096 + w.model->State().nCarryBytes,
                  int64_t(c.expected.nChargedBytes))
            << c.name;
    }
}

// Ended hours are written at the update tick, and the running hour only when a command such as
// PauseMeasuring saves; rows follow a header line and are tab-separated.
TEST(MeterUsage, EndedHoursAtTheTickEverythingAtEachCommand)
{
    UsageWorld w;
    w.model->StartMeasuring();
    w.model->OnDatagram(1000, PacketDirection::Incoming, IpVersion::V4, 3);
    w.model->OnUpdateTick();
    EXPECT_FALSE(w.disk.file) << "the hour goes on: nothing written";
    w.clock.SetLocal(2026, 12, 14, 11, 0);
    w.model->OnDatagram(500, PacketDirection::Outgoing, IpVersion::V4, 1);
    // 11:00 ended hour 10, so this tick writes it; hour 11's 500 bytes stay in memory.
    w.model->OnUpdateTick();
    EXPECT_EQ(w.disk.file, "gavelstrand-usage 1\n2026-12-14 10\t1000\t0\t3\t0\t1000\n");
    w.model->PauseMeasuring();
    EXPECT_EQ(w.disk.file, "gavelstrand-usage 1\n2026-12-14 10\t1000\t0\t3\t0\t1000\n"
                           "2026-12-14 11\t0\t500\t0\t1\t500\n");

    // Read back at the next start.
    w.model->SaveAndFreeze();
    w.Start();
    EXPECT_EQ(w.Hour(14, 11), (UsageCounts{0, 500, 0, 1, 500}));
}

// Writes fail after the start, so PauseMeasuring and StartMeasuring both fail to save. The
// listener still hears of it once, and the kept counts reach the file at the first write that
// succeeds.
TEST(MeterUsage, FailedWritesAreToldOnce)
{
    UsageWorld w;
    w.model->StartMeasuring();
    w.disk.bFails = true;
    w.model->OnDatagram(1000, PacketDirection::Incoming, IpVersion::V4);
    w.model->PauseMeasuring();
    w.model->StartMeasuring();
    ASSERT_EQ(w.listener.failures.size(), 1u);
    // The model's fixed text, a newline, then the storage's error text.
    EXPECT_EQ(w.listener.failures[0],
              "사용량 기록을 저장할 수 없습니다. 다음에 다시 저장합니다.\ndisk full");
    w.disk.bFails = false;
    w.model->PauseMeasuring();
    EXPECT_NE(w.disk.file->find("2026-12-14 10\t1000"), std::string::npos);
}

// Extra units over the 100 base units cost the default unit fee of 1 each.
TEST(MeterUsage, ProjectionAlertOncePerPeriod)
{
    UsageWorld w;
    EditSettings(*w.model, [](MeterSettings& s) {
        s.nFeeMode = FEE_BASE_PACKAGE;
        s.nBaseUnits = 100;
        s.nBaseFee = 1000;
    });
    w.model->StartMeasuring();
    // 10 hours into a 30-day period; a rate is taken over a day at least.
    EditState(*w.model, [](MeterState& s) { s.nUnits = 3; });
    // Only 10 hours have passed, so the rate is per day: 3 + 3 × (29 + 14/24) = 91.75, kept as 91,
    // under 100.
    w.model->OnUpdateTick(); // heading for 91 units: within the base units
    EXPECT_TRUE(w.listener.alerts.empty());
    EditState(*w.model, [](MeterState& s) { s.nUnits = 20; });
    w.model->OnUpdateTick();
    ASSERT_EQ(w.listener.alerts.size(), 1u);
    // 20 + 20 × 29.583 = 611.67, kept as 611; the fee is 1000 plus 511 extra units, 1511.
    const FeeProjection p = *w.model->Projection();
    EXPECT_EQ(p.nUnitsAtPeriodRate, 611); // 20 + 20 × 29 days 14 hours
    EXPECT_EQ(p.nFeeAtPeriodRate, 1000 + 611 - 100);
    EXPECT_EQ(w.listener.alerts[0], "Gavelstrand: 이대로 쓰면 이번 기간 요금이 예상 1511원으로 "
                                    "기본 요금 1000원을 넘습니다.");
    w.model->OnUpdateTick();
    // The period's alert mark is kept through SaveAndFreeze and Start, so the tick after the
    // restart raises none.
    w.model->SaveAndFreeze();
    w.Start();
    w.model->OnUpdateTick();
    EXPECT_TRUE(w.listener.alerts.empty()) << "not again after a restart";
}

// The projected fee is appended to the tray tip only while measuring runs.
TEST(MeterUsage, TrayTipShowsProjectionOnlyWhileRunning)
{
    UsageWorld w;
    EditSettings(*w.model, [](MeterSettings& s) {
        s.nFeeMode = FEE_BASE_PACKAGE;
        s.nBaseUnits = 100;
        s.nBaseFee = 1000;
    });
    w.model->StartMeasuring();
    EditState(*w.model, [](MeterState& s) { s.nUnits = 20; });
    w.model->OnUpdateTick();
    ASSERT_TRUE(w.model->Projection());
    const std::string fee = "Gavelstrand\n" + std::to_string(w.model->Fee()) + "원";
    EXPECT_EQ(TrayTipText(*w.model), fee + ", 예상 1511원");
    w.model->PauseMeasuring();
    EXPECT_EQ(TrayTipText(*w.model), fee) << "no projection while paused";
    w.model->StartMeasuring();
    w.model->OnUpdateTick();
    EXPECT_EQ(TrayTipText(*w.model), fee + ", 예상 1511원") << "back once it runs again";
}

// A file that does not parse gives one problem at start, naming the reason and the move to
// usage.tsv.bad.
TEST(MeterUsage, DamagedRecordIsReportedAtStart)
{
    UsageWorld w;
    w.disk.file = "not a usage file\n";
    w.Start();
    ASSERT_EQ(w.problems.size(), 1u);
    EXPECT_EQ(w.problems[0], "사용량 기록을 다 읽지 못했습니다.\nnot a usage file: not a usage "
                             "file; moved to usage.tsv.bad");
}

// The carrier's count: the period's count becomes it, the difference is a
// row of usage.tsv that survives a restart and a rewrite, the hours plus the
// adjustments make the count, and the closing history line holds it.
TEST(MeterUsage, CarrierCorrectionIsAnAdjustmentRow)
{
    // Unit size 1000 reads units straight off bytes (123456 bytes are 123 units), and billing day
    // 1 runs the period from 1 December to 1 January.
    UsageWorld w;
    EditSettings(*w.model, [](MeterSettings& s) {
        s.nUnitSize = 1000;
        s.nBillingDay = 1;
    });
    CMeterModel& m = *w.model;
    // SetUsedBytes returns an empty string on success and a message on refusal, as here while
    // stopped.
    EXPECT_NE(m.SetUsedBytes(5000), ""); // stopped: refused, nothing changes
    EXPECT_EQ(m.State().nUnits, 0);
    m.StartMeasuring();
    w.Count(123456);
    m.OnUpdateTick();
    EXPECT_EQ(m.SetUsedBytes(-1).empty(), false);
    EXPECT_EQ(m.SetUsedBytes(kMaxKeptBytes + 1).empty(), false);
    EXPECT_EQ(m.State().nUnits, 123);

    struct Step
    {
        int64_t carrier;
        int64_t adjustment;
    };
    // Each adjustment is the carrier count less the count before it: 200500 - 123456 = 77044, then
    // 150000 - 200500 = -50500.
    const Step steps[] = {{200500, 200500 - 123456}, {150000, 150000 - 200500}};
    for (const Step& step : steps) {
        EXPECT_EQ(m.SetUsedBytes(step.carrier), "");
        EXPECT_EQ(m.State().nUnits, step.carrier / 1000);
        EXPECT_EQ(m.State().nCarryBytes, step.carrier % 1000);
        EXPECT_EQ(m.Fee(), step.carrier / 1000);
        ASSERT_FALSE(m.Usage()->History().Adjustments().empty());
        EXPECT_EQ(m.Usage()->History().Adjustments().back().nBytes, step.adjustment);
    }
    // Each correction is written at once as an adjust row stamped with the current hour.
    EXPECT_NE(w.disk.file->find("adjust\t2026-12-14 10\t77044\n"), std::string::npos)
        << *w.disk.file;
    EXPECT_NE(w.disk.file->find("adjust\t2026-12-14 10\t-50500\n"), std::string::npos);
    w.Count(7000);
    m.SaveNow();

    // Charged hours 123456 + 7000 = 130456 plus adjustments 77044 - 50500 = 26544 make 157000, the
    // count the model holds.
    auto hoursPlusAdjustments = [&w] {
        const CUsageHistory& h = w.model->Usage()->History();
        const HourNumber from = FirstHourOf(DayFromDate(2026, 12, 1));
        const HourNumber to = FirstHourOf(DayFromDate(2027, 1, 1));
        return int64_t(h.Total(from, to).nChargedBytes) + h.AdjustedBytes(from, to);
    };
    EXPECT_EQ(hoursPlusAdjustments(), 157000);

    // A restart reads the rows back; the period's close holds the adjusted count.
    CMeterModel& again = w.Start();
    EXPECT_EQ(again.Usage()->History().Adjustments().size(), 2u);
    EXPECT_EQ(hoursPlusAdjustments(), 157000);
    EXPECT_EQ(again.State().nUnits, 157);
    // Ten minutes into 1 January the December period closes with the adjusted 157000 bytes and 157
    // units.
    w.clock.SetLocal(2027, 1, 1, 0, 10);
    again.OnUpdateTick();
    ASSERT_EQ(w.listener.closed.size(), 1u);
    EXPECT_EQ(w.listener.closed[0].nBytes, 157000);
    EXPECT_EQ(w.listener.closed[0].nUnits, 157);
}
