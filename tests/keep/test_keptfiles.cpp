// The keeping rules, once for every system, over kept files in memory: what
// is refused and where it goes, a newer version's file left alone, the
// history appended once, strangers in a file's place moved aside and said,
// the report's read-only use, and one file failing while the others work.
#include "FakeKeptBytes.h"
#include "KeptFiles.h"
#include "KeptUsageFile.h"
#include "MeterModel.h"
#include "SettingsText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const KeptPaths kPaths{"/k/settings.ini", "/k/state", "/k/history.tsv", "/k/usage.tsv",
                       "/k/apps.tsv"};
const std::string kAside = ".bad-20261214-100000";

struct World
{
    FakeKeptBytes bytes;
    std::vector<std::string> notices;
    CKeptFiles store{bytes, kPaths, [this](const std::string& l) { notices.push_back(l); }};
};

MeterSettings ChangedSettings()
{
    MeterSettings s;
    s.nUnitSize = 1024;
    s.fUnitFee = 12.3456789f;
    s.nFeeMode = FEE_BASE_PACKAGE;
    s.nBillingDay = 17;
    s.strFreeHours = "23-7";
    return s;
}

// Good settings but for a unit size the dialog would refuse.
std::string ZeroUnitSize()
{
    std::string text = FormatSettings(ChangedSettings());
    const size_t at = text.find("unit_size=1024");
    return at == std::string::npos ? std::string() : text.replace(at, 14, "unit_size=0");
}

MeterState SomeState()
{
    MeterState s;
    s.nRunState = RUN_PAUSED;
    s.nUnits = 1234;
    s.nPeriodStart = DayFromDate(2026, 12, 1);
    return s;
}

// A clock and timer that never move: the model's saves happen at its commands.
class StillClock : public IMeterClock, public IMeterTimer
{
public:
    int64_t LocalMs() const override { return int64_t(DayFromDate(2026, 12, 14)) * 86400000; }
    int64_t SteadyMs() const override { return 1000000; }
    void Start(int64_t) override {}
    void Stop() override {}
};

} // namespace

TEST(KeptFiles, WhatIsSavedLoadsBackAsTheModelWroteIt)
{
    World w;
    MeterSettings settings;
    MeterState state;
    EXPECT_EQ(w.store.LoadSettings(settings).outcome, StoreLoad::Missing);
    EXPECT_EQ(w.store.LoadState(4096, state).outcome, StoreLoad::Missing);
    std::string error;
    ASSERT_TRUE(w.store.SaveSettings(ChangedSettings(), &error)) << error;
    ASSERT_TRUE(w.store.SaveState(SomeState(), &error)) << error;
    EXPECT_EQ(w.bytes.At(kPaths.settings), FormatSettings(ChangedSettings()));
    EXPECT_EQ(w.bytes.At(kPaths.state), FormatState(SomeState()));
    const StoreLoad load = w.store.LoadSettings(settings);
    EXPECT_EQ(load.outcome, StoreLoad::Loaded);
    EXPECT_EQ(load.path, kPaths.settings);
    EXPECT_EQ(settings, ChangedSettings());
    EXPECT_EQ(w.store.LoadState(4096, state).outcome, StoreLoad::Loaded);
    EXPECT_EQ(state, SomeState());
    EXPECT_TRUE(w.notices.empty());
}

// An unusable file is moved aside, unchanged, under the .bad- name, with the
// reason said; the values stay the defaults. The report (read-only) leaves it
// where it is, for the meter to move at its next start.
TEST(KeptFiles, AnUnusableFileIsMovedAsideWithItsReason)
{
    MeterState nearTheLimit;
    nearTheLimit.nUnits = 9223372036854775800;
    struct Row
    {
        const std::string* path;
        std::string text;
        const char* reason;
    };
    const Row rows[] = {
        {&kPaths.settings, "", "no version"},
        {&kPaths.settings, ZeroUnitSize(), "unit_size is out of range"},
        {&kPaths.state, "", "the file is empty"},
        {&kPaths.state, "gavelstrand-state 1\nrun_state=1\nunits=12", "the file is incomplete"},
        {&kPaths.state, std::string("\xde\xad\xbe\xef\x00\x01", 6), "not a state file"},
        {&kPaths.state, std::string(300 * 1024, '9'), "larger than 262144 bytes"},
        {&kPaths.state, FormatState(nearTheLimit), "value out of range: units="},
    };
    for (const Row& r : rows) {
        for (const bool readOnly : {false, true}) {
            SCOPED_TRACE(r.reason + std::string(readOnly ? " (read only)" : ""));
            World w;
            if (readOnly)
                w.store.LeaveRefusedInPlace();
            w.bytes.Put(*r.path, r.text);
            MeterSettings settings;
            MeterState state;
            const StoreLoad load = *r.path == kPaths.state ? w.store.LoadState(4096, state)
                                                           : w.store.LoadSettings(settings);
            EXPECT_EQ(load.outcome, StoreLoad::Refused);
            EXPECT_NE(load.reason.find(r.reason), std::string::npos) << load.reason;
            EXPECT_EQ(load.path, *r.path);
            EXPECT_EQ(state, MeterState{});
            if (readOnly) {
                EXPECT_EQ(load.movedTo, "");
                EXPECT_EQ(w.bytes.At(*r.path), r.text);
            } else {
                EXPECT_EQ(load.movedTo, *r.path + kAside);
                EXPECT_EQ(w.bytes.At(load.movedTo), r.text);
                EXPECT_FALSE(w.bytes.Has(*r.path));
            }
        }
    }
}

// A name already taken is never replaced: the next file the same second
// gets "-1", then "-2".
TEST(KeptFiles, MovedAsideNamesAreNeverReused)
{
    World w;
    MeterState state;
    for (const char* suffix : {"", "-1", "-2"}) {
        w.bytes.Put(kPaths.state, std::string("bad ") + suffix);
        EXPECT_EQ(w.store.LoadState(4096, state).movedTo, kPaths.state + kAside + suffix);
        EXPECT_EQ(w.bytes.At(kPaths.state + kAside + suffix), std::string("bad ") + suffix);
    }
    // One that cannot be moved is refused all the same, and said so.
    w.bytes.Put(kPaths.state, "bad");
    w.bytes.unmovable.insert(kPaths.state);
    const StoreLoad load = w.store.LoadState(4096, state);
    EXPECT_EQ(load.outcome, StoreLoad::Refused);
    EXPECT_EQ(load.movedTo, "");
}

// Files of a newer version stay as they are: read for nothing, left in place,
// the history never appended to.
TEST(KeptFiles, NewerVersionFilesAreLeftAsTheyAre)
{
    World w;
    const std::string newerState = "gavelstrand-state 3\nwhatever\nend\n";
    const std::string newerHistory = "gavelstrand-history 2\nfirst\tlast\textra\n";
    const std::string newerSettings = "[General]\nversion=17\n";
    w.bytes.Put(kPaths.state, newerState);
    w.bytes.Put(kPaths.history, newerHistory);
    w.bytes.Put(kPaths.settings, newerSettings);

    MeterState s;
    s.nUnits = 77;
    const StoreLoad stateLoad = w.store.LoadState(4096, s);
    EXPECT_EQ(stateLoad.outcome, StoreLoad::Newer);
    EXPECT_NE(stateLoad.reason.find("newer version (3)"), std::string::npos) << stateLoad.reason;
    EXPECT_EQ(s.nUnits, 77);
    MeterSettings m;
    m.nUnitSize = 5;
    EXPECT_EQ(w.store.LoadSettings(m).outcome, StoreLoad::Newer);
    EXPECT_EQ(m.nUnitSize, 5);
    std::string error;
    EXPECT_FALSE(w.store.AppendHistory(
        {DayFromDate(2026, 11, 1), DayFromDate(2026, 11, 30), 1, 1, 1}, true, &error));
    EXPECT_EQ(error, kPaths.history + " was written by a newer version; it is left as it is");

    EXPECT_EQ(w.bytes.At(kPaths.state), newerState);
    EXPECT_EQ(w.bytes.At(kPaths.history), newerHistory);
    EXPECT_EQ(w.bytes.At(kPaths.settings), newerSettings);
    EXPECT_EQ(w.bytes.entries.size(), 3u); // nothing moved aside
}

// A new history begins with its version line; one an earlier build began has
// none and gets none. After an append whose outcome is unknown, a history
// already ending with the line gets nothing; a last line cut short is ended
// before the new one.
TEST(KeptFiles, HistoryGetsEachLineOnce)
{
    World w;
    const ClosedPeriod first{DayFromDate(2026, 10, 1), DayFromDate(2026, 10, 31), 3, 12300, 3};
    const ClosedPeriod second{DayFromDate(2026, 11, 1), DayFromDate(2026, 11, 30), 0, 0, 0};
    std::string error;
    ASSERT_TRUE(w.store.AppendHistory(first, false, &error)) << error;
    ASSERT_TRUE(w.store.AppendHistory(second, false, &error)) << error;
    EXPECT_EQ(w.bytes.At(kPaths.history), "gavelstrand-history 1\n"
                                          "2026-10-01\t2026-10-31\t3\t12300\t3\n"
                                          "2026-11-01\t2026-11-30\t0\t0\t0\n");
    EXPECT_EQ(w.store.ReadHistory(error), (std::vector<ClosedPeriod>{first, second}));
    EXPECT_EQ(error, "");

    const std::string earlier = FormatHistoryLine(first) + "\n";
    w.bytes.Put(kPaths.history, earlier);
    ASSERT_TRUE(w.store.AppendHistory(second, false, &error)) << error;
    EXPECT_EQ(w.bytes.At(kPaths.history), earlier + FormatHistoryLine(second) + "\n");

    const std::string whole = HistoryAppendText(second, true);
    w.bytes.Put(kPaths.history, whole);
    ASSERT_TRUE(w.store.AppendHistory(second, true, &error)) << error;
    EXPECT_EQ(w.bytes.At(kPaths.history), whole);
    // Without a failure before, the same line is a period of its own.
    ASSERT_TRUE(w.store.AppendHistory(second, false, &error)) << error;
    EXPECT_EQ(w.bytes.At(kPaths.history), whole + FormatHistoryLine(second) + "\n");

    const std::string cut = whole.substr(0, whole.size() - 5);
    w.bytes.Put(kPaths.history, cut);
    ASSERT_TRUE(w.store.AppendHistory(second, true, &error)) << error;
    EXPECT_EQ(w.bytes.At(kPaths.history), cut + "\n" + FormatHistoryLine(second) + "\n");

    // A history that cannot be read is neither appended to nor shown.
    w.bytes.unreadable.insert(kPaths.history);
    const int appends = w.bytes.appends;
    EXPECT_FALSE(w.store.AppendHistory(first, false, &error));
    EXPECT_NE(error.find("cannot read " + kPaths.history), std::string::npos) << error;
    EXPECT_EQ(w.bytes.appends, appends);
    EXPECT_TRUE(w.store.ReadHistory(error).empty());
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

// Whatever stands in a kept file's place (or its temporary file's) that is no
// file of the user's is moved aside before a write, said in one line, and a
// fresh file is written; at a load it is refused and moved aside.
TEST(KeptFiles, AStrangerInAKeptFilesPlaceIsMovedAsideAndSaid)
{
    const ClosedPeriod period{DayFromDate(2026, 11, 1), DayFromDate(2026, 11, 30), 5, 500, 5};
    struct Row
    {
        std::string place;
        std::string file;
        std::string written;
    };
    const Row rows[] = {
        {kPaths.state, kPaths.state, FormatState(SomeState())},
        {kPaths.state + ".tmp", kPaths.state, FormatState(SomeState())},
        {kPaths.settings, kPaths.settings, FormatSettings(ChangedSettings())},
        {kPaths.history, kPaths.history, HistoryAppendText(period, true)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.place);
        World w;
        w.bytes.PutStranger(r.place, "is a FIFO");
        std::string error;
        const bool ok = r.file == kPaths.state ? w.store.SaveState(SomeState(), &error)
                        : r.file == kPaths.settings
                            ? w.store.SaveSettings(ChangedSettings(), &error)
                            : w.store.AppendHistory(period, false, &error);
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(w.bytes.At(r.file), r.written);
        EXPECT_EQ(w.bytes.At(r.place + kAside), "<stranger>");
        EXPECT_EQ(w.notices,
                  std::vector<std::string>{"files: " + r.place + " is a FIFO; moved it to " +
                                           r.place + kAside});
    }
    for (const std::string* path : {&kPaths.state, &kPaths.settings}) {
        World w;
        w.bytes.PutStranger(*path, "is a symbolic link");
        MeterState state;
        MeterSettings settings;
        const StoreLoad load =
            path == &kPaths.state ? w.store.LoadState(4096, state) : w.store.LoadSettings(settings);
        EXPECT_EQ(load.outcome, StoreLoad::Refused);
        EXPECT_EQ(load.reason, "cannot read " + *path + ": it is a symbolic link");
        EXPECT_EQ(load.movedTo, *path + kAside);
    }
    // One that cannot be moved stops the write, said, and nothing is written.
    World w;
    w.bytes.PutStranger(kPaths.state, "is a folder");
    w.bytes.unmovable.insert(kPaths.state);
    std::string error;
    EXPECT_FALSE(w.store.SaveState(SomeState(), &error));
    EXPECT_EQ(error, kPaths.state + " is a folder and cannot be moved aside");
    EXPECT_EQ(w.bytes.replaces, 0);
}

// The usage record: a stranger in its place is moved aside when read (the
// reading says so, for the start-up message) and when written (the notice
// says so); the record then starts afresh, version line first.
TEST(KeptUsageFile, AStrangerInItsPlaceIsMovedAsideAndTheRecordStartsAfresh)
{
    FakeKeptBytes bytes;
    std::vector<std::string> notices;
    CKeptUsageFile file(bytes, kPaths.usage, [&](const std::string& l) { notices.push_back(l); });
    bytes.PutStranger(kPaths.usage, "is a folder");
    CUsageHistory history(file);
    const DayNumber today = DayFromDate(2026, 12, 14);
    EXPECT_EQ(history.Load(today),
              std::vector<std::string>{kPaths.usage + " is a folder; moved it to " + kPaths.usage +
                                       kAside});
    history.Add(FirstHourOf(today) + 9, {1, 2, 3, 4, 5});
    std::string error;
    ASSERT_TRUE(history.Flush(error)) << error;
    EXPECT_EQ(bytes.At(kPaths.usage),
              UsageHeaderLine() +
                  FormatUsageLine({FirstHourOf(today) + 9, false, {1, 2, 3, 4, 5}}));
    EXPECT_TRUE(notices.empty());

    bytes.stamp = "20261214-110000";
    bytes.PutStranger(kPaths.usage, "is a symbolic link");
    history.Add(FirstHourOf(today) + 10, {6, 7, 8, 9, 10});
    ASSERT_TRUE(history.Flush(error)) << error;
    EXPECT_EQ(notices, std::vector<std::string>{"usage: " + kPaths.usage +
                                                " is a symbolic link; moved it to " + kPaths.usage +
                                                ".bad-20261214-110000"});
    EXPECT_EQ(bytes.At(kPaths.usage),
              UsageHeaderLine() +
                  FormatUsageLine({FirstHourOf(today) + 10, false, {6, 7, 8, 9, 10}}));
}

// The report only looks: nothing is moved, written or replaced, whatever it
// finds.
TEST(KeptUsageFile, TheReportsReadingChangesNothing)
{
    FakeKeptBytes bytes;
    CKeptUsageFile file(bytes, kPaths.usage);
    file.LeaveRefusedInPlace();
    bytes.PutStranger(kPaths.usage, "is a FIFO");
    std::string error;
    EXPECT_EQ(file.ReadAll(error), std::nullopt);
    EXPECT_EQ(error, "cannot read " + kPaths.usage + ": it is a FIFO");
    bytes.Put(kPaths.usage, "some,other,file\n");
    CUsageHistory history(file);
    history.Load(DayFromDate(2026, 12, 14));
    EXPECT_FALSE(file.Append("x\n", "h\n", error));
    EXPECT_EQ(error, "read only");
    EXPECT_FALSE(file.Replace("x\n", error));
    EXPECT_EQ(file.MoveAside(), "");
    EXPECT_EQ(file.MoveToDated("2026-12-14", error), "");
    EXPECT_EQ(bytes.entries.size(), 1u);
    EXPECT_EQ(bytes.At(kPaths.usage), "some,other,file\n");
    EXPECT_EQ(bytes.replaces + bytes.appends, 0);
}

// A record too large to go on with moves to a dated name, never over one
// that is there.
TEST(KeptUsageFile, DatedNamesAreNeverReplaced)
{
    FakeKeptBytes bytes;
    CKeptUsageFile file(bytes, "C:\\Users\\u\\Gavelstrand\\usage.tsv");
    std::string error;
    bytes.Put(file.Path(), "one");
    EXPECT_EQ(file.MoveToDated("2026-12-14", error),
              "C:\\Users\\u\\Gavelstrand\\usage-2026-12-14.tsv");
    bytes.Put(file.Path(), "two");
    EXPECT_EQ(file.MoveToDated("2026-12-14", error),
              "C:\\Users\\u\\Gavelstrand\\usage-2026-12-14-2.tsv");
    EXPECT_EQ(bytes.At("C:\\Users\\u\\Gavelstrand\\usage-2026-12-14.tsv"), "one");
    bytes.unmovable.insert(file.Path());
    bytes.Put(file.Path(), "three");
    EXPECT_EQ(file.MoveToDated("2026-12-14", error), "");
    EXPECT_EQ(error, "cannot move " + file.Path() + ": Permission denied");
}

// One file failing while the others work: the usage record cannot be
// written, yet the count reaches the state; the history cannot be written,
// yet the ended measurement waits in the state until it can, and goes in
// once.
TEST(KeptFiles, OneFileFailingLeavesTheOthersWorking)
{
    FakeKeptBytes bytes;
    CKeptFiles store(bytes, kPaths, [](const std::string&) {});
    CKeptUsageFile usage(bytes, kPaths.usage, [](const std::string&) {});
    StillClock clock;
    CMeterModel model(store, clock, clock);
    model.KeepUsage(usage);
    EXPECT_TRUE(model.RestoreAtStart().empty());
    EXPECT_TRUE(model.LoadUsage().empty());
    bytes.failWrites = {kPaths.usage, kPaths.history};
    model.StartMeasuring();
    model.OnDatagram(40960, PacketDirection::Incoming, IpVersion::V4);
    model.SaveNow();
    EXPECT_FALSE(bytes.Has(kPaths.usage));
    EXPECT_NE(bytes.At(kPaths.state).find("units=10\n"), std::string::npos)
        << bytes.At(kPaths.state);

    model.StopMeasuring();
    EXPECT_FALSE(bytes.Has(kPaths.history));
    EXPECT_NE(bytes.At(kPaths.state).find("pending="), std::string::npos) << bytes.At(kPaths.state);

    bytes.failWrites.clear();
    model.SaveNow();
    const std::vector<ClosedPeriod> kept = ParseHistory(bytes.At(kPaths.history));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].nBytes, 40960);
    EXPECT_EQ(bytes.At(kPaths.state).find("pending="), std::string::npos);
    EXPECT_NE(bytes.At(kPaths.usage).find("\t40960\t"), std::string::npos)
        << bytes.At(kPaths.usage);
}
