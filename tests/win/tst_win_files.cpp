// The program's files on Windows: where they are, crash-safe replacement,
// unusable files moved aside, and the state and history in the same bytes as
// on Linux, and the model's files kept through them.
#include "DurableFile.h"
#include "KnownFolders.h"
#include "SettingsText.h"
#include "TestFolder.h"
#include "WinText.h"

#include "FakePorts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::string Read(const std::wstring& path)
{
    return ReadWholeFile(path, 1 << 20).data;
}

// The kept files on the disk, all in dir.
CKeptFiles KeptIn(const TestFolder& dir)
{
    return CKeptFiles(DiskFiles(), {Narrow(dir / L"settings.ini"), Narrow(dir / L"state"),
                                    Narrow(dir / L"history.tsv"), Narrow(dir / L"usage.tsv"),
                                    Narrow(dir / L"apps.tsv")});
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

TEST(DurableFile, AFailedWriteKeepsWhatIsOnDiskAndSaysWhy)
{
    TestFolder dir;
    const std::wstring path = dir / L"state";
    ASSERT_TRUE(WriteFileDurably(path, "old\n"));
    // A file where a folder should be: nothing can be written below it.
    const std::wstring below = path + L"\\file";
    for (const bool append : {false, true}) {
        std::wstring error;
        EXPECT_FALSE(append ? AppendDurably(below, "new\n", &error)
                            : WriteFileDurably(below, "new\n", &error));
        EXPECT_NE(error.find(below), std::wstring::npos) << Narrow(error);
    }
    EXPECT_EQ(Read(path), "old\n");
    EXPECT_EQ(FilesIn(dir.Path()), L"state");
}

// A folder in a kept file's place (the history, the state) is moved aside
// with what it holds, said, and a fresh file written, by either writer; a
// plain file there is written in place.
TEST(DurableFile, AFolderInAFilesPlaceIsMovedAsideAndAFreshFileWritten)
{
    for (const bool append : {false, true}) {
        TestFolder dir;
        const std::wstring path = dir / L"history.tsv";
        ASSERT_TRUE(WriteFileDurably(path + L"\\inside", "kept\n"));
        auto write = [&](std::string_view text, std::wstring* error, std::wstring* moved) {
            return append ? AppendDurably(path, text, error, "head\n", moved)
                          : WriteFileDurably(path, text, error, moved);
        };
        std::wstring error, moved;
        ASSERT_TRUE(write("line\n", &error, &moved)) << append << " " << Narrow(error);
        EXPECT_EQ(Read(path), append ? "head\nline\n" : "line\n");
        const std::wstring said = path + L" is a folder; moved it to ";
        ASSERT_EQ(moved.rfind(said, 0), 0u) << Narrow(moved);
        const std::wstring aside = moved.substr(said.size());
        EXPECT_EQ(aside.rfind(path + L".bad-", 0), 0u) << Narrow(aside);
        EXPECT_EQ(Read(aside + L"\\inside"), "kept\n");

        moved.clear();
        ASSERT_TRUE(write("more\n", &error, &moved)) << Narrow(error);
        EXPECT_EQ(moved, L"");
        EXPECT_EQ(Read(path), append ? "head\nline\nmore\n" : "more\n");
    }
}

// The temporary file is always made fresh: a folder at the first name tried,
// or at "state.tmp" (the Linux build's name), does not stop the write.
TEST(DurableFile, AFolderAtATemporaryNameIsPassedBy)
{
    TestFolder dir;
    const std::wstring path = dir / L"state";
    const std::wstring first = L"state.tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-0";
    ASSERT_TRUE(CreateDirectoryW((dir / first).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((dir / L"state.tmp").c_str(), nullptr));
    std::wstring error;
    ASSERT_TRUE(WriteFileDurably(path, "new\n", &error)) << Narrow(error);
    EXPECT_EQ(Read(path), "new\n");
    EXPECT_EQ(FilesIn(dir.Path()), L"state state.tmp " + first);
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

TEST(WinKeptFiles, AStateWrittenOnLinuxIsReadAndWrittenBackByteForByte)
{
    TestFolder dir;
    const std::string linux = ReadWholeFile(Widen(GAVEL_FIXTURES "/state-running"), 4096).data;
    ASSERT_FALSE(linux.empty());
    ASSERT_TRUE(WriteFileDurably(dir / L"state", linux));
    CKeptFiles files = KeptIn(dir);
    MeterState state;
    const StoreLoad load = files.LoadState(4096, state);
    ASSERT_EQ(load.outcome, StoreLoad::Loaded);
    EXPECT_EQ(state.nRunState, RUN_RUNNING);
    EXPECT_EQ(state.nUnits, 123456);
    EXPECT_EQ(state.nCarryBytes, 321);
    EXPECT_EQ(FormatDay(state.nPeriodStart), "2024-10-04");
    EXPECT_TRUE(state.alerts.bNearlyUsed);
    EXPECT_EQ(state.alerts.nFeeMultiple, 2);

    ASSERT_TRUE(WriteFileDurably(dir / L"state", "")); // the save must replace it whole
    ASSERT_TRUE(files.SaveState(state, nullptr));
    EXPECT_EQ(Read(dir / L"state"), linux);
}

TEST(WinKeptFiles, AnUnusableStateIsMovedAsideAndTheValuesStayAlone)
{
    struct Row
    {
        const char* text;
        const char* problem; // the reason said for it
    };
    const Row rows[] = {
        {"", "the file is empty"},
        {"gavelstrand-state 1\nrun_state=1\n", "the file is incomplete"},
        {"not ours\n", "not a state file"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        TestFolder dir;
        ASSERT_TRUE(WriteFileDurably(dir / L"state", r.text));
        CKeptFiles files = KeptIn(dir);
        MeterState state;
        state.nUnits = 77;
        const StoreLoad load = files.LoadState(4096, state);
        EXPECT_EQ(load.outcome, StoreLoad::Refused);
        EXPECT_EQ(load.reason.rfind(r.problem, 0), 0u) << load.reason;
        EXPECT_EQ(state.nUnits, 77);
        EXPECT_EQ(Read(Widen(load.movedTo)), r.text);
        EXPECT_EQ(ReadWholeFile(dir / L"state", 100).outcome, FileRead::Missing);
    }
    TestFolder dir;
    MeterState state;
    EXPECT_EQ(KeptIn(dir).LoadState(4096, state).outcome, StoreLoad::Missing);
}

// A new history begins with the version line, as on Linux; each closed
// period adds its line.
TEST(WinKeptFiles, HistoryGrowsByOneLinePerClosedPeriod)
{
    TestFolder dir;
    CKeptFiles files = KeptIn(dir);
    ClosedPeriod period;
    period.firstDay = DayFromDate(2024, 9, 25);
    period.lastDay = DayFromDate(2024, 10, 24);
    period.nUnits = 10;
    period.nBytes = 40960;
    period.nFee = 10;
    ASSERT_TRUE(files.AppendHistory(period, false, nullptr));
    period.nFee = 11;
    ASSERT_TRUE(files.AppendHistory(period, false, nullptr));
    const std::string line = FormatHistoryLine(period);
    period.nFee = 10;
    EXPECT_EQ(Read(dir / L"history.tsv"),
              "gavelstrand-history 1\n" + FormatHistoryLine(period) + "\n" + line + "\n");

    // A history an earlier build began has no version line and gets none.
    const std::string earlier = Read(Widen(GAVEL_LANDED "/history.tsv"));
    ASSERT_FALSE(earlier.empty());
    ASSERT_TRUE(WriteFileDurably(dir / L"history.tsv", earlier));
    ASSERT_TRUE(files.AppendHistory(period, false, nullptr));
    EXPECT_EQ(Read(dir / L"history.tsv"), earlier + FormatHistoryLine(period) + "\n");
}

// Files of a newer version stay as they are: the state and settings read for
// nothing and left in place, the history never appended to.
TEST(WinKeptFiles, NewerVersionFilesAreLeftAsTheyAre)
{
    TestFolder dir;
    const std::string newerState = "gavelstrand-state 9\nwhatever\nend\n";
    const std::string newerHistory = "gavelstrand-history 2\nx\ty\n";
    ASSERT_TRUE(WriteFileDurably(dir / L"state", newerState));
    ASSERT_TRUE(WriteFileDurably(dir / L"history.tsv", newerHistory));
    ASSERT_TRUE(WriteFileDurably(dir / L"settings.ini", "[General]\nversion=7\n"));
    CKeptFiles store = KeptIn(dir);
    MeterState state;
    state.nUnits = 77;
    EXPECT_EQ(store.LoadState(4096, state).outcome, StoreLoad::Newer);
    EXPECT_EQ(state.nUnits, 77);
    MeterSettings settings;
    settings.nUnitSize = 5;
    EXPECT_EQ(store.LoadSettings(settings).outcome, StoreLoad::Newer);
    EXPECT_EQ(settings.nUnitSize, 5);
    std::string error;
    const ClosedPeriod period{100, 130, 42, 42 * 4096, 42};
    EXPECT_FALSE(store.AppendHistory(period, false, &error));
    EXPECT_NE(error.find("newer version"), std::string::npos) << error;
    EXPECT_EQ(Read(dir / L"state"), newerState);
    EXPECT_EQ(Read(dir / L"history.tsv"), newerHistory);
    EXPECT_EQ(Read(dir / L"settings.ini"), "[General]\nversion=7\n");
}

// After an append whose outcome is unknown, a history that already ends with
// the line gets nothing; a last line cut short is ended before the new one.
TEST(WinKeptFiles, HistoryAppendAfterAFailureAddsNoLineTwice)
{
    TestFolder dir;
    CKeptFiles files = KeptIn(dir);
    const ClosedPeriod period{100, 130, 42, 42 * 4096, 42};
    const std::string whole = HistoryAppendText(period, true);
    ASSERT_TRUE(WriteFileDurably(dir / L"history.tsv", whole));
    ASSERT_TRUE(files.AppendHistory(period, true, nullptr));
    EXPECT_EQ(Read(dir / L"history.tsv"), whole);
    ASSERT_TRUE(WriteFileDurably(dir / L"history.tsv", whole.substr(0, whole.size() - 5)));
    ASSERT_TRUE(files.AppendHistory(period, true, nullptr));
    EXPECT_EQ(Read(dir / L"history.tsv"),
              whole.substr(0, whole.size() - 5) + "\n" + FormatHistoryLine(period) + "\n");
    EXPECT_EQ(ParseHistory(Read(dir / L"history.tsv")), std::vector<ClosedPeriod>{period});
}

// settings.ini as the Linux build writes it is read here, and what is written
// here is the model's own text, read back the same.
TEST(WinKeptFiles, SettingsAreTheSameFileAsOnLinux)
{
    TestFolder dir;
    CKeptFiles store = KeptIn(dir);
    MeterSettings settings;
    EXPECT_EQ(store.LoadSettings(settings).outcome, StoreLoad::Missing);
    EXPECT_EQ(settings, MeterSettings());

    const std::string linux = ReadWholeFile(Widen(GAVEL_LANDED "/settings.ini"), 4096).data;
    ASSERT_FALSE(linux.empty());
    ASSERT_TRUE(WriteFileDurably(dir / L"settings.ini", linux));
    ASSERT_EQ(store.LoadSettings(settings).outcome, StoreLoad::Loaded);
    EXPECT_EQ(settings.nUnitSize, 1500);
    EXPECT_EQ(settings.nTransparency, 45);
    EXPECT_EQ(settings.captureChoice.strInterface, "wlan0");

    settings.captureChoice.strInterface = "이더넷";
    std::string error;
    ASSERT_TRUE(store.SaveSettings(settings, &error)) << error;
    EXPECT_EQ(Read(dir / L"settings.ini"), FormatSettings(settings));
    MeterSettings again;
    ASSERT_EQ(store.LoadSettings(again).outcome, StoreLoad::Loaded);
    EXPECT_EQ(again, settings);
}

// An unusable settings file is moved aside, said with its path, and the
// model starts on the defaults; its next save writes a good file.
TEST(WinKeptFiles, AnUnusableSettingsFileIsMovedAsideAndSaid)
{
    TestFolder dir;
    ASSERT_TRUE(WriteFileDurably(dir / L"settings.ini", "[meter]\nunit_size=-7\n"));
    CKeptFiles store = KeptIn(dir);
    FakeClock clock;
    clock.SetLocal(2026, 12, 14, 10, 0);
    CMeterModel model(store, clock, clock);
    const std::vector<std::string> problems = model.RestoreAtStart();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(Narrow(dir / L"settings.ini")), std::string::npos) << problems[0];
    EXPECT_EQ(model.Settings(), MeterSettings());
    EXPECT_NE(Read(dir / L"settings.ini"), "[meter]\nunit_size=-7\n");

    model.SetUpdateSpeed(SPEED_SLOW);
    MeterSettings kept;
    ASSERT_EQ(store.LoadSettings(kept).outcome, StoreLoad::Loaded);
    EXPECT_EQ(kept.nSpeed, SPEED_SLOW);
}

// A folder at the history, the state or the settings when the model writes
// them is moved aside with one line for the log, and the file is written
// fresh: the write succeeds.
TEST(WinKeptFiles, AFolderInAKeptFilesPlaceIsMovedAsideSaidAndWrittenFresh)
{
    const ClosedPeriod period{100, 130, 42, 42 * 4096, 42};
    MeterState state;
    state.nUnits = 42;
    MeterSettings settings;
    settings.nUnitSize = 1500;
    struct Row
    {
        const wchar_t* name;
        std::function<bool(CKeptFiles&, std::string*)> write;
        std::string written;
    };
    const Row rows[] = {
        {L"history.tsv",
         [&](CKeptFiles& store, std::string* e) { return store.AppendHistory(period, false, e); },
         HistoryAppendText(period, true)},
        {L"state", [&](CKeptFiles& store, std::string* e) { return store.SaveState(state, e); },
         FormatState(state)},
        {L"settings.ini",
         [&](CKeptFiles& store, std::string* e) { return store.SaveSettings(settings, e); },
         FormatSettings(settings)},
    };
    for (const Row& r : rows) {
        TestFolder dir;
        const std::wstring path = dir / r.name;
        ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
        CKeptFiles store = KeptIn(dir);
        std::vector<std::string> notices;
        store.SetNotice([&](const std::string& line) { notices.push_back(line); });
        std::string error;
        ASSERT_TRUE(r.write(store, &error)) << Narrow(path) << ": " << error;
        EXPECT_EQ(Read(path), r.written);
        ASSERT_EQ(notices.size(), 1u) << Narrow(path);
        EXPECT_EQ(notices[0].rfind("files: " + Narrow(path) + " is a folder; moved it to ", 0), 0u)
            << notices[0];
    }
}

// The measurement and a closed period reach the state and history files.
TEST(WinKeptFiles, StateAndHistoryGoThroughTheStateFiles)
{
    TestFolder dir;
    CKeptFiles store = KeptIn(dir);
    MeterState state;
    state.nRunState = RUN_PAUSED;
    state.nUnits = 42;
    std::string error;
    ASSERT_TRUE(store.SaveState(state, &error)) << error;
    EXPECT_EQ(Read(dir / L"state"), FormatState(state));
    MeterState back;
    ASSERT_EQ(store.LoadState(4096, back).outcome, StoreLoad::Loaded);
    EXPECT_EQ(back.nUnits, 42);

    ASSERT_TRUE(WriteFileDurably(dir / L"state", "not a state"));
    const StoreLoad refused = store.LoadState(4096, back);
    EXPECT_EQ(refused.outcome, StoreLoad::Refused);
    EXPECT_FALSE(refused.reason.empty());
    EXPECT_EQ(Read(Widen(refused.movedTo)), "not a state");

    const ClosedPeriod first{100, 130, 42, 42 * 4096, 42};
    const ClosedPeriod second{131, 160, 7, 7 * 4096, 7};
    ASSERT_TRUE(store.AppendHistory(first, false, &error)) << error;
    ASSERT_TRUE(store.AppendHistory(second, false, &error)) << error;
    EXPECT_EQ(Read(dir / L"history.tsv"),
              HistoryAppendText(first, true) + HistoryAppendText(second, false));
}

} // namespace
