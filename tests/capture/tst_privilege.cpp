#include <QProcess>
#include <QTest>

#include <unistd.h>

// Runs the capture probe in other processes: without the capture privilege,
// in a namespace without addresses, and after the start-up drop.
class TestPrivilege : public QObject
{
    Q_OBJECT

private slots:
    void noCapabilityLeftAfterDrop();
    void withoutPrivilegeCreationFails();
    void namespaceWithOnlyLoopbackHasNoAdapter();

private:
    static QStringList Run(const QString& program, const QStringList& args);
    static bool IsRoot() { return geteuid() == 0; }
};

QStringList TestPrivilege::Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return {"timed out"};
    }
    QStringList lines =
        QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        lines << QStringLiteral("exit %1: %2")
                     .arg(p.exitCode())
                     .arg(QString(p.readAllStandardError()));
    return lines;
}

void TestPrivilege::noCapabilityLeftAfterDrop()
{
    const QStringList lines = Run(GAVEL_CAPTURE_PROBE, {"drop"});
    const QString zero = "0000000000000000";
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
        QVERIFY2(lines.contains(QString("%1:\t%2").arg(set, zero)), qPrintable(lines.join('|')));
    QVERIFY2(lines.contains("NoNewPrivs:\t1"), qPrintable(lines.join('|')));
    // Running as root the bounding set holds everything before the drop; it is emptied too.
    if (IsRoot())
        QVERIFY2(lines.contains("CapBnd:\t" + zero), qPrintable(lines.join('|')));
}

void TestPrivilege::withoutPrivilegeCreationFails()
{
    // As root, take CAP_NET_RAW out of the bounding set so the probe cannot
    // get it; otherwise the test process has no capability to pass on anyway.
    const QStringList lines =
        IsRoot() ? Run("setpriv", {"--bounding-set=-net_raw", "--inh-caps=-net_raw", "--",
                                   GAVEL_CAPTURE_PROBE, "open", "0"})
                 : Run(GAVEL_CAPTURE_PROBE, {"open", "0"});
    QCOMPARE(lines, (QStringList{"alert owned Creation of Socket(SOCK_RAW/IPPROTO_IP) failed",
                                 "result -1"}));
}

void TestPrivilege::namespaceWithOnlyLoopbackHasNoAdapter()
{
    if (!IsRoot())
        QSKIP("creating a network namespace needs root");
    const QString ns = QStringLiteral("gvcap-lo-%1").arg(getpid());
    Run("ip", {"netns", "del", ns});
    QCOMPARE(Run("ip", {"netns", "add", ns}), QStringList{});
    const QStringList up = Run("ip", {"-n", ns, "link", "set", "lo", "up"});
    const QStringList lines = Run("ip", {"netns", "exec", ns, GAVEL_CAPTURE_PROBE, "open", "0"});
    const QStringList deleted = Run("ip", {"netns", "del", ns});
    QCOMPARE(up, QStringList{});
    QCOMPARE(deleted, QStringList{});
    QCOMPARE(lines,
             (QStringList{"alert owned Unable to obtain selected network adapter!", "result -1"}));
}

QTEST_GUILESS_MAIN(TestPrivilege)
#include "tst_privilege.moc"
