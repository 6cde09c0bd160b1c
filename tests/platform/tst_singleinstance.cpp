#include "SingleInstance.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using State = SingleInstanceMarker::State;

// Each test row runs with one of the two kinds of marker: the lock file in a
// private runtime directory, or (no runtime directory) the abstract socket.
class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstCopyHoldsUntilItExits_data() { backends(); }
    void firstCopyHoldsUntilItExits();
    void secondCopyIsRefused_data() { backends(); }
    void secondCopyIsRefused();
    void killedHolderReleases_data() { backends(); }
    void killedHolderReleases();
    void notInheritedByStartedPrograms_data() { backends(); }
    void notInheritedByStartedPrograms();
    void unusableRuntimeDirFallsBackToSocket();
    void lockFileIsPrivate();
    void noResourcesMeansRunAnyway_data() { backends(); }
    void noResourcesMeansRunAnyway();

private:
    void backends();
    void useBackend();
    QProcessEnvironment childEnvironment() const;
    int tryInChild(const QString& name);

    QString m_name;
    QTemporaryDir m_runtimeDir;
    QByteArray m_savedRuntimeDir;
    bool m_hadRuntimeDir = false;
};

void TestSingleInstance::backends()
{
    QTest::addColumn<bool>("lockFile");
    QTest::newRow("lock file") << true;
    QTest::newRow("abstract socket") << false;
}

void TestSingleInstance::init()
{
    static int counter = 0;
    // Never the real name: a running program must not disturb the tests.
    m_name = QStringLiteral("GavelstrandTest-%1-%2").arg(getpid()).arg(++counter);
    m_hadRuntimeDir = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    m_savedRuntimeDir = qgetenv("XDG_RUNTIME_DIR");
    QVERIFY(m_runtimeDir.isValid());
    if (QTest::currentDataTag())
        useBackend();
}

void TestSingleInstance::cleanup()
{
    if (m_hadRuntimeDir)
        qputenv("XDG_RUNTIME_DIR", m_savedRuntimeDir);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

void TestSingleInstance::useBackend()
{
    QFETCH(bool, lockFile);
    if (lockFile)
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeDir.path()));
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

QProcessEnvironment TestSingleInstance::childEnvironment() const
{
    // The children see the same runtime directory (or none) as this process.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        env.insert("XDG_RUNTIME_DIR", qEnvironmentVariable("XDG_RUNTIME_DIR"));
    else
        env.remove("XDG_RUNTIME_DIR");
    return env;
}

int TestSingleInstance::tryInChild(const QString& name)
{
    QProcess p;
    p.setProcessEnvironment(childEnvironment());
    p.start(QStringLiteral(MARKER_PROBE), {"try", name});
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

void TestSingleInstance::firstCopyHoldsUntilItExits()
{
    QCOMPARE(tryInChild(m_name), int(State::Held));
    // The child has ended, and its marker with it.
    SingleInstanceMarker marker;
    QCOMPARE(marker.TryAcquire(m_name), State::Held);
    QCOMPARE(marker.state(), State::Held);
    QVERIFY(marker.handle() >= 0);
    // Taking it again in the holder changes nothing.
    const int fd = marker.handle();
    QCOMPARE(marker.TryAcquire(m_name), State::Held);
    QCOMPARE(marker.handle(), fd);
}

void TestSingleInstance::secondCopyIsRefused()
{
    SingleInstanceMarker first;
    QVERIFY(first.Acquire(m_name));
    QCOMPARE(tryInChild(m_name), int(State::HeldElsewhere));

    SingleInstanceMarker second;
    QVERIFY(!second.Acquire(m_name));
    QCOMPARE(second.state(), State::HeldElsewhere);
    QCOMPARE(second.handle(), -1);

    // Another name is another marker.
    QCOMPARE(tryInChild(m_name + "-other"), int(State::Held));
}

void TestSingleInstance::killedHolderReleases()
{
    QProcess holder;
    holder.setProcessEnvironment(childEnvironment());
    holder.start(QStringLiteral(MARKER_PROBE), {"hold", m_name});
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine().trimmed().toInt(), int(State::Held));

    {
        SingleInstanceMarker whileHeld;
        QCOMPARE(whileHeld.TryAcquire(m_name), State::HeldElsewhere);
    }
    holder.kill(); // SIGKILL: no chance to clean up
    QVERIFY(holder.waitForFinished(10000));

    SingleInstanceMarker after;
    QCOMPARE(after.TryAcquire(m_name), State::Held);
}

void TestSingleInstance::notInheritedByStartedPrograms()
{
    auto* marker = new SingleInstanceMarker;
    QCOMPARE(marker->TryAcquire(m_name), State::Held);
    QVERIFY(fcntl(marker->handle(), F_GETFD) & FD_CLOEXEC);

    // A program started while we hold the marker must not keep it alive.
    QProcess bystander;
    bystander.setProcessEnvironment(childEnvironment());
    bystander.start(QStringLiteral(MARKER_PROBE), {"hold", m_name + "-bystander"});
    QVERIFY(bystander.waitForReadyRead(10000));

    delete marker;
    QCOMPARE(tryInChild(m_name), int(State::Held));

    bystander.kill();
    bystander.waitForFinished(10000);
}

void TestSingleInstance::unusableRuntimeDirFallsBackToSocket()
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeDir.path() + "/missing"));
    SingleInstanceMarker marker;
    QCOMPARE(marker.TryAcquire(m_name), State::Held);
    // A copy without a runtime directory uses the socket alone and finds it taken.
    qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(tryInChild(m_name), int(State::HeldElsewhere));
    // A relative runtime directory is not trusted either.
    qputenv("XDG_RUNTIME_DIR", "relative/dir");
    QCOMPARE(tryInChild(m_name), int(State::HeldElsewhere));
}

void TestSingleInstance::lockFileIsPrivate()
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeDir.path()));
    SingleInstanceMarker marker;
    QCOMPARE(marker.TryAcquire(m_name), State::Held);
    const QString path = m_runtimeDir.path() + "/" + m_name + ".lock";
    struct stat st
    {
    };
    QCOMPARE(stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);

    // A link planted in its place is not followed: the marker falls back to the
    // socket instead of locking whatever the link points at.
    const QString linkName = m_name + "-link";
    QVERIFY(QFile::link(m_runtimeDir.path() + "/target",
                        m_runtimeDir.path() + "/" + linkName + ".lock"));
    SingleInstanceMarker linked;
    QCOMPARE(linked.TryAcquire(linkName), State::Held);
    QVERIFY(!QFileInfo::exists(m_runtimeDir.path() + "/target"));
    qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(tryInChild(linkName), int(State::HeldElsewhere));
}

void TestSingleInstance::noResourcesMeansRunAnyway()
{
    QProcess p;
    p.setProcessEnvironment(childEnvironment());
    p.start(QStringLiteral(MARKER_PROBE), {"nofds", m_name});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // State Unavailable, and Acquire says: go on as the first copy.
    QCOMPARE(p.exitCode(), int(State::Unavailable) * 10 + 1);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
