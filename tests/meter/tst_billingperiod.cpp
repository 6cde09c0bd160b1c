/*
 * Checks calendar-day numbering and date text, where the next billing boundary falls for each
 * billing-day setting, and what CloseEndedPeriod does to a CMeterRecord. The record tests set
 * fields directly, then pass a day standing for today. CloseEndedPeriod returns a ClosedPeriod
 * only once a boundary is reached, and it resets the record for the period it opens. Day and D
 * convert between day numbers and text, so the expectations can be written as dates.
 */
#include "BillingPeriod.h"
#include "FakeMeterHost.h"
#include "MeterRecord.h"

#include <QTest>

namespace {

QString Day(DayNumber d)
{
    return QString::fromStdString(FormatDay(d));
}

// Aborts the whole run on text that ParseDay refuses, so a mistyped date in a row fails loudly.
DayNumber D(const char* text)
{
    const std::optional<DayNumber> d = ParseDay(text);
    if (!d)
        qFatal("bad date %s", text);
    return *d;
}

} // namespace

// Billing periods: where they end and what closing one does to the record.
class TestBillingPeriod : public QObject
{
    Q_OBJECT

private slots:
    void dayText();
    void nextBoundary_data();
    void nextBoundary();
    void closesAtTheBoundaryDay();
    void boundariesPassedWhileNotRunning();
    void manualNeverCloses();
    void historyLine();
};

void TestBillingPeriod::dayText()
{
    // Day numbers count 1970-01-01 as day 0. The bad texts cover an impossible month, 29 February
    // of a common year, an unpadded month, the wrong separator and a leading sign.
    QCOMPARE(DayFromDate(1970, 1, 1), 0);
    QCOMPARE(Day(DayFromDate(2024, 2, 29)), QStringLiteral("2024-02-29"));
    QCOMPARE(D("2026-12-14"), DayFromDate(2026, 12, 14));
    for (const char* bad :
         {"2026-13-01", "2025-02-29", "2026-1-01", "2026/01/01", "", "+026-01-01"})
        QVERIFY2(!ParseDay(bad), bad);
}

void TestBillingPeriod::nextBoundary_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("billingDay");
    QTest::addColumn<QString>("boundary");

    QTest::newRow("1st, mid-month start") << "2026-12-14" << 1 << "2027-01-01";
    QTest::newRow("1st, started on the 1st") << "2026-12-01" << 1 << "2027-01-01";
    QTest::newRow("25th, before it") << "2026-12-14" << 25 << "2026-12-25";
    // A start on the billing day is not its own boundary, so the next one is a month later.
    QTest::newRow("25th, on it") << "2026-12-25" << 25 << "2027-01-25";
    QTest::newRow("28th in February") << "2026-02-03" << 28 << "2026-02-28";
    QTest::newRow("last day, February") << "2026-02-10" << BILLING_LAST_DAY << "2026-02-28";
    QTest::newRow("last day, leap February") << "2024-02-10" << BILLING_LAST_DAY << "2024-02-29";
    // BILLING_LAST_DAY follows each month's length, so 31 January leads to 28 February in a common
    // year.
    QTest::newRow("last day, on it") << "2026-01-31" << BILLING_LAST_DAY << "2026-02-28";
    QTest::newRow("over the year") << "2026-12-31" << 5 << "2027-01-05";
}

void TestBillingPeriod::nextBoundary()
{
    QFETCH(QString, start);
    QFETCH(int, billingDay);
    QFETCH(QString, boundary);
    const std::optional<DayNumber> b = NextBoundary(D(start.toLatin1().constData()), billingDay);
    QVERIFY(b);
    QCOMPARE(Day(*b), boundary);
}

void TestBillingPeriod::closesAtTheBoundaryDay()
{
    FakeMeterHost host;
    CMeterRecord r(&host);
    r.m_nBillingDay = 1;
    r.m_nPeriodStart = D("2026-11-14");
    r.m_nRunState = RUN_RUNNING;
    r.m_nUnits = 1000;
    r.m_nCarryBytes = 96;
    r.m_fUnitFee = 2.0f;
    r.m_alerts.bNearlyUsed = true;

    // The last day of the period: nothing happens yet.
    QVERIFY(!CloseEndedPeriod(r, D("2026-11-30")));
    // With billing day 1, the period started 2026-11-14 runs up to the 2026-12-01 boundary, so the
    // count is untouched on the 30th.
    QCOMPARE(r.m_nUnits, int64_t(1000));

    // The billing day itself: the period up to the day before closes.
    const std::optional<ClosedPeriod> closed = CloseEndedPeriod(r, D("2026-12-01"));
    QVERIFY(closed);
    QCOMPARE(Day(closed->firstDay), QStringLiteral("2026-11-14"));
    QCOMPARE(Day(closed->lastDay), QStringLiteral("2026-11-30"));
    QCOMPARE(closed->nUnits, int64_t(1000));
    // Bytes are units times the default 4096-byte unit plus the carry: 1000 x 4096 + 96 = 4096096.
    // The fee is 1000 units at 2.0, which is 2000.
    QCOMPARE(closed->nBytes, int64_t(1000) * 4096 + 96);
    QCOMPARE(closed->nFee, 2000);
    QCOMPARE(r.m_nRunState, RUN_RUNNING); // the same run state
    QCOMPARE(r.m_nUnits, int64_t(0));
    QCOMPARE(r.m_nCarryBytes, 0);
    QCOMPARE(r.m_nFee, 0);
    QCOMPARE(r.m_nLastPeriodFee, 2000);
    QVERIFY(r.m_alerts == AlertsGiven{});
    QCOMPARE(Day(r.m_nPeriodStart), QStringLiteral("2026-12-01"));
    QVERIFY(!CloseEndedPeriod(r, D("2026-12-01"))); // once
}

void TestBillingPeriod::boundariesPassedWhileNotRunning()
{
    FakeMeterHost host;
    CMeterRecord r(&host);
    r.m_nBillingDay = 15;
    r.m_nPeriodStart = D("2026-08-15");
    r.m_nRunState = RUN_PAUSED;
    r.m_nUnits = 50;

    // Off from September to December: the counted period closes with its
    // count, and the new one starts on the latest billing day passed.
    const std::optional<ClosedPeriod> closed = CloseEndedPeriod(r, D("2026-12-20"));
    QVERIFY(closed);
    QCOMPARE(Day(closed->firstDay), QStringLiteral("2026-08-15"));
    // Only the period the count belongs to comes back, from 08-15 to 09-14, the day before the
    // first boundary passed. The new start jumps to the latest billing day on or before today, and
    // the paused state is kept.
    QCOMPARE(Day(closed->lastDay), QStringLiteral("2026-09-14"));
    QCOMPARE(closed->nUnits, int64_t(50));
    QCOMPARE(Day(r.m_nPeriodStart), QStringLiteral("2026-12-15"));
    QCOMPARE(r.m_nRunState, RUN_PAUSED);
    QCOMPARE(r.m_nUnits, int64_t(0));
}

void TestBillingPeriod::manualNeverCloses()
{
    FakeMeterHost host;
    CMeterRecord r(&host);
    r.m_nPeriodStart = D("2020-01-01");
    r.m_nUnits = 5;
    // BILLING_MANUAL has no next boundary. The record, left at its default billing day, closes
    // nothing and keeps its count even years later.
    QVERIFY(!NextBoundary(r.m_nPeriodStart, BILLING_MANUAL));
    QVERIFY(!CloseEndedPeriod(r, D("2026-12-14")));
    QCOMPARE(r.m_nUnits, int64_t(5));
}

void TestBillingPeriod::historyLine()
{
    // Fields in written order are first day, last day, units, bytes and fee. They are
    // tab-separated with no trailing line end.
    ClosedPeriod p{D("2026-11-01"), D("2026-11-30"), 20500, 83968000, 14500};
    QCOMPARE(QString::fromStdString(FormatHistoryLine(p)),
             QStringLiteral("2026-11-01\t2026-11-30\t20500\t83968000\t14500"));
}

QTEST_APPLESS_MAIN(TestBillingPeriod)
#include "tst_billingperiod.moc"
