/*
 * Tests the text form of the kept meter count and how the model restores state and settings.
 * FormatState turns a MeterState into versioned key=value lines, and ParseState reads them back
 * against the unit size in force. On refusal, ParseState reports a StateProblem and leaves its
 * output alone. Most refusal cases edit one line of a good formatted sample with Replace, so each
 * differs from a valid file in one place. Later tests hand restored values to a model inside a
 * ModelWorld and check its fee, run state and listener calls, then the settings validator and the
 * defaults.
 */
#include "FakePorts.h"
#include "MeterSettings.h"
#include "MeterState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Sets the fields away from their defaults, including two pending history rows with the second
// ending in a negative value, so a round trip that dropped or swapped a field would fail the
// equality check.
MeterState SampleState()
{
    MeterState s;
    s.nRunState = RUN_PAUSED;
    s.nUnits = 123456789012;
    s.nCarryBytes = 4095;
    s.nPeriodStart = DayFromDate(2026, 11, 25);
    s.nLastPeriodFee = 14000;
    s.alerts = {true, false, 0};
    s.nCountUnitSize = 4096;
    s.nCountFee = 123456;
    s.pendingHistory = {{DayFromDate(2026, 10, 25), DayFromDate(2026, 11, 24), 70, 286720, 70},
                        {DayFromDate(2026, 11, 25), DayFromDate(2026, 11, 25), 1, 4000, -3}};
    s.lastClosedDay = DayFromDate(2026, 11, 24);
    return s;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // Only the first match is replaced. When the fragment is absent the text comes back unchanged
    // with a non-fatal failure, so a row whose edit misses still fails instead of quietly testing
    // a good file.
    const size_t at = text.find(from);
    if (at == std::string::npos)
        ADD_FAILURE() << "no " << from << " in the sample";
    else
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

// The kept measurement's text, and the settings values that may reach the model.
TEST(MeterState, RoundTrip)
{
    const MeterState sample = SampleState();
    const std::string text = FormatState(sample);
    // The header names version 2, and dates are written as YYYY-MM-DD.
    EXPECT_TRUE(text.starts_with("gavelstrand-state 2\n"));
    EXPECT_NE(text.find("period_start=2026-11-25\n"), std::string::npos);
    // The version 2 fields come in this order. Each pending row is tab-separated, and the text
    // closes with an end line.
    EXPECT_NE(text.find("count_unit_size=4096\ncount_fee=123456\nlast_closed=2026-11-24\n"
                        "pending=2026-10-25\t2026-11-24\t70\t286720\t70\n"
                        "pending=2026-11-25\t2026-11-25\t1\t4000\t-3\nend\n"),
              std::string::npos);
    // Lines end in a bare newline whatever the platform.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    MeterState back;
    // The unit size in force, 4096, equals the count's own unit size here, so it cannot cause a
    // refusal.
    const StateParseResult r = ParseState(text, 4096, back);
    EXPECT_EQ(r.problem, StateProblem::None);
    EXPECT_TRUE(back == sample);
}

TEST(MeterState, RefusedTexts)
{
    const std::string good = FormatState(SampleState());
    struct Row
    {
        const char* name;
        std::string text;
        StateProblem problem;
    };
    // A cut anywhere before the final newline, or a dropped line, reads as Truncated rather than
    // Malformed. In the count unit size row, 2^61 units of 4 bytes make 2^63 bytes, above the
    // 2^62-byte limit, so the file is refused even though 4096 is in force. A pending line is
    // refused in a version 1 file.
    const Row rows[] = {
        {"empty", "", StateProblem::Empty},
        {"blank lines", "\n\n  \n", StateProblem::Empty},
        {"cut in the middle", good.substr(0, good.size() / 2), StateProblem::Truncated},
        {"cut before the last line end", good.substr(0, good.size() - 1), StateProblem::Truncated},
        {"a line missing", Replace(good, "carry=4095\n", ""), StateProblem::Truncated},
        {"garbage",
         "\x7f"
         "ELF\x02\x01\x01\x00\x00 binary",
         StateProblem::Malformed},
        {"another program's text", "[General]\nversion=1\n", StateProblem::Malformed},
        {"newer version", Replace(good, "gavelstrand-state 2", "gavelstrand-state 3"),
         StateProblem::NewerVersion},
        {"pending line cut", Replace(good, "\t70\t286720\t70\n", "\t70\n"),
         StateProblem::Malformed},
        {"pending line with no such date",
         Replace(good, "pending=2026-10-25", "pending=2026-10-32"), StateProblem::Malformed},
        {"pending in a version 1 file",
         Replace(Replace(good, "gavelstrand-state 2", "gavelstrand-state 1"),
                 "count_unit_size=4096\ncount_fee=123456\n", ""),
         StateProblem::Malformed},
        {"last closed day not a day", Replace(good, "last_closed=2026-11-24", "last_closed=x"),
         StateProblem::Malformed},
        {"count unit size missing", Replace(good, "count_unit_size=4096\n", ""),
         StateProblem::Truncated},
        {"negative count unit size", Replace(good, "count_unit_size=4096", "count_unit_size=-1"),
         StateProblem::OutOfRange},
        {"count fee beyond 32 bits", Replace(good, "count_fee=123456", "count_fee=2147483648"),
         StateProblem::OutOfRange},
        {"units beyond the bytes at the count's own unit size",
         Replace(Replace(good, "units=123456789012", "units=2305843009213693952"),
                 "count_unit_size=4096", "count_unit_size=4"),
         StateProblem::OutOfRange},
        {"units beyond 64 bits",
         Replace(good, "units=123456789012", "units=99999999999999999999999"),
         StateProblem::OutOfRange},
        {"units beyond the bytes they stand for",
         Replace(good, "units=123456789012", "units=9223372036854775807"),
         StateProblem::OutOfRange},
        {"negative units", Replace(good, "units=123456789012", "units=-5"),
         StateProblem::OutOfRange},
        {"run state 4", Replace(good, "run_state=2", "run_state=4"), StateProblem::OutOfRange},
        {"carry beyond 32 bits", Replace(good, "carry=4095", "carry=4294967296"),
         StateProblem::OutOfRange},
        {"units not a number", Replace(good, "units=123456789012", "units=12x"),
         StateProblem::Malformed},
        {"no such date", Replace(good, "2026-11-25", "2026-02-30"), StateProblem::Malformed},
        {"unknown key", Replace(good, "end\n", "colour=blue\nend\n"), StateProblem::Malformed},
        {"alert flag 2", Replace(good, "alert_nearly=1", "alert_nearly=2"),
         StateProblem::OutOfRange},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MeterState out;
        // ParseState must write nothing into out when it refuses, so this marker has to survive
        // every row.
        out.nUnits = 77; // untouched on refusal
        const StateParseResult r = ParseState(row.text, 4096, out);
        EXPECT_EQ(r.problem, row.problem);
        EXPECT_EQ(out.nUnits, 77);
    }
}

// Files written before the count's tariff and the pending history read as
// before: nothing pending, the tariff unknown (0).
TEST(MeterState, Version1FileReadsAsBefore)
{
    // A version 1 file has no count unit size, count fee, last closed day or pending lines, and
    // still parses.
    const std::string v1 = "gavelstrand-state 1\nrun_state=1\nunits=500\ncarry=7\n"
                           "period_start=2026-12-01\nlast_period_fee=-1\nalert_nearly=0\n"
                           "alert_used=0\nalert_multiple=0\nend\n";
    MeterState out;
    ASSERT_EQ(ParseState(v1, 4096, out).problem, StateProblem::None);
    EXPECT_EQ(out.nUnits, 500);
    EXPECT_EQ(out.nCarryBytes, 7);
    // With no unit size kept, the count's unit size reads as 0.
    EXPECT_EQ(out.nCountUnitSize, 0);
    EXPECT_TRUE(out.pendingHistory.empty());
    // The count's own unit size decides what fits, not the one in force.
    MeterState big = out;
    // 2^61 units at unit size 1 are 2^61 bytes, inside the limit, while at the 4096 in force they
    // would be 2^73 bytes. Acceptance shows the kept size is the one checked.
    big.nUnits = int64_t(1) << 61;
    big.nCountUnitSize = 1;
    EXPECT_EQ(ParseState(FormatState(big), 4096, out).problem, StateProblem::None);
    EXPECT_EQ(out.nUnits, int64_t(1) << 61);
}

// A kept count must fit in bytes with room to go on counting: no meter
// reaches 2^62 bytes, so a count above that is refused like a damaged file.
TEST(MeterState, KeptCountLeavesRoomToCount)
{
    // Bytes are units times the count's unit size. Up to 2^62 bytes is accepted, and one unit more
    // is refused.
    constexpr int64_t kLimit = int64_t(1) << 62;
    struct Row
    {
        const char* name;
        int32_t unitSize;
        int64_t units;
        bool accepted;
    };
    // At 4096 the limit is 2^50 units. At the largest unit size the quotient plus one already
    // passes 2^62 bytes, so no count at that size near the limit is kept.
    const Row rows[] = {
        {"near 2^63 at unit 1", 1, 9223372036854775800, false},
        {"2^62 bytes at unit 1", 1, kLimit, true},
        {"one more at unit 1", 1, kLimit + 1, false},
        {"2^62 bytes at 4096", 4096, kLimit / 4096, true},
        {"one more at 4096", 4096, kLimit / 4096 + 1, false},
        {"largest unit size", 2147483647, kLimit / 2147483647 + 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MeterState kept = SampleState();
        kept.nUnits = row.units;
        kept.nCountUnitSize = row.unitSize;
        MeterState out;
        const StateParseResult r = ParseState(FormatState(kept), row.unitSize, out);
        EXPECT_EQ(r.problem, row.accepted ? StateProblem::None : StateProblem::OutOfRange);
        // A refused parse leaves out at its default of 0 units.
        EXPECT_EQ(out.nUnits, row.accepted ? row.units : 0);
        if (!row.accepted)
            continue;
        // What was believed can be counted on without wrapping around.
        ModelWorld w;
        // The model's unit size matches the count's, so the restored units stand for the same
        // bytes.
        EditSettings(*w.model, [&](MeterSettings& s) { s.nUnitSize = row.unitSize; });
        out.nRunState = RUN_RUNNING;
        w.model->RestoreState(out);
        // 2^40 more bytes on top of at most 2^62 still fit in a signed 64-bit count, so the units
        // must rise rather than wrap.
        w.Count(uint64_t(1) << 40);
        EXPECT_GT(w.model->State().nUnits, row.units);
    }
}

TEST(MeterState, ModelStateAndSettingsRoundTrip)
{
    ModelWorld w;
    MeterSettings s;
    s.nUnitSize = 1500;
    s.fUnitFee = 0.35f;
    s.nFeeMode = FEE_BASE_PACKAGE;
    s.nBaseUnits = 300;
    s.nBaseFee = 9900;
    s.nDirection = DIR_UPLOAD;
    s.nTransparency = 45;
    s.bTopMost = 0;
    s.nSpeed = SPEED_SLOW;
    s.bMeterVisible = 0;
    s.nBillingDay = BILLING_LAST_DAY;
    s.captureChoice = {false, true, "eth1"};
    // Clearing here means any call found later came from the two restores.
    w.listener.calls.clear();
    w.model->RestoreSettings(s);
    EXPECT_TRUE(w.model->Settings() == s);

    w.model->RestoreState(SampleState());
    EXPECT_TRUE(w.model->State() == SampleState());
    EXPECT_TRUE(w.listener.calls.empty()); // restoring starts no timer and draws nothing
}

TEST(MeterState, RestoredFeeFollowsTheRunState)
{
    struct Row
    {
        const char* name;
        int runState;
        int fee;
    };
    // Base package of 20000 units for 14000 won, 1 won per extra unit: 20500 units.
    const Row rows[] = {
        {"running", RUN_RUNNING, 14500},
        {"paused keeps its count", RUN_PAUSED, 14500},
        {"stopped shows 0", RUN_STOPPED, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelWorld w;
        MeterSettings tariff;
        tariff.nFeeMode = FEE_BASE_PACKAGE;
        w.model->RestoreSettings(tariff);
        MeterState s;
        s.nRunState = row.runState;
        s.nUnits = 20500;
        s.nCarryBytes = 12;
        // A non-zero carry shows whether restoring a stopped count clears it along with the units.
        w.model->RestoreState(s);
        EXPECT_EQ(w.model->RunState(), row.runState);
        EXPECT_EQ(w.model->Fee(), row.fee);
        // Only the stopped restore zeroes units, carry and fee. Running and paused keep the 20500
        // units and the 12 carried bytes.
        EXPECT_EQ(w.model->State().nUnits, row.fee ? 20500 : 0);
        EXPECT_EQ(w.model->State().nCarryBytes, row.fee ? 12 : 0);
    }
}

TEST(MeterState, SettingsOutsideTheDialogsAreNamed)
{
    struct Row
    {
        const char* name;
        void (*spoil)(MeterSettings&);
        const char* named;
    };
    // FirstInvalidSetting returns the key name of the first field out of range, or an empty string
    // when all are valid. The too-long interface name has 16 characters.
    const Row rows[] = {
        {"defaults", [](MeterSettings&) {}, ""},
        {"unit size 0", [](MeterSettings& s) { s.nUnitSize = 0; }, "unit_size"},
        {"infinite fee",
         [](MeterSettings& s) { s.fUnitFee = std::numeric_limits<float>::infinity(); }, "unit_fee"},
        {"fee not a number",
         [](MeterSettings& s) { s.fUnitFee = std::numeric_limits<float>::quiet_NaN(); },
         "unit_fee"},
        {"fee mode 2", [](MeterSettings& s) { s.nFeeMode = 2; }, "fee_mode"},
        {"direction 3", [](MeterSettings& s) { s.nDirection = 3; }, "direction"},
        {"opacity 19", [](MeterSettings& s) { s.nTransparency = 19; }, "transparency"},
        {"top-most 2", [](MeterSettings& s) { s.bTopMost = 2; }, "top_most"},
        {"speed 3", [](MeterSettings& s) { s.nSpeed = 3; }, "speed"},
        {"billing day 30", [](MeterSettings& s) { s.nBillingDay = 30; }, "billing_day"},
        {"interface with a slash",
         [](MeterSettings& s) { s.captureChoice.strInterface = "../etc"; }, "interface"},
        {"interface too long",
         [](MeterSettings& s) { s.captureChoice.strInterface = "abcdefghijklmnop"; }, "interface"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MeterSettings s;
        row.spoil(s);
        // Each row spoils one field of otherwise default settings, so the name returned is that
        // field's.
        EXPECT_EQ(FirstInvalidSetting(s), row.named);
    }
}

TEST(MeterSettings, DefaultsComeFromTheFieldList)
{
    // The fee case above relies on these defaults: base 20000 units for 14000 and a unit fee of
    // 1.0, so 500 extra units cost 500.
    const MeterSettings s;
    EXPECT_EQ(s.nUnitSize, 4096);
    EXPECT_EQ(s.fUnitFee, 1.0f);
    EXPECT_EQ(s.nFeeMode, FEE_PER_UNIT);
    EXPECT_EQ(s.nBaseUnits, 20000);
    EXPECT_EQ(s.nBaseFee, 14000);
    EXPECT_EQ(s.nDirection, DIR_ALL);
    EXPECT_EQ(s.nTransparency, 70);
    EXPECT_EQ(s.bTopMost, 1);
    EXPECT_EQ(s.nSpeed, SPEED_FAST);
    EXPECT_EQ(s.bMeterVisible, 1);
    EXPECT_EQ(s.nBillingDay, BILLING_MANUAL);
    EXPECT_EQ(s.captureChoice, CaptureChoice{});
    // A new state is stopped, with no units and no carried bytes.
    const MeterState st;
    EXPECT_EQ(st.nRunState, RUN_STOPPED);
    EXPECT_EQ(st.nUnits, 0);
    EXPECT_EQ(st.nCarryBytes, 0);
    EXPECT_EQ(st.nLastPeriodFee, -1);
    EXPECT_TRUE(st.alerts == AlertsGiven{});
}
