/*
 * Checks CMeterRecord against a FakeMeterHost that logs each host request in calls: "set:<period>"
 * starts the update timer, "kill" stops it, "redraw" redraws, and CountingHost adds "collect". The
 * tests drive the stopped, paused and running states through the record's operations. They compare
 * the log, the resulting state and which counts were zeroed. A second group feeds byte counts
 * through CollectTraffic to check that every operation collects pending traffic first, so bytes
 * are charged only if they were counted while running.
 */
#include "FakeMeterHost.h"
#include "MeterRecord.h"

#include <QTest>

class TestMeterRecord : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void transitions_data();
    void transitions();
    void speedChangeWhilePausedKeepsTickingAfterStop();
    void stoppedBasePackageShowsBaseFeeAfterSpeedChange();
    void pauseThenStartResumesStopThenStartRestarts();
    void trafficIsChargedUnderTheStateItWasCountedIn_data();
    void trafficIsChargedUnderTheStateItWasCountedIn();
    void updatePeriods();
};

void TestMeterRecord::defaults()
{
    FakeMeterHost host;
    CMeterRecord r(&host);
    QCOMPARE(r.m_nRunState, RUN_STOPPED);
    QCOMPARE(r.m_nSpeed, SPEED_FAST);
    QCOMPARE(r.m_nUnits, int64_t(0));
    QCOMPARE(r.m_nCarryBytes, 0);
    // The defaults are a 4096-byte unit, a unit fee of 1.0 and a package of 20000 units for 14000,
    // and later fee expectations rely on them.
    QCOMPARE(r.m_nUnitSize, 4096);
    QCOMPARE(r.m_fUnitFee, 1.0f);
    QCOMPARE(r.m_nFeeMode, FEE_PER_UNIT);
    QCOMPARE(r.m_nBaseUnits, 20000);
    QCOMPARE(r.m_nBaseFee, 14000);
    QCOMPARE(r.m_nFee, 0);
    QCOMPARE(r.m_nDirection, DIR_ALL);
    QCOMPARE(r.m_nTransparency, 70);
    QCOMPARE(r.m_bTopMost, 1);
    QCOMPARE(r.m_bMeterVisible, 1);
    QCOMPARE(r.m_bSkipAddressCheck, 0);
    QVERIFY(r.m_strLocalAddress.empty());
    QVERIFY(host.calls.isEmpty()); // constructing starts no timer
}

// These are the events the transitions rows apply, stored as int in the data columns.
enum Event
{
    Start,
    Pause,
    Stop,
    SpeedSlow,
    SpeedNormal,
    Toggle
};

void TestMeterRecord::transitions_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("event");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("zeroed");

    const QStringList none;
    // Starting from stopped or paused sets the timer to the fast 500 period, since fast is the
    // default speed.
    QTest::newRow("stopped start")
        << RUN_STOPPED << int(Start) << RUN_RUNNING << QStringList{"set:500"} << false;
    QTest::newRow("paused start") << RUN_PAUSED << int(Start) << RUN_RUNNING
                                  << QStringList{"set:500"} << false;
    QTest::newRow("running pause")
        << RUN_RUNNING << int(Pause) << RUN_PAUSED << QStringList{"kill"} << false;
    // Pausing a stopped record only changes its state, so there is no kill.
    QTest::newRow("stopped pause") << RUN_STOPPED << int(Pause) << RUN_PAUSED << none << false;
    // Stop zeroes units, carry and fee from every state and always redraws, but it kills the timer
    // only when leaving running.
    QTest::newRow("running stop") << RUN_RUNNING << int(Stop) << RUN_STOPPED
                                  << QStringList{"kill", "redraw"} << true;
    QTest::newRow("paused stop") << RUN_PAUSED << int(Stop) << RUN_STOPPED << QStringList{"redraw"}
                                 << true;
    QTest::newRow("stopped stop") << RUN_STOPPED << int(Stop) << RUN_STOPPED
                                  << QStringList{"redraw"} << true;
    // A speed change sets the timer at the new period in any run state, killing it first only
    // while running. The run state itself stays.
    QTest::newRow("stopped speed")
        << RUN_STOPPED << int(SpeedSlow) << RUN_STOPPED << QStringList{"set:3000"} << false;
    QTest::newRow("paused speed") << RUN_PAUSED << int(SpeedNormal) << RUN_PAUSED
                                  << QStringList{"set:1000"} << false;
    QTest::newRow("running speed")
        << RUN_RUNNING << int(SpeedSlow) << RUN_RUNNING << QStringList{"kill", "set:3000"} << false;
    QTest::newRow("stopped toggle")
        << RUN_STOPPED << int(Toggle) << RUN_RUNNING << QStringList{"set:500"} << false;
    QTest::newRow("paused toggle")
        << RUN_PAUSED << int(Toggle) << RUN_RUNNING << QStringList{"set:500"} << false;
    QTest::newRow("running toggle")
        << RUN_RUNNING << int(Toggle) << RUN_PAUSED << QStringList{"kill"} << false;
    // Toggle from a value that is none of the run states changes nothing and makes no host call.
    QTest::newRow("unknown state toggle") << 0 << int(Toggle) << 0 << none << false;
}

void TestMeterRecord::transitions()
{
    QFETCH(int, from);
    QFETCH(int, event);
    QFETCH(int, to);
    QFETCH(QStringList, calls);
    QFETCH(bool, zeroed);

    FakeMeterHost host;
    CMeterRecord r(&host);
    r.m_nRunState = from;
    // The counts are non-zero so that the zeroed column can tell a reset from no change.
    r.m_nUnits = 10;
    r.m_nCarryBytes = 5;
    r.m_nFee = 7;

    switch (Event(event)) {
    case Start:
        r.StartMeasuring();
        break;
    case Pause:
        r.PauseMeasuring();
        break;
    case Stop:
        r.StopMeasuring();
        break;
    case SpeedSlow:
        r.SetUpdateSpeed(SPEED_SLOW);
        break;
    case SpeedNormal:
        r.SetUpdateSpeed(SPEED_NORMAL);
        break;
    case Toggle:
        r.ToggleStartPause();
        break;
    }

    QCOMPARE(r.m_nRunState, to);
    QCOMPARE(host.calls, calls);
    QCOMPARE(r.m_nUnits, zeroed ? int64_t(0) : int64_t(10));
    QCOMPARE(r.m_nCarryBytes, zeroed ? 0 : 5);
    QCOMPARE(r.m_nFee, zeroed ? 0 : 7);
}

void TestMeterRecord::speedChangeWhilePausedKeepsTickingAfterStop()
{
    FakeMeterHost host;
    CMeterRecord r(&host);
    r.StartMeasuring();
    r.PauseMeasuring();
    QVERIFY(!host.timerRunning);
    // A speed change while paused sets the timer again. Stop from paused then leaves it running at
    // the 1000 period, and only Stop from running kills it.
    r.SetUpdateSpeed(SPEED_NORMAL);
    QVERIFY(host.timerRunning);
    r.StopMeasuring(); // from Paused: the timer is not touched
    QVERIFY(host.timerRunning);
    QCOMPARE(host.period, 1000);
    r.StartMeasuring();
    r.StopMeasuring(); // from Running: now it goes
    QVERIFY(!host.timerRunning);
}

void TestMeterRecord::stoppedBasePackageShowsBaseFeeAfterSpeedChange()
{
    FakeMeterHost host;
    CMeterRecord r(&host);
    r.m_nFeeMode = FEE_BASE_PACKAGE;
    // While stopped, SetUpdateSpeed starts the timer but does not compute the fee. The first
    // CalcFee then shows the base fee 14000 although no unit was counted.
    r.SetUpdateSpeed(SPEED_FAST);
    QVERIFY(host.timerRunning);
    QCOMPARE(r.m_nFee, 0);
    r.CalcFee(); // the first tick
    QCOMPARE(r.m_nFee, 14000);
}

void TestMeterRecord::pauseThenStartResumesStopThenStartRestarts()
{
    FakeMeterHost host;
    CMeterRecord r(&host);
    r.StartMeasuring();
    r.m_nUnits = 3;
    r.m_nCarryBytes = 100;
    r.PauseMeasuring();
    // Resuming from paused keeps the count and the carry, while starting after Stop begins from
    // zero.
    r.StartMeasuring();
    QCOMPARE(r.m_nUnits, int64_t(3));
    QCOMPARE(r.m_nCarryBytes, 100);
    r.StopMeasuring();
    r.StartMeasuring();
    QCOMPARE(r.m_nUnits, int64_t(0));
    QCOMPARE(r.m_nCarryBytes, 0);
}

namespace {

// A window whose capture counts in the kernel: bytes pile up there until the
// record collects them, at a tick or before a change of run state.
class CountingHost : public FakeMeterHost
{
public:
    // Hands all pending bytes to the record as one incoming IPv4 datagram and empties the pile, so
    // each byte is offered once. record must be set before the first call.
    void CollectTraffic() override
    {
        calls << QStringLiteral("collect");
        record->OnDatagram(pending, PacketDirection::Incoming, IpVersion::V4);
        pending = 0;
    }
    CMeterRecord* record = nullptr;
    // The pending count is 64 bits wide so that one stall can hold more than 4 GiB.
    uint64_t pending = 0;
};

} // namespace

void TestMeterRecord::trafficIsChargedUnderTheStateItWasCountedIn_data()
{
    // Steps: "+N" N bytes counted by the capture, "tick" the update timer's
    // read, or an operation of the record.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<qint64>("charged");

    // The 1000 bytes counted while stopped are collected by Start before it changes the state, so
    // they are dropped. Only the 500 bytes after it are charged.
    QTest::newRow("counted while stopped, then start")
        << QStringList{"+1000", "start", "+500", "tick"} << qint64(500);
    QTest::newRow("counted while running, then pause")
        << QStringList{"start", "+700", "pause", "+300", "tick"} << qint64(700);
    QTest::newRow("counted while paused, then resume")
        << QStringList{"start", "+700", "pause", "+300", "start", "+100", "tick"} << qint64(800);
    QTest::newRow("counted while running, then stop and start")
        << QStringList{"start", "+700", "stop", "+40", "start", "+50", "tick"} << qint64(50);
    // The 9 bytes counted while stopped are dropped, and the 4096 counted while running are
    // collected by the pause. The 8 counted while paused are dropped at the resume, and the last
    // byte is charged at the tick. That gives 4097, one unit plus one carried byte.
    QTest::newRow("toggle both ways")
        << QStringList{"+9", "toggle", "+4096", "toggle", "+8", "toggle", "+1", "tick"}
        << qint64(4097);
    QTest::newRow("more than 4 GiB in one stall")
        << QStringList{"start", "+6250000000", "+3", "tick"} << qint64(6250000003);
    // Ticks while paused collect and drop the pile, so the final Start and tick find nothing to
    // charge.
    QTest::newRow("ticks while paused charge nothing")
        << QStringList{"start", "pause", "+100", "tick", "+100", "tick", "start", "tick"}
        << qint64(0);
}

void TestMeterRecord::trafficIsChargedUnderTheStateItWasCountedIn()
{
    QFETCH(QStringList, steps);
    QFETCH(qint64, charged);

    CountingHost host;
    CMeterRecord r(&host);
    host.record = &r;
    for (const QString& step : steps) {
        if (step.startsWith('+'))
            host.pending += step.mid(1).toULongLong();
        else if (step == "tick")
            host.CollectTraffic();
        else if (step == "start")
            r.StartMeasuring();
        else if (step == "pause")
            r.PauseMeasuring();
        else if (step == "stop")
            r.StopMeasuring();
        else if (step == "toggle")
            r.ToggleStartPause();
        else
            QFAIL(qPrintable("unknown step " + step));
    }
    // Charged bytes are rebuilt as whole units times the unit size plus the carried remainder.
    QCOMPARE(r.m_nUnits * r.m_nUnitSize + r.m_nCarryBytes, charged);
    // Each operation collected before it changed anything.
    qsizetype operations = 0;
    for (const char* step : {"tick", "start", "pause", "stop", "toggle"})
        operations += steps.count(step);
    // There is exactly one collect per tick and per operation, and none for the byte steps.
    QCOMPARE(host.calls.count("collect"), operations);
}

void TestMeterRecord::updatePeriods()
{
    // These are the periods the set: entries above carry for each speed.
    QCOMPARE(UpdatePeriod(SPEED_SLOW), 3000);
    QCOMPARE(UpdatePeriod(SPEED_NORMAL), 1000);
    QCOMPARE(UpdatePeriod(SPEED_FAST), 500);
}

QTEST_APPLESS_MAIN(TestMeterRecord)
#include "tst_meterrecord.moc"
