// The kept usage by day and application: survives a restart, a failed write
// loses and duplicates nothing, a file that is not ours is moved aside,
// another version's file is left alone, written when the usage is.
#include "AppUsageHistory.h"
#include "MemoryUsageStorage.h"
#include "UsageRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Every test here takes this as today, and the literal files below spell the same date as
// 2026-12-15.
const DayNumber kToday = *ParseDay("2026-12-15");

// One datagram is made per hundred bytes, in the order down bytes, up bytes, down datagrams, up
// datagrams, charged bytes, so Counts(1000, 200, 1000) has 10 down and 2 up datagrams.
UsageCounts Counts(uint64_t down, uint64_t up, uint64_t charged)
{
    return {down, up, down / 100, up / 100, charged};
}

} // namespace

TEST(AppUsageHistory, KeptAcrossARestart)
{
    MemoryUsageStorage storage;
    {
        CAppUsageHistory history(storage);
        EXPECT_TRUE(history.Load(kToday).empty());
        // Two adds for the same day and application sum into one row: 1000 + 500 down, 200 up and
        // 1500 charged, as the rows read back after the restart show.
        history.Add(kToday, "firefox", Counts(1000, 200, 1000));
        history.Add(kToday, "firefox", Counts(500, 0, 500));
        history.Add(kToday - 1, "기타", Counts(300, 100, 300));
        history.Add(kToday, "a\tb", Counts(100, 0, 100)); // a tab cannot split the line
        std::string error;
        ASSERT_TRUE(history.Flush(kToday, error)) << error;
    }
    // The version line with its newline is exactly 19 characters, so this compares the whole
    // header and nothing of the first row.
    EXPECT_EQ(storage.file->substr(0, 19), "gavelstrand-apps 1\n");
    CAppUsageHistory again(storage);
    EXPECT_TRUE(again.Load(kToday).empty());
    // Rows come back with the earlier day first and then today's applications by name, and the tab
    // in "a\tb" is read back as a space.
    const std::vector<AppDayRow> rows{{kToday - 1, "기타", Counts(300, 100, 300)},
                                      {kToday, "a b", Counts(100, 0, 100)},
                                      {kToday, "firefox", Counts(1500, 200, 1500)}};
    EXPECT_EQ(again.Rows(), rows);
    const std::map<std::string, UsageCounts> today{{"a b", Counts(100, 0, 100)},
                                                   {"firefox", Counts(1500, 200, 1500)}};
    // ByApp sums from the first day up to but not including the second, so kToday to kToday + 1 is
    // today alone. The wider range below also takes in yesterday's row, three applications in all.
    EXPECT_EQ(again.ByApp(kToday, kToday + 1), today);
    EXPECT_EQ(again.ByApp(kToday - 5, kToday + 1).size(), 3u);
}

TEST(AppUsageHistory, AFailedWriteLosesAndDuplicatesNothing)
{
    MemoryUsageStorage storage;
    CAppUsageHistory history(storage);
    history.Load(kToday);
    history.Add(kToday, "app", Counts(1000, 0, 1000));
    std::string error;
    ASSERT_TRUE(history.Flush(kToday, error));
    const std::string before = *storage.file;

    history.Add(kToday, "app", Counts(500, 0, 500));
    storage.bFails = storage.bReplaceFails = true;
    EXPECT_FALSE(history.Flush(kToday, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(*storage.file, before); // the old file stands
    // The 500 added since the last good write are still held as unsaved, not dropped.
    EXPECT_TRUE(history.HasUnsaved());

    storage.bFails = storage.bReplaceFails = false;
    // The retry writes the held 500 onto the 1000 already saved, and a fresh history reading the
    // file as a restart would then sees one row of 1500.
    ASSERT_TRUE(history.Flush(kToday, error));
    CAppUsageHistory again(storage);
    again.Load(kToday);
    ASSERT_EQ(again.Rows().size(), 1u);
    EXPECT_EQ(again.Rows()[0].counts, Counts(1500, 0, 1500)); // once, not twice
}

TEST(AppUsageHistory, UnusableFilesMovedAsideAndBadLinesLeftOut)
{
    struct Case
    {
        const char* what;
        std::string file;
        bool movedAside;
        size_t rows;
    };
    // The first three files have no usable version line (another header, the usage file's header,
    // or nothing), so they are moved aside and give no rows. The last file has the right header,
    // one line with too few fields and one with month 13, so two rows are kept and the file stays
    // in place.
    const Case cases[] = {
        {"somebody else's file", "hello\n2026-12-15\tx\t1\t2\t3\t4\t5\n", true, 0},
        {"usage.tsv in its place", "gavelstrand-usage 1\n", true, 0},
        {"empty", "", true, 0},
        {"a damaged line among good ones",
         "gavelstrand-apps 1\n2026-12-15\tx\t1\t2\t3\t4\t5\n2026-12-15\ty\t1\t2\n"
         "2026-13-40\tz\t1\t2\t3\t4\t5\n2026-12-14\tw\t1\t2\t3\t4\t5\n",
         false, 2},
    };
    for (const Case& c : cases) {
        MemoryUsageStorage storage;
        storage.file = c.file;
        CAppUsageHistory history(storage);
        const std::vector<std::string> problems = history.Load(kToday);
        EXPECT_EQ(storage.nMovedAside, c.movedAside ? 1 : 0) << c.what;
        // Each case gives one problem entry, even the file with two bad lines.
        EXPECT_EQ(problems.size(), 1u) << c.what;
        EXPECT_EQ(history.Rows().size(), c.rows) << c.what;
    }
}

TEST(AppUsageHistory, OldDaysDroppedWhenWritten)
{
    MemoryUsageStorage storage;
    CAppUsageHistory history(storage);
    history.Load(kToday);
    // A row exactly kKeptDays before today is dropped when written and one a day later is kept.
    // The drop shows in Rows() too, not only in the file.
    history.Add(kToday - CAppUsageHistory::kKeptDays, "old", Counts(100, 0, 100));
    history.Add(kToday - CAppUsageHistory::kKeptDays + 1, "kept", Counts(100, 0, 100));
    std::string error;
    ASSERT_TRUE(history.Flush(kToday, error));
    ASSERT_EQ(history.Rows().size(), 1u);
    EXPECT_EQ(history.Rows()[0].app, "kept");
}

TEST(AppUsageRecorder, CountedTrafficSplitAmongApplicationsAndTheRest)
{
    MemoryUsageStorage storage;
    CAppUsageRecorder recorder(storage);
    recorder.Load(kToday);
    const HourNumber hour = FirstHourOf(kToday) + 10;
    // Downloads charged, uploads not: 10,000 bytes down, 3,000 up counted.
    recorder.OnCounted(hour, {10000, 0, 100, 0, 10000});
    recorder.OnCounted(hour, {0, 3000, 0, 30, 0});
    AppTraffic browser{{6000, 60}, {1000, 10}};
    // Only 10000 - 6000 = 4000 down bytes are left after the browser, so greedy gets 4000 bytes,
    // 40 datagrams and 4000 charged.
    AppTraffic greedy{{9000, 90}, {0, 0}}; // more than is left: clamped
    // After this read, 2000 of the 3000 up bytes and 20 of the 30 datagrams are named by no
    // application and wait for the next read.
    recorder.EndRead({{"browser", browser}, {"greedy", greedy}});
    // The uploads no application was named for, not named by the next read
    // either: the rest's.
    recorder.EndRead({});
    // Nothing counted (paused), nothing waiting: nothing is anybody's.
    recorder.EndRead({{"browser", browser}});

    const std::vector<AppDayRow> rows{
        {kToday, "browser", {6000, 1000, 60, 10, 6000}},
        {kToday, "greedy", {4000, 0, 40, 0, 4000}},
        {kToday, kOtherApplication, {0, 2000, 0, 20, 0}},
    };
    // The expected rows are put in order of application name before comparing with Rows().
    std::vector<AppDayRow> sorted = rows;
    std::sort(sorted.begin(), sorted.end(),
              [](const AppDayRow& a, const AppDayRow& b) { return a.app < b.app; });
    EXPECT_EQ(recorder.History().Rows(), sorted);
    // Flush gives back an error only on failure, so an empty optional means the file was written.
    EXPECT_FALSE(recorder.Flush(kToday).has_value());
    // A written row is the day, the application and the five counts, separated by tabs and in the
    // same order as the counts.
    EXPECT_NE(storage.file->find("browser\t6000\t1000\t60\t10\t6000\n"), std::string::npos);
}

TEST(AppUsageHistory, AnotherVersionsFileIsNeitherReadWrittenNorMoved)
{
    // A higher and a lower version number both count as another version.
    for (const char* file : {"gavelstrand-apps 2\n2026-12-15\tx\t1\t2\t3\t4\t5\n",
                             "gavelstrand-apps 0\n2026-12-15\tx\t1\t2\t3\t4\t5\n"}) {
        MemoryUsageStorage storage;
        storage.file = file;
        CAppUsageHistory history(storage);
        const std::vector<std::string> problems = history.Load(kToday);
        ASSERT_EQ(problems.size(), 1u) << file;
        EXPECT_NE(problems[0].find("another version"), std::string::npos) << problems[0];
        EXPECT_TRUE(history.Rows().empty()) << file;
        EXPECT_TRUE(history.KeptInMemoryOnly());

        history.Add(kToday, "app", Counts(700, 0, 700));
        std::string error;
        // Flush reports success without writing, moving or replacing the other version's file,
        // because that file is not touched at all.
        EXPECT_TRUE(history.Flush(kToday, error)) << error;
        EXPECT_EQ(storage.file, file);
        EXPECT_EQ(storage.nWrites, 0);
        EXPECT_EQ(storage.nMovedAside, 0);
        // This run's rows are there to be shown.
        const std::vector<AppDayRow> rows{{kToday, "app", Counts(700, 0, 700)}};
        EXPECT_EQ(history.Rows(), rows);
    }
}

TEST(AppUsageHistory, AFileThatCannotBeReadIsNotOverwritten)
{
    MemoryUsageStorage storage;
    storage.file = "gavelstrand-apps 1\n2026-12-14\tapp\t100\t0\t1\t0\t100\n";
    const std::string before = *storage.file;
    storage.bReadFails = true;
    CAppUsageHistory history(storage);
    EXPECT_EQ(history.Load(kToday).size(), 1u);
    history.Add(kToday, "app", Counts(500, 0, 500));
    std::string error;
    // Writing now would lose the 2026-12-14 row that could not be read, so Flush fails with an
    // error and writes nothing.
    EXPECT_FALSE(history.Flush(kToday, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(storage.nWrites, 0);
    EXPECT_EQ(storage.file, before);

    // Readable again: its rows and this run's, each once.
    storage.bReadFails = false;
    // Once the file can be read, Flush reads it before writing, so the old row stays and the new
    // one follows it.
    ASSERT_TRUE(history.Flush(kToday, error)) << error;
    EXPECT_EQ(*storage.file, before + "2026-12-15\tapp\t500\t0\t5\t0\t500\n");
    CAppUsageHistory again(storage);
    EXPECT_TRUE(again.Load(kToday).empty());
    // Both histories now hold the same two rows, so the old row was taken in once and the new one
    // was written once.
    EXPECT_EQ(again.Rows(), history.Rows());
}

TEST(AppUsageRecorder, WrittenWhenTheUsageIsWritten)
{
    // Counts the companion flushes that returned an error.
    int appsFailures = 0;
    const DayNumber day = kToday;
    // Ten o'clock local time on the test day. The lambda below hands this variable to the usage
    // recorder, so moving it moves that recorder's clock.
    LocalSeconds now = day * kSecondsPerDay + 10 * 3600;
    MemoryUsageStorage usageFile, appsFile;
    CUsageRecorder usage(usageFile, [&] { return now; });
    CAppUsageRecorder apps(appsFile);
    // The first callback passes each counted hour's counts to the application recorder. The second
    // runs when the usage is written, flushes the application rows in the same step, and counts
    // any error it returns.
    usage.SetCompanion([&](HourNumber hour, const UsageCounts& c) { apps.OnCounted(hour, c); },
                       [&](DayNumber today) {
                           if (apps.Flush(today))
                               ++appsFailures;
                       });
    usage.Load();
    apps.Load(day);

    usage.OnTraffic(4000, 4, PacketDirection::Incoming, true);
    // The read names 3000 of the 4000 bytes counted. The other 1000 bytes and one of the four
    // datagrams are written under the rest.
    apps.EndRead({{"browser", AppTraffic{{3000, 3}, {0, 0}}}});
    now += 60;
    // A minute later the hour is still running, so Tick writes neither file.
    EXPECT_EQ(usage.Tick(), std::nullopt);
    EXPECT_FALSE(usageFile.file.has_value()); // the hour goes on: neither is written
    EXPECT_FALSE(appsFile.file.has_value());

    EXPECT_EQ(usage.Save(), std::nullopt);
    ASSERT_TRUE(usageFile.file && appsFile.file);
    EXPECT_EQ(*appsFile.file, "gavelstrand-apps 1\n"
                              "2026-12-15\tbrowser\t3000\t0\t3\t0\t3000\n"
                              "2026-12-15\t기타\t1000\t0\t1\t0\t1000\n");

    // A failed write of the usage by application: the usage is written, the
    // rows wait for the next write and are then in the file once.
    usage.OnTraffic(2000, 2, PacketDirection::Incoming, true);
    apps.EndRead({{"browser", AppTraffic{{2000, 2}, {0, 0}}}});
    // Only the application file's replace step fails, and the usage file is written as before.
    appsFile.bReplaceFails = true;
    const int usageWrites = usageFile.nWrites;
    EXPECT_EQ(usage.Save(), std::nullopt);
    EXPECT_EQ(appsFailures, 1);
    EXPECT_GT(usageFile.nWrites, usageWrites);
    appsFile.bReplaceFails = false;
    usage.OnTraffic(10, 1, PacketDirection::Outgoing, false);
    EXPECT_EQ(usage.Save(), std::nullopt);
    // The browser row holds 3000 + 2000 = 5000 bytes and 5 datagrams on a single line, so the held
    // 2000 were written once.
    EXPECT_NE(appsFile.file->find("browser\t5000\t0\t5\t0\t5000\n"), std::string::npos);
}

TEST(AppUsageRecorder, WhatAReadCountedAfterItsFlowsIsNamedByTheNext)
{
    MemoryUsageStorage storage;
    CAppUsageRecorder recorder(storage);
    recorder.Load(kToday);
    const HourNumber hour = FirstHourOf(kToday) + 8;
    // The first read's flows saw 600 of the 1,000 bytes its totals counted.
    recorder.OnCounted(hour, {1000, 0, 10, 0, 1000});
    // The read names 600 of the 1000 bytes counted, and 400 bytes with 4 datagrams wait for the
    // next read.
    recorder.EndRead({{"app", AppTraffic{{600, 6}, {0, 0}}}});
    // Written now, the file adds up: what waits is under the rest.
    EXPECT_FALSE(recorder.Flush(kToday).has_value());
    // The waiting 400 appear under the rest only in what is written. In memory they still wait to
    // be named.
    EXPECT_EQ(*storage.file, "gavelstrand-apps 1\n"
                             "2026-12-15\tapp\t600\t0\t6\t0\t600\n"
                             "2026-12-15\t기타\t400\t0\t4\t0\t400\n");
    // The next read names those 400 and 500 more; 100 it counted wait.
    recorder.OnCounted(hour, {600, 0, 6, 0, 600});
    // The 900 named go first to the 400 waiting and then to 500 of this read's 600, so 100 wait.
    // The file then holds 600 + 900 = 1500 for app and 100 for the rest.
    recorder.EndRead({{"app", AppTraffic{{900, 9}, {0, 0}}}});
    EXPECT_FALSE(recorder.Flush(kToday).has_value());
    EXPECT_EQ(*storage.file, "gavelstrand-apps 1\n"
                             "2026-12-15\tapp\t1500\t0\t15\t0\t1500\n"
                             "2026-12-15\t기타\t100\t0\t1\t0\t100\n");
    // Named by nobody at the read after: the rest's for good.
    recorder.OnCounted(hour, {0, 50, 0, 1, 0});
    recorder.EndRead({});
    const std::vector<AppDayRow> rows{{kToday, "app", {1500, 0, 15, 0, 1500}},
                                      {kToday, kOtherApplication, {100, 0, 1, 0, 100}}};
    // The held 100 now belong to the rest in the rows. The 50 up bytes this read counted still
    // wait, so they are not in the rows yet.
    EXPECT_EQ(recorder.History().Rows(), rows);
    EXPECT_FALSE(recorder.Flush(kToday).has_value());
    // The written line for the rest carries the 100 down bytes from the rows and the 50 waiting up
    // bytes, with one datagram each and only the down bytes charged.
    EXPECT_NE(storage.file->find("기타\t100\t50\t1\t1\t100\n"), std::string::npos);
}
