// The program's files on Windows: where they are, crash-safe replacement,
// unusable files moved aside, and the state and history in the same bytes as
// on Linux.
#include "DurableFile.h"
#include "KnownFolders.h"
#include "StateFiles.h"
#include "TestFolder.h"
#include "WinText.h"

#include <gtest/gtest.h>

namespace {

std::string Read(const std::wstring& path)
{
    return ReadWholeFile(path, 1 << 20).data;
}

TEST(KnownFolders, SettingsRoamAndTheMeasurementStaysOnThisMachine)
{
    wchar_t appData[MAX_PATH] = {}, localAppData[MAX_PATH] = {};
    GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
    GetEnvironmentVariableW(L"LOCALAPPDATA", localAppData, MAX_PATH);
    ASSERT_NE(appData[0], 0);
    ASSERT_NE(localAppData[0], 0);
    const std::wstring roaming = std::wstring(appData) + L"\\Gavelstrand\\";
    const std::wstring local = std::wstring(localAppData) + L"\\Gavelstrand\\";
    EXPECT_EQ(SettingsFilePath(), roaming + L"settings.ini");
    EXPECT_EQ(StateFilePath(), local + L"state");
    EXPECT_EQ(HistoryFilePath(), local + L"history.tsv");
    EXPECT_EQ(LogFilePath(), local + L"gavelstrand.log");
}

TEST(DurableFile, ReplacesWholeInBinaryAndLeavesNoTemporaryFile)
{
    TestFolder dir;
    const std::wstring path = dir / L"sub\\deeper\\file";
    std::wstring error;
    ASSERT_TRUE(WriteFileDurably(path, "first\nline\n", &error)) << Narrow(error);
    ASSERT_TRUE(WriteFileDurably(path, "second\n", &error)) << Narrow(error);
    EXPECT_EQ(Read(path), "second\n"); // "\n" stays "\n"
    EXPECT_EQ(FilesIn(dir / L"sub\\deeper"), L"file");
}

TEST(DurableFile, AStaleTemporaryFileIsNeverWrittenInto)
{
    TestFolder dir;
    const std::wstring path = dir / L"state";
    // What a crashed run would have left, under the first name tried.
    const std::wstring stale = path + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-0";
    ASSERT_TRUE(WriteFileDurably(stale, "left behind"));
    ASSERT_TRUE(WriteFileDurably(path, "new\n"));
    EXPECT_EQ(Read(path), "new\n");
    EXPECT_EQ(Read(stale), "left behind");
}

TEST(DurableFile, AFailedWriteKeepsTheOldFileAndSaysWhy)
{
    TestFolder dir;
    const std::wstring path = dir / L"state";
    ASSERT_TRUE(WriteFileDurably(path, "old\n"));
    // A folder where the file should be cannot be replaced by a file.
    const std::wstring blocked = dir / L"blocked";
    ASSERT_TRUE(CreateDirectoryW(blocked.c_str(), nullptr));
    std::wstring error;
    EXPECT_FALSE(WriteFileDurably(blocked, "new\n", &error));
    EXPECT_NE(error.find(L"blocked"), std::wstring::npos) << Narrow(error);
    EXPECT_EQ(Read(path), "old\n");
    EXPECT_EQ(FilesIn(dir.Path()), L"blocked state");
}

TEST(DurableFile, ReadTellsMissingFromTooLarge)
{
    TestFolder dir;
    EXPECT_EQ(ReadWholeFile(dir / L"none", 10).outcome, FileRead::Missing);
    ASSERT_TRUE(WriteFileDurably(dir / L"big", std::string(11, 'x')));
    const FileRead big = ReadWholeFile(dir / L"big", 10);
    EXPECT_EQ(big.outcome, FileRead::Failed);
    EXPECT_FALSE(big.error.empty());
    EXPECT_EQ(ReadWholeFile(dir / L"big", 11).data, std::string(11, 'x'));
}

TEST(DurableFile, MoveAsideKeepsEveryBadFile)
{
    TestFolder dir;
    const std::wstring path = dir / L"state";
    ASSERT_TRUE(WriteFileDurably(path, "bad one\n"));
    const std::wstring first = MoveAside(path);
    ASSERT_TRUE(WriteFileDurably(path, "bad two\n"));
    const std::wstring second = MoveAside(path);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(path + L".bad-", 0), 0u) << Narrow(first);
    EXPECT_EQ(Read(first), "bad one\n");
    EXPECT_EQ(Read(second), "bad two\n");
    EXPECT_EQ(ReadWholeFile(path, 100).outcome, FileRead::Missing);
}

TEST(StateFiles, AStateWrittenOnLinuxIsReadAndWrittenBackByteForByte)
{
    TestFolder dir;
    const std::string linux = ReadWholeFile(Widen(GAVEL_FIXTURES "/state-running"), 4096).data;
    ASSERT_FALSE(linux.empty());
    ASSERT_TRUE(WriteFileDurably(dir / L"state", linux));
    const CStateFiles files(dir / L"state", dir / L"history.tsv");
    MeterState state;
    const StateLoad load = files.Load(4096, state);
    ASSERT_EQ(load.outcome, StateLoad::Loaded);
    EXPECT_EQ(state.nRunState, RUN_RUNNING);
    EXPECT_EQ(state.nUnits, 123456);
    EXPECT_EQ(state.nCarryBytes, 321);
    EXPECT_EQ(FormatDay(state.nPeriodStart), "2024-10-04");
    EXPECT_TRUE(state.alerts.bNearlyUsed);
    EXPECT_EQ(state.alerts.nFeeMultiple, 2);

    ASSERT_TRUE(WriteFileDurably(dir / L"state", "")); // the save must replace it whole
    ASSERT_TRUE(files.Save(state));
    EXPECT_EQ(Read(dir / L"state"), linux);
}

TEST(StateFiles, AnUnusableStateIsMovedAsideAndTheValuesStayAlone)
{
    struct Row
    {
        const char* text;
        StateProblem problem;
    };
    const Row rows[] = {
        {"", StateProblem::Empty},
        {"gavelstrand-state 1\nrun_state=1\n", StateProblem::Truncated},
        {"gavelstrand-state 9\n", StateProblem::NewerVersion},
        {"not ours\n", StateProblem::Malformed},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        TestFolder dir;
        ASSERT_TRUE(WriteFileDurably(dir / L"state", r.text));
        const CStateFiles files(dir / L"state", dir / L"history.tsv");
        MeterState state;
        state.nUnits = 77;
        const StateLoad load = files.Load(4096, state);
        EXPECT_EQ(load.outcome, StateLoad::Refused);
        EXPECT_EQ(load.parse.problem, r.problem);
        EXPECT_EQ(state.nUnits, 77);
        EXPECT_EQ(Read(load.movedTo), r.text);
        EXPECT_EQ(ReadWholeFile(dir / L"state", 100).outcome, FileRead::Missing);
    }
    TestFolder dir;
    MeterState state;
    EXPECT_EQ(CStateFiles(dir / L"state", dir / L"h").Load(4096, state).outcome,
              StateLoad::Missing);
}

TEST(StateFiles, HistoryGrowsByOneLinePerClosedPeriod)
{
    TestFolder dir;
    const CStateFiles files(dir / L"state", dir / L"history.tsv");
    ClosedPeriod period;
    period.firstDay = DayFromDate(2024, 9, 25);
    period.lastDay = DayFromDate(2024, 10, 24);
    period.nUnits = 10;
    period.nBytes = 40960;
    period.nFee = 10;
    ASSERT_TRUE(files.AppendHistory(period));
    period.nFee = 11;
    ASSERT_TRUE(files.AppendHistory(period));
    const std::string line = FormatHistoryLine(period);
    period.nFee = 10;
    EXPECT_EQ(Read(dir / L"history.tsv"), FormatHistoryLine(period) + "\n" + line + "\n");
}

} // namespace
