/*
 * Runs the capture probe as separate processes and checks how it gives up privileges, from the
 * lines it prints and the messages on its standard error. RunFull starts each process with the
 * invoking-user variables removed and a row's own added, and returns trimmed output lines,
 * standard error and the exit code. Run folds a failure into the lines, so an empty list means
 * success. As root, initTestCase makes a folder other users can enter, holding a plain copy and a
 * capability copy of the probe. It records whether file capabilities take effect, and tests that
 * need root or that capability skip otherwise.
 */
#include "SecureEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Runs the capture probe in other processes: without the capture privilege,
// in a namespace without addresses, after the start-up drop, started through
// sudo or pkexec, with file capabilities as an ordinary user, and against a
// process of the same user that tries to take its capture socket.
class TestPrivilege : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noCapabilityLeftAfterDrop();
    void failingDropStepEndsTheProgram_data();
    void failingDropStepEndsTheProgram();
    void invokingUserIsRestored_data();
    void invokingUserIsRestored();
    void unusableInvokingUserIsRefused_data();
    void unusableInvokingUserIsRefused();
    void sameUserCannotTakeTheSocket_data();
    void sameUserCannotTakeTheSocket();
    void codeLoadingSettingsIgnoredWithCapabilities_data();
    void codeLoadingSettingsIgnoredWithCapabilities();
    void programFolderOpenToUsersGetsNoSocket_data();
    void programFolderOpenToUsersGetsNoSocket();
    void withoutPrivilegeCreationFails();
    void kernelCounterWithTheFileCapabilities_data();
    void kernelCounterWithTheFileCapabilities();
    void namespaceWithOnlyLoopbackHasNoAdapter();
    void captureOpensAfterSwitchingToTheUser();

private:
    // Output of one run: stdout split into trimmed non-empty lines, raw stderr, and the exit code,
    // which stays -1 on a timeout or a crash.
    struct Result
    {
        QStringList out;
        QString err;
        int exitCode = -1;
    };
    static Result RunFull(const QString& program, const QStringList& args,
                          const QStringList& extraEnv = {});
    static QStringList Run(const QString& program, const QStringList& args);
    static bool IsRoot() { return geteuid() == 0; }
    // The probe as an ordinary user (nobody) sees it: a copy in a folder that
    // user can reach, with or without the capture capability on the file.
    QString ProbeCopy(bool withCapability) const;

    // Holds the probe copies and the per-test folders for the whole run; QTemporaryDir removes it
    // when the test object is destroyed.
    QTemporaryDir m_probeDir;
    // True only when setcap succeeded and the capability copy, run as the ordinary user, reported
    // itself secure; the file-capability tests skip when it is false.
    bool m_capabilityCopy = false;
};

namespace {

// Used as both uid and gid whenever a test runs something as the ordinary user.
constexpr uid_t kNobody = 65534;
// Expected text for an empty capability set, compared after each set's name and a tab in the
// probe's status lines.
const QString kNoCaps = QStringLiteral("0000000000000000");

} // namespace

// Waits at most ten seconds; on a timeout it kills the process and returns only a "timed out"
// line, with stderr empty and the exit code at -1.
TestPrivilege::Result TestPrivilege::RunFull(const QString& program, const QStringList& args,
                                             const QStringList& extraEnv)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tests may themselves run under sudo: only a row names an invoking user.
    for (const char* name : {"SUDO_UID", "SUDO_GID", "SUDO_USER", "PKEXEC_UID"})
        env.remove(name);
    // Each extra entry has the form NAME=value; section(..., 1) keeps everything after the first
    // '=', so a value that itself contains '=' stays whole.
    for (const QString& entry : extraEnv)
        env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    p.setProcessEnvironment(env);
    p.start(program, args);
    Result r;
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        r.out = QStringList{"timed out"};
        return r;
    }
    // Empty lines are dropped and each line is trimmed, so the tests can match whole lines with
    // contains.
    r.out = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    for (QString& line : r.out)
        line = line.trimmed();
    r.err = QString::fromUtf8(p.readAllStandardError());
    // A crash is reported as -1 instead of whatever exitCode() holds.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// Adds one "exit N: stderr" line only on a non-zero exit. A silent command such as setcap or ip
// therefore yields an empty list on success, which the callers compare against.
QStringList TestPrivilege::Run(const QString& program, const QStringList& args)
{
    const Result r = RunFull(program, args);
    QStringList lines = r.out;
    if (r.exitCode != 0)
        lines << QStringLiteral("exit %1: %2").arg(r.exitCode).arg(r.err);
    return lines;
}

void TestPrivilege::initTestCase()
{
    // Without root nothing is prepared: m_capabilityCopy stays false and the probe directory holds
    // no copies.
    if (!IsRoot())
        return;
    QVERIFY(m_probeDir.isValid());
    // Mode 0755: the ordinary user can reach and run the copies but cannot change the folder.
    QVERIFY(QFile::setPermissions(m_probeDir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner | QFile::ReadOther |
                                                         QFile::ExeOther | QFile::ReadGroup |
                                                         QFile::ExeGroup));
    // Two copies, plain and capability-bearing; setcap is applied only to the second.
    for (bool capability : {false, true})
        QVERIFY(QFile::copy(GAVEL_CAPTURE_PROBE, ProbeCopy(capability)));
    // Some file systems keep no capabilities, and nosuid mounts ignore them.
    const QString nobody = QString::number(kNobody);
    // The capability copy counts only if setcap printed nothing and the probe's scrub mode, run as
    // the ordinary user with groups cleared, prints "secure 1".
    m_capabilityCopy = Run("setcap", {"cap_net_raw+ep", ProbeCopy(true)}).isEmpty() &&
                       RunFull("setpriv", {"--reuid=" + nobody, "--regid=" + nobody,
                                           "--clear-groups", "--", ProbeCopy(true), "scrub"})
                           .out.contains("secure 1");
}

// Fixed names inside m_probeDir, so each test finds the copies initTestCase made.
QString TestPrivilege::ProbeCopy(bool withCapability) const
{
    return m_probeDir.path() + (withCapability ? "/probe-cap" : "/probe-plain");
}

void TestPrivilege::noCapabilityLeftAfterDrop()
{
    // These first checks hold whether or not the test runs as root: the inheritable, permitted,
    // effective and ambient sets are empty, no new privileges can be gained, and the process is
    // not dumpable.
    const Result r = RunFull(GAVEL_CAPTURE_PROBE, {"drop"});
    // The joined output goes into each failure message, so a failed check shows everything the
    // probe printed.
    const QString lines = r.out.join('|');
    QCOMPARE(r.exitCode, 0);
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
        QVERIFY2(r.out.contains(QString("%1:\t%2").arg(set, kNoCaps)), qPrintable(lines));
    QVERIFY2(r.out.contains("NoNewPrivs:\t1"), qPrintable(lines));
    QVERIFY2(r.out.contains("dumpable 0"), qPrintable(lines));
    if (!IsRoot())
        return;
    // Plain root: the bounding set (full before) is emptied too, the socket
    // stays open for the capture but not for programs it starts, and the user
    // hears that uid 0 remains.
    QVERIFY2(r.out.contains("CapBnd:\t" + kNoCaps), qPrintable(lines));
    QVERIFY2(r.out.contains("Uid:\t0\t0\t0\t0"), qPrintable(lines));
    QVERIFY2(r.out.contains("socket cloexec"), qPrintable(lines));
    QVERIFY2(r.err.contains("gavelstrand: started by root, not for another user"),
             qPrintable(r.err));
}

void TestPrivilege::failingDropStepEndsTheProgram_data()
{
    // Each row names a drop step for the probe to fail and the words its error message uses for
    // that step.
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("said");

    QTest::newRow("cap_init") << "cap_init"
                              << "making an empty capability set (cap_init)";
    QTest::newRow("cap_set_proc") << "cap_set_proc"
                                  << "clearing the process's capabilities (cap_set_proc)";
    QTest::newRow("no new privileges") << "no-new-privs"
                                       << "forbidding new privileges (prctl PR_SET_NO_NEW_PRIVS)";
    QTest::newRow("not dumpable") << "dumpable"
                                  << "making the process undumpable (prctl PR_SET_DUMPABLE)";
}

void TestPrivilege::failingDropStepEndsTheProgram()
{
    QFETCH(QString, step);
    QFETCH(QString, said);
    // As started here, and, where the file system keeps capabilities, as an
    // ordinary user holding the capture capability from the file.
    QList<Result> runs{RunFull(GAVEL_CAPTURE_PROBE, {"drop-failing", step})};
    // The second run happens only when the capability copy works; otherwise only the direct run is
    // checked.
    if (m_capabilityCopy) {
        const QString nobody = QString::number(kNobody);
        runs << RunFull("setpriv", {"--reuid=" + nobody, "--regid=" + nobody, "--clear-groups",
                                    "--", ProbeCopy(true), "drop-failing", step});
    }
    for (const Result& r : runs) {
        // Nothing after the drop ran: the probe prints its status only when
        // the drop returns.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.isEmpty(), qPrintable(r.out.join('|')));
        // The whole message must appear, newline included: the step's words, the text for a
        // refused operation, and the notice that the program ends.
        QVERIFY2(r.err.contains("gavelstrand: cannot give up the capture privileges (" + said +
                                " failed: Operation not permitted); the program ends\n"),
                 qPrintable(r.err));
    }
    // The same probe with no step failing drops and goes on.
    const Result ok = RunFull(GAVEL_CAPTURE_PROBE, {"drop-failing", "none"});
    // Exit 0 with NoNewPrivs set shows that a successful drop continues to the status output.
    QCOMPARE(ok.exitCode, 0);
    QVERIFY2(ok.out.contains("NoNewPrivs:\t1"), qPrintable(ok.out.join('|')));
}

void TestPrivilege::invokingUserIsRestored_data()
{
    // Each row sets the variables that name the invoking user, and gives the uid, gid and home the
    // probe should end up with.
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<uint>("gid");
    QTest::addColumn<QString>("home");

    QTest::newRow("sudo") << QStringList{"SUDO_UID=65534", "SUDO_GID=65534"} << 65534u << 65534u
                          << "/nonexistent";
    QTest::newRow("sudo, group other than the user's")
        << QStringList{"SUDO_UID=65534", "SUDO_GID=100"} << 65534u << 100u << "/nonexistent";
    // uid 0 through sudo: the probe stays root, so the test expects the warning and skips the home
    // check.
    QTest::newRow("sudo by root itself")
        << QStringList{"SUDO_UID=0", "SUDO_GID=0"} << 0u << 0u << "";

    // A user whose primary group differs from its id shows that the group
    // comes from the password database.
    const passwd* user = nullptr;
    setpwent();
    // Finds the first non-root user whose uid and gid differ; if there is none, the pkexec and
    // group-less sudo rows are not added.
    while ((user = getpwent()) && (user->pw_uid == 0 || user->pw_uid == user->pw_gid))
        ;
    if (user) {
        const QString uid = QString::number(user->pw_uid);
        const QString home = QString::fromLocal8Bit(user->pw_dir);
        // With only a uid given, the expected gid is the one from the password database, not the
        // uid.
        QTest::newRow("pkexec") << QStringList{"PKEXEC_UID=" + uid} << uint(user->pw_uid)
                                << uint(user->pw_gid) << home;
        QTest::newRow("sudo without a group")
            << QStringList{"SUDO_UID=" + uid} << uint(user->pw_uid) << uint(user->pw_gid) << home;
    }
    endpwent();
}

void TestPrivilege::invokingUserIsRestored()
{
    QFETCH(QStringList, env);
    QFETCH(uint, uid);
    QFETCH(uint, gid);
    QFETCH(QString, home);
    if (!IsRoot())
        QSKIP("starting the probe as root for another user needs root");
    // Supplementary groups of the starting process must not survive the switch.
    const Result r = RunFull("setpriv", {"--groups=4,24", "--", GAVEL_CAPTURE_PROBE, "drop"}, env);
    const QString lines = r.out.join('|');
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QString("Uid:\t%1\t%1\t%1\t%1").arg(uid)), qPrintable(lines));
    QVERIFY2(r.out.contains(QString("Gid:\t%1\t%1\t%1\t%1").arg(gid)), qPrintable(lines));
    QVERIFY2(r.out.contains("Groups:"), qPrintable(lines));
    // After switching from root, all five sets must be empty, the bounding set included.
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb"})
        QVERIFY2(r.out.contains(QString("%1:\t%2").arg(set, kNoCaps)), qPrintable(lines));
    QVERIFY2(r.out.contains("dumpable 0"), qPrintable(lines));
    // The socket was made as root, before the switch.
    QVERIFY2(r.out.contains("socket cloexec"), qPrintable(lines));
    // The "still runs as root" warning must appear exactly when the target uid is 0, as in the
    // "sudo by root itself" row.
    const bool warned = r.err.contains("still runs as root");
    QCOMPARE(warned, uid == 0);
    // Home is checked only for a switched user; the probe prints it as "home <dir>".
    if (uid != 0)
        QVERIFY2(r.out.contains("home " + home), qPrintable(lines));
}

void TestPrivilege::unusableInvokingUserIsRefused_data()
{
    // Each row pairs an unusable invoking user with a phrase that the refusal must contain.
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QString>("complaint");
    QTest::newRow("not a number") << QStringList{"SUDO_UID=nobody", "SUDO_GID=0"}
                                  << "SUDO_UID is not a user id";
    QTest::newRow("trailing text")
        << QStringList{"SUDO_UID=65534x", "SUDO_GID=0"} << "SUDO_UID is not a user id";
    QTest::newRow("negative") << QStringList{"PKEXEC_UID=-1"} << "PKEXEC_UID is not a user id";
    // (uid_t)-1 written in decimal, which setresuid reads as leaving the id unchanged, so it is
    // refused just like text.
    QTest::newRow("the kernel's no-change id")
        << QStringList{"SUDO_UID=4294967295", "SUDO_GID=0"} << "SUDO_UID is not a user id";
    QTest::newRow("bad group") << QStringList{"SUDO_UID=65534", "SUDO_GID=x"}
                               << "SUDO_GID is not a group id";

    // Counts up until getpwuid finds no entry, so the row names a uid that the password database
    // does not know.
    uid_t unknown = 3999999;
    while (getpwuid(unknown))
        ++unknown;
    QTest::newRow("pkexec user unknown to the password database")
        << QStringList{"PKEXEC_UID=" + QString::number(unknown)}
        << "has no entry in the password database";
}

void TestPrivilege::unusableInvokingUserIsRefused()
{
    QFETCH(QStringList, env);
    QFETCH(QString, complaint);
    if (!IsRoot())
        QSKIP("only a process started by root looks at the invoking user");
    // The refusal must come before any output: exit code 1, nothing on stdout, then the general
    // message and the row's complaint.
    const Result r = RunFull(GAVEL_CAPTURE_PROBE, {"drop"}, env);
    // Neither runs on as root nor guesses a user: it stops and says why.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QStringList{});
    QVERIFY2(r.err.contains("gavelstrand: cannot give up root for the user who started it"),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(complaint), qPrintable(r.err));
}

void TestPrivilege::sameUserCannotTakeTheSocket_data()
{
    // holder is the command that the probe's take mode starts; outcome is the line the probe must
    // print after trying to take that holder's socket.
    QTest::addColumn<QStringList>("holder");
    QTest::addColumn<QString>("outcome");
    const QString nobody = QString::number(kNobody);
    const QStringList asNobody{"setpriv", "--reuid=" + nobody, "--regid=" + nobody,
                               "--clear-groups", "--"};
    // env sets the sudo variables, so this probe starts as root and switches to the ordinary user
    // itself.
    QTest::newRow("started through sudo")
        << QStringList{"env", "SUDO_UID=" + nobody, "SUDO_GID=" + nobody, GAVEL_CAPTURE_PROBE,
                       "hold"}
        << "getfd EPERM";
    QTest::newRow("started with file capabilities")
        << asNobody + QStringList{ProbeCopy(true), "hold"} << "getfd EPERM";
    // The same attempt on an ordinary process of that user succeeds: the
    // refusal above is the program's doing.
    QTest::newRow("an ordinary process of the same user")
        << asNobody + QStringList{"sh", "-c", "echo \"hold $$ 0\"; exec sleep 30"} << "getfd taken";
}

void TestPrivilege::sameUserCannotTakeTheSocket()
{
    QFETCH(QStringList, holder);
    QFETCH(QString, outcome);
    if (!IsRoot())
        QSKIP("starting processes as another user needs root");
    // Only the file-capability row depends on the capability copy, so only that row skips.
    if (holder.contains(ProbeCopy(true)) && !m_capabilityCopy)
        QSKIP("file capabilities do not take effect here (setcap failed, or a nosuid mount)");
    const QString nobody = QString::number(kNobody);
    // The take mode receives the ordinary user's id twice, followed by the holder command line.
    const Result r = RunFull(GAVEL_CAPTURE_PROBE, QStringList{"take", nobody, nobody} + holder);
    const QString lines = r.out.join('|') + " / " + r.err;
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(outcome), qPrintable(lines));
    if (outcome == "getfd EPERM") {
        // The holder had its socket, runs as that user and is not dumpable.
        QVERIFY2(r.out.contains("holder: socket cloexec"), qPrintable(lines));
        QVERIFY2(r.out.contains(QString("holder: Uid:\t%1\t%1\t%1\t%1").arg(nobody)),
                 qPrintable(lines));
        QVERIFY2(r.out.contains("holder: dumpable 0"), qPrintable(lines));
    }
}

// variable is an environment setting to add (empty for none), args are extra arguments, capability
// picks the probe copy, and removed says whether the probe must drop both.
void TestPrivilege::codeLoadingSettingsIgnoredWithCapabilities_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("capability");
    QTest::addColumn<bool>("removed");

    // kCodeLoadingVariables ends with a null entry; each variable gets a row with the capability
    // and must be removed.
    for (const char* const* name = kCodeLoadingVariables; *name; ++name)
        QTest::addRow("%s with the capability", *name)
            << QString(*name) << QStringList{} << true << true;
    // Both the option with a separate value and the "--name=value" form must be dropped.
    QTest::newRow("plugin folder option")
        << QString() << QStringList{"-platformpluginpath", "/x"} << true << true;
    QTest::newRow("plugin folder option, long with value")
        << QString() << QStringList{"--platformpluginpath=/x"} << true << true;
    // What loads nothing stays, and without the capability nothing is touched.
    QTest::newRow("debug switch with the capability")
        << "QT_DEBUG_PLUGINS" << QStringList{"-style", "fusion"} << true << false;
    QTest::newRow("plugin path without the capability")
        << "QT_PLUGIN_PATH" << QStringList{} << false << false;
    QTest::newRow("plugin folder option without the capability")
        << QString() << QStringList{"-platformpluginpath", "/x"} << false << false;
}

void TestPrivilege::codeLoadingSettingsIgnoredWithCapabilities()
{
    QFETCH(QString, variable);
    QFETCH(QStringList, args);
    QFETCH(bool, capability);
    QFETCH(bool, removed);
    if (!IsRoot())
        QSKIP("running the probe as an ordinary user with a file capability needs root");
    if (capability && !m_capabilityCopy)
        QSKIP("file capabilities do not take effect here (setcap failed, or a nosuid mount)");

    // The variable points into the probe directory; the same text is expected back when the
    // setting survives.
    const QString value = m_probeDir.path() + "/plugins";
    const QString nobody = QString::number(kNobody);
    // Scrub mode as the ordinary user, with the row's arguments appended and, when given, its
    // variable added to the environment.
    const Result r =
        RunFull("setpriv",
                QStringList{"--reuid=" + nobody, "--regid=" + nobody, "--clear-groups", "--",
                            ProbeCopy(capability), "scrub"} +
                    args,
                variable.isEmpty() ? QStringList{} : QStringList{variable + "=" + value});
    const QString lines = r.out.join('|') + " / " + r.err;
    QCOMPARE(r.exitCode, 0);
    // "secure 1" appears exactly when the copy carries the capability.
    QVERIFY2(r.out.contains(capability ? "secure 1" : "secure 0"), qPrintable(lines));

    // Read back inside the probe, after the scrub.
    const QStringList left = r.out.filter(QRegularExpression("^(env|arg) "));
    QStringList expected;
    if (!removed && !variable.isEmpty())
        expected << "env " + variable + "=" + value;
    if (!removed)
        for (const QString& arg : args)
            expected << "arg " + arg;
    QCOMPARE(left, expected);

    // The ignore notice names the variable or, for option rows, the first argument, for example
    // "-platformpluginpath" or "--platformpluginpath=/x".
    const QString named = variable.isEmpty() ? args.first() : variable;
    QCOMPARE(r.err.contains("gavelstrand: ignoring " + named), removed);
}

void TestPrivilege::programFolderOpenToUsersGetsNoSocket_data()
{
    // Folders from the test's own (root, 0755) down to the program; the last
    // one holds it. Owner -1: root.
    QTest::addColumn<QList<int>>("modes");
    // modes and owners list one folder each, from the outermost down; the same owner number serves
    // as both uid and gid.
    QTest::addColumn<QList<int>>("owners");
    QTest::addColumn<int>("openFolder"); // index of the folder found open, -1: none
    const int nobody = int(kNobody);
    QTest::newRow("only root can change") << QList<int>{0755} << QList<int>{0} << -1;
    QTest::newRow("below a sticky shared folder")
        << QList<int>{01777, 0755} << QList<int>{0, 0} << -1;
    QTest::newRow("own folder of another user") << QList<int>{0755} << QList<int>{nobody} << 0;
    QTest::newRow("own folder writable by all") << QList<int>{0777} << QList<int>{0} << 0;
    QTest::newRow("own folder writable by its group") << QList<int>{0775} << QList<int>{0} << 0;
    // Others may add entries (a plugin folder) to a sticky folder.
    QTest::newRow("own folder shared and sticky") << QList<int>{01777} << QList<int>{0} << 0;
    // A folder open to others anywhere above the program counts too; openFolder gives the index of
    // the open one.
    QTest::newRow("below a folder of another user")
        << QList<int>{0755, 0755} << QList<int>{nobody, 0} << 0;
    QTest::newRow("below a folder writable by all")
        << QList<int>{0777, 0755} << QList<int>{0, 0} << 0;
}

void TestPrivilege::programFolderOpenToUsersGetsNoSocket()
{
    QFETCH(QList<int>, modes);
    QFETCH(QList<int>, owners);
    QFETCH(int, openFolder);
    if (!IsRoot())
        QSKIP("folders of other owners and a file capability need root");
    if (!m_capabilityCopy)
        QSKIP("file capabilities do not take effect here (setcap failed, or a nosuid mount)");

    QString folder = m_probeDir.path();
    QStringList folders;
    // Builds the nested folders f0, f1 and so on under the probe directory; the probe goes into
    // the last one.
    for (int i = 0; i < modes.size(); ++i) {
        folder += QString("/f%1").arg(i);
        folders << folder;
        QVERIFY(QDir().mkdir(folder));
    }
    const QString probe = folder + "/probe";
    QVERIFY(QFile::copy(GAVEL_CAPTURE_PROBE, probe));
    QVERIFY(Run("setcap", {"cap_net_raw+ep", probe}).isEmpty());
    // Owners and modes are applied last, after the copy and setcap, so the probe finds exactly the
    // row's settings.
    for (int i = 0; i < modes.size(); ++i) {
        const QByteArray f = QFile::encodeName(folders[i]);
        QCOMPARE(chown(f.constData(), uid_t(owners[i]), gid_t(owners[i])), 0);
        QCOMPARE(chmod(f.constData(), mode_t(modes[i])), 0);
    }

    const QString nobody = QString::number(kNobody);
    const QStringList asNobody{"--reuid=" + nobody, "--regid=" + nobody, "--clear-groups", "--",
                               probe};
    // Both runs are as the ordinary user: scrub reports the open folder, and drop reports whether
    // a socket was made.
    const Result scrub = RunFull("setpriv", asNobody + QStringList{"scrub"});
    const Result drop = RunFull("setpriv", asNobody + QStringList{"drop"});
    // The folders are removed before any check, so a failed check leaves nothing behind.
    QDir(m_probeDir.path() + "/f0").removeRecursively();
    const QString lines = scrub.out.join('|') + " / " + drop.out.join('|') + " / " + drop.err;

    QCOMPARE(scrub.exitCode, 0);
    QCOMPARE(drop.exitCode, 0);
    const QString open = openFolder < 0 ? QString() : folders[openFolder];
    // With no open folder, "open folder " trimmed becomes "open folder", which the probe prints
    // when no folder is open.
    QVERIFY2(scrub.out.contains(("open folder " + open).trimmed()), qPrintable(lines));
    // With the capability, but no socket: the capture will say it has none.
    QVERIFY2(drop.out.contains(openFolder < 0 ? "socket cloexec" : "socket none"),
             qPrintable(lines));
    // The warning names the open folder, for example "<dir>/f0 can be changed by users other than
    // root", and must be absent when none is open.
    QCOMPARE(drop.err.contains("gavelstrand: " + open + " can be changed by users other than root"),
             openFolder >= 0);
}

void TestPrivilege::withoutPrivilegeCreationFails()
{
    // As root, take CAP_NET_RAW out of the bounding set so the probe cannot
    // get it; otherwise the test process has no capability to pass on anyway.
    const QStringList lines =
        IsRoot() ? Run("setpriv", {"--bounding-set=-net_raw", "--inh-caps=-net_raw", "--",
                                   GAVEL_CAPTURE_PROBE, "open", "0"})
                 : Run(GAVEL_CAPTURE_PROBE, {"open", "0"});
    // Either way, the probe's open mode must report the raw-socket alert and then result -1.
    QCOMPARE(lines, (QStringList{"alert owned Creation of Socket(SOCK_RAW/IPPROTO_IP) failed",
                                 "result -1"}));
}

void TestPrivilege::kernelCounterWithTheFileCapabilities_data()
{
    QTest::addColumn<QString>("capabilities");
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QStringList>("named"); // in the one line that says why not
    // As the package installs it.
    QTest::newRow("cap_net_raw,cap_bpf") << "cap_net_raw,cap_bpf+ep"
                                         << "kernel" << QStringList{};
    // Without CAP_BPF the kernel loads nothing; the line says what would allow it.
    std::string setting;
    // Reads the first line of the sysctl file; if it cannot be read the string stays empty, and no
    // sysctl text is expected.
    std::getline(std::ifstream("/proc/sys/kernel/unprivileged_bpf_disabled"), setting);
    QStringList named{"CAP_BPF", "cap_bpf"};
    // Any value other than 0 adds "kernel.unprivileged_bpf_disabled is <value>" to the names the
    // refusal line must contain.
    if (!setting.empty() && setting != "0")
        named << QString::fromStdString("kernel.unprivileged_bpf_disabled is " + setting);
    QTest::newRow("cap_net_raw only") << "cap_net_raw+ep"
                                      << "ring" << named;
}

void TestPrivilege::kernelCounterWithTheFileCapabilities()
{
    QFETCH(QString, capabilities);
    QFETCH(QString, backend);
    QFETCH(QStringList, named);
    if (!IsRoot())
        QSKIP("running the probe as an ordinary user with file capabilities needs root");
    if (!m_capabilityCopy)
        QSKIP("file capabilities do not take effect here (setcap failed, or a nosuid mount)");
    // A copy of its own in the folder only root can change, as installed.
    const QString probe = m_probeDir.path() + "/probe-kernel";
    // Removed first because QFile::copy does not overwrite, and the previous row leaves its copy
    // behind.
    QFile::remove(probe);
    QVERIFY(QFile::copy(GAVEL_CAPTURE_PROBE, probe));
    QCOMPARE(Run("setcap", {capabilities, probe}), QStringList{});

    const QString nobody = QString::number(kNobody);
    // --inh-caps=-all empties the inheritable set, so only the file's capabilities can reach the
    // probe.
    const Result r = RunFull("setpriv", {"--reuid=" + nobody, "--regid=" + nobody, "--clear-groups",
                                         "--inh-caps=-all", "--", probe, "kernel"});
    const QString lines = r.out.join('|') + " / " + r.err;
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains("backend " + backend), qPrintable(lines));
    // Refusal lines are picked out on their own, so the ring case can require exactly one of them.
    const QStringList refusals =
        r.err.split('\n').filter("gavelstrand: the in-kernel counter cannot be loaded");
    if (backend == "kernel") {
        QVERIFY2(refusals.isEmpty(), qPrintable(lines));
        QVERIFY2(r.err.contains("gavelstrand: counting in the kernel"), qPrintable(lines));
        return;
    }
    // Once, naming what would allow it; then the ring counts.
    QCOMPARE(refusals.size(), 1);
    for (const QString& name : named)
        QVERIFY2(refusals[0].contains(name), qPrintable(refusals[0]));
    QVERIFY2(r.err.contains("gavelstrand: counting through a receive ring"), qPrintable(lines));
}

void TestPrivilege::namespaceWithOnlyLoopbackHasNoAdapter()
{
    if (!IsRoot())
        QSKIP("creating a network namespace needs root");
    // The namespace name includes the test's pid; lo is brought up, but no other adapter is added.
    const QString ns = QStringLiteral("gvcap-lo-%1").arg(getpid());
    // Deletes any leftover namespace of the same name first; its output is ignored.
    Run("ip", {"netns", "del", ns});
    QCOMPARE(Run("ip", {"netns", "add", ns}), QStringList{});
    const QStringList up = Run("ip", {"-n", ns, "link", "set", "lo", "up"});
    const QStringList lines = Run("ip", {"netns", "exec", ns, GAVEL_CAPTURE_PROBE, "open", "0"});
    // Deleted before the comparisons, so a failed check leaves no namespace behind.
    const QStringList deleted = Run("ip", {"netns", "del", ns});
    QCOMPARE(up, QStringList{});
    QCOMPARE(deleted, QStringList{});
    QCOMPARE(lines,
             (QStringList{"alert owned Unable to obtain selected network adapter!", "result -1"}));
}

void TestPrivilege::captureOpensAfterSwitchingToTheUser()
{
    if (!IsRoot())
        QSKIP("creating a network namespace needs root");
    const QString ns = QStringLiteral("gvcap-sudo-%1").arg(getpid());
    Run("ip", {"netns", "del", ns});
    QCOMPARE(Run("ip", {"netns", "add", ns}), QStringList{});
    // One after the other: the order of operands of + is not defined.
    QStringList setup;
    // A veth pair inside the namespace, an address on gv0 and both ends up, so the probe finds an
    // adapter with an address.
    for (const QStringList& args :
         {QStringList{"link", "add", "gv0", "type", "veth", "peer", "name", "gv1"},
          QStringList{"addr", "add", "192.0.2.1/24", "dev", "gv0"},
          QStringList{"link", "set", "gv1", "up"}, QStringList{"link", "set", "gv0", "up"}})
        setup += Run("ip", QStringList{"-n", ns} + args);
    // The socket made as root keeps working for the user it then runs as.
    const Result r = RunFull("ip", {"netns", "exec", ns, GAVEL_CAPTURE_PROBE, "open", "0"},
                             {"SUDO_UID=65534", "SUDO_GID=65534"});
    const QStringList deleted = Run("ip", {"netns", "del", ns});
    QVERIFY2(setup.isEmpty(), qPrintable(setup.join('|')));
    QCOMPARE(deleted, QStringList{});
    QCOMPARE(r.exitCode, 0);
    // Only "result 0" may be printed, and the started-by-root notice must be absent because the
    // probe switched to the user.
    QCOMPARE(r.out, QStringList{"result 0"});
    QVERIFY2(!r.err.contains("gavelstrand: started by root"), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestPrivilege)
#include "tst_privilege.moc"
