/*
 * Drives CMeterApp::InitInstance end to end with fake start-up services and a fake capture
 * backend, checking the start-up sequence, running until exit, stop signals, boxes shown at start,
 * a second start showing a hidden strip, and --set-used with and without a running copy.
 * InitInstance takes the services, a factory for the capture backend and a callback given the
 * dialog; each test does its work in that callback, often by running QCoreApplication::exec() with
 * a 5000 ms timer that exits with 1, so a hang shows as a failed check and does not block.
 * FreshFolders points the config and state folders at a temporary directory, so the files written
 * under gavelstrand/ there can be read back. Message boxes are swapped through SetMessageBoxes and
 * reset to null afterwards. Second starts run on a std::thread while the dialog's loop keeps
 * running, so the first copy can answer on its socket.
 */
#include "FileText.h"
#include "MessageBoxes.h"
#include "MeterApp.h"
#include "MeterDlg.h"
#include "SetUsed.h"
#include "SingleInstance.h"
#include "StartupServices.h"

#include "../capture/FakeCaptureBackend.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

// Start-up services whose every answer a test decides; logs the steps asked.
class FakeStartupServices : public IStartupServices
{
public:
    bool QueryVersion(unsigned& major) override
    {
        steps << "version";
        major = this->major;
        return versionOk;
    }
    bool InstanceExists() override
    {
        steps << "instance?";
        return instanceExists;
    }
    // Fails markerFailures times, then succeeds: with 2, the count goes 2→1 and 1→0 (both false),
    // then 0→-1 (true) on the third call.
    bool CreateInstanceMarker() override
    {
        steps << "marker";
        return --markerFailures < 0;
    }
    bool AskRunningCopyToShow() override
    {
        steps << "ask to show";
        return true;
    }
    // -1 stands for no show-request socket, the default unless a test hands in a real marker's
    // socket.
    int ShowRequestSocket() override { return showRequestSocket; }

    bool versionOk = true;
    unsigned major = 6;
    bool instanceExists = false;
    int markerFailures = 0;
    int showRequestSocket = -1;
    QStringList steps;
};

// Config and state folders of its own for a test.
struct FreshFolders
{
    // The variables are set in the constructor body, after m_dir has made the temporary directory;
    // the config and state subfolders are not created here.
    FreshFolders()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(filePath("config")));
        qputenv("XDG_STATE_HOME", QFile::encodeName(filePath("state")));
    }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// A capture whose socket cannot be made: its failure box comes up at start.
std::unique_ptr<ICaptureBackend> FailingBackend()
{
    // createOk = false makes creating the capture socket fail, which brings up its failure box
    // during start.
    auto backend = std::make_unique<FakeCaptureBackend>();
    backend->createOk = false;
    return backend;
}

} // namespace

class TestMeterApp : public QObject
{
    Q_OBJECT

private slots:
    void startup_data();
    void startup();
    void windowRunsUntilExit();
    void stopSignalKeepsTheCountAndExits_data();
    void stopSignalKeepsTheCountAndExits();
    void stopSignalEndsAStartStillShowingAMessage();
    void stopSignalWithABoxOpenEndsTheProgram();
    void startupBoxesComeOnceTheMeterRuns();
    void secondStartBringsAHiddenStripBack();
    void setUsedReachesTheRunningCopy();
    void setUsedWithoutARunningCopyChangesTheKeptCount();
};

void TestMeterApp::startup_data()
{
    QTest::addColumn<bool>("versionOk");
    QTest::addColumn<unsigned>("major");
    QTest::addColumn<bool>("instanceExists");
    QTest::addColumn<int>("markerFailures");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("windowRan");

    // The steps of a start that goes on to the window: version check, instance check, one marker.
    const QStringList ok = {"version", "instance?", "marker"};
    QTest::newRow("normal start") << true << 6u << false << 0 << ok << "" << true;
    QTest::newRow("version query fails")
        << false << 6u << false << 0 << QStringList{"version"} << "" << false;
    // Major 2 is refused with an error box and no further steps; 3 passes.
    QTest::newRow("kernel 2 refused") << true << 2u << false << 0 << QStringList{"version"}
                                      << "윈도우2000/XP 이상에서만 사용하실 수 있습니다." << false;
    QTest::newRow("kernel 3 accepted") << true << 3u << false << 0 << ok << "" << true;
    // When another copy runs, it is asked to show itself and no marker is made; the window never
    // runs.
    QTest::newRow("another copy runs")
        << true << 6u << true << 0 << QStringList{"version", "instance?", "ask to show"} << ""
        << false;
    QTest::newRow("marker on the third try")
        << true << 6u << false << 2
        << QStringList{"version", "instance?", "marker", "marker", "marker"} << "" << true;
    // With 99 failures the marker is tried five times in all, then the start goes on without it.
    QTest::newRow("marker never made: runs anyway")
        << true << 6u << false << 99
        << QStringList{"version", "instance?", "marker", "marker", "marker", "marker", "marker"}
        << "" << true;
}

void TestMeterApp::startup()
{
    QFETCH(bool, versionOk);
    QFETCH(unsigned, major);
    QFETCH(bool, instanceExists);
    QFETCH(int, markerFailures);
    QFETCH(QStringList, steps);
    QFETCH(QString, message);
    QFETCH(bool, windowRan);

    FakeStartupServices services;
    services.versionOk = versionOk;
    services.major = major;
    services.instanceExists = instanceExists;
    services.markerFailures = markerFailures;
    RecordingMessageBoxes boxes;
    SetMessageBoxes(&boxes);

    bool ran = false;
    CMeterApp app;
    const bool result = app.InitInstance(
        services, [] { return std::make_unique<FakeCaptureBackend>(); },
        [&](CMeterDlg& dlg) { ran = dlg.isVisible(); });
    SetMessageBoxes(nullptr);

    // InitInstance returns false in every row, also after the window has run.
    QVERIFY(!result);
    QCOMPARE(services.steps, steps);
    QCOMPARE(ran, windowRan);
    if (message.isEmpty()) {
        QVERIFY(boxes.shown.isEmpty());
    } else {
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(boxes.shown[0].caption, QCoreApplication::applicationName());
        QCOMPARE(boxes.shown[0].icon, MessageIcon::Error);
        // The refusal box has no owner window, since it comes before any window exists.
        QCOMPARE(boxes.shown[0].owner, nullptr);
    }
}

void TestMeterApp::windowRunsUntilExit()
{
    FakeStartupServices services;
    CMeterApp app;
    bool quit = false;
    app.InitInstance(
        services, [] { return std::make_unique<FakeCaptureBackend>(); },
        [&](CMeterDlg& dlg) {
            // Exit is posted so it runs inside the loop that exec() starts below.
            QTimer::singleShot(0, &dlg, [&dlg] { dlg.OnCommand(MeterCommand::Exit); });
            // The exit command ends the program's event loop.
            QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
            // quit is true only when the loop ends with 0, not with the 1 of the safety timer.
            quit = QCoreApplication::exec() == 0;
        });
    QVERIFY(quit);
}

void TestMeterApp::stopSignalKeepsTheCountAndExits_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestMeterApp::stopSignalKeepsTheCountAndExits()
{
    QFETCH(int, number);
    const FreshFolders dir;

    FakeStartupServices services;
    CMeterApp app;
    bool quit = false;
    app.InitInstance(
        services, [] { return std::make_unique<FakeCaptureBackend>(); },
        [&](CMeterDlg& dlg) {
            dlg.OnCommand(MeterCommand::Start);
            // 4321 units are put into the model without a save, so only the save done on the
            // signal can write them to the state file.
            dlg.Model().RestoreState([&] {
                MeterState s = dlg.Model().State();
                s.nUnits = 4321; // counted since the last save
                return s;
            }());
            // The signal is raised once the event loop runs, from a timer on the dialog.
            QTimer::singleShot(0, &dlg, [number] { ::raise(number); });
            QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
            quit = QCoreApplication::exec() == 0;
        });
    QVERIFY(quit);
    QFile state(dir.filePath("state/gavelstrand/state"));
    QVERIFY(state.open(QIODevice::ReadOnly));
    // run_state=1 follows from the Start command above; units carries the count set in the model.
    QVERIFY(state.readAll().contains("run_state=1\nunits=4321\n"));
}

void TestMeterApp::stopSignalEndsAStartStillShowingAMessage()
{
    const FreshFolders dir;

    // The capture's failure box is open when SIGTERM arrives: the box goes
    // and the program ends, instead of waiting for a click nobody can give.
    FakeStartupServices services;
    RecordingMessageBoxes boxes;
    bool boxEnded = false;
    // Called while the failure box stands: it raises SIGTERM, then runs a nested loop that only
    // the program's reaction can end with 0; after 5000 ms the timer ends it with 1.
    boxes.whileOpen = [&](const MessageBoxRequest&) {
        ::raise(SIGTERM);
        QEventLoop box; // the box's own loop, as a real box runs one
        QTimer::singleShot(5000, &box, [&box] { box.exit(1); });
        boxEnded = box.exec() == 0;
    };
    SetMessageBoxes(&boxes);
    CMeterApp app;
    int mainLoop = -1;
    app.InitInstance(services, FailingBackend, [&](CMeterDlg&) {
        // Entered by mistake, nothing would end it: the guard says so.
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
        // If the main loop were entered after the box, nothing would end it but the timer, which
        // gives 1.
        mainLoop = QCoreApplication::exec();
    });
    SetMessageBoxes(nullptr);
    QVERIFY(boxEnded);
    // -1 (loop never entered) or any status other than the timer's 1 passes.
    QVERIFY(mainLoop != 1);
    // The state file is written on this shutdown too.
    QVERIFY(QFile::exists(dir.filePath("state/gavelstrand/state")));
}

namespace {

// The first top-level CMeterDlg, or null when none exists.
CMeterDlg* TheStrip()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dlg = qobject_cast<CMeterDlg*>(w))
            return dlg;
    return nullptr;
}

// Counts entries of the backend's log equal to step.
long Logged(const FakeCaptureBackend& backend, const char* step)
{
    return std::count(backend.log.begin(), backend.log.end(), step);
}

} // namespace

void TestMeterApp::stopSignalWithABoxOpenEndsTheProgram()
{
    const FreshFolders dir;
    // The real boxes: the capture's failure box stands while the program
    // runs; SIGTERM ends the program all the same, and the box goes with it.
    FakeStartupServices services;
    CMeterApp app;
    // With no boxes set, the test casts MessageBoxes() to QtMessageBoxes to reach OpenBoxes(), so
    // it relies on that being the default.
    auto& boxes = static_cast<QtMessageBoxes&>(MessageBoxes());
    int boxesWhileRunning = -1;
    int mainLoop = -1;
    app.InitInstance(services, FailingBackend, [&](CMeterDlg&) {
        // One box is open while the callback runs: the failure box does not block the start.
        boxesWhileRunning = int(boxes.OpenBoxes().size());
        QTimer::singleShot(0, qApp, [] { ::raise(SIGTERM); });
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
        mainLoop = QCoreApplication::exec();
    });
    QCOMPARE(boxesWhileRunning, 1);
    // 0 means the signal ended the loop, not the timer's 1.
    QCOMPARE(mainLoop, 0);
    QVERIFY(boxes.OpenBoxes().isEmpty());
    QVERIFY(QFile::exists(dir.filePath("state/gavelstrand/state")));
}

void TestMeterApp::startupBoxesComeOnceTheMeterRuns()
{
    const FreshFolders dir;
    FakeStartupServices services;
    CMeterApp app;
    // A first run ends while measuring.
    app.InitInstance(
        services, [] { return std::make_unique<FakeCaptureBackend>(); },
        [](CMeterDlg& dlg) {
            // Start then Exit leaves a saved state that is measuring, which the second run
            // restores.
            dlg.OnCommand(MeterCommand::Start);
            dlg.OnCommand(MeterCommand::Exit);
        });
    // Then the settings cannot be used and no interface is there.
    QFile settings(dir.filePath("config/gavelstrand/settings.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Unreadable settings for the second start make its first box.
    settings.write("not a settings file\n");
    settings.close();

    FakeCaptureBackend* backend = nullptr;
    RecordingMessageBoxes boxes;
    QStringList whenShown;
    boxes.whileOpen = [&](const MessageBoxRequest&) {
        // Each box comes once the capture is open and the kept measurement
        // runs; the meter reads its capture on its ticks while the box stands.
        CMeterDlg* dlg = TheStrip();
        QVERIFY(dlg && dlg->isVisible());
        // receive-all must have been logged exactly once before each box.
        QCOMPARE(Logged(*backend, "receive-all"), 1);
        QCOMPARE(dlg->Model().RunState(), RUN_RUNNING);
        const long reads = Logged(*backend, "read");
        // Waits up to 10 s for one more read, which shows the meter's ticks go on while the box
        // stands.
        QTRY_VERIFY_WITH_TIMEOUT(Logged(*backend, "read") > reads, 10000);
        whenShown << "counting";
    };
    SetMessageBoxes(&boxes);
    app.InitInstance(
        services,
        [&backend] {
            auto b = std::make_unique<FakeCaptureBackend>();
            // Only a loopback interface is offered; the second box reports that the selected
            // adapter cannot be obtained.
            b->interfaces = {FakeCaptureBackend::Interface(1, "lo", "127.0.0.1")};
            // A raw pointer for the checks in whileOpen; the object itself is handed to the app.
            backend = b.get();
            return b;
        },
        [](CMeterDlg& dlg) { dlg.OnCommand(MeterCommand::Exit); });
    SetMessageBoxes(nullptr);
    // Two boxes, in order: the settings box, then the adapter box.
    QCOMPARE(boxes.shown.size(), 2);
    QVERIFY(boxes.shown[0].text.startsWith(QStringLiteral("저장된 설정을 읽을 수 없어")));
    QCOMPARE(boxes.shown[1].text, QStringLiteral("Unable to obtain selected network adapter!"));
    QCOMPARE(whenShown, (QStringList{"counting", "counting"}));
}

void TestMeterApp::secondStartBringsAHiddenStripBack()
{
    const FreshFolders dir;
    // Kept so the environment can be put back after the test.
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    // The process id keeps the name apart from other test processes.
    const QString name = QStringLiteral("GavelstrandAppTest-%1").arg(getpid());
    // The first copy holds the marker and listens on its socket.
    SingleInstanceMarker first;
    QCOMPARE(first.TryAcquire(name), SingleInstanceMarker::State::Held);
    FakeStartupServices services;
    // The first copy's socket is handed to the app, so requests sent to the marker reach the
    // running dialog.
    services.showRequestSocket = first.requestSocket();

    CMeterApp app;
    std::atomic<int> answered{-1};
    bool shownAgain = false;
    app.InitInstance(
        services, [] { return std::make_unique<FakeCaptureBackend>(); },
        [&](CMeterDlg& dlg) {
            // Closing hides the strip; with no tray only a show request can bring it back.
            dlg.OnClose(); // hidden, and no tray to bring it back
            QVERIFY(!dlg.isVisible());
            // A second start asks from another thread while this loop runs.
            std::thread second([&] {
                SingleInstanceMarker marker;
                // answered stays -1 until the thread ends, then becomes 1 or 0 from the bool.
                answered = marker.TryAcquire(name) == SingleInstanceMarker::State::HeldElsewhere &&
                           marker.AskHolderToShow(10000);
            });
            // QTRY_VERIFY_WITH_TIMEOUT processes events while it waits, which lets the dialog
            // answer the request.
            QTRY_VERIFY_WITH_TIMEOUT(answered != -1, 15000);
            second.join();
            // The strip must be visible again and the visibility setting set back to 1.
            shownAgain = dlg.isVisible() && dlg.Model().Settings().bMeterVisible == 1;
            dlg.OnCommand(MeterCommand::Exit);
        });
    qputenv("XDG_RUNTIME_DIR", runtimeDir);
    QCOMPARE(int(answered), 1);
    QVERIFY(shownAgain);
}

namespace {

struct CommandOutcome
{
    int status = -1;
    QString out;
    QString err;
};

// `gavelstrand --set-used bytes` as a later start runs it.
CommandOutcome SetUsedCommand(int64_t bytes, IStartupServices& services)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    CommandOutcome o;
    o.status = RunSetUsed(bytes, services, out, err);
    o.out = FileText(out);
    o.err = FileText(err);
    std::fclose(out);
    std::fclose(err);
    return o;
}

} // namespace

void TestMeterApp::setUsedReachesTheRunningCopy()
{
    const FreshFolders dir;
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    const QString name = QStringLiteral("GavelstrandSetUsedTest-%1").arg(getpid());
    SingleInstanceMarker first;
    QCOMPARE(first.TryAcquire(name), SingleInstanceMarker::State::Held);
    FakeStartupServices services;
    services.showRequestSocket = first.requestSocket();

    CMeterApp app;
    CommandOutcome whileStopped, whileRunning, afterStop;
    int64_t unitsAfter = -1;
    int32_t carryAfter = -1;
    app.InitInstance(
        services, [] { return std::make_unique<FakeCaptureBackend>(); },
        [&](CMeterDlg& dlg) {
            // A later start, on another thread while this loop runs.
            auto later = [&](int64_t bytes, CommandOutcome& outcome) {
                std::atomic<bool> done{false};
                std::thread second([&] {
                    // Services under the same name find the first copy's marker, as a real later
                    // start would.
                    SystemStartupServices secondServices(name);
                    outcome = SetUsedCommand(bytes, secondServices);
                    done = true;
                });
                // Events keep flowing while the thread waits for the running copy's answer.
                QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
                second.join();
            };
            // Sent while the meter is stopped: refused with status 1.
            later(100000, whileStopped);
            dlg.OnCommand(MeterCommand::Start);
            // Sent after Start: accepted with status 0.
            later(1000000, whileRunning);
            unitsAfter = dlg.Model().State().nUnits;
            carryAfter = dlg.Model().State().nCarryBytes;
            dlg.OnCommand(MeterCommand::Exit);
        });
    qputenv("XDG_RUNTIME_DIR", runtimeDir);

    QCOMPARE(whileStopped.status, 1);
    QVERIFY2(whileStopped.err.startsWith(
                 QStringLiteral("gavelstrand: 계측 중이 아니어서 사용량을 맞출 수 없습니다.")),
             qPrintable(whileStopped.err));
    QCOMPARE(whileRunning.status, 0);
    QCOMPARE(whileRunning.err, QString());
    QVERIFY2(whileRunning.out.contains(QLatin1String("1000000 bytes")),
             qPrintable(whileRunning.out));
    // 4096-byte units by default.
    QCOMPARE(unitsAfter, int64_t(1000000 / 4096));
    // 1000000 bytes give 244 whole units of 4096 bytes and 576 bytes carried.
    QCOMPARE(carryAfter, int32_t(1000000 % 4096));
    // The difference is an adjustment row of the usage record.
    QFile usage(dir.filePath("state/gavelstrand/usage.tsv"));
    QVERIFY(usage.open(QIODevice::ReadOnly));
    // The check looks for a row ending in a tab and 1000000.
    QVERIFY2(usage.readAll().contains("\t1000000\n"), "no adjustment row of 1000000 bytes");
}

void TestMeterApp::setUsedWithoutARunningCopyChangesTheKeptCount()
{
    const FreshFolders dir;
    QVERIFY(QDir().mkpath(dir.filePath("state/gavelstrand")));
    QFile state(dir.filePath("state/gavelstrand/state"));
    QVERIFY(state.open(QIODevice::WriteOnly));
    // A kept state with run_state=1 and 500 units, written before any meter starts.
    state.write("gavelstrand-state 1\nrun_state=1\nunits=500\ncarry=0\n"
                "period_start=2026-12-01\nlast_period_fee=-1\nalert_nearly=0\nalert_used=0\n"
                "alert_multiple=0\nend\n");
    state.close();

    FakeStartupServices services;
    // 8197 bytes give 2 whole units of 4096 and 5 carried bytes.
    const CommandOutcome o = SetUsedCommand(8192 + 5, services);
    QCOMPARE(o.status, 0);
    // No version check; the instance check finds no copy and the marker is made, so the command
    // changes the kept file.
    QCOMPARE(services.steps, (QStringList{"instance?", "marker"}));
    QVERIFY(state.open(QIODevice::ReadOnly));
    const QByteArray kept = state.readAll();
    state.close();
    QVERIFY2(kept.contains("run_state=1\nunits=2\ncarry=5\n"), kept.constData());
    // The adjustment row is negative here: 8197 − 500 × 4096 = 8197 − 2048000 = −2039803.
    QFile usage(dir.filePath("state/gavelstrand/usage.tsv"));
    QVERIFY(usage.open(QIODevice::ReadOnly));
    // 500 units of 4096 bytes became 8197 bytes.
    QVERIFY2(
        usage.readAll().contains(QByteArray("\t") + QByteArray::number(8197 - 500 * 4096) + "\n"),
        "no adjustment row");

    // A stopped measurement is refused, and nothing changes.
    QVERIFY(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The same kept state with run_state=3, which the refusal that follows takes as a stopped
    // measurement.
    state.write(QByteArray(kept).replace("run_state=1", "run_state=3"));
    state.close();
    const CommandOutcome stopped = SetUsedCommand(1, services);
    QCOMPARE(stopped.status, 1);
    QVERIFY2(stopped.err.contains(QStringLiteral("계측 중이 아니어서")), qPrintable(stopped.err));

    // Without a marker nobody can tell whether a meter runs: not applied.
    FakeStartupServices noMarker;
    // The single marker attempt fails, so the command cannot rule out a running meter and refuses
    // with status 1.
    noMarker.markerFailures = 1;
    const CommandOutcome unsure = SetUsedCommand(1, noMarker);
    QCOMPARE(unsure.status, 1);
    QVERIFY2(unsure.err.contains(QLatin1String("cannot tell whether a meter is running")),
             qPrintable(unsure.err));
}

// QTEST_MAIN makes the application object the widgets need.
QTEST_MAIN(TestMeterApp)
#include "tst_meterapp.moc"
