#include "SignalWatcher.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

// SIGTERM, SIGINT and SIGHUP arrive as one Qt signal each on the event loop;
// without a watcher the default action is back.
class TestSignalWatcher : public QObject
{
    Q_OBJECT

private slots:
    void signalsArriveOnTheEventLoop_data();
    void signalsArriveOnTheEventLoop();
    void defaultActionIsBackAfterwards();
};

void TestSignalWatcher::signalsArriveOnTheEventLoop_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestSignalWatcher::signalsArriveOnTheEventLoop()
{
    QFETCH(int, number);
    CSignalWatcher watcher;
    QSignalSpy spy(&watcher, &CSignalWatcher::terminationRequested);
    QCOMPARE(::raise(number), 0);
    QVERIFY(spy.isEmpty()); // nothing runs inside the handler
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy[0][0].toInt(), number);
}

void TestSignalWatcher::defaultActionIsBackAfterwards()
{
    {
        CSignalWatcher watcher;
    }
    struct sigaction action = {};
    QCOMPARE(::sigaction(SIGTERM, nullptr, &action), 0);
    QVERIFY(action.sa_handler == SIG_DFL);
}

QTEST_GUILESS_MAIN(TestSignalWatcher)
#include "tst_signalwatcher.moc"
