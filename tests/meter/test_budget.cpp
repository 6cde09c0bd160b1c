// Free hours, the budget's daily allowance and its alerts: the rules and the
// model that applies them.
#include "AllowanceAlerts.h"
#include "Brake.h"
#include "Budget.h"
#include "FakePorts.h"
#include "FreeHours.h"
#include "MeterSettings.h"
#include "MeterState.h"
#include "SettingsText.h"
#include "TrayTip.h"

#include <gtest/gtest.h>

namespace {

DayNumber D(int y, int m, int d)
{
    return DayFromDate(y, m, d);
}

} // namespace

TEST(FreeHours, WindowsAndTheirHours)
{
    struct Row
    {
        const char* text;
        bool valid;
        std::vector<int> inside; // hours 0..23 inside the window
    };
    // A window "a-b" covers the hours from a up to but not including b, and it wraps past midnight
    // when a is above b, so "23-7" covers 23 and 0 to 6. An hour of 24 reads as 0, spaces around
    // the numbers are allowed, and the empty text is valid and covers no hour.
    const Row rows[] = {
        {"", true, {}},
        {"23-7", true, {23, 0, 1, 2, 3, 4, 5, 6}},
        {"0-24", true, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                        12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
        {"1-3", true, {1, 2}},
        {"22-24", true, {22, 23}},
        {"24-2", true, {0, 1}},
        {" 2 - 5 ", true, {2, 3, 4}},
        {"7-7", false, {}},
        {"0-0", false, {}},
        {"24-0", false, {}},
        {"3-25", false, {}},
        {"-1-3", false, {}},
        {"3", false, {}},
        {"a-b", false, {}},
        {"3-5x", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(IsFreeHoursText(row.text), row.valid);
        for (int hour = 0; hour < 24; ++hour) {
            const bool inside =
                std::find(row.inside.begin(), row.inside.end(), hour) != row.inside.end();
            // Each invalid text is given no hours, including texts with equal ends such as "7-7"
            // and "24-0", where 24 is 0.
            EXPECT_EQ(InFreeHours(row.text, hour), inside) << "hour " << hour;
        }
    }
}

TEST(FreeHours, LocalTimeAcrossMidnightAndBefore1970)
{
    // Times here are local milliseconds since 1970, so the test day's midnight is its day number
    // times 24 hours.
    constexpr int64_t kHour = 3600 * 1000;
    const int64_t midnight = int64_t(D(2026, 12, 15)) * 24 * kHour;
    EXPECT_TRUE(InFreeHoursAt("23-7", midnight - 1));             // 23:59:59.999
    EXPECT_TRUE(InFreeHoursAt("23-7", midnight));                 // 00:00
    EXPECT_TRUE(InFreeHoursAt("23-7", midnight + 7 * kHour - 1)); // 06:59:59.999
    EXPECT_FALSE(InFreeHoursAt("23-7", midnight + 7 * kHour));    // 07:00
    EXPECT_FALSE(InFreeHoursAt("23-7", midnight - kHour - 1));    // 22:59:59.999
    // Before 1970 the hour still counts back from midnight. So -1 ms is the previous day's last
    // millisecond, inside the window, and -kHour - 1 is 22:59:59.999, outside it.
    EXPECT_TRUE(InFreeHoursAt("23-7", -1));                       // 1969-12-31 23:59
    EXPECT_FALSE(InFreeHoursAt("23-7", -kHour - 1));              // 22:59
}

TEST(Budget, AllowanceAcrossMonthEndsAndLeapDays)
{
    struct Row
    {
        const char* name;
        int32_t budget;
        int32_t feeBeforeToday;
        int32_t feeNow;
        DayNumber periodStart;
        int billingDay;
        DayNumber today;
        int32_t daysLeft;
        // An empty value means no budget is set. Otherwise the allowance never goes below zero.
        std::optional<int64_t> allowance;
    };
    // The allowance is the budget left before today, divided by the days left with today included,
    // less what today has already cost. For "spent today" that is 31000 / 31 - 400 = 600, for
    // "rounded down" it is 1000 / 3 = 333, and a negative result gives 0.
    const Row rows[] = {
        {"no budget", 0, 0, 0, D(2026, 12, 1), 1, D(2026, 12, 5), 27, std::nullopt},
        {"first day of December", 31000, 0, 0, D(2026, 12, 1), 1, D(2026, 12, 1), 31, 1000},
        {"spent today", 31000, 0, 400, D(2026, 12, 1), 1, D(2026, 12, 1), 31, 600},
        {"overspent today", 31000, 0, 1500, D(2026, 12, 1), 1, D(2026, 12, 1), 31, 0},
        {"last day of the month", 30000, 29000, 29100, D(2026, 12, 1), 1, D(2026, 12, 31), 1, 900},
        {"over the budget", 10000, 12000, 12000, D(2026, 12, 1), 1, D(2026, 12, 20), 12, 0},
        {"billing day 15 across the year end", 3000, 1000, 1000, D(2026, 12, 15), 15, D(2027, 1, 5),
         10, 200},
        {"leap February", 5800, 0, 0, D(2028, 2, 1), 1, D(2028, 2, 1), 29, 200},
        {"leap day itself", 5800, 5600, 5600, D(2028, 2, 1), 1, D(2028, 2, 29), 1, 200},
        {"common February", 5600, 0, 0, D(2027, 2, 1), 1, D(2027, 2, 1), 28, 200},
        // Billing on the last day: Jan 31 up to Feb 28 of a leap year, the
        // 29th begins the next period.
        {"last-day billing in a leap year", 2800, 0, 0, D(2028, 1, 31), BILLING_LAST_DAY,
         D(2028, 2, 1), 28, 100},
        {"last-day billing, the day before the leap day", 2800, 2700, 2700, D(2028, 1, 31),
         BILLING_LAST_DAY, D(2028, 2, 28), 1, 100},
        {"no billing day: all of it today", 5000, 1000, 1500, D(2026, 12, 1), BILLING_MANUAL,
         D(2026, 12, 9), 1, 3500},
        {"rounded down", 1000, 0, 0, D(2026, 12, 1), 1, D(2026, 12, 29), 3, 333},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Days left run from today through the day before the next billing day. So 2027-01-05 with
        // billing on the 15th leaves 10, and with no billing day it is 1.
        EXPECT_EQ(DaysLeftInPeriod(row.periodStart, row.billingDay, row.today), row.daysLeft);
        EXPECT_EQ(TodaysAllowance(row.budget, row.feeBeforeToday, row.feeNow, row.periodStart,
                                  row.billingDay, row.today),
                  row.allowance);
    }
}

TEST(Budget, AlertsAt80And100PercentOnce)
{
    struct Row
    {
        const char* name;
        std::vector<int32_t> fees; // successive fees
        std::vector<AllowanceAlert> expected;
    };
    // With a budget of 1000 the alerts come at 800 and 1000. A fee that jumps past both at once
    // gives only the reached alert.
    const Row rows[] = {
        {"below", {0, 500, 799}, {}},
        {"80 then 100",
         {799, 800, 900, 1000, 1200},
         {AllowanceAlert::BudgetNearly, AllowanceAlert::BudgetReached}},
        {"past both at once", {100, 1500, 1600}, {AllowanceAlert::BudgetReached}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The given flags carry across the calls for one row, which keeps each alert to a single
        // time.
        AlertsGiven given;
        std::vector<AllowanceAlert> kinds;
        for (int32_t fee : row.fees)
            for (const DueAlert& due : TakeBudgetAlerts(1000, fee, given))
                kinds.push_back(due.kind);
        EXPECT_EQ(kinds, row.expected);
    }
    AlertsGiven none;
    EXPECT_TRUE(TakeBudgetAlerts(0, 5000, none).empty()); // no budget
    // Near INT32_MAX nothing overflows.
    AlertsGiven big;
    // INT32_MAX - 1 is past 80% but below the budget, so only the near alert is given.
    EXPECT_EQ(TakeBudgetAlerts(INT32_MAX, INT32_MAX - 1, big).size(), 1u);
    EXPECT_TRUE(big.bBudgetNearly && !big.bBudgetReached);
}

TEST(BudgetSettings, ReadWriteAndRefuse)
{
    MeterSettings s;
    s.strFreeHours = "23-7";
    s.nBudget = 30000;
    s.bAtBudget = 1;
    // The at_budget field is set as the number 1 but is written as true.
    const std::string text = FormatSettings(s);
    EXPECT_NE(text.find("free_hours=23-7\n"), std::string::npos);
    EXPECT_NE(text.find("budget=30000\n"), std::string::npos);
    EXPECT_NE(text.find("at_budget=true\n"), std::string::npos);
    MeterSettings back;
    // An empty reason means the text was accepted.
    EXPECT_EQ(ParseSettings(text, back), "");
    EXPECT_EQ(back, s);

    // Without them (an earlier build's file): the defaults, and written the same.
    const std::string plain = FormatSettings(MeterSettings{});
    EXPECT_EQ(plain.find("budget"), std::string::npos);
    EXPECT_EQ(plain.find("free_hours"), std::string::npos);
    // Starting from the set values shows that missing keys are reset to their defaults, not left
    // as they were.
    MeterSettings fromPlain = s;
    EXPECT_EQ(ParseSettings(plain, fromPlain), "");
    EXPECT_EQ(fromPlain, MeterSettings{});

    const struct
    {
        const char* from;
        const char* to;
        const char* reason;
    } bad[] = {
        {"free_hours=23-7", "free_hours=7-7", "free_hours is out of range"},
        {"free_hours=23-7", "free_hours=night", "free_hours is out of range"},
        {"budget=30000", "budget=-1", "budget is out of range"},
        {"budget=30000", "budget=lots", "budget=lots is not a whole number"},
        {"at_budget=true", "at_budget=2", "neither true nor false"},
    };
    for (const auto& row : bad) {
        SCOPED_TRACE(row.to);
        std::string changed = text;
        // Each row replaces one line of the good text with a bad value. The reason names the key,
        // and the whole text is refused.
        changed.replace(changed.find(row.from), std::string(row.from).size(), row.to);
        MeterSettings out = s;
        const std::string reason = ParseSettings(changed, out);
        EXPECT_NE(reason.find(row.reason), std::string::npos) << reason;
        EXPECT_EQ(out, s); // left alone
    }
}

TEST(StripSettings, ReadWriteAndRefuse)
{
    MeterSettings s;
    s.bStripDragged = 1;
    s.nStripLeft = -1280;
    s.nStripTop = 0; // the default value, yet kept as dragged
    const std::string text = FormatSettings(s);
    // The dragged flag is written just before the left edge, and a negative left edge is kept as
    // is.
    EXPECT_NE(text.find("strip_dragged=true\nstrip_left=-1280\n"), std::string::npos) << text;
    MeterSettings back;
    EXPECT_EQ(ParseSettings(text, back), "");
    EXPECT_EQ(back, s);

    const struct
    {
        const char* from;
        const char* to;
        const char* reason;
    } bad[] = {
        {"strip_left=-1280", "strip_left=-1048577", "strip_left is out of range"},
        {"strip_left=-1280", "strip_left=12px", "strip_left=12px is not a whole number"},
        {"strip_dragged=true", "strip_dragged=yes", "neither true nor false"},
    };
    for (const auto& row : bad) {
        SCOPED_TRACE(row.to);
        std::string changed = text;
        changed.replace(changed.find(row.from), std::string(row.from).size(), row.to);
        MeterSettings out = s;
        const std::string reason = ParseSettings(changed, out);
        EXPECT_NE(reason.find(row.reason), std::string::npos) << reason;
    }
}

TEST(BudgetState, LaterFieldsAreOptionalAndKept)
{
    MeterState s;
    s.nRunState = RUN_RUNNING;
    s.nUnits = 50;
    s.alerts.bBudgetNearly = true;
    s.alerts.bBudgetReached = true;
    s.nDay = D(2026, 12, 14);
    s.nDayStartUnits = 20;
    s.nCountUnitSize = 4096;
    s.nCountFee = 1;
    const std::string text = FormatState(s);
    MeterState back;
    // The 4096 given to ParseState matches the nCountUnitSize written, and the round trip gives
    // back every field.
    ASSERT_EQ(ParseState(text, 4096, back).problem, StateProblem::None) << text;
    EXPECT_EQ(back, s);

    // Without them, the defaults: no alert given, no day known.
    MeterState plain = s;
    plain.alerts.bBudgetNearly = plain.alerts.bBudgetReached = false;
    plain.nDay = 0;
    plain.nDayStartUnits = 0;
    const std::string plainText = FormatState(plain);
    EXPECT_EQ(plainText.find("budget"), std::string::npos);
    EXPECT_EQ(plainText.find("day="), std::string::npos);
    MeterState fromPlain = s;
    ASSERT_EQ(ParseState(plainText, 4096, fromPlain).problem, StateProblem::None);
    EXPECT_EQ(fromPlain, plain);

    // An unknown key is still refused.
    std::string unknown = text;
    // The key goes in before the closing end line, so it is read as part of the state and refused
    // as malformed.
    unknown.insert(unknown.find("end\n"), "alert_budget_sometimes=1\n");
    EXPECT_EQ(ParseState(unknown, 4096, back).problem, StateProblem::Malformed);
}

namespace {

// A running model at 1 won a unit of 1000 bytes with a budget.
void StartWithBudget(ModelWorld& w, int32_t budget, const char* freeHours = "")
{
    // One won per unit of 1000 bytes makes the fee in won equal to the bytes counted divided by
    // 1000, with billing on the 1st.
    MeterSettings s;
    s.nUnitSize = 1000;
    s.fUnitFee = 1.0f;
    s.nBillingDay = 1;
    s.nBudget = budget;
    s.strFreeHours = freeHours;
    w.model->ApplySettings(s);
    // ApplySettings stops the measurement, so it is started again afterwards.
    w.model->StartMeasuring();
}

} // namespace

TEST(BudgetModel, FreeHoursAreRecordedButNotCharged)
{
    ModelWorld w;
    w.clock.SetLocal(2026, 12, 14, 22, 30);
    StartWithBudget(w, 0, "23-7");
    w.Count(5000); // 22:30: charged
    w.model->OnUpdateTick();
    // The 5000 bytes at 22:30 fall outside the window and make five units, a fee of 5.
    EXPECT_EQ(w.model->Fee(), 5);
    EXPECT_FALSE(w.model->InFreeHours());

    w.clock.SetLocal(2026, 12, 14, 23, 0);
    EXPECT_TRUE(w.model->InFreeHours());
    w.Count(70000); // free
    w.model->OnUpdateTick();
    EXPECT_EQ(w.model->Fee(), 5);
    // The 70000 bytes inside the window add no units, so nUnits stays at 5.
    EXPECT_EQ(w.model->State().nUnits, 5);

    // Across midnight and a billing day (the 15th is not one; the 1st is).
    w.clock.SetLocal(2027, 1, 1, 0, 30);
    w.model->OnUpdateTick(); // closes December
    ASSERT_EQ(w.listener.closed.size(), 1u);
    EXPECT_EQ(w.listener.closed[0].nUnits, 5);
    // At 00:30 the window is still open, so January's first 9000 bytes cost nothing.
    w.Count(9000);
    w.model->OnUpdateTick();
    EXPECT_EQ(w.model->Fee(), 0);

    w.clock.SetLocal(2027, 1, 1, 7, 0); // the window is over
    EXPECT_FALSE(w.model->InFreeHours());
    w.Count(3000);
    w.model->OnUpdateTick();
    // The window has ended at 7:00, so 3000 bytes cost 3.
    EXPECT_EQ(w.model->Fee(), 3);
}

TEST(BudgetModel, AllowanceAlertsOnceAndAcrossRestarts)
{
    ModelWorld w;
    w.clock.SetLocal(2026, 12, 1, 9, 0);
    StartWithBudget(w, 3100); // 31 days: 100 won a day
    w.model->OnUpdateTick();
    EXPECT_EQ(w.model->TodaysAllowance(), 100);
    w.Count(40000);
    w.model->OnUpdateTick();
    // The 40000 bytes cost 40, leaving 100 - 40 = 60 for today.
    EXPECT_EQ(w.model->TodaysAllowance(), 60);

    // Tomorrow: (3100 - 40) / 30 = 102.
    w.clock.SetLocal(2026, 12, 2, 9, 0);
    w.model->OnUpdateTick();
    EXPECT_EQ(w.model->TodaysAllowance(), 102);
    w.Count(2500000); // 2540 won: past 80 %
    w.model->OnUpdateTick();
    EXPECT_EQ(w.model->TodaysAllowance(), 0);
    // 80% of 3100 is 2480, so a fee of 2540 brings the near alert but not yet the reached one.
    ASSERT_EQ(w.listener.alerts.size(), 1u);
    EXPECT_NE(w.listener.alerts[0].find("80%"), std::string::npos);
    EXPECT_TRUE(w.listener.budgetReached.empty());

    // A restart remembers the alert and the day's start.
    w.model->SaveNow();
    // Start builds the model again from what SaveNow stored, and its listener starts empty.
    CMeterModel& again = w.Start();
    // The saved start of the day keeps today's allowance at 0 after the restart.
    EXPECT_EQ(again.TodaysAllowance(), 0);
    again.OnUpdateTick();
    // No alert is given again, so the near alert from before the restart is remembered.
    EXPECT_TRUE(w.listener.alerts.empty());
    w.Count(600000); // 3140 won: the budget
    again.OnUpdateTick();
    again.OnUpdateTick();
    // Of the two ticks, only one gives the reached alert, and the listener records 3140, the fee
    // at which the budget was reached.
    ASSERT_EQ(w.listener.alerts.size(), 1u);
    EXPECT_NE(w.listener.alerts[0].find("예산 3100원에 이르렀습니다"), std::string::npos);
    EXPECT_EQ(w.listener.budgetReached, std::vector<int32_t>{3140});
    again.SaveNow();
    w.Start().OnUpdateTick();
    // After another restart the reached alert is not given again.
    EXPECT_TRUE(w.listener.budgetReached.empty());

    // The next period begins with nothing said.
    w.clock.SetLocal(2027, 1, 1, 9, 0);
    w.model->OnUpdateTick();
    // January has 31 days, so the allowance is 3100 / 31 = 100 again, and the new period starts
    // with the alert flags clear.
    EXPECT_EQ(w.model->TodaysAllowance(), 100);
    w.Count(3100000);
    w.model->OnUpdateTick();
    // 3100000 bytes reach the budget exactly and give the reached alert at a fee of 3100.
    EXPECT_EQ(w.listener.budgetReached, std::vector<int32_t>{3100});
}

TEST(BudgetModel, TrayTipSaysFreeHoursAndTodaysAllowance)
{
    ModelWorld w;
    w.clock.SetLocal(2026, 12, 1, 22, 0);
    StartWithBudget(w, 3100, "23-7");
    w.model->OnUpdateTick(); // today begins at 0
    w.Count(20000);
    w.model->OnUpdateTick();
    // 20000 bytes cost 20 won, and today's allowance is 3100 / 31 - 20 = 80.
    EXPECT_EQ(TrayTipText(*w.model), "Gavelstrand\n20원\n오늘 80원까지");
    w.clock.SetLocal(2026, 12, 1, 23, 0);
    w.model->OnUpdateTick();
    // From 23:00 the window is open, and its line comes between the fee and the allowance.
    EXPECT_EQ(TrayTipText(*w.model), "Gavelstrand\n20원\n무료 시간\n오늘 80원까지");
    // Without a budget and outside the window: as before.
    w.clock.SetLocal(2026, 12, 2, 7, 0);
    MeterSettings plain = w.model->Settings();
    plain.nBudget = 0;
    w.model->ApplySettings(plain); // stops the measurement
    // Without a budget the allowance line is gone, and at 7:00 the window has closed.
    EXPECT_EQ(TrayTipText(*w.model), "Gavelstrand\n0원");
}

TEST(Budget, CarrierFigureAsTyped)
{
    // Digits may be grouped with commas, dots or spaces and surrounded by spaces. A group mark at
    // either end, a sign, a unit or an exponent is refused, and 2^62 is the largest count
    // accepted.
    const std::pair<const char*, std::optional<int64_t>> rows[] = {
        {"0", 0},
        {"1234567", 1234567},
        {" 1,234,567 ", 1234567},
        {"1.234.567", 1234567},
        {"1 234 567", 1234567},
        {"4611686018427387904", int64_t(1) << 62},
        {"4611686018427387905", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {",5", std::nullopt},
        {"5,", std::nullopt},
        {"12 GB", std::nullopt},
        {"1e9", std::nullopt},
    };
    for (const auto& [text, bytes] : rows)
        EXPECT_EQ(ParseByteCount(text), bytes) << text;
}

TEST(Brake, WhenItActs)
{
    struct Row
    {
        const char* name;
        int32_t budget;
        int32_t atBudget;
        int32_t fee;
        AlertsGiven given;
        bool acts;
    };
    AlertsGiven applied, lifted, reachedOnly;
    applied.bBrakeApplied = true;
    lifted.bBrakeLifted = true;
    reachedOnly.bBudgetReached = true; // told only, at_budget was 0 then
    // The brake acts only with a budget set, at_budget on and the fee at or past the budget. It
    // acts once per period and not after it was lifted, and a budget alert given earlier does not
    // hold it back.
    const Row rows[] = {
        {"below the budget", 1000, 1, 999, {}, false},
        {"at the budget", 1000, 1, 1000, {}, true},
        {"past the budget", 1000, 1, 5000, {}, true},
        {"tell only", 1000, 0, 5000, {}, false},
        {"no budget", 0, 1, 5000, {}, false},
        {"already acted this period", 1000, 1, 5000, applied, false},
        {"lifted for the period", 1000, 1, 5000, lifted, false},
        {"the alert was given before, the brake not yet", 1000, 1, 1000, reachedOnly, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MeterSettings s;
        s.nBudget = row.budget;
        s.bAtBudget = row.atBudget;
        AlertsGiven given = row.given;
        EXPECT_EQ(TakeBrake(s, row.fee, given), row.acts);
        // bBrakeApplied is set when the brake acts, and a mark set earlier stays.
        EXPECT_EQ(given.bBrakeApplied, row.acts || row.given.bBrakeApplied);
        // Once it acted, never twice in the period.
        if (row.acts) {
            EXPECT_FALSE(TakeBrake(s, row.fee + 1, given));
        }
    }
}

TEST(BrakeModel, OncePerPeriodLiftedAndKeptAcrossRestarts)
{
    ModelWorld w;
    w.clock.SetLocal(2026, 12, 1, 9, 0);
    StartWithBudget(w, 100);
    MeterSettings s = w.model->Settings();
    s.bAtBudget = 1;
    w.model->ApplySettings(s);
    // ApplySettings stops the measurement, so it is started again with at_budget on.
    w.model->StartMeasuring();

    w.Count(99000); // 99 won: not yet
    w.model->OnUpdateTick();
    EXPECT_TRUE(w.listener.brakes.empty());
    w.Count(1000); // 100 won: the budget
    w.model->OnUpdateTick();
    // The listener gets the fee at which the brake acted.
    EXPECT_EQ(w.listener.brakes, std::vector<int32_t>{100});
    // Its mark is on disk before the front end cuts anything.
    ASSERT_TRUE(w.store.state);
    EXPECT_NE(w.store.state->find("brake_applied=1\n"), std::string::npos) << *w.store.state;
    w.Count(50000);
    w.model->OnUpdateTick();
    // Another 50 won bring no second brake in the period.
    EXPECT_EQ(w.listener.brakes.size(), 1u);

    // A restart does not cut again.
    w.Start().OnUpdateTick();
    // The applied mark is read back after the restart and keeps the brake from acting again.
    EXPECT_TRUE(w.listener.brakes.empty());

    // Reconnected: lifted for the rest of the period, across a restart too.
    w.model->LiftBrake();
    // LiftBrake writes its mark to the stored state at once.
    EXPECT_NE(w.store.state->find("brake_lifted=1\n"), std::string::npos);
    w.Start();
    EXPECT_TRUE(w.model->State().alerts.bBrakeLifted);
    w.Count(500000);
    w.model->OnUpdateTick();
    // With the lifted mark read back, another 500 won bring no brake.
    EXPECT_TRUE(w.listener.brakes.empty());

    // The next period: the brake acts again when the fee reaches the budget.
    w.clock.SetLocal(2027, 1, 1, 9, 0);
    w.model->OnUpdateTick();
    EXPECT_FALSE(w.model->State().alerts.bBrakeLifted);
    // The new period clears both marks, so the next 100000 bytes, 100 won, bring the brake again.
    EXPECT_FALSE(w.model->State().alerts.bBrakeApplied);
    EXPECT_TRUE(w.listener.brakes.empty());
    w.Count(100000);
    w.model->OnUpdateTick();
    EXPECT_EQ(w.listener.brakes, std::vector<int32_t>{100});
}

TEST(BrakeModel, FreeHoursNeverBrakeAndTheCarrierFigureCan)
{
    ModelWorld w;
    w.clock.SetLocal(2026, 12, 1, 23, 30);
    StartWithBudget(w, 100, "23-7");
    MeterSettings s = w.model->Settings();
    s.bAtBudget = 1;
    w.model->ApplySettings(s);
    // The measurement is restarted because ApplySettings stops it.
    w.model->StartMeasuring();
    w.Count(5000000); // free: recorded, not charged
    w.model->OnUpdateTick();
    EXPECT_EQ(w.model->Fee(), 0);
    // The 5000000 bytes inside the window cost nothing, so the fee stays below the budget and the
    // brake does not act.
    EXPECT_TRUE(w.listener.brakes.empty());
    // The carrier says more was used: the count and the fee follow, and the
    // brake acts.
    EXPECT_EQ(w.model->SetUsedBytes(150000), "");
    // SetUsedBytes returns an empty reason on success. 150000 bytes make 150 units at one won
    // each, past the budget of 100, so the brake acts at 150.
    EXPECT_EQ(w.model->Fee(), 150);
    EXPECT_EQ(w.listener.brakes, std::vector<int32_t>{150});
}
