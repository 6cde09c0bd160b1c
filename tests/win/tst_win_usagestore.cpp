// The usage record's file on Windows: the bytes the Linux build writes, read
// and written back alike; a power cut mid-append; whatever stands in its
// place moved aside.
#include "DurableFile.h"
#include "KeptUsageFile.h"
#include "KnownFolders.h"
#include "TestFolder.h"
#include "WinText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

const DayNumber kToday = DayFromDate(2026, 12, 14);
const HourNumber kHour = FirstHourOf(kToday);

// The usage record at path, on the disk.
CKeptUsageFile UsageAt(const std::wstring& path, KeptNotice notice = {})
{
    return CKeptUsageFile(DiskFiles(), Narrow(path), std::move(notice));
}

std::string Read(const std::wstring& path)
{
    return ReadWholeFile(path, 1 << 20).data;
}

// The record the Linux build wrote (tests/platform/landed).
std::string Landed()
{
    return ReadWholeFile(Widen(GAVEL_LANDED "/usage.tsv"), 1 << 20).data;
}

// What the Linux build wrote into landed/usage.tsv, as the record holds it.
std::vector<UsageBucket> LandedBuckets()
{
    return {
        {FirstHourOf(DayFromDate(2025, 10, 1)), true, {1500300, 250200, 1203, 902, 1750500}},
        {FirstHourOf(DayFromDate(2025, 10, 2)), true, {4096, 0, 4, 0, 0}},
        {kHour - 1, false, {123456789012, 9876543210, 98765432, 12345678, 133333332222}},
        {kHour, false, {1028, 0, 1, 0, 1028}},
        {kHour + 9, false, {102800, 5600, 100, 100, 102800}},
        {kHour + 10, false, {2000, 1000, 2, 1, 3000}},
    };
}

TEST(WinKeptUsageFile, LivesBesideTheState)
{
    EXPECT_EQ(UsageFilePath(), FolderOf(StateFilePath()) + L"\\usage.tsv");
}

// A record written on Linux is read whole here, left as it is, and what is
// added is appended in the same bytes as there.
TEST(WinKeptUsageFile, ARecordWrittenOnLinuxIsReadAndAppendedToAlike)
{
    TestFolder dir;
    const std::string linux = Landed();
    ASSERT_FALSE(linux.empty());
    ASSERT_TRUE(WriteFileDurably(dir / L"usage.tsv", linux));
    CKeptUsageFile store = UsageAt(dir / L"usage.tsv");
    CUsageHistory history(store);
    EXPECT_TRUE(history.Load(kToday).empty());
    EXPECT_EQ(history.Buckets(), LandedBuckets());
    EXPECT_EQ(history.AlertedPeriod(), DayFromDate(2026, 11, 25));
    EXPECT_EQ(Read(Widen(store.Path())), linux); // nothing was due: not rewritten

    const UsageBucket added{kHour + 11, false, {28, 0, 1, 0, 28}};
    history.Add(added.firstHour, added.counts);
    std::string error;
    ASSERT_TRUE(history.Flush(error)) << error;
    EXPECT_EQ(Read(Widen(store.Path())), linux + "2026-12-14 11\t28\t0\t1\t0\t28\n");
    EXPECT_EQ(FilesIn(dir.Path()), L"usage.tsv");
}

// Holds a file open as another program might (an indexer, a backup): it may
// be appended to but not replaced.
struct HeldOpen
{
    explicit HeldOpen(const std::wstring& path)
        : h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~HeldOpen()
    {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    HANDLE h;
};

// A power cut in the middle of an append leaves a torn last row: only that
// row is lost, and the next append never runs on into it, whether the record
// can be rewritten at once (then it is the Linux bytes again) or not.
TEST(WinKeptUsageFile, APowerCutMidAppendLosesOnlyTheTornRow)
{
    struct Case
    {
        const char* name;
        bool bHeldOpen; // the rewrite is refused: the append must mark the tear
    } cases[] = {{"rewritten at once", false}, {"file held open", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder dir;
        const std::string linux = Landed();
        const std::string torn = "2026-12-14 11\t12345"; // of 2026-12-14 11\t123456\t...
        ASSERT_TRUE(WriteFileDurably(dir / L"usage.tsv", linux + torn));
        CKeptUsageFile store = UsageAt(dir / L"usage.tsv");
        std::vector<std::string> problems;
        CUsageHistory history(store);
        {
            std::optional<HeldOpen> other;
            if (c.bHeldOpen) {
                ASSERT_NE(other.emplace(Widen(store.Path())).h, INVALID_HANDLE_VALUE);
            }
            problems = history.Load(kToday);
            EXPECT_EQ(history.Buckets(), LandedBuckets());
            EXPECT_EQ(Read(Widen(store.Path())), c.bHeldOpen ? linux + torn : linux);

            history.Add(kHour + 12, {7, 0, 1, 0, 7});
            std::string error;
            ASSERT_TRUE(history.Flush(error)) << error;
        }
        EXPECT_EQ(problems.size(), c.bHeldOpen ? 1u : 0u);
        // Rewritten: the Linux bytes again. Not rewritten: the torn row is
        // closed by a mark of its own, never continued.
        const std::string row = "2026-12-14 12\t7\t0\t1\t0\t7\n";
        EXPECT_EQ(Read(Widen(store.Path())),
                  c.bHeldOpen ? linux + torn + "\t!\n" + row : linux + row);

        CUsageHistory again(store);
        again.Load(kToday);
        std::vector<UsageBucket> expected = LandedBuckets();
        expected.push_back({kHour + 12, false, {7, 0, 1, 0, 7}});
        EXPECT_EQ(again.Buckets(), expected);
    }
}

// A folder (or a link) where the record belongs is moved aside and said at
// start, and a fresh record follows; one that appears later is moved aside
// before the next write and said in the log.
TEST(WinKeptUsageFile, AFolderInItsPlaceIsMovedAside)
{
    TestFolder dir;
    const std::wstring path = dir / L"usage.tsv";
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    std::vector<std::string> notices;
    CKeptUsageFile store = UsageAt(path, [&](const std::string& line) { notices.push_back(line); });
    CUsageHistory history(store);
    const std::vector<std::string> problems = history.Load(kToday);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("usage.tsv is a folder; moved it to "), std::string::npos)
        << problems[0];
    EXPECT_NE(problems[0].find("usage.tsv.bad-"), std::string::npos) << problems[0];

    history.Add(kHour + 9, {1, 2, 3, 4, 5});
    std::string error;
    ASSERT_TRUE(history.Flush(error)) << error;
    EXPECT_EQ(ParseUsageText(Read(path)).rows,
              (std::vector<UsageBucket>{{kHour + 9, false, {1, 2, 3, 4, 5}}}));

    // Later, between two writes.
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    history.Add(kHour + 10, {6, 7, 8, 9, 10});
    ASSERT_TRUE(history.Flush(error)) << error;
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("usage.tsv is a folder; moved it to "), std::string::npos)
        << notices[0];
    EXPECT_EQ(Read(path), "gavelstrand-usage 1\n2026-12-14 10\t6\t7\t8\t9\t10\n");
    // Both folders kept, side by side with the new file.
    const std::wstring names = FilesIn(dir.Path());
    EXPECT_EQ(std::count(names.begin(), names.end(), L' '), 2) << Narrow(names);
}

// Someone else's file is no usage record: moved aside and said.
TEST(WinKeptUsageFile, AForeignFileIsMovedAside)
{
    TestFolder dir;
    ASSERT_TRUE(WriteFileDurably(dir / L"usage.tsv", "some,other,file\r\n"));
    CKeptUsageFile store = UsageAt(dir / L"usage.tsv");
    CUsageHistory history(store);
    const std::vector<std::string> problems = history.Load(kToday);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("usage.tsv.bad-"), std::string::npos) << problems[0];
    EXPECT_EQ(ReadWholeFile(Widen(store.Path()), 100).outcome, FileRead::Missing);
}

} // namespace

// The pieces hand on the file whole and in order, far past any one piece.
TEST(WinKeptUsageFile, ReadInPiecesWhateverTheSize)
{
    TestFolder dir;
    std::string text;
    for (int i = 0; text.size() < 300 * 1024; ++i)
        text += std::to_string(i) + '\n';
    ASSERT_TRUE(WriteFileDurably(dir / L"usage.tsv", text));
    CKeptUsageFile store = UsageAt(dir / L"usage.tsv");
    std::string back, error;
    size_t pieces = 0;
    EXPECT_EQ(store.ReadInPieces(
                  [&](std::string_view piece) {
                      ++pieces;
                      back += piece;
                  },
                  error),
              UsageRead::Read);
    EXPECT_TRUE(back == text);
    EXPECT_GT(pieces, 1u);
    ASSERT_TRUE(DeleteFileW((dir / L"usage.tsv").c_str()));
    EXPECT_EQ(store.ReadInPieces([&](std::string_view) { ++pieces; }, error), UsageRead::Missing);
}

// Past the limit: the file moves whole to a dated name beside it (a second
// one the same day to another name, never over the first), and the record
// goes on in a fresh file from its rows.
TEST(WinKeptUsageFile, ATooLargeRecordIsKeptUnderADatedName)
{
    TestFolder dir;
    CKeptUsageFile store = UsageAt(dir / L"usage.tsv");
    const std::string row = "2026-12-14 04\t1\t0\t1\t1\t1\n";
    for (const wchar_t* dated : {L"usage-2026-12-14.tsv", L"usage-2026-12-14-2.tsv"}) {
        std::string text = "gavelstrand-usage 1\n";
        while (text.size() <= 64 * 1024)
            text += row;
        ASSERT_TRUE(WriteFileDurably(dir / L"usage.tsv", text));
        CUsageHistory history(store, 64 * 1024);
        const std::vector<std::string> problems = history.Load(kToday);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(Narrow(dir / dated)), std::string::npos) << problems[0];
        EXPECT_EQ(Read(dir / dated), text);
        const uint64_t n = (text.size() - 20) / row.size();
        EXPECT_EQ(Read(dir / L"usage.tsv"),
                  UsageHeaderLine() + FormatUsageLine({kHour + 4, false, {n, 0, n, n, n}}));
    }
}
