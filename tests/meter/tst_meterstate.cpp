/*
 * Checks the text a MeterState is kept in and the settings that may reach a CMeterRecord.
 * FormatState writes the state, and ParseState reads it back for a given unit size. On success
 * ParseState fills the output; otherwise it reports a StateProblem and leaves the output as it
 * was. Further tests restore state and settings into a record over a FakeMeterHost and check how
 * the restored fee depends on the run state. They also check that FirstInvalidSetting names the
 * key of a value outside its allowed set.
 */
#include "FakeMeterHost.h"
#include "MeterRecord.h"
#include "MeterSettings.h"
#include "MeterState.h"

#include <QTest>

#include <cmath>
#include <limits>

// Registers StateProblem so it can serve as a QTest data column and a QCOMPARE operand.
Q_DECLARE_METATYPE(StateProblem)

namespace {

// Builds a state with a unit count beyond 32 bits and a carry one byte short of a 4096-byte unit,
// so a round trip must keep wide values and an edge carry.
MeterState SampleState()
{
    MeterState s;
    s.nRunState = RUN_PAUSED;
    s.nUnits = 123456789012;
    s.nCarryBytes = 4095;
    s.nPeriodStart = DayFromDate(2026, 11, 25);
    s.nLastPeriodFee = 14000;
    s.alerts = {true, false, 0};
    return s;
}

// Replaces the first occurrence only, and aborts the run if the piece is absent. A change in
// FormatState's output then fails loudly instead of a row quietly testing the unchanged good text.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at == std::string::npos)
        qFatal("no %s in the sample", from.c_str());
    return text.replace(at, from.size(), to);
}

} // namespace

// The kept measurement's text, and the settings values that may reach the record.
class TestMeterState : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void refusedTexts_data();
    void refusedTexts();
    void keptCountLeavesRoomToCount_data();
    void keptCountLeavesRoomToCount();
    void recordStateAndSettingsRoundTrip();
    void restoredFeeFollowsTheRunState_data();
    void restoredFeeFollowsTheRunState();
    void settingsOutsideTheDialogsAreNamed_data();
    void settingsOutsideTheDialogsAreNamed();
};

void TestMeterState::roundTrip()
{
    const MeterState sample = SampleState();
    const std::string text = FormatState(sample);
    // The text opens with a versioned header line, and the period start is written as a date, not
    // as a day number.
    QVERIFY(text.starts_with("gavelstrand-state 1\n"));
    QVERIFY(text.find("period_start=2026-11-25\n") != std::string::npos);
    MeterState back;
    const StateParseResult r = ParseState(text, 4096, back);
    QCOMPARE(r.problem, StateProblem::None);
    QVERIFY(back == sample);
}

void TestMeterState::refusedTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<StateProblem>("problem");

    const std::string good = FormatState(SampleState());
    auto row = [](const char* name, const std::string& text, StateProblem p) {
        QTest::newRow(name) << QByteArray::fromStdString(text) << p;
    };
    row("empty", "", StateProblem::Empty);
    // Text of only line ends and spaces counts as empty, not as malformed.
    row("blank lines", "\n\n  \n", StateProblem::Empty);
    row("cut in the middle", good.substr(0, good.size() / 2), StateProblem::Truncated);
    // Dropping just the final line end already counts as truncated, as does one missing key line.
    row("cut before the last line end", good.substr(0, good.size() - 1), StateProblem::Truncated);
    row("a line missing", Replace(good, "carry=4095\n", ""), StateProblem::Truncated);
    row("garbage",
        "\x7f"
        "ELF\x02\x01\x01\x00\x00 binary",
        StateProblem::Malformed);
    // Text without the expected header is malformed, not a newer version.
    row("another program's text", "[General]\nversion=1\n", StateProblem::Malformed);
    // A higher header version is reported as its own problem, separate from malformed text.
    row("newer version", Replace(good, "gavelstrand-state 1", "gavelstrand-state 2"),
        StateProblem::NewerVersion);
    row("units beyond 64 bits",
        Replace(good, "units=123456789012", "units=99999999999999999999999"),
        StateProblem::OutOfRange);
    // INT64_MAX units fit in 64 bits but not as bytes at a 4096-byte unit, so they are out of
    // range rather than malformed.
    row("units beyond the bytes they stand for",
        Replace(good, "units=123456789012", "units=9223372036854775807"), StateProblem::OutOfRange);
    row("negative units", Replace(good, "units=123456789012", "units=-5"),
        StateProblem::OutOfRange);
    // The sample's paused state is written as run_state=2, and 4 lies outside the run states.
    row("run state 4", Replace(good, "run_state=2", "run_state=4"), StateProblem::OutOfRange);
    row("carry beyond 32 bits", Replace(good, "carry=4095", "carry=4294967296"),
        StateProblem::OutOfRange);
    // A number followed by other characters is malformed as a whole.
    row("units not a number", Replace(good, "units=123456789012", "units=12x"),
        StateProblem::Malformed);
    row("no such date", Replace(good, "2026-11-25", "2026-02-30"), StateProblem::Malformed);
    row("unknown key", Replace(good, "end\n", "colour=blue\nend\n"), StateProblem::Malformed);
}

void TestMeterState::refusedTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(StateProblem, problem);
    MeterState out;
    out.nUnits = 77; // untouched on refusal
    const StateParseResult r =
        ParseState(std::string_view(text.constData(), size_t(text.size())), 4096, out);
    QCOMPARE(r.problem, problem);
    QCOMPARE(out.nUnits, int64_t(77));
}

void TestMeterState::keptCountLeavesRoomToCount_data()
{
    QTest::addColumn<int>("unitSize");
    QTest::addColumn<qint64>("units");
    QTest::addColumn<bool>("accepted");
    // A kept count is accepted while units times unit size is at most 2^62 bytes, which leaves
    // 2^62 - 1 bytes of headroom below 2^63.
    constexpr qint64 kLimit = qint64(1) << 62;
    QTest::newRow("near 2^63 at unit 1") << 1 << qint64(9223372036854775800) << false;
    QTest::newRow("2^62 bytes at unit 1") << 1 << kLimit << true;
    QTest::newRow("one more at unit 1") << 1 << kLimit + 1 << false;
    // At 4096 bytes a unit, the limit is 2^62 / 4096 = 2^50 units.
    QTest::newRow("2^62 bytes at 4096") << 4096 << kLimit / 4096 << true;
    QTest::newRow("one more at 4096") << 4096 << kLimit / 4096 + 1 << false;
    // With the largest int unit size, one unit past 2^62 / 2147483647 is refused.
    QTest::newRow("largest unit size") << 2147483647 << kLimit / 2147483647 + 1 << false;
}

void TestMeterState::keptCountLeavesRoomToCount()
{
    QFETCH(int, unitSize);
    QFETCH(qint64, units);
    QFETCH(bool, accepted);
    MeterState kept = SampleState();
    kept.nUnits = units;
    MeterState out;
    const StateParseResult r = ParseState(FormatState(kept), unitSize, out);
    QCOMPARE(r.problem, accepted ? StateProblem::None : StateProblem::OutOfRange);
    // On refusal, the fresh output keeps its zero count.
    QCOMPARE(out.nUnits, accepted ? units : int64_t(0));
    if (!accepted)
        return;
    // What was believed can be counted on without wrapping around.
    FakeMeterHost host;
    CMeterRecord record(&host);
    record.m_nUnitSize = unitSize;
    record.RestoreState(out);
    record.m_nRunState = RUN_RUNNING;
    // Adding 2^40 bytes must raise an accepted count, because even 2^62 + 2^40 bytes stays below
    // 2^63.
    record.OnDatagram(uint64_t(1) << 40, PacketDirection::Incoming, IpVersion::V4);
    QVERIFY(record.m_nUnits > units);
}

void TestMeterState::recordStateAndSettingsRoundTrip()
{
    FakeMeterHost host;
    CMeterRecord from(&host);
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
    from.RestoreSettings(s);
    // Settings() gives back exactly what RestoreSettings took, including the capture interface
    // name.
    QVERIFY(from.Settings() == s);
    QCOMPARE(from.m_nUnitSize, 1500);
    QCOMPARE(from.m_captureChoice.strInterface, std::string("eth1"));

    from.RestoreState(SampleState());
    QVERIFY(from.State() == SampleState());
    QVERIFY(host.calls.isEmpty()); // restoring starts no timer and draws nothing
}

void TestMeterState::restoredFeeFollowsTheRunState_data()
{
    QTest::addColumn<int>("runState");
    QTest::addColumn<int>("fee");
    // Base package of 20000 units for 14000 won, 1 won per extra unit: 20500 units.
    QTest::newRow("running") << RUN_RUNNING << 14500;
    QTest::newRow("paused keeps its count") << RUN_PAUSED << 14500;
    // A stopped state restores with its count, carry and fee zeroed. Running and paused keep 20500
    // units and show 14000 + 500 = 14500.
    QTest::newRow("stopped shows 0") << RUN_STOPPED << 0;
}

void TestMeterState::restoredFeeFollowsTheRunState()
{
    QFETCH(int, runState);
    QFETCH(int, fee);
    FakeMeterHost host;
    CMeterRecord r(&host);
    r.m_nFeeMode = FEE_BASE_PACKAGE;
    MeterState s;
    s.nRunState = runState;
    s.nUnits = 20500;
    s.nCarryBytes = 12;
    r.RestoreState(s);
    QCOMPARE(r.m_nRunState, runState);
    QCOMPARE(r.m_nFee, fee);
    // The fee column doubles as the check for whether the counts were kept.
    QCOMPARE(r.m_nUnits, fee ? int64_t(20500) : int64_t(0));
    QCOMPARE(r.m_nCarryBytes, fee ? 12 : 0);
}

void TestMeterState::settingsOutsideTheDialogsAreNamed_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("named");

    // An untouched MeterSettings names no field. Each other row spoils one value and expects that
    // value's key.
    QTest::newRow("defaults") << ""
                              << "";
    QTest::newRow("unit size 0") << "unit_size"
                                 << "unit_size";
    QTest::newRow("infinite fee") << "unit_fee"
                                  << "unit_fee";
    QTest::newRow("fee mode 2") << "fee_mode"
                                << "fee_mode";
    QTest::newRow("direction 3") << "direction"
                                 << "direction";
    QTest::newRow("opacity 19") << "transparency"
                                << "transparency";
    QTest::newRow("top-most 2") << "top_most"
                                << "top_most";
    QTest::newRow("speed 3") << "speed"
                             << "speed";
    QTest::newRow("billing day 30") << "billing_day"
                                    << "billing_day";
    // An interface name holding a path separator is refused like an out-of-range number.
    QTest::newRow("interface with a slash") << "interface"
                                            << "interface";
}

void TestMeterState::settingsOutsideTheDialogsAreNamed()
{
    QFETCH(QString, field);
    QFETCH(QString, named);
    MeterSettings s;
    if (field == "unit_size")
        s.nUnitSize = 0;
    else if (field == "unit_fee")
        s.fUnitFee = std::numeric_limits<float>::infinity();
    else if (field == "fee_mode")
        s.nFeeMode = 2;
    else if (field == "direction")
        s.nDirection = 3;
    else if (field == "transparency")
        s.nTransparency = 19;
    else if (field == "top_most")
        s.bTopMost = 2;
    else if (field == "speed")
        s.nSpeed = 3;
    else if (field == "billing_day")
        s.nBillingDay = 30;
    else if (field == "interface")
        s.captureChoice.strInterface = "../etc";
    QCOMPARE(QString::fromStdString(FirstInvalidSetting(s)), named);
}

QTEST_APPLESS_MAIN(TestMeterState)
#include "tst_meterstate.moc"
