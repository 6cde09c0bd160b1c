/*
 * Checks the single-instance start-up services against a second process. Each test gets a fresh
 * marker name, holds one SystemStartupServices in this process, and asks the probe, started with
 * QProcess, what a second copy sees. The probe prints two integers: whether an instance exists,
 * and whether it could create the marker. initTestCase must run before any probe starts so that
 * the probe inherits the private XDG_RUNTIME_DIR.
 */
#include "StartupServices.h"
#include "SystemVersion.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class TestStartupServices : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void version();
    void firstCopyCreatesTheMarker();
    void secondCopySeesTheFirst();
    void markerGoesWithTheServices();

private:
    // Runs the probe's start-up check: {InstanceExists, CreateInstanceMarker}.
    QPair<int, int> startupInChild();
    QString m_name;
    QTemporaryDir m_runtimeDir;
};

void TestStartupServices::initTestCase()
{
    // Lock files of the test markers go to a directory of their own; the
    // probes inherit it.
    QVERIFY(m_runtimeDir.isValid());
    // qputenv changes this process's environment, which each QProcess started later inherits.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeDir.path()));
}

void TestStartupServices::init()
{
    static int counter = 0;
    // The pid keeps concurrent runs apart and the counter gives each test its own marker, so the
    // second test of pid 4000 uses ...-4000-2 and never sees a marker left by the first.
    m_name = QStringLiteral("GavelstrandStartupTest-%1-%2").arg(getpid()).arg(++counter);
}

QPair<int, int> TestStartupServices::startupInChild()
{
    QProcess p;
    p.start(QStringLiteral(MARKER_PROBE), {"startup", m_name});
    // A probe that runs past 10 s, or prints anything but two fields, yields {-1, -1}, which fails
    // every comparison with a real pair.
    if (!p.waitForFinished(10000))
        return {-1, -1};
    const QList<QByteArray> fields = p.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 2)
        return {-1, -1};
    return {fields[0].toInt(), fields[1].toInt()};
}

void TestStartupServices::version()
{
    SystemStartupServices services(m_name);
    unsigned expected = 0;
    QVERIFY(QueryKernelMajor(expected));
    unsigned major = 0;
    QVERIFY(services.QueryVersion(major));
    QCOMPARE(major, expected);
}

void TestStartupServices::firstCopyCreatesTheMarker()
{
    SystemStartupServices services(m_name);
    QVERIFY(!services.InstanceExists());
    QCOMPARE(services.marker().state(), SingleInstanceMarker::State::Held);
    QVERIFY(services.CreateInstanceMarker());
    QVERIFY(services.CreateInstanceMarker()); // repeated attempts keep it
    QVERIFY(!services.InstanceExists());
}

void TestStartupServices::secondCopySeesTheFirst()
{
    SystemStartupServices first(m_name);
    QVERIFY(!first.InstanceExists());
    QVERIFY(first.CreateInstanceMarker());
    QCOMPARE(startupInChild(), qMakePair(1, 0));
}

void TestStartupServices::markerGoesWithTheServices()
{
    {
        SystemStartupServices first(m_name);
        QVERIFY(!first.InstanceExists());
        // Only construction and InstanceExists ran here, yet the probe sees this copy and cannot
        // take the marker.
        QCOMPARE(startupInChild(), qMakePair(1, 0));
    }
    // Once first is destroyed, the probe finds no instance and creates the marker itself.
    QCOMPARE(startupInChild(), qMakePair(0, 1));
}

QTEST_GUILESS_MAIN(TestStartupServices)
#include "tst_startupservices.moc"
