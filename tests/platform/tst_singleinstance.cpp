#include "ShowRequests.h"
#include "SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    void strangersCannotKeepItFromStarting_data();
    void strangersCannotKeepItFromStarting();
    void secondCopyAsksTheFirstToShow_data();
    void secondCopyAsksTheFirstToShow();
    void requestsOfOtherUsersAreRefused();

private:
    void backends();
    void useBackend();
    QProcessEnvironment childEnvironment() const;
    int tryInChild(const QString& name);

    // Processes of other users (and the user's own copies) for one row.
    QProcess* startAs(uint uid, const QStringList& args, const QProcessEnvironment& env);
    std::vector<std::unique_ptr<QProcess>> m_others;

    QString m_name;
    QString m_probeCopy;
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
    // The rows of the stranger table set up their own folders.
    if (QTest::currentDataTag() &&
        qstrcmp(QTest::currentTestFunction(), "strangersCannotKeepItFromStarting") != 0)
        useBackend();
}

void TestSingleInstance::cleanup()
{
    for (auto& p : m_others) {
        p->kill();
        p->waitForFinished(10000);
    }
    m_others.clear();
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

namespace {

constexpr uint kUser = 65534;     // the user whose meter must start (nobody)
constexpr uint kStranger = 64999; // another user on the same machine
constexpr uint kRoot = 0;

bool WaitForLine(QProcess& p, QByteArray& line)
{
    while (!p.canReadLine())
        if (!p.waitForReadyRead(10000))
            return false;
    line = p.readLine().trimmed();
    return true;
}

} // namespace

QProcess* TestSingleInstance::startAs(uint uid, const QStringList& args,
                                      const QProcessEnvironment& env)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    const QString id = QString::number(uid);
    p->start("setpriv",
             QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups", "--", m_probeCopy} +
                 args);
    m_others.push_back(std::move(p));
    return m_others.back().get();
}

void TestSingleInstance::strangersCannotKeepItFromStarting_data()
{
    QTest::addColumn<int>("dirMode"); // of $XDG_RUNTIME_DIR; 0: not set
    QTest::addColumn<uint>("dirOwner");
    QTest::addColumn<QString>("planted"); // at the lock file's place: "", "file" or "link"
    QTest::addColumn<uint>("fileOwner");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("squat");           // the socket name: 0 free, 1 bound, 2 listened on
    QTest::addColumn<bool>("privateName");    // the name with the user's word taken too
    QTest::addColumn<bool>("cacheFolder");    // the user has a home for the word
    QTest::addColumn<bool>("squatterLeaves"); // once the meter runs, freeing the names
    QTest::addColumn<int>("first");           // what the user's first copy gets
    QTest::addColumn<bool>("said");           // and whether it says what it did not use

    const int held = int(State::Held), unavailable = int(State::Unavailable);
    QTest::newRow("own private folder")
        << 0700 << kUser << "" << 0u << 0 << 0 << false << true << false << held << false;
    QTest::newRow("no runtime folder")
        << 0 << 0u << "" << 0u << 0 << 0 << false << true << false << held << false;
    QTest::newRow("shared folder (1777), stranger's lock file 0666 locked")
        << 01777 << kRoot << "file" << kStranger << 0666 << 0 << false << true << false << held
        << true;
    QTest::newRow("open folder (0777), stranger's lock file 0666 locked")
        << 0777 << kRoot << "file" << kStranger << 0666 << 0 << false << true << false << held
        << true;
    QTest::newRow("stranger's private folder")
        << 0700 << kStranger << "" << 0u << 0 << 0 << false << true << false << held << true;
    QTest::newRow("own folder, stranger's lock file 0644 locked")
        << 0700 << kUser << "file" << kStranger << 0644 << 0 << false << true << false << held
        << true;
    QTest::newRow("own folder, stranger's lock file 0666 locked")
        << 0700 << kUser << "file" << kStranger << 0666 << 0 << false << true << false << held
        << true;
    QTest::newRow("own folder, own lock file 0666 locked")
        << 0700 << kUser << "file" << kUser << 0666 << 0 << false << true << false << held << true;
    QTest::newRow("own folder, own lock file 0620 locked")
        << 0700 << kUser << "file" << kUser << 0620 << 0 << false << true << false << held << true;
    // Followed, the link would lead to a file that passes every other check.
    QTest::newRow("own folder, link to an own file locked elsewhere")
        << 0700 << kUser << "link" << kUser << 0600 << 0 << false << true << false << held << true;
    QTest::newRow("no runtime folder, name bound by a stranger")
        << 0 << 0u << "" << 0u << 0 << 1 << false << true << false << held << true;
    QTest::newRow("no runtime folder, name listened on by a stranger")
        << 0 << 0u << "" << 0u << 0 << 2 << false << true << false << held << true;
    QTest::newRow("no runtime folder, name listened on by a stranger who then leaves")
        << 0 << 0u << "" << 0u << 0 << 2 << false << true << true << held << true;
    QTest::newRow("no runtime folder, both names listened on by a stranger")
        << 0 << 0u << "" << 0u << 0 << 2 << true << true << false << held << true;
    QTest::newRow("shared folder with a stranger's locked file, name bound by a stranger")
        << 01777 << kRoot << "file" << kStranger << 0666 << 1 << false << true << false << held
        << true;
    // Without a folder of its own for the word the meter still starts, only
    // without a marker (so a later copy starts too).
    QTest::newRow("no runtime folder, name bound by a stranger, no cache folder")
        << 0 << 0u << "" << 0u << 0 << 1 << false << false << false << unavailable << true;
}

void TestSingleInstance::strangersCannotKeepItFromStarting()
{
    QFETCH(int, dirMode);
    QFETCH(uint, dirOwner);
    QFETCH(QString, planted);
    QFETCH(uint, fileOwner);
    QFETCH(int, fileMode);
    QFETCH(int, squat);
    QFETCH(bool, privateName);
    QFETCH(bool, cacheFolder);
    QFETCH(bool, squatterLeaves);
    QFETCH(int, first);
    QFETCH(bool, said);
    if (geteuid() != 0)
        QSKIP("processes of other users need root to start");

    // Everything lives below a folder every user may enter.
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QCOMPARE(chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    QVERIFY(QFile::copy(MARKER_PROBE, base.path() + "/marker_probe"));
    m_probeCopy = base.path() + "/marker_probe";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_RUNTIME_DIR");
    env.remove("XDG_CACHE_HOME");
    const QString home = base.path() + "/home";
    env.insert("HOME", home);
    if (cacheFolder) {
        QVERIFY(QDir().mkdir(home));
        QCOMPARE(chown(QFile::encodeName(home).constData(), kUser, kUser), 0);
        QCOMPARE(chmod(QFile::encodeName(home).constData(), 0700), 0);
    }
    auto awaitReady = [](QProcess* p) {
        QByteArray line;
        return WaitForLine(*p, line) && line == "ready";
    };

    if (dirMode != 0) {
        const QString dir = base.path() + "/run";
        const QByteArray d = QFile::encodeName(dir);
        QVERIFY(QDir().mkdir(dir));
        QCOMPARE(chown(d.constData(), dirOwner, dirOwner), 0);
        QCOMPARE(chmod(d.constData(), mode_t(dirMode)), 0);
        env.insert("XDG_RUNTIME_DIR", dir);

        const QString lockPath = dir + "/" + m_name + ".lock";
        if (!planted.isEmpty()) {
            const QString file = planted == "link" ? base.path() + "/elsewhere" : lockPath;
            const QByteArray f = QFile::encodeName(file);
            const int fd = open(f.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            QCOMPARE(fchown(fd, fileOwner, fileOwner), 0);
            QCOMPARE(fchmod(fd, mode_t(fileMode)), 0);
            close(fd);
            if (planted == "link")
                QVERIFY(QFile::link(file, lockPath));
            // Whoever holds the lock, the file is not the user's to trust.
            QVERIFY(awaitReady(startAs(kRoot, {"lockfile", file}, env)));
        }
    }
    const QString user = QString::number(kUser);
    const QString listening = squat == 2 ? "1" : "0";
    QProcess* squatter = nullptr;
    if (squat != 0) {
        squatter = startAs(kStranger, {"squat", m_name, user, listening}, env);
        QVERIFY(awaitReady(squatter));
    }
    // The word of an earlier run, seen by the stranger while it was in use.
    const QString wordFile = home + "/.cache/" + m_name + ".id";
    const QByteArray oldWord = "00112233445566778899aabbccddeeff";
    if (privateName) {
        QVERIFY(QDir().mkdir(home + "/.cache"));
        QFile file(wordFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(oldWord), oldWord.size());
        file.close();
        for (const QString& path : {home + "/.cache", wordFile})
            QCOMPARE(chown(QFile::encodeName(path).constData(), kUser, kUser), 0);
        // A word the user's copies trust: only the stranger's squatting is wrong.
        QCOMPARE(chmod(QFile::encodeName(wordFile).constData(), 0600), 0);
        QVERIFY(awaitReady(
            startAs(kStranger, {"squat", m_name, user, listening, QString(oldWord)}, env)));
    }

    // The user's meter starts ...
    QProcess* firstCopy = startAs(kUser, {"hold", m_name}, env);
    QByteArray line;
    QVERIFY(WaitForLine(*firstCopy, line));
    QCOMPARE(line.toInt(), first);
    if (squatterLeaves) {
        squatter->kill();
        QVERIFY(squatter->waitForFinished(10000));
    }

    // ... and a second copy of the same user sees it whenever it holds a marker.
    QProcess* second = startAs(kUser, {"try", m_name}, env);
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitCode(), first == int(State::Held) ? int(State::HeldElsewhere) : first);

    firstCopy->kill();
    QVERIFY(firstCopy->waitForFinished(10000));
    const QString err = QString::fromLocal8Bit(firstCopy->readAllStandardError());
    QCOMPARE(err.contains("gavelstrand: "), said);

    if (squat != 0 && first == int(State::Held)) {
        // The word is the user's alone and was renewed when found taken.
        QFile file(wordFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray word = file.readAll();
        QCOMPARE(word.size(), 32);
        QCOMPARE(word == oldWord, false);
        QCOMPARE(QFileInfo(wordFile).ownerId(), kUser);
        QCOMPARE(int(QFileInfo(wordFile).permissions() & 0x0077), 0);
    }
}

void TestSingleInstance::secondCopyAsksTheFirstToShow_data()
{
    QTest::addColumn<bool>("lockFile");
    QTest::addColumn<bool>("answers"); // or it never reads its socket: a copy that hangs
    for (const bool lockFile : {true, false}) {
        const char* kind = lockFile ? "lock file" : "abstract socket";
        QTest::addRow("%s, holder answers", kind) << lockFile << true;
        QTest::addRow("%s, holder hangs", kind) << lockFile << false;
    }
}

void TestSingleInstance::secondCopyAsksTheFirstToShow()
{
    QFETCH(bool, answers);
    QProcess holder;
    holder.setProcessEnvironment(childEnvironment());
    holder.start(QStringLiteral(MARKER_PROBE), {answers ? "serve" : "hold", m_name});
    QByteArray line;
    QVERIFY(WaitForLine(holder, line));
    QCOMPARE(line.toInt(), int(State::Held));

    SingleInstanceMarker second;
    QCOMPARE(second.TryAcquire(m_name), State::HeldElsewhere);
    QCOMPARE(second.requestSocket(), -1);
    for (int request = 0; request < 2; ++request) {
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(second.AskHolderToShow(answers ? ShowRequestListener::kAnswerTimeoutMs : 300),
                 answers);
        QVERIFY(waited.elapsed() < 5000);
        if (answers) {
            QVERIFY(WaitForLine(holder, line));
            QCOMPARE(line, QByteArray("shown"));
        }
    }
    // Asked to write its records (for --usage), it does so before it answers.
    QCOMPARE(second.AskHolderToSave(answers ? ShowRequestListener::kAnswerTimeoutMs : 300),
             answers);
    if (answers) {
        QVERIFY(WaitForLine(holder, line));
        QCOMPARE(line, QByteArray("saved"));
    }
    if (answers) {
        // Another process asks the same way.
        QProcess asker;
        asker.setProcessEnvironment(childEnvironment());
        asker.start(QStringLiteral(MARKER_PROBE), {"ask", m_name, "5000"});
        QVERIFY(asker.waitForFinished(10000));
        QCOMPARE(asker.exitCode(), 0);
        QVERIFY(WaitForLine(holder, line));
        QCOMPARE(line, QByteArray("shown"));
    }

    holder.kill();
    QVERIFY(holder.waitForFinished(10000));
    // Nobody holds it now: nothing to ask, and the next holder listens.
    SingleInstanceMarker after;
    QCOMPARE(after.TryAcquire(m_name), State::Held);
    QVERIFY(!after.AskHolderToShow(100));
    QVERIFY(!after.AskHolderToSave(100));
    QVERIFY(after.requestSocket() >= 0);
}

void TestSingleInstance::requestsOfOtherUsersAreRefused()
{
    if (geteuid() != 0)
        QSKIP("processes of other users need root to start");
    qunsetenv("XDG_RUNTIME_DIR"); // the abstract socket, which anybody may reach
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QCOMPARE(chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    QVERIFY(QFile::copy(MARKER_PROBE, base.path() + "/marker_probe"));
    m_probeCopy = base.path() + "/marker_probe";

    SingleInstanceMarker marker;
    QCOMPARE(marker.TryAcquire(m_name), State::Held);
    ShowRequestListener listener;
    QVERIFY(listener.Listen(marker.requestSocket()));
    QSignalSpy shown(&listener, &ShowRequestListener::showRequested);
    const QStringList knock = {"knock", m_name, QString::number(getuid())};

    QProcess* stranger = startAs(kStranger, knock, QProcessEnvironment::systemEnvironment());
    QTRY_COMPARE_WITH_TIMEOUT(stranger->state(), QProcess::NotRunning, 10000);
    QCOMPARE(stranger->readAllStandardOutput().trimmed(), QByteArray("answer:"));
    QCOMPARE(shown.count(), 0);

    QProcess* own = startAs(getuid(), knock, QProcessEnvironment::systemEnvironment());
    QTRY_COMPARE_WITH_TIMEOUT(own->state(), QProcess::NotRunning, 10000);
    QCOMPARE(own->readAllStandardOutput().trimmed(), QByteArray("answer:shown"));
    QCOMPARE(shown.count(), 1);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
