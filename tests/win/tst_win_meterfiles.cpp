// The meter model on the Windows files: a measurement that crosses its
// billing day closes the period into history.tsv in the Linux format, the
// allowance and projection alerts are given once and not again after a
// restart from the files, and usage.tsv holds the hours counted.
#include "DurableFile.h"
#include "KeptUsageFile.h"
#include "TestFolder.h"
#include "TrayTip.h"
#include "WinText.h"

#include "FakePorts.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kHourMs = 3600 * 1000;
constexpr int32_t kUnit = 4096;

std::string Read(const std::wstring& path)
{
    return ReadWholeFile(path, 1 << 20).data;
}

// The program's files in a folder of their own, and the model on them.
struct WinFilesWorld
{
    explicit WinFilesWorld(const TestFolder& dir)
        : store(DiskFiles(), {Narrow(dir / L"settings.ini"), Narrow(dir / L"state"),
                              Narrow(dir / L"history.tsv"), Narrow(dir / L"usage.tsv"),
                              Narrow(dir / L"apps.tsv")}),
          usage(DiskFiles(), store.Paths().usage)
    {
    }
    // Starts the program anew on the files.
    CMeterModel& Start()
    {
        if (model)
            model->SaveAndFreeze(); // what the exit does
        model = std::make_unique<CMeterModel>(store, clock, clock);
        listener = RecordingListener{};
        model->SetListener(&listener);
        model->KeepUsage(usage);
        problems = model->RestoreAtStart();
        for (std::string& problem : model->LoadUsage())
            problems.push_back(std::move(problem));
        return *model;
    }

    CKeptFiles store;
    CKeptUsageFile usage;
    FakeClock clock;
    RecordingListener listener;
    std::unique_ptr<CMeterModel> model;
    std::vector<std::string> problems;
};

bool Has(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

TEST(WinMeterFiles, ABillingDayClosesIntoTheFilesAndAlertsAreGivenOnce)
{
    struct Case
    {
        const char* name;
        int nBillingDay;
        int year, month, day; // the last day of the period, from 22:00 on
        int nextYear, nextMonth, nextDay;
    } cases[] = {
        {"매월 15일", 15, 2026, 12, 14, 2026, 12, 15},
        {"매월 1일, the year turns", 1, 2026, 12, 31, 2027, 1, 1},
        {"매월 말일, a leap year", BILLING_LAST_DAY, 2028, 2, 28, 2028, 2, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder dir;
        WinFilesWorld w(dir);
        w.clock.SetLocal(c.year, c.month, c.day, 22, 0);
        CMeterModel& first = w.Start();
        EXPECT_TRUE(w.problems.empty());
        MeterSettings tariff;
        tariff.nFeeMode = FEE_BASE_PACKAGE;
        tariff.nBaseUnits = 100;
        tariff.nBaseFee = 1000;
        tariff.fUnitFee = 10.0f;
        tariff.nBillingDay = c.nBillingDay;
        first.ApplySettings(tariff);
        first.StartMeasuring();

        // 40 units in at 22:00, 45 and 20 out at 23:00: past 80 %, then 100 %
        // of the base units, and heading beyond the base fee.
        first.OnDatagram(40 * kUnit, PacketDirection::Incoming, IpVersion::V4, 40);
        w.clock.Pass(kHourMs, first);
        first.OnUpdateTick();
        first.OnDatagram(45 * kUnit, PacketDirection::Outgoing, IpVersion::V4, 45);
        first.OnUpdateTick();
        first.OnDatagram(20 * kUnit, PacketDirection::Outgoing, IpVersion::V4, 20);
        first.OnUpdateTick();
        EXPECT_EQ(w.listener.alerts.size(), 3u);
        EXPECT_TRUE(Has(w.listener.alerts, "80%를 썼습니다: 85 / 100"));
        EXPECT_TRUE(Has(w.listener.alerts, "기본 패킷 100개를 모두 썼습니다"));
        EXPECT_TRUE(Has(w.listener.alerts, "이대로 쓰면"));

        // A restart from the files: nothing said again, the count and the
        // record are back, and the tip projects from the record.
        CMeterModel& second = w.Start();
        EXPECT_TRUE(w.problems.empty());
        second.OnUpdateTick();
        EXPECT_TRUE(w.listener.alerts.empty());
        EXPECT_EQ(second.State().nUnits, 105);
        const LocalSeconds now = w.clock.LocalMs() / 1000;
        EXPECT_EQ(RecentCharged(second.Usage()->History(), now, kUnit).nUnits, 105);
        const std::optional<FeeProjection> projection = second.Projection();
        ASSERT_TRUE(projection);
        EXPECT_NE(TrayTipText(second).find("1050원, 예상 " +
                                           std::to_string(projection->nFeeAtPeriodRate) + "원"),
                  std::string::npos)
            << TrayTipText(second);

        // Midnight: the period closes into history.tsv as on Linux.
        w.clock.Pass(kHourMs + 500, second);
        second.OnUpdateTick();
        ASSERT_EQ(w.listener.closed.size(), 1u);
        const ClosedPeriod closed = w.listener.closed[0];
        const DayNumber lastDay = DayFromDate(c.year, c.month, c.day);
        EXPECT_EQ(closed, (ClosedPeriod{lastDay, lastDay, 105, 105 * kUnit, 1050}));
        EXPECT_EQ(Read(dir / L"history.tsv"), "gavelstrand-history 1\n" + FormatDay(lastDay) +
                                                  "\t" + FormatDay(lastDay) +
                                                  "\t105\t430080\t1050\n");
        EXPECT_EQ(Read(dir / L"history.tsv"), HistoryAppendText(closed, true));

        // The new period counts from 0 and alerts afresh.
        second.OnDatagram(10 * kUnit, PacketDirection::Incoming, IpVersion::V4, 10);
        second.OnUpdateTick();
        second.SaveNow();
        MeterState state;
        ASSERT_EQ(w.store.LoadState(kUnit, state).outcome, StoreLoad::Loaded);
        EXPECT_EQ(state.nUnits, 10);
        EXPECT_EQ(state.nRunState, RUN_RUNNING);
        EXPECT_EQ(state.nPeriodStart, DayFromDate(c.nextYear, c.nextMonth, c.nextDay));
        EXPECT_EQ(state.nLastPeriodFee, 1050);

        // usage.tsv, read afresh, holds the three hours as counted.
        CKeptUsageFile disk(DiskFiles(), Narrow(dir / L"usage.tsv"));
        CUsageHistory record(disk);
        EXPECT_TRUE(record.Load(DayFromDate(c.nextYear, c.nextMonth, c.nextDay)).empty());
        const HourNumber ten = FirstHourOf(lastDay) + 22;
        EXPECT_EQ(record.Buckets(), (std::vector<UsageBucket>{
                                        {ten, false, {40 * kUnit, 0, 40, 0, 40 * kUnit}},
                                        {ten + 1, false, {0, 65 * kUnit, 0, 65, 65 * kUnit}},
                                        {ten + 2, false, {10 * kUnit, 0, 10, 0, 10 * kUnit}},
                                    }));
        EXPECT_EQ(FilesIn(dir.Path()), L"history.tsv settings.ini state usage.tsv");
    }
}

} // namespace
