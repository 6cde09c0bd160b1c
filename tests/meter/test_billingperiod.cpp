#include "BillingPeriod.h"
#include "FeeCalc.h"
#include "MeterSettings.h"
#include "MeterState.h"

#include <gtest/gtest.h>

namespace {

std::string Day(DayNumber d)
{
    return FormatDay(d);
}

DayNumber D(const char* text)
{
    const std::optional<DayNumber> d = ParseDay(text);
    if (!d)
        ADD_FAILURE() << "bad date " << text;
    return d.value_or(0);
}

} // namespace

// Billing periods: where they end and what closing one does to the measurement.
TEST(BillingPeriod, DayText)
{
    EXPECT_EQ(DayFromDate(1970, 1, 1), 0);
    EXPECT_EQ(Day(DayFromDate(2024, 2, 29)), "2024-02-29");
    EXPECT_EQ(D("2026-12-14"), DayFromDate(2026, 12, 14));
    for (const char* bad :
         {"2026-13-01", "2025-02-29", "2026-1-01", "2026/01/01", "", "+026-01-01"})
        EXPECT_FALSE(ParseDay(bad)) << bad;
}

TEST(BillingPeriod, NextBoundary)
{
    struct Row
    {
        const char* name;
        const char* start;
        int billingDay;
        const char* boundary;
    };
    const Row rows[] = {
        {"1st, mid-month start", "2026-12-14", 1, "2027-01-01"},
        {"1st, started on the 1st", "2026-12-01", 1, "2027-01-01"},
        {"25th, before it", "2026-12-14", 25, "2026-12-25"},
        {"25th, on it", "2026-12-25", 25, "2027-01-25"},
        {"28th in February", "2026-02-03", 28, "2026-02-28"},
        {"last day, February", "2026-02-10", BILLING_LAST_DAY, "2026-02-28"},
        {"last day, leap February", "2024-02-10", BILLING_LAST_DAY, "2024-02-29"},
        {"last day, on it", "2026-01-31", BILLING_LAST_DAY, "2026-02-28"},
        {"over the year", "2026-12-31", 5, "2027-01-05"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<DayNumber> b = NextBoundary(D(row.start), row.billingDay);
        ASSERT_TRUE(b);
        EXPECT_EQ(Day(*b), row.boundary);
    }
}

TEST(BillingPeriod, ClosesAtTheBoundaryDay)
{
    MeterSettings s;
    s.nBillingDay = 1;
    s.fUnitFee = 2.0f;
    MeterState st;
    st.nPeriodStart = D("2026-11-14");
    st.nRunState = RUN_RUNNING;
    st.nUnits = 1000;
    st.nCarryBytes = 96;
    st.alerts.bNearlyUsed = true;

    // The last day of the period: nothing happens yet.
    EXPECT_FALSE(CloseEndedPeriod(s, st, D("2026-11-30")));
    EXPECT_EQ(st.nUnits, 1000);

    // The billing day itself: the period up to the day before closes.
    const std::optional<ClosedPeriod> closed = CloseEndedPeriod(s, st, D("2026-12-01"));
    ASSERT_TRUE(closed);
    EXPECT_EQ(Day(closed->firstDay), "2026-11-14");
    EXPECT_EQ(Day(closed->lastDay), "2026-11-30");
    EXPECT_EQ(closed->nUnits, 1000);
    EXPECT_EQ(closed->nBytes, int64_t(1000) * 4096 + 96);
    EXPECT_EQ(closed->nFee, 2000);
    EXPECT_EQ(st.nRunState, RUN_RUNNING); // the same run state
    EXPECT_EQ(st.nUnits, 0);
    EXPECT_EQ(st.nCarryBytes, 0);
    EXPECT_EQ(st.nLastPeriodFee, 2000);
    EXPECT_TRUE(st.alerts == AlertsGiven{});
    EXPECT_EQ(Day(st.nPeriodStart), "2026-12-01");
    EXPECT_FALSE(CloseEndedPeriod(s, st, D("2026-12-01"))); // once
}

TEST(BillingPeriod, BoundariesPassedWhileNotRunning)
{
    MeterSettings s;
    s.nBillingDay = 15;
    MeterState st;
    st.nPeriodStart = D("2026-08-15");
    st.nRunState = RUN_PAUSED;
    st.nUnits = 50;

    // Off from September to December: the counted period closes with its
    // count, and the new one starts on the latest billing day passed.
    const std::optional<ClosedPeriod> closed = CloseEndedPeriod(s, st, D("2026-12-20"));
    ASSERT_TRUE(closed);
    EXPECT_EQ(Day(closed->firstDay), "2026-08-15");
    EXPECT_EQ(Day(closed->lastDay), "2026-09-14");
    EXPECT_EQ(closed->nUnits, 50);
    EXPECT_EQ(Day(st.nPeriodStart), "2026-12-15");
    EXPECT_EQ(st.nRunState, RUN_PAUSED);
    EXPECT_EQ(st.nUnits, 0);
}

TEST(BillingPeriod, ManualNeverCloses)
{
    MeterSettings s;
    MeterState st;
    st.nPeriodStart = D("2020-01-01");
    st.nUnits = 5;
    EXPECT_FALSE(NextBoundary(st.nPeriodStart, BILLING_MANUAL));
    EXPECT_FALSE(CloseEndedPeriod(s, st, D("2026-12-14")));
    EXPECT_EQ(st.nUnits, 5);
}

TEST(BillingPeriod, HistoryLine)
{
    ClosedPeriod p{D("2026-11-01"), D("2026-11-30"), 20500, 83968000, 14500};
    EXPECT_EQ(FormatHistoryLine(p), "2026-11-01\t2026-11-30\t20500\t83968000\t14500");
}

TEST(BillingPeriod, PresentPeriodStart)
{
    struct Row
    {
        const char* today;
        int billingDay;
        const char* start;
    };
    const Row rows[] = {
        {"2026-12-14", BILLING_MANUAL, "2026-12-14"},
        {"2026-12-14", 1, "2026-12-01"},
        {"2026-12-01", 1, "2026-12-01"},
        {"2026-12-14", 25, "2026-11-25"},
        {"2027-01-04", 5, "2026-12-05"},
        {"2026-03-30", BILLING_LAST_DAY, "2026-02-28"},
        {"2026-03-31", BILLING_LAST_DAY, "2026-03-31"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.today) + " day " + std::to_string(row.billingDay));
        EXPECT_EQ(Day(PresentPeriodStart(D(row.today), row.billingDay)), row.start);
    }
}

// The date jumps (a wrong clock at boot, a date changed by hand, a zone
// change) and comes back: at most the period that held the count closes. A
// step back within the period before (seconds or a month across a billing
// midnight, a zone moved east and back) keeps the start, so each period
// closes once and into its own dates; a longer step back moves the start to
// the present period so closing goes on, never into dates already closed.
TEST(BillingPeriod, ClockJumps)
{
    struct Step
    {
        const char* today;
        bool closes;          // a period is closed at this step
        const char* start;    // the period start afterwards
        int64_t unitsCounted; // counted after the step
    };
    struct Row
    {
        const char* name;
        int billingDay;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {"a year ahead and back",
         1,
         {{"2026-12-14", false, "2026-12-01", 100},
          {"2027-12-14", true, "2027-12-01", 7},
          // back, but not into the closed December
          {"2026-12-14", false, "2027-01-01", 20},
          {"2026-12-31", false, "2027-01-01", 0},
          {"2027-01-01", false, "2027-01-01", 0},
          {"2027-02-01", true, "2027-02-01", 0}}},
        {"a year back and forth again",
         25,
         {{"2026-12-14", false, "2026-11-25", 10},
          {"2025-12-14", false, "2025-11-25", 10},
          {"2025-12-25", true, "2025-12-25", 0},
          {"2026-12-14", true, "2026-11-25", 0}}},
        {"30 s back across a billing midnight, then on",
         1,
         {{"2026-12-31", false, "2026-12-01", 5000},
          {"2027-01-01", true, "2027-01-01", 102800},
          {"2026-12-31", false, "2027-01-01", 308400},
          {"2027-01-01", false, "2027-01-01", 0},
          {"2027-01-31", false, "2027-01-01", 0},
          {"2027-02-01", true, "2027-02-01", 0}}},
        {"a month back across a billing midnight",
         1,
         {{"2026-12-31", false, "2026-12-01", 5000},
          {"2027-01-01", true, "2027-01-01", 102800},
          {"2026-12-01", false, "2027-01-01", 308400},
          {"2026-12-31", false, "2027-01-01", 0},
          {"2027-01-01", false, "2027-01-01", 0},
          {"2027-02-01", true, "2027-02-01", 0}}},
        {"the zone east across a billing midnight and back",
         15,
         {{"2027-01-14", false, "2026-12-15", 14000},
          {"2027-01-15", true, "2027-01-15", 1},
          {"2027-01-14", false, "2027-01-15", 308400},
          {"2027-01-15", false, "2027-01-15", 0},
          {"2027-02-15", true, "2027-02-15", 0}}},
        {"the last day of the month, a day back across it",
         BILLING_LAST_DAY,
         {{"2027-02-27", false, "2027-01-31", 3},
          {"2027-02-28", true, "2027-02-28", 4},
          {"2027-02-27", false, "2027-02-28", 5},
          {"2027-03-30", false, "2027-02-28", 0},
          {"2027-03-31", true, "2027-03-31", 0}}},
        {"manual: the start follows the clock back, never closes",
         BILLING_MANUAL,
         {{"2026-12-14", false, "2026-12-14", 5},
          {"2030-01-01", false, "2026-12-14", 0},
          {"2020-01-01", false, "2020-01-01", 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MeterSettings s;
        s.nBillingDay = row.billingDay;
        MeterState st;
        st.nRunState = RUN_RUNNING;
        st.nPeriodStart = PresentPeriodStart(D(row.steps[0].today), row.billingDay);
        int64_t held = 0;
        std::optional<DayNumber> lastClosed;
        for (const Step& step : row.steps) {
            SCOPED_TRACE(step.today);
            const std::optional<ClosedPeriod> closed = CloseEndedPeriod(s, st, D(step.today));
            ASSERT_EQ(closed.has_value(), step.closes);
            if (closed) {
                // Only the period that held the count, with all of it.
                EXPECT_EQ(closed->nUnits, held);
                EXPECT_LT(closed->lastDay, D(step.today));
                // Each closed period begins the day after the last one.
                if (lastClosed) {
                    EXPECT_EQ(closed->firstDay, *lastClosed + 1);
                }
                lastClosed = closed->lastDay;
                held = 0;
            }
            EXPECT_EQ(Day(st.nPeriodStart), step.start);
            EXPECT_EQ(st.nUnits, held);
            st.nUnits += step.unitsCounted;
            held += step.unitsCounted;
        }
    }
}

TEST(BillingPeriod, HistoryText)
{
    const ClosedPeriod a{D("2026-10-01"), D("2026-10-31"), 3, 12300, 3};
    const ClosedPeriod b{D("2026-11-01"), D("2026-11-30"), 0, 0, 0};
    const std::string fresh = HistoryAppendText(a, true) + HistoryAppendText(b, false);
    EXPECT_EQ(fresh, "gavelstrand-history 1\n2026-10-01\t2026-10-31\t3\t12300\t3\n"
                     "2026-11-01\t2026-11-30\t0\t0\t0\n");
    EXPECT_EQ(ParseHistory(fresh), (std::vector<ClosedPeriod>{a, b}));
    // A file begun before the version line, and one whose last line a crash cut.
    const std::string old = HistoryAppendText(a, false) + HistoryAppendText(b, false);
    EXPECT_EQ(ParseHistory(old), (std::vector<ClosedPeriod>{a, b}));
    EXPECT_EQ(ParseHistory(old + "2026-12-01\t2026-12"), (std::vector<ClosedPeriod>{a, b}));
    EXPECT_EQ(ParseHistory(old + "garbage\n" + HistoryAppendText(a, false)),
              (std::vector<ClosedPeriod>{a, b, a}));
}

// What goes into a history file for a period: the version line into an empty
// file, a cut last line ended first, nothing again after an append whose
// outcome is unknown, nothing at all into a newer version's file.
TEST(BillingPeriod, HistoryAppendPlan)
{
    const ClosedPeriod p{D("2026-12-01"), D("2026-12-31"), 7, 7000, 7};
    const std::string line = "2026-12-01\t2026-12-31\t7\t7000\t7\n";
    const std::string other = "gavelstrand-history 1\n2026-11-01\t2026-11-30\t1\t1\t1\n";
    struct Row
    {
        const char* name;
        std::string file;
        bool afterFailure;
        HistoryAppend::Outcome outcome;
        std::string text;
    };
    const Row rows[] = {
        {"empty file", "", false, HistoryAppend::Append, "gavelstrand-history 1\n" + line},
        {"file of this version", other, false, HistoryAppend::Append, line},
        {"file of an earlier build", "2026-11-01\t2026-11-30\t1\t1\t1\n", false,
         HistoryAppend::Append, line},
        {"last line cut short", other + "2026-12-01\t2026-1", true, HistoryAppend::Append,
         "\n" + line},
        {"already there after a failure", other + line, true, HistoryAppend::AlreadyThere, ""},
        {"already there, only line", line, true, HistoryAppend::AlreadyThere, ""},
        {"the same line as an earlier one, no failure", other + line, false, HistoryAppend::Append,
         line},
        {"only a longer line ends the same", other + "12026-12-01\t2026-12-31\t7\t7000\t7\n", true,
         HistoryAppend::Append, line},
        {"newer version", "gavelstrand-history 2\n" + line, false, HistoryAppend::NewerVersion, ""},
        {"newer version, after a failure", "gavelstrand-history 2\n" + line, true,
         HistoryAppend::NewerVersion, ""},
        {"an unknown version word", "gavelstrand-history x\n", false, HistoryAppend::NewerVersion,
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HistoryAppend plan = PlanHistoryAppend(p, row.file, row.afterFailure);
        EXPECT_EQ(plan.outcome, row.outcome);
        EXPECT_EQ(plan.text, row.text);
        if (plan.outcome == HistoryAppend::Append) {
            EXPECT_EQ(ParseHistory(row.file + plan.text).back(), p);
        }
    }
    // A newer version's lines are not read as this version's.
    EXPECT_TRUE(ParseHistory("gavelstrand-history 2\n" + line).empty());
    EXPECT_EQ(ParseHistory("gavelstrand-history 1\r\n" + line), std::vector<ClosedPeriod>{p});
    // Periods waiting for the file show after it, the one it ends with once.
    const ClosedPeriod q{D("2027-01-01"), D("2027-01-31"), 1, 1, 1};
    EXPECT_EQ(ShownClosedPeriods({p}, {p, q}), (std::vector<ClosedPeriod>{p, q}));
    EXPECT_EQ(ShownClosedPeriods({}, {p, q}), (std::vector<ClosedPeriod>{p, q}));
    EXPECT_EQ(ShownClosedPeriods({q}, {p}), (std::vector<ClosedPeriod>{q, p}));
}
