// The hourly usage record: its file format, appends that survive a power
// cut, reading back and compaction.
#include "UsageCsv.h"
#include "UsageHistory.h"

#include "MemoryUsageStorage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace {

const DayNumber kToday = DayFromDate(2026, 12, 14);

HourNumber At(DayNumber day, int hour)
{
    return FirstHourOf(day) + hour;
}

UsageCounts Counts(uint64_t down, uint64_t up = 0, uint64_t charged = 0)
{
    return {down, up, down / 1000 + 1, up / 1000 + 1, charged};
}

std::vector<UsageBucket> LoadBack(MemoryUsageStorage& storage,
                                  std::vector<std::string>* problems = {})
{
    CUsageHistory history(storage);
    std::vector<std::string> p = history.Load(kToday);
    if (problems)
        *problems = p;
    return history.Buckets();
}

} // namespace

TEST(UsageHistory, FormatIsFixedText)
{
    const UsageBucket hour{At(kToday, 5), false, {1, 2, 3, 4, 5}};
    const UsageBucket day{FirstHourOf(kToday), true, {10, 20, 30, 40, 18446744073709551615u}};
    EXPECT_EQ(UsageHeaderLine(), "gavelstrand-usage 1\n");
    EXPECT_EQ(FormatUsageLine(hour), "2026-12-14 05\t1\t2\t3\t4\t5\n");
    EXPECT_EQ(FormatUsageLine(day), "2026-12-14\t10\t20\t30\t40\t18446744073709551615\n");
}

TEST(UsageHistory, ParseRefusesMalformedRows)
{
    const std::string bad[] = {
        "2026-12-14 24\t1\t2\t3\t4\t5",
        "2026-12-14 5\t1\t2\t3\t4\t5",
        "2026-02-30 05\t1\t2\t3\t4\t5",
        "2026-12-14 05\t1\t2\t3\t4",
        "2026-12-14 05\t1\t2\t3\t4\t5\t6",
        "2026-12-14 05\t-1\t2\t3\t4\t5",
        "2026-12-14 05\t1\t2\t3\t4\t5 ",
        "2026-12-14 05\t1\t\t3\t4\t5",
        "2026-12-14 05\t18446744073709551616\t2\t3\t4\t5",
    };
    for (const std::string& line : bad) {
        const UsageText t = ParseUsageText(UsageHeaderLine() + line + "\n");
        EXPECT_EQ(t.nBadLines, 1u) << line;
        EXPECT_TRUE(t.rows.empty()) << line;
    }
}

TEST(UsageHistory, ParseRecognisesOtherFiles)
{
    struct Case
    {
        std::string text;
        UsageText::Problem problem;
        bool bTorn;
    } cases[] = {
        {"", UsageText::None, false},
        {"gavelstr", UsageText::None, true}, // torn while the file was made
        {"gavelstrand-usage 2\n", UsageText::OtherVersion, false},
        // Version lines this program did not write are not its own.
        {"gavelstrand-usage 0\n", UsageText::OtherVersion, false},
        {"gavelstrand-usage 01\n", UsageText::OtherVersion, false},
        {"gavelstrand-usage 1.1\n", UsageText::OtherVersion, false},
        {"gavelstrand-usage 1 \n", UsageText::OtherVersion, false},
        {"gavelstrand-usage \n", UsageText::OtherVersion, false},
        {"gavelstrand-state 1\nunits=3\n", UsageText::NotUsage, false},
        {"hello", UsageText::NotUsage, false},
    };
    for (const Case& c : cases) {
        const UsageText t = ParseUsageText(c.text);
        EXPECT_EQ(t.problem, c.problem) << c.text;
        EXPECT_EQ(t.bTornTail, c.bTorn) << c.text;
    }
}

TEST(UsageHistory, AppendsAndReadsBack)
{
    MemoryUsageStorage storage;
    CUsageHistory history(storage);
    EXPECT_TRUE(history.Load(kToday).empty());
    history.Add(At(kToday, 1), Counts(1000, 200, 1200));
    history.Add(At(kToday, 2), Counts(5000, 0, 5000));
    std::string error;
    ASSERT_TRUE(history.Flush(error)) << error;
    // The same hour again: a second row that adds up with the first.
    history.Add(At(kToday, 2), Counts(1, 2, 3));
    ASSERT_TRUE(history.Flush(error)) << error;
    EXPECT_FALSE(history.HasUnsaved());

    EXPECT_EQ(*storage.file, "gavelstrand-usage 1\n"
                             "2026-12-14 01\t1000\t200\t2\t1\t1200\n"
                             "2026-12-14 02\t5000\t0\t6\t1\t5000\n"
                             "2026-12-14 02\t1\t2\t1\t1\t3\n");
    const std::vector<UsageBucket> back = LoadBack(storage);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back, history.Buckets());
    EXPECT_EQ(back[1].counts, (UsageCounts{5001, 2, 7, 2, 5003}));
}

// A power cut in the middle of an append leaves the last row torn at any
// byte. Reading back loses that row (the hour's unsaved part) and nothing
// before it; the next append and the next read are whole again, also when the
// torn row could not be cleaned away (it is never read with a shortened number).
TEST(UsageHistory, PowerCutMidAppendLosesOnlyTheTornRow)
{
    MemoryUsageStorage saved;
    CUsageHistory history(saved);
    history.Load(kToday);
    history.Add(At(kToday, 3), Counts(100, 10, 110));
    history.Add(At(kToday, 4), Counts(400, 40, 440));
    std::string error;
    ASSERT_TRUE(history.Flush(error));
    const std::vector<UsageBucket> before = history.Buckets();

    const std::string torn = FormatUsageLine({At(kToday, 4), false, Counts(7777, 77, 7777)});
    for (size_t cut = 1; cut < torn.size(); ++cut) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        for (bool bReplaceFails : {false, true}) {
            MemoryUsageStorage storage;
            storage.file = *saved.file + torn.substr(0, cut);
            storage.bReplaceFails = bReplaceFails;
            std::vector<std::string> problems;
            EXPECT_EQ(LoadBack(storage, &problems), before);

            CUsageHistory next(storage);
            next.Load(kToday);
            next.Add(At(kToday, 5), Counts(50, 5, 55));
            ASSERT_TRUE(next.Flush(error)) << error;
            storage.bReplaceFails = false;
            std::vector<UsageBucket> expected = before;
            expected.push_back({At(kToday, 5), false, Counts(50, 5, 55)});
            EXPECT_EQ(LoadBack(storage, &problems), expected);
            EXPECT_TRUE(problems.empty());
        }
    }
}

TEST(UsageHistory, FileTornAtItsCreationStartsAfresh)
{
    for (bool bReplaceFails : {false, true}) {
        MemoryUsageStorage storage;
        storage.file = "gavelstrand-us";
        storage.bReplaceFails = bReplaceFails;
        CUsageHistory history(storage);
        history.Load(kToday);
        storage.bReplaceFails = false;
        history.Add(At(kToday, 9), Counts(9));
        std::string error;
        ASSERT_TRUE(history.Flush(error));
        EXPECT_EQ(*storage.file, UsageHeaderLine() + FormatUsageLine(history.Buckets()[0]));
    }
}

TEST(UsageHistory, FailedAppendIsKeptAndRetried)
{
    MemoryUsageStorage storage;
    CUsageHistory history(storage);
    history.Load(kToday);
    history.Add(At(kToday, 1), Counts(10));
    std::string error;
    ASSERT_TRUE(history.Flush(error));

    history.Add(At(kToday, 2), Counts(20));
    storage.nAppendLimit = 6; // a torn row, then the error
    EXPECT_FALSE(history.Flush(error));
    EXPECT_EQ(error, "disk full");
    EXPECT_TRUE(history.HasUnsaved());
    storage.nAppendLimit = std::string::npos;
    history.Add(At(kToday, 2), Counts(5));
    ASSERT_TRUE(history.Flush(error));

    const std::vector<UsageBucket> back = LoadBack(storage);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].counts, Counts(20) += Counts(5));
}

TEST(UsageHistory, UnreadableRowsAreSkippedAndReported)
{
    MemoryUsageStorage storage;
    storage.file = UsageHeaderLine() + "2026-12-14 01\t1\t2\t3\t4\t5\n" + "garbage\n" +
                   "2026-12-14 02\t6\t7\t8\t9\t10\n";
    std::vector<std::string> problems;
    const std::vector<UsageBucket> back = LoadBack(storage, &problems);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(problems, std::vector<std::string>{"1 unreadable rows skipped"});
    // The damage is cleaned up once, through a rewrite.
    EXPECT_EQ(storage.nReplaces, 1);
    EXPECT_EQ(storage.file->find("garbage"), std::string::npos);
}

TEST(UsageHistory, OtherFilesAreMovedAsideNotOverwritten)
{
    for (const char* text : {"PK\3\4", "gavelstrand-state 1\nunits=3\n"}) {
        MemoryUsageStorage storage;
        storage.file = text;
        CUsageHistory history(storage);
        const std::vector<std::string> problems = history.Load(kToday);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find("moved to usage.tsv.bad"), std::string::npos) << problems[0];
        EXPECT_EQ(storage.nMovedAside, 1);
        EXPECT_TRUE(history.Buckets().empty());
    }
}

TEST(UsageHistory, UnreadableFileIsNeverReplaced)
{
    MemoryUsageStorage storage;
    storage.file = UsageHeaderLine() + "2026-12-14 01\t1\t2\t3\t4\t5\n";
    storage.bReadFails = true;
    CUsageHistory history(storage);
    EXPECT_EQ(history.Load(kToday), std::vector<std::string>{"cannot read"});
    history.Add(At(kToday, 2), Counts(1));
    std::string error;
    ASSERT_TRUE(history.Flush(error));
    EXPECT_EQ(storage.nReplaces, 0);
    storage.bReadFails = false;
    EXPECT_EQ(LoadBack(storage).size(), 2u);
}

TEST(UsageHistory, CompactionFoldsOldHoursIntoDays)
{
    MemoryUsageStorage storage;
    CUsageHistory history(storage);
    history.Load(kToday);
    const DayNumber old = kToday - CUsageHistory::kHourlyDays - 1;
    const DayNumber kept = kToday - CUsageHistory::kHourlyDays;
    history.Add(At(old, 0), Counts(1, 2, 3));
    history.Add(At(old, 23), Counts(10, 20, 30));
    history.Add(At(kept, 0), Counts(100));
    history.Add(At(kToday, 0), Counts(1000));
    std::string error;
    ASSERT_TRUE(history.Flush(error));
    const UsageCounts total = history.Total(At(old, 0), At(kToday + 1, 0));

    // Not due the day before the oldest hour leaves the window.
    ASSERT_TRUE(history.CompactIfDue(kToday - 1, error));
    EXPECT_EQ(storage.nReplaces, 1); // only the file's creation
    ASSERT_TRUE(history.CompactIfDue(kToday, error));
    EXPECT_EQ(storage.nReplaces, 2);

    const std::vector<UsageBucket> back = LoadBack(storage);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0],
              (UsageBucket{FirstHourOf(old), true, Counts(1, 2, 3) += Counts(10, 20, 30)}));
    EXPECT_FALSE(back[1].bWholeDay);
    EXPECT_EQ(back, history.Buckets());
    EXPECT_EQ(history.Total(At(old, 0), At(kToday + 1, 0)), total);
    // A late row for a day kept whole adds to the day.
    history.Add(At(old, 5), Counts(4));
    UsageCounts day = back[0].counts;
    EXPECT_EQ(history.Buckets()[0].counts, day += Counts(4));
}

TEST(UsageHistory, ManyRepeatedRowsAreMerged)
{
    MemoryUsageStorage storage;
    CUsageHistory history(storage);
    history.Load(kToday);
    std::string error;
    for (size_t i = 0; i <= CUsageHistory::kSpareRows + 1; ++i) {
        history.Add(At(kToday, 7), Counts(1, 1, 1));
        ASSERT_TRUE(history.Flush(error));
    }
    const int replaces = storage.nReplaces;
    ASSERT_TRUE(history.CompactIfDue(kToday, error));
    EXPECT_EQ(storage.nReplaces, replaces + 1);
    EXPECT_EQ(*storage.file,
              UsageHeaderLine() + FormatUsageLine(UsageBucket{
                                      At(kToday, 7), false, {2002, 2002, 2002, 2002, 2002}}));
}

TEST(UsageHistory, AlertLineOutlivesRestartAndCompaction)
{
    MemoryUsageStorage storage;
    CUsageHistory history(storage);
    history.Load(kToday);
    std::string error;
    ASSERT_TRUE(history.MarkAlerted(DayFromDate(2026, 11, 1), error));
    history.Add(At(kToday - CUsageHistory::kHourlyDays - 1, 3), Counts(1));
    ASSERT_TRUE(history.Flush(error));
    ASSERT_TRUE(history.MarkAlerted(DayFromDate(2026, 12, 1), error));
    EXPECT_EQ(*storage.file, UsageHeaderLine() + "alert\t2026-11-01\n" +
                                 FormatUsageLine(history.Buckets()[0]) + "alert\t2026-12-01\n");

    CUsageHistory again(storage);
    again.Load(kToday); // compacts the old hour
    EXPECT_EQ(storage.nReplaces, 2);
    EXPECT_EQ(again.AlertedPeriod(), DayFromDate(2026, 12, 1));
    CUsageHistory third(storage);
    EXPECT_TRUE(third.Load(kToday).empty());
    EXPECT_EQ(third.AlertedPeriod(), DayFromDate(2026, 12, 1));
    EXPECT_TRUE(third.Buckets()[0].bWholeDay);
}

TEST(UsageHistory, TotalsByDayAndHour)
{
    MemoryUsageStorage storage;
    CUsageHistory history(storage);
    history.Load(kToday);
    history.Add(At(kToday - 1, 23), Counts(1));
    history.Add(At(kToday, 0), Counts(2));
    history.Add(At(kToday, 13), Counts(4));
    history.Add(At(kToday + 1, 0), Counts(8));

    const std::vector<UsageCounts> days = history.ByDay(kToday - 1, kToday + 1);
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].nDownBytes, 1u);
    EXPECT_EQ(days[1].nDownBytes, 6u);
    const std::vector<UsageCounts> hours = history.ByHour(kToday);
    ASSERT_EQ(hours.size(), 24u);
    EXPECT_EQ(hours[0].nDownBytes, 2u);
    EXPECT_EQ(hours[13].nDownBytes, 4u);
    EXPECT_EQ(history.Total(At(kToday, 1), At(kToday, 14)).nDownBytes, 4u);
    EXPECT_EQ(history.FirstHour(), At(kToday - 1, 23));
}

TEST(UsageHistory, CsvHasHeaderAndOneLinePerRow)
{
    const std::vector<UsageBucket> rows = {
        {FirstHourOf(kToday - 500), true, {1, 2, 3, 4, 5}},
        {At(kToday, 7), false, {10, 20, 30, 40, 50}},
    };
    EXPECT_EQ(FormatUsageCsv(rows),
              "\xEF\xBB\xBF"
              "시작,길이(시간),받은 바이트,보낸 바이트,받은 데이터그램,보낸 데이터그램,요금 바이트,"
              "요금(원)\n"
              "2025-08-01 00:00,24,1,2,3,4,5,\n"
              "2026-12-14 07:00,1,10,20,30,40,50,\n");
    // Each row's won is its share of its own period's fee; a row outside
    // every period given has none.
    const std::vector<UsageBucket> three = {
        {At(kToday - 40, 7), false, {10, 0, 1, 0, 10}},
        {At(kToday, 7), false, {10, 0, 1, 0, 1}},
        {At(kToday, 8), false, {10, 0, 1, 0, 2}},
    };
    EXPECT_EQ(FormatUsageCsv(three, {{kToday - 1, kToday + 29, 1000}}),
              "\xEF\xBB\xBF"
              "시작,길이(시간),받은 바이트,보낸 바이트,받은 데이터그램,보낸 데이터그램,요금 바이트,"
              "요금(원)\n"
              "2026-11-04 07:00,1,10,0,1,0,10,\n"
              "2026-12-14 07:00,1,10,0,1,0,1,333\n"
              "2026-12-14 08:00,1,10,0,1,0,2,667\n");
}

// An append that fails may have reached the file in part or whole (the bytes
// written, the flush failed). The retry never writes a row twice: every hour
// reads back exactly what was counted in it.
TEST(UsageHistory, RetryAfterAnUncertainAppendNeverCountsTwice)
{
    const std::string row = FormatUsageLine({At(kToday, 2), false, Counts(500)});
    struct Case
    {
        const char* name;
        size_t nReached; // bytes of the failed append that reached the file
        bool bFlushFails;
    } cases[] = {
        {"written, flush failed", std::string::npos, true},
        {"nothing reached", 0, false},
        {"torn inside the row", 6, false},
        {"torn before its newline", row.size() - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryUsageStorage storage;
        CUsageHistory history(storage);
        history.Load(kToday);
        history.Add(At(kToday, 1), Counts(10));
        std::string error;
        ASSERT_TRUE(history.Flush(error));

        history.Add(At(kToday, 2), Counts(500));
        storage.nAppendLimit = c.nReached;
        storage.bFlushFails = c.bFlushFails;
        EXPECT_FALSE(history.Flush(error));
        storage.nAppendLimit = std::string::npos;
        storage.bFlushFails = false;
        ASSERT_TRUE(history.Flush(error)) << error;
        history.Add(At(kToday, 3), Counts(30));
        ASSERT_TRUE(history.Flush(error)) << error;

        std::vector<std::string> problems;
        const std::vector<UsageBucket> expected{{At(kToday, 1), false, Counts(10)},
                                                {At(kToday, 2), false, Counts(500)},
                                                {At(kToday, 3), false, Counts(30)}};
        EXPECT_EQ(LoadBack(storage, &problems), expected);
        EXPECT_TRUE(problems.empty()) << problems[0];
        EXPECT_EQ(history.Buckets(), expected);
    }
}

// Hours of a full disk, then a little room (less than the record), then all
// of it; the hour's rows go out at every hour's end as the program does. The
// record holds every hour's traffic exactly, no torn row stays, and its
// hours add up to everything counted.
TEST(UsageHistory, FullDiskForHoursThenRoomAddsUpToTheCount)
{
    for (size_t page : {size_t(0), size_t(40), size_t(120)}) {
        SCOPED_TRACE("a page of " + std::to_string(page) + " bytes");
        MemoryUsageStorage storage;
        CUsageHistory history(storage);
        history.Load(kToday);
        UsageCounts total;
        std::vector<UsageBucket> expected;
        std::string error;
        for (int h = 0; h < 72; ++h) {
            const HourNumber hour = At(kToday - 3, 0) + h;
            if (h == 6) // the disk fills up
                storage.nDiskBytes = storage.file->size();
            if (h == 30) // a page of room
                storage.nDiskBytes = storage.file->size() + page;
            if (h == 50) // all of it
                storage.nDiskBytes = std::string::npos;
            // 50 datagrams of 1,000 bytes, saved in two goes within the hour.
            for (int part = 0; part < 2; ++part) {
                const UsageCounts sent{25000, 0, 25, 0, 25000};
                history.Add(hour, sent);
                total += sent;
                history.Flush(error, part == 0 ? hour : hour + 1);
            }
            expected.push_back({hour, false, {50000, 0, 50, 0, 50000}});
        }
        ASSERT_TRUE(history.Flush(error)) << error;
        std::vector<std::string> problems;
        const std::vector<UsageBucket> back = LoadBack(storage, &problems);
        EXPECT_EQ(back, expected);
        EXPECT_TRUE(problems.empty()) << problems[0];
        UsageCounts sum;
        for (const UsageBucket& b : back)
            sum += b.counts;
        EXPECT_EQ(sum, total);
        EXPECT_EQ(storage.file->find("\t!"), std::string::npos) << "a torn row stayed";
    }
}

// Rows in any order, repeated hours, a day's whole row after its hours, read
// in small pieces: the same buckets as the rows sorted.
TEST(UsageHistory, RowsInAnyOrderLoadSortedAndMerged)
{
    std::vector<UsageBucket> rows;
    for (int h = 0; h < 24 * 90; ++h)
        rows.push_back({At(kToday - 100, 0) + h, false, Counts(uint64_t(h) * 7 + 1)});
    for (int h = 0; h < 24 * 90; h += 5) // repeated hours add up
        rows.push_back({At(kToday - 100, 0) + h, false, Counts(3)});
    rows.push_back({FirstHourOf(kToday - 95), true, Counts(11)}); // takes that day's hours
    // The reference: hours added up by hand, the whole day taking its hours.
    std::map<HourNumber, UsageCounts> byHour;
    UsageCounts day95;
    for (const UsageBucket& row : rows) {
        if (DayOfHour(row.firstHour) == kToday - 95)
            day95 += row.counts;
        else
            byHour[row.firstHour] += row.counts;
    }
    byHour[FirstHourOf(kToday - 95)] = day95;
    std::vector<UsageBucket> expected;
    for (const auto& [hour, counts] : byHour)
        expected.push_back({hour, DayOfHour(hour) == kToday - 95, counts});
    std::mt19937 random(24);
    for (int shuffle = 0; shuffle < 3; ++shuffle) {
        std::shuffle(rows.begin(), rows.end(), random);
        MemoryUsageStorage storage;
        storage.nReadPiece = 7 + size_t(shuffle) * 4093; // lines cut across pieces
        storage.file = UsageHeaderLine();
        for (const UsageBucket& row : rows)
            *storage.file += FormatUsageLine(row);
        CUsageHistory history(storage);
        history.Load(kToday);
        EXPECT_EQ(history.Buckets(), expected);
        EXPECT_EQ(history.Total(INT64_MIN, INT64_MAX).nDownBytes, [&] {
            uint64_t sum = 0;
            for (const UsageBucket& row : rows)
                sum += row.counts.nDownBytes;
            return sum;
        }());
    }
}

// Another version's rows may mean something else: nothing of the file is
// read, nothing is written into it (it is not moved either), it is said once,
// and what is counted stays in memory.
TEST(UsageHistory, AnotherVersionsFileIsNeitherReadNorWritten)
{
    for (const char* version : {"gavelstrand-usage 2\n", "gavelstrand-usage 0\n"}) {
        SCOPED_TRACE(version);
        MemoryUsageStorage storage;
        const std::string text = std::string(version) + "2026-12-14 01\t1\t2\t3\t4\t5\n";
        storage.file = text;
        CUsageHistory history(storage);
        const std::vector<std::string> problems = history.Load(kToday);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find("another version"), std::string::npos) << problems[0];
        EXPECT_TRUE(history.Buckets().empty());
        history.Add(At(kToday, 9), Counts(900));
        std::string error;
        EXPECT_TRUE(history.Flush(error)) << "held, not failed: said once at the load";
        EXPECT_TRUE(history.MarkAlerted(kToday, error));
        EXPECT_TRUE(history.CompactIfDue(kToday + 1, error));
        EXPECT_EQ(storage.file, text);
        EXPECT_EQ(storage.nWrites, 0);
        EXPECT_EQ(storage.nMovedAside, 0);
        EXPECT_TRUE(history.HasUnsaved());
        EXPECT_EQ(history.Total(At(kToday, 9), At(kToday, 10)), Counts(900));
    }
}

// The capture counts before the record is read: nothing is written before
// the load, and the load keeps that traffic on top of the file's rows.
TEST(UsageHistory, TrafficCountedBeforeTheLoadIsKept)
{
    for (bool bFile : {true, false}) {
        SCOPED_TRACE(bFile ? "a record" : "no record yet");
        MemoryUsageStorage storage;
        if (bFile)
            storage.file = UsageHeaderLine() + FormatUsageLine({At(kToday, 1), false, Counts(100)});
        CUsageHistory history(storage);
        history.Add(At(kToday, 1), Counts(7));
        history.Add(At(kToday, 2), Counts(8));
        std::string error;
        EXPECT_TRUE(history.Flush(error));
        EXPECT_EQ(storage.nWrites, 0) << "written before the file was read";
        EXPECT_TRUE(history.Load(kToday).empty());
        ASSERT_TRUE(history.Flush(error)) << error;
        const std::vector<UsageBucket> expected{
            {At(kToday, 1), false, bFile ? Counts(100) += Counts(7) : Counts(7)},
            {At(kToday, 2), false, Counts(8)}};
        EXPECT_EQ(history.Buckets(), expected);
        EXPECT_EQ(LoadBack(storage), expected);
    }
}

// A record past the size the program goes on with is kept whole under a
// dated name beside it, said once; the record goes on with its rows merged,
// and the next start finds a small file and says nothing.
TEST(UsageHistory, RecordPastTheLimitIsKeptUnderADatedName)
{
    constexpr size_t kLimit = 64 * 1024; // kMaxUsageFileBytes in the program
    MemoryUsageStorage storage;
    storage.nReadPiece = 4096;
    std::string text = UsageHeaderLine();
    const std::string row = FormatUsageLine({At(kToday, 4), false, Counts(1)});
    while (text.size() <= kLimit)
        text += row;
    const uint64_t nRows = (text.size() - UsageHeaderLine().size()) / row.size();
    storage.file = text;
    CUsageHistory history(storage, kLimit);
    const std::vector<std::string> problems = history.Load(kToday);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("kept as usage-2026-12-14.tsv"), std::string::npos) << problems[0];
    ASSERT_EQ(storage.dated.size(), 1u);
    EXPECT_EQ(storage.dated[0].size(), text.size()) << "moved whole";
    const std::vector<UsageBucket> merged{{At(kToday, 4), false, {nRows, 0, nRows, nRows, 0}}};
    EXPECT_EQ(history.Buckets(), merged);
    EXPECT_EQ(storage.file, UsageHeaderLine() + FormatUsageLine(merged[0]));

    CUsageHistory next(storage, kLimit);
    EXPECT_TRUE(next.Load(kToday).empty());
    EXPECT_EQ(next.Buckets(), merged);
    EXPECT_EQ(storage.dated.size(), 1u);
}

// Corrections of the count: their rows read back, survive a rewrite, a failed
// write is written with the next whole file, and damaged ones are skipped.
TEST(UsageHistory, AdjustmentRowsOutliveFailuresRestartAndCompaction)
{
    EXPECT_EQ(FormatAdjustLine({At(kToday, 9), -4096}), "adjust\t2026-12-14 09\t-4096\n");
    const std::vector<std::string> bad = {"adjust\t2026-12-14\t5", "adjust\t2026-12-14 09\t",
                                          "adjust\t2026-12-14 24\t5", "adjust\t2026-12-14 09\t5x"};
    for (const std::string& line : bad) {
        const UsageText text = ParseUsageText(UsageHeaderLine() + line + "\n");
        EXPECT_TRUE(text.adjustments.empty()) << line;
        EXPECT_EQ(text.nBadLines, 1u) << line;
    }

    MemoryUsageStorage storage;
    CUsageHistory history(storage);
    history.Load(kToday);
    std::string error;
    ASSERT_TRUE(history.Adjust({At(kToday, 9), 5000}, error));
    storage.bFails = true;
    EXPECT_FALSE(history.Adjust({At(kToday, 10), -700}, error));
    storage.bFails = false;
    history.Add(At(kToday - CUsageHistory::kHourlyDays - 1, 3), Counts(1));
    ASSERT_TRUE(history.Flush(error)); // the whole file, after the failure
    EXPECT_EQ(history.AdjustedBytes(At(kToday, 0), At(kToday + 1, 0)), 4300);
    EXPECT_EQ(history.AdjustedBytes(At(kToday, 10), At(kToday + 1, 0)), -700);

    CUsageHistory again(storage);
    again.Load(kToday); // compacts the old hour into its day
    EXPECT_EQ(again.Adjustments(), history.Adjustments());
    CUsageHistory third(storage);
    EXPECT_TRUE(third.Load(kToday).empty());
    EXPECT_EQ(third.Adjustments(),
              (std::vector<UsageAdjustment>{{At(kToday, 9), 5000}, {At(kToday, 10), -700}}));
    EXPECT_TRUE(third.Buckets()[0].bWholeDay);
}
