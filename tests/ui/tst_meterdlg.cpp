/*
 * Drives the meter strip window through its public commands, key and mouse events, timer ticks and
 * tray signals, and checks what reaches its model, its capture backend, its message boxes and its
 * drawing. Each test builds a Fixture, which sets up fresh config folders, a scripted
 * NotifyingBackend, a recording message-box sink and a capture probe that always answers yes, then
 * calls Init before anything else. The fake backend replays the packet reads queued in its reads
 * list and logs every call, so tests can compare the order of capture steps. The message-box sink
 * and capture probe are process-wide hooks; every test that sets them clears them again before it
 * ends. Modal dialogs are driven from callbacks queued to run once they open, since the command
 * that opens them blocks until they close.
 */
#include "Capture.h"
#include "CaptureCapability.h"
#include "DlgProtocols.h"
#include "DlgSetup.h"
#include "LocalClock.h"
#include "MessageBoxes.h"
#include "MeterDlg.h"

#include "../meter/FakePorts.h"
#include "DesktopSession.h"
#include "NotifyingBackend.h"
#include "SettableClock.h"
#include "WhenModalOpens.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// The session a window is attached to, made before it and gone after it.
struct SessionHolder
{
    // The clock is declared before the session, so it already exists when the session is given its
    // address.
    explicit SessionHolder(std::unique_ptr<ICaptureBackend> backend)
        : session(std::move(backend), &clock)
    {
    }
    SettableClock clock;
    CDesktopSession session;
    TrayDesktop tray;
};

// Records every drawing of the strip with the fee it showed.
class TestableMeterDlg : private SessionHolder, public CMeterDlg
{
public:
    // SessionHolder is a base listed before CMeterDlg, so the session, clock and tray are built
    // before the window and destroyed after it. A plain member would be built only after
    // CMeterDlg, too late to be passed to it.
    explicit TestableMeterDlg(std::unique_ptr<ICaptureBackend> backend)
        : SessionHolder(std::move(backend)), CMeterDlg(session, &tray)
    {
    }
    // Read-only view of the session's capture, for checking the bound address and interface name.
    const CCapture& Capture() const { return session.Capture(); }
    // The time the meter goes by (the system's until a test sets it).
    SettableClock& Clock() { return clock; }
    // What the tray icon is told of the desktop (the system's answers until set).
    TrayDesktop& Tray() { return tray; }
    // One entry per call to Draw, in call order. Tests clear it just before the step they check,
    // so draws made during Init are not counted.
    QList<int> drawnFees;
    // Window opacity as a whole percentage, so it can be compared with the transparency setting
    // (0.7 becomes 70).
    int windowOpacityPercent() const { return qRound(windowOpacity() * 100); }

protected:
    // The fee is read before the base class draws, so each entry is the fee the model held at the
    // moment of drawing.
    void Draw() override
    {
        drawnFees << Model().Fee();
        CMeterDlg::Draw();
    }
};

// Config and state folders of its own for every window, so a test starts
// from the built-in settings whatever an earlier one saved.
struct FreshFolders
{
    // The variables are set when FreshFolders is built, before any window exists, so the window's
    // settings and usage record resolve into the temporary directory.
    FreshFolders()
    {
        // The paths are encoded with the platform's file-name encoding, since environment values
        // are byte strings.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("state")));
    }
    // The temporary directory and everything under it are removed when the holder is destroyed.
    QTemporaryDir dir;
};

// Member order matters. Folders are created first, so the environment is set before the window is
// made in the constructor body. In the destructor, the global hooks are cleared before the members
// go, so nothing is left pointing at the boxes sink after it is destroyed.
struct Fixture
{
    Fixture()
    {
        // Keeps a raw pointer to the backend before ownership moves into the session, so tests can
        // queue reads and inspect the log later.
        auto b = std::make_unique<NotifyingBackend>();
        backend = b.get();
        dlg = std::make_unique<TestableMeterDlg>(std::move(b));
        SetMessageBoxes(&boxes);
        // The capture's messages as a program allowed to capture shows them.
        SetCaptureCapabilityProbe([] { return true; });
    }
    // Resets the global message-box sink and capture probe so the next test starts without them.
    ~Fixture()
    {
        SetMessageBoxes(nullptr);
        SetCaptureCapabilityProbe(nullptr);
    }
    FreshFolders folders;
    // Not owned; it points into the session inside dlg and is valid only while dlg lives.
    NotifyingBackend* backend;
    std::unique_ptr<TestableMeterDlg> dlg;
    RecordingMessageBoxes boxes;
};

// A brake that records what it was asked and answers as the test says.
class FakeNetworkBrake : public INetworkBrake
{
public:
    // Calls back at once, inside Cut. With no error set it reports a fixed connection and device;
    // with an error it reports an empty cut together with that error.
    void Cut(const QString& interfaceName, CutDone done) override
    {
        cuts << interfaceName;
        CutConnection cut;
        cut.interfaceName = interfaceName;
        cut.connection = QStringLiteral("/settings/5");
        cut.device = QStringLiteral("/devices/7");
        cut.id = QStringLiteral("wired");
        done(cutError.isEmpty() ? cut : CutConnection{}, cutError);
    }
    // Records the connection and device joined by a space, so a test can check that Restore was
    // given the same pair Cut returned.
    void Restore(const CutConnection& cut, RestoreDone done) override
    {
        restored << cut.connection + QLatin1Char(' ') + cut.device;
        done(restoreError);
    }
    QStringList cuts;
    QStringList restored;
    // Empty means success. Tests set it before the budget is reached to make the cut fail.
    QString cutError;
    QString restoreError;
};

// Runs fn on the modal dialog as soon as it is open.
void WhenDialogOpens(std::function<void(CDlgSetup*)> fn)
{
    WhenModalOpens<CDlgSetup>(std::move(fn));
}

} // namespace

// Each slot builds its own Fixture, so no window, settings or global hook carries over from one
// test to the next.
class TestMeterDlg : public QObject
{
    Q_OBJECT

private slots:
    void initialisation();
    void trayIconCreatedWhenThereIsATray();
    void captureFailureIsShownAndCountsNothing();
    void captureOpensBeforeTheUsageRecordIsRead();
    void counting_data();
    void counting();
    void notificationReadsWhatWaits();
    void countedTrafficIsReadBeforeEachChange_data();
    void countedTrafficIsReadBeforeEachChange();
    void keysAndClose();
    void showHideCommands();
    void doubleClickTogglesStartPause();
    void tickComputesThenDraws();
    void startPauseAndStopDrawAtOnce();
    void timerTicksAtTheChosenSpeed();
    void exitStopsThenDestroys();
    void settingsCancelLeavesEverything();
    void settingsConfirmWhileRunningStopsAndResets();
    void settingsConfirmWhilePausedKeepsCount();
    void settingsRefusedFieldLeavesTheRecord();
    void settingsCommandWhileOpenRaisesTheDialog();
    void settingsProtocolChoiceRebindsTheCapture();
    void interfaceChangeIsFollowed();
    void trayTipFollowsTheFee();
    void trayActivation_data();
    void trayActivation();
    void rightClickMenuDeliversCommand();
    void dismissedMenuSendsNothing();
    void aboutBox();
    void brakeCutsOnceAndReconnects();
    void brakeThatFailsCountsOn();
};

// With no tray, Init returns false but still shows the strip, opens the capture and leaves the
// meter stopped with nothing drawn.
void TestMeterDlg::initialisation()
{
    Fixture f;
    QVERIFY(!f.dlg->Init()); // no tray on the offscreen platform
    QVERIFY(f.dlg->isVisible());
    QCOMPARE(f.dlg->size(), QSize(139, 22));
    QCOMPARE(f.dlg->windowOpacity(), 178 / 255.0);
    QVERIFY(f.dlg->windowFlags() & Qt::Tool);
    QVERIFY(f.dlg->windowFlags() & Qt::WindowStaysOnTopHint);
    // The capture is created, the interfaces are queried, the socket is bound to interface index 2
    // and receive-all mode is switched on, in that order.
    QCOMPARE(f.backend->log,
             (std::vector<std::string>{"create", "query", "bind 2", "receive-all"}));
    QCOMPARE(f.dlg->Capture().LocalAddress(), std::string("10.0.0.1"));
    QCOMPARE(f.dlg->Model().RunState(), RUN_STOPPED);
    QCOMPARE(f.dlg->Model().Settings().bMeterVisible, 1);
    QVERIFY(f.boxes.shown.isEmpty());
    // Without a tray the icon stays disabled.
    QVERIFY(!f.dlg->m_trayIcon.IsEnabled());
    QVERIFY(f.dlg->drawnFees.isEmpty());
}

// Init returns true once the tray hook reports a tray. The tooltip then shows a zero fee, with no
// forecast while stopped.
void TestMeterDlg::trayIconCreatedWhenThereIsATray()
{
    Fixture f;
    f.dlg->Tray().trayAvailable = [] { return true; };
    QVERIFY(f.dlg->Init());
    QVERIFY(f.dlg->m_trayIcon.IsEnabled());
    QCOMPARE(f.dlg->m_trayIcon.TooltipText(), QStringLiteral("Gavelstrand\n0원"));
    QVERIFY(!f.dlg->m_trayIcon.Icon().isNull());
    // The one menu, handed to the icon, so tray hosts can show it themselves.
    QCOMPARE(f.dlg->m_trayIcon.Handle()->contextMenu(), f.dlg->m_trayMenu.Menu());
    // The QPointer turns null when the QSystemTrayIcon is deleted, which shows the window's
    // destructor removes the icon.
    QPointer<QSystemTrayIcon> icon = f.dlg->m_trayIcon.Handle();
    f.dlg.reset(); // the destructor removes the icon
    QVERIFY(icon.isNull());
}

// When socket creation fails, one owned alert is shown and later reads add no units, even while
// running.
void TestMeterDlg::captureFailureIsShownAndCountsNothing()
{
    Fixture f;
    f.backend->createOk = false;
    f.dlg->Init();
    QCOMPARE(f.boxes.texts(), QStringList{"Creation of Socket(SOCK_RAW/IPPROTO_IP) failed"});
    QCOMPARE(f.boxes.shown[0].caption, QStringLiteral("Alert!"));
    QCOMPARE(f.boxes.shown[0].owner, f.dlg.get());
    QCOMPARE(f.boxes.shown[0].icon, MessageIcon::None);
    f.dlg->Model().StartMeasuring();
    // A queued read of 4096 bytes would be one unit if the capture were open. The count stays 0.
    f.backend->reads.push_back({{{4096, PacketDirection::Incoming}}, 0});
    f.dlg->ReadCapture();
    QCOMPARE(f.dlg->Model().State().nUnits, int64_t(0));
}

namespace {

// Notes what the window's model holds of the usage record when the capture
// socket is made.
class OrderBackend : public NotifyingBackend
{
public:
    // Called at the moment the socket is created, before the base behaviour runs.
    std::function<void()> onCreate;
    bool CreateSocket() override
    {
        if (onCreate)
            onCreate();
        return NotifyingBackend::CreateSocket();
    }
};

} // namespace

// Uses its own setup instead of Fixture, because the usage file must be written before the window
// exists and the backend must be an OrderBackend.
void TestMeterDlg::captureOpensBeforeTheUsageRecordIsRead()
{
    FreshFolders folders;
    RecordingMessageBoxes boxes;
    SetMessageBoxes(&boxes);
    SetCaptureCapabilityProbe([] { return true; });
    const QString state = folders.dir.filePath("state/gavelstrand");
    QVERIFY(QDir().mkpath(state));
    QFile usage(state + "/usage.tsv");
    QVERIFY(usage.open(QIODevice::WriteOnly));
    // A usage file with a header line and one data row, in the state folder that FreshFolders
    // points to.
    usage.write("gavelstrand-usage 1\n2026-12-01 10\t5000\t0\t5\t0\t5000\n");
    usage.close();

    auto b = std::make_unique<OrderBackend>();
    OrderBackend* backend = b.get();
    TestableMeterDlg dlg(std::move(b));
    std::optional<size_t> rowsAtOpen;
    // Captured by reference so the lambda can read the window's model at the moment CreateSocket
    // runs.
    backend->onCreate = [&] { rowsAtOpen = dlg.Model().Usage()->History().Buckets().size(); };
    dlg.Init();
    // Hooks are cleared by hand here, since there is no Fixture destructor to do it.
    SetMessageBoxes(nullptr);
    SetCaptureCapabilityProbe(nullptr);
    // The capture was open before the record was read, and the record was
    // read during the start all the same.
    QCOMPARE(rowsAtOpen, std::optional<size_t>(0));
    QCOMPARE(dlg.Model().Usage()->History().Buckets().size(), size_t(1));
    // Joins any shown texts into the failure message, so an unexpected box says what it was.
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join('|')));
}

// Each row sets a run state and a direction setting, with the number of units the one read should
// leave counted.
void TestMeterDlg::counting_data()
{
    QTest::addColumn<int>("runState");
    QTest::addColumn<int>("direction");
    QTest::addColumn<qint64>("units");

    // Each read brings 3 units in, 2 out and 5 of another host's.
    QTest::newRow("running, all") << RUN_RUNNING << DIR_ALL << qint64(5);
    // Download counts only incoming traffic, 3 units; upload counts only outgoing traffic, 2
    // units. Another host's 5 units are never counted, so "all" gives 3 + 2 = 5.
    QTest::newRow("running, download") << RUN_RUNNING << DIR_DOWNLOAD << qint64(3);
    QTest::newRow("running, upload") << RUN_RUNNING << DIR_UPLOAD << qint64(2);
    // Outside the running state a read adds nothing, whatever the direction.
    QTest::newRow("paused") << RUN_PAUSED << DIR_ALL << qint64(0);
    QTest::newRow("stopped") << RUN_STOPPED << DIR_ALL << qint64(0);
}

void TestMeterDlg::counting()
{
    QFETCH(int, runState);
    QFETCH(int, direction);
    QFETCH(qint64, units);

    Fixture f;
    f.dlg->Init();
    // EditState and EditSettings change the model in place, bypassing the commands that would
    // reset the count.
    EditState(f.dlg->Model(), [&](MeterState& s) { s.nRunState = runState; });
    EditSettings(f.dlg->Model(), [&](MeterSettings& s) { s.nDirection = direction; });
    // Each entry is a byte count and direction, with 4096 bytes to a unit. The trailing 0 is the
    // read's error code, none here.
    f.backend->reads.push_back({{{3 * 4096, PacketDirection::Incoming},
                                 {2 * 4096, PacketDirection::Outgoing},
                                 {5 * 4096, PacketDirection::OtherHost}},
                                0});
    f.dlg->ReadCapture();
    QCOMPARE(f.dlg->Model().State().nUnits, units);
    QVERIFY(f.boxes.shown.isEmpty());
}

// Here the read is triggered through the event loop instead of being called directly: the window's
// socket notifier fires when the backend's descriptor becomes readable.
void TestMeterDlg::notificationReadsWhatWaits()
{
    Fixture f;
    f.dlg->Init();
    f.dlg->Model().StartMeasuring();
    // The read carries one unit and then ends with EAGAIN, which is reported as a failed read
    // after the unit is counted.
    f.backend->reads.push_back({{{4096, PacketDirection::Incoming}}, EAGAIN});
    const uint64_t one = 1;
    // Writing an 8-byte count makes the descriptor readable, which wakes the notifier.
    QCOMPARE(::write(f.backend->m_fd, &one, sizeof one), ssize_t(sizeof one));
    // The notifier fires in the event loop and the read counts the unit, then
    // reports the failed read owned by the strip.
    QTRY_COMPARE(f.dlg->Model().State().nUnits, int64_t(1));
    QCOMPARE(f.boxes.texts(), QStringList{QStringLiteral("WSARecv failed. Code %1").arg(EAGAIN)});
    QCOMPARE(f.boxes.shown[0].owner, f.dlg.get());
    // Takes the count back out so the descriptor is not left readable after the test.
    uint64_t drain;
    QCOMPARE(::read(f.backend->m_fd, &drain, sizeof drain), ssize_t(sizeof drain));
}

// Compare the rows: "running, pause" keeps 3 because the read happens before pausing. "paused,
// start" keeps 0 because the 3 units were read while still paused.
void TestMeterDlg::countedTrafficIsReadBeforeEachChange_data()
{
    // A capture that counts in the kernel is read at each tick and before
    // every change, so what it counted is charged under the state and choice
    // it was counted in.
    QTest::addColumn<int>("runState");
    QTest::addColumn<QString>("change");
    QTest::addColumn<qint64>("units");

    QTest::newRow("running, tick") << RUN_RUNNING << "tick" << qint64(3);
    QTest::newRow("running, pause") << RUN_RUNNING << "pause" << qint64(3);
    QTest::newRow("running, double-click") << RUN_RUNNING << "toggle" << qint64(3);
    QTest::newRow("paused, start") << RUN_PAUSED << "start" << qint64(0);
    QTest::newRow("paused, double-click") << RUN_PAUSED << "toggle" << qint64(0);
    QTest::newRow("stopped, start") << RUN_STOPPED << "start" << qint64(0);
}

void TestMeterDlg::countedTrafficIsReadBeforeEachChange()
{
    QFETCH(int, runState);
    QFETCH(QString, change);
    QFETCH(qint64, units);

    Fixture f;
    f.dlg->Init();
    EditState(f.dlg->Model(), [&](MeterState& s) { s.nRunState = runState; });
    f.backend->reads.push_back({{{3 * 4096, PacketDirection::Incoming}}, 0});
    // Each change is applied through the path the user or the timer would take, not through the
    // model directly.
    if (change == "tick")
        f.dlg->OnTimer();
    else if (change == "pause")
        f.dlg->OnCommand(MeterCommand::Pause);
    else if (change == "start")
        f.dlg->OnCommand(MeterCommand::Start);
    else if (change == "toggle")
        f.dlg->OnLButtonDblClk();
    // Whatever the capture counts from now on is charged under the new state.
    f.backend->reads.push_back({{{4096, PacketDirection::Incoming}}, 0});
    // A second tick reads the one extra unit under the new state.
    f.dlg->OnTimer();
    // The extra unit counts only if the meter now runs and IPv4 is in the capture choice. For
    // example, "stopped, start" expects 0 + 1 with the default choice.
    QCOMPARE(f.dlg->Model().State().nUnits,
             units + (f.dlg->Model().RunState() == RUN_RUNNING &&
                              f.dlg->Model().Settings().captureChoice.bIpv4
                          ? 1
                          : 0));
    QVERIFY(f.boxes.shown.isEmpty());
}

// Return and Escape leave the strip alone. Alt+F4 and close() only hide it and clear the
// visibility setting; the window is never destroyed.
void TestMeterDlg::keysAndClose()
{
    Fixture f;
    f.dlg->Init();
    // Counts windowDestroyed emissions, which must stay 0 here.
    QSignalSpy destroyed(f.dlg.get(), &CMeterDlg::windowDestroyed);
    QTest::keyClick(f.dlg.get(), Qt::Key_Return);
    QTest::keyClick(f.dlg.get(), Qt::Key_Escape);
    QVERIFY(f.dlg->isVisible());
    QCOMPARE(f.dlg->Model().Settings().bMeterVisible, 1);

    QTest::keyClick(f.dlg.get(), Qt::Key_F4, Qt::AltModifier);
    QVERIFY(!f.dlg->isVisible());
    QCOMPARE(f.dlg->Model().Settings().bMeterVisible, 0);

    f.dlg->OnShowMeter();
    QVERIFY(f.dlg->isVisible());
    QCOMPARE(f.dlg->Model().Settings().bMeterVisible, 1);
    // close() returns false because the close event is refused after hiding.
    QVERIFY(!f.dlg->close()); // a close request only hides
    QVERIFY(!f.dlg->isVisible());
    QCOMPARE(f.dlg->Model().Settings().bMeterVisible, 0);
    QCOMPARE(destroyed.count(), 0);
}

// ShowMeter toggles visibility and keeps the setting in step. OnShowMeter only ever shows.
void TestMeterDlg::showHideCommands()
{
    Fixture f;
    f.dlg->Init();
    f.dlg->OnCommand(MeterCommand::ShowMeter);
    QVERIFY(!f.dlg->isVisible());
    QCOMPARE(f.dlg->Model().Settings().bMeterVisible, 0);
    f.dlg->OnCommand(MeterCommand::ShowMeter);
    QVERIFY(f.dlg->isVisible());
    QCOMPARE(f.dlg->Model().Settings().bMeterVisible, 1);
    f.dlg->OnShowMeter(); // shown stays shown
    QVERIFY(f.dlg->isVisible());
    QCOMPARE(f.dlg->Model().Settings().bMeterVisible, 1);
}

// A left double-click starts a stopped meter, then alternates between running and paused; it never
// stops it.
void TestMeterDlg::doubleClickTogglesStartPause()
{
    Fixture f;
    f.dlg->Init();
    QTest::mouseDClick(f.dlg.get(), Qt::LeftButton, {}, QPoint(50, 10));
    QCOMPARE(f.dlg->Model().RunState(), RUN_RUNNING);
    QTest::mouseDClick(f.dlg.get(), Qt::LeftButton, {}, QPoint(50, 10));
    QCOMPARE(f.dlg->Model().RunState(), RUN_PAUSED);
    QTest::mouseDClick(f.dlg.get(), Qt::LeftButton, {}, QPoint(50, 10));
    QCOMPARE(f.dlg->Model().RunState(), RUN_RUNNING);
}

// Sets units directly and then ticks, so the recorded draw shows the fee worked out at that tick.
// With nothing counted, this mode gives 14000 and base units default to 20000. The expected 117456
// agrees with 14000 + (123456 − 20000).
void TestMeterDlg::tickComputesThenDraws()
{
    Fixture f;
    f.dlg->Init();
    f.dlg->Model().StartMeasuring();
    EditState(f.dlg->Model(), [&](MeterState& s) { s.nUnits = 123456; });
    EditSettings(f.dlg->Model(), [&](MeterSettings& s) { s.nFeeMode = FEE_BASE_PACKAGE; });
    f.dlg->drawnFees.clear();
    f.dlg->OnTimer();
    QCOMPARE(f.dlg->drawnFees, QList<int>{117456}); // the fee was computed before drawing
    // What reaches the screen is the composed strip of that fee.
    QCOMPARE(f.dlg->grab().toImage().convertToFormat(QImage::Format_RGB32), f.dlg->ComposeNow());
}

// Start draws 0. Pause, after units are set to 77, draws 77. Stop resets the count and draws 0.
// That is three draws without any tick.
void TestMeterDlg::startPauseAndStopDrawAtOnce()
{
    // The strip shows the new run state without waiting for a tick.
    Fixture f;
    f.dlg->Init();
    f.dlg->OnCommand(MeterCommand::Start);
    EditState(f.dlg->Model(), [&](MeterState& s) { s.nUnits = 77; });
    f.dlg->OnCommand(MeterCommand::Pause);
    f.dlg->OnCommand(MeterCommand::Stop);
    QCOMPARE(f.dlg->drawnFees, (QList<int>{0, 77, 0}));
}

// A real timer is used. With no units in the base-package mode, the first tick should draw 14000.
// The two-second timeout leaves room for the fast interval.
void TestMeterDlg::timerTicksAtTheChosenSpeed()
{
    Fixture f;
    f.dlg->Init();
    EditSettings(f.dlg->Model(), [&](MeterSettings& s) { s.nFeeMode = FEE_BASE_PACKAGE; });
    f.dlg->OnCommand(MeterCommand::SpeedFast); // a speed change starts the timer even when stopped
    QTRY_VERIFY_WITH_TIMEOUT(!f.dlg->drawnFees.isEmpty(), 2000);
    QCOMPARE(f.dlg->drawnFees.first(), 14000);
}

// Exit stops the meter, draws the zero fee once, emits windowDestroyed once, hides the strip and
// closes the capture as its final backend call.
void TestMeterDlg::exitStopsThenDestroys()
{
    Fixture f;
    f.dlg->Init();
    f.dlg->Model().StartMeasuring();
    EditState(f.dlg->Model(), [&](MeterState& s) { s.nUnits = 50; });
    QCOMPARE(f.dlg->Model().Fee(), 50);
    f.dlg->drawnFees.clear();
    QSignalSpy destroyed(f.dlg.get(), &CMeterDlg::windowDestroyed);
    f.dlg->OnCommand(MeterCommand::Exit);
    QCOMPARE(f.dlg->drawnFees, QList<int>{0}); // drawn stopped before the window went
    QCOMPARE(destroyed.count(), 1);
    QCOMPARE(f.dlg->Model().RunState(), RUN_STOPPED);
    QCOMPARE(f.dlg->Model().State().nUnits, int64_t(0));
    QVERIFY(!f.dlg->isVisible());
    QCOMPARE(f.backend->log.back(), std::string("close"));
}

// Cancel keeps the unit fee at its default 1.0 and transparency at 70, with the count and run
// state unchanged, even though fields were edited in the dialog.
void TestMeterDlg::settingsCancelLeavesEverything()
{
    Fixture f;
    f.dlg->Init();
    f.dlg->Model().StartMeasuring();
    EditState(f.dlg->Model(), [&](MeterState& s) { s.nUnits = 10; });
    // Queued before the command, since OnCommand(Settings) blocks in the modal dialog until the
    // callback closes it.
    WhenDialogOpens([](CDlgSetup* dlg) {
        dlg->findChild<QLineEdit*>("unitFee")->setText("5");
        dlg->m_sliderTransparency->setValue(40);
        dlg->findChild<QPushButton*>("cancel")->click();
    });
    f.dlg->drawnFees.clear();
    f.dlg->OnCommand(MeterCommand::Settings);
    QCOMPARE(f.dlg->Model().Settings().fUnitFee, 1.0f);
    QCOMPARE(f.dlg->Model().RunState(), RUN_RUNNING);
    QCOMPARE(f.dlg->Model().State().nUnits, int64_t(10));
    QCOMPARE(f.dlg->Model().Settings().nTransparency, 70);
    QCOMPARE(f.dlg->windowOpacityPercent(), 70);
    // The running count's own updates may redraw while the dialog is open
    // (however long it takes to show); whatever is drawn is the kept fee.
    for (int fee : f.dlg->drawnFees)
        QCOMPARE(fee, 10);
}

// Confirming while running stops the meter and clears both the units and the leftover bytes, then
// draws 0 once. The new fee, unit size, direction and opacity all take effect.
void TestMeterDlg::settingsConfirmWhileRunningStopsAndResets()
{
    Fixture f;
    f.dlg->Init();
    f.dlg->Model().StartMeasuring();
    EditState(f.dlg->Model(), [&](MeterState& s) { s.nUnits = 10; });
    EditState(f.dlg->Model(), [&](MeterState& s) { s.nCarryBytes = 99; });
    WhenDialogOpens([](CDlgSetup* dlg) {
        // The dialog opens showing the current unit fee, 1.
        QCOMPARE(dlg->findChild<QLineEdit*>("unitFee")->text(), QStringLiteral("1"));
        dlg->findChild<QLineEdit*>("unitFee")->setText("0.7");
        dlg->findChild<QLineEdit*>("unitSize")->setText("1000");
        // The combo index is used as the direction value, so DIR_UPLOAD selects upload.
        dlg->m_cbDirection->setCurrentIndex(DIR_UPLOAD);
        dlg->m_sliderTransparency->setValue(40);
        dlg->findChild<QPushButton*>("ok")->click();
    });
    f.dlg->drawnFees.clear();
    f.dlg->OnCommand(MeterCommand::Settings);
    QCOMPARE(f.dlg->Model().Settings().fUnitFee, 0.7f);
    QCOMPARE(f.dlg->Model().Settings().nUnitSize, 1000);
    QCOMPARE(f.dlg->Model().Settings().nDirection, DIR_UPLOAD);
    QCOMPARE(f.dlg->Model().Settings().nTransparency, 40);
    QCOMPARE(f.dlg->windowOpacityPercent(), 40);
    QCOMPARE(f.dlg->Model().RunState(), RUN_STOPPED);
    QCOMPARE(f.dlg->Model().State().nUnits, int64_t(0));
    QCOMPARE(f.dlg->Model().State().nCarryBytes, 0);
    QCOMPARE(f.dlg->drawnFees, QList<int>{0});
}

// Confirming while paused applies the new fee but keeps the paused state and the 10 units, and
// draws nothing.
void TestMeterDlg::settingsConfirmWhilePausedKeepsCount()
{
    Fixture f;
    f.dlg->Init();
    f.dlg->Model().StartMeasuring();
    f.dlg->Model().PauseMeasuring();
    EditState(f.dlg->Model(), [&](MeterState& s) { s.nUnits = 10; });
    WhenDialogOpens([](CDlgSetup* dlg) {
        dlg->findChild<QLineEdit*>("unitFee")->setText("3");
        dlg->findChild<QPushButton*>("ok")->click();
    });
    f.dlg->drawnFees.clear();
    f.dlg->OnCommand(MeterCommand::Settings);
    QCOMPARE(f.dlg->Model().Settings().fUnitFee, 3.0f);
    QCOMPARE(f.dlg->Model().RunState(), RUN_PAUSED);
    QCOMPARE(f.dlg->Model().State().nUnits, int64_t(10));
    QVERIFY(f.dlg->drawnFees.isEmpty());
}

// An unparsable base-units entry keeps the dialog open after OK. Cancelling then leaves the
// model's fee and base units at their defaults, while the dialog's own field already holds 9.
void TestMeterDlg::settingsRefusedFieldLeavesTheRecord()
{
    Fixture f;
    f.dlg->Init();
    f.dlg->Model().StartMeasuring();
    EditState(f.dlg->Model(), [&](MeterState& s) { s.nUnits = 10; });
    bool stayedOpen = false;
    float feeInDialog = 0;
    WhenDialogOpens([&](CDlgSetup* dlg) {
        dlg->findChild<QLineEdit*>("unitFee")->setText("9");
        dlg->findChild<QLineEdit*>("baseUnits")->setText("many");
        dlg->findChild<QPushButton*>("ok")->click();
        // Read inside the callback, while OK has been refused but before reject closes the dialog.
        stayedOpen = dlg->isVisible();
        feeInDialog = dlg->m_fUnitFee; // an earlier field already took its value
        dlg->reject();
    });
    f.dlg->OnCommand(MeterCommand::Settings);
    QVERIFY(stayedOpen);
    QCOMPARE(feeInDialog, 9.0f);
    // Two identical prompts are expected for the single bad entry.
    QCOMPARE(f.boxes.texts(),
             (QStringList{"Please enter an integer.", "Please enter an integer."}));
    QCOMPARE(f.dlg->Model().Settings().fUnitFee, 1.0f);
    QCOMPARE(f.dlg->Model().Settings().nBaseUnits, 20000);
    QCOMPARE(f.dlg->Model().RunState(), RUN_RUNNING);
    QCOMPARE(f.dlg->Model().State().nUnits, int64_t(10));
}

// Opens the protocol dialog from the settings dialog, picks wlan0, clears IPv6 and confirms both.
// The capture is then rebound to that interface.
void TestMeterDlg::settingsProtocolChoiceRebindsTheCapture()
{
    Fixture f;
    f.dlg->Init();
    f.dlg->Model().StartMeasuring();
    EditState(f.dlg->Model(), [&](MeterState& s) { s.nUnits = 10; });
    QStringList offered;
    WhenDialogOpens([&](CDlgSetup* dlg) {
        // Queued from inside the first callback, so it runs once the nested protocol dialog opens.
        WhenModalOpens<CDlgProtocols>([&](CDlgProtocols* protocols) {
            auto* box = protocols->findChild<QComboBox*>("interface");
            for (int i = 0; i < box->count(); ++i)
                offered << box->itemText(i);
            box->setCurrentIndex(box->findText("wlan0"));
            protocols->findChild<QCheckBox*>("ipv6")->setChecked(false);
            protocols->findChild<QPushButton*>("ok")->click();
        });
        dlg->findChild<QPushButton*>("protocols")->click();
        // Clearing the log here leaves only the calls that confirming the settings makes.
        f.backend->log.clear();
        dlg->findChild<QPushButton*>("ok")->click();
    });
    f.dlg->OnCommand(MeterCommand::Settings);
    // An entry comes before the two interfaces the fake backend lists, both of which are offered.
    QCOMPARE(offered, (QStringList{"자동", "eth0", "wlan0"}));
    QCOMPARE(f.dlg->Model().Settings().captureChoice, (CaptureChoice{true, false, "wlan0"}));
    // What was counted is read under the old choice before the capture moves.
    QCOMPARE(f.backend->log,
             (std::vector<std::string>{"read", "drain", "query", "bind 3", "read"}));
    QCOMPARE(f.dlg->Capture().LocalAddress(), std::string("192.168.5.7"));
    // Like every confirmed change, it ends the running measurement.
    QCOMPARE(f.dlg->Model().RunState(), RUN_STOPPED);
    QCOMPARE(f.dlg->Model().State().nUnits, int64_t(0));
}

// Starting with only loopback, Init shows one alert. Adding usb0 and signalling the change
// descriptor makes the window rebind to it without a second box.
void TestMeterDlg::interfaceChangeIsFollowed()
{
    Fixture f;
    f.backend->interfaces.resize(1); // loopback only
    f.dlg->Init();
    QCOMPARE(f.boxes.texts(), QStringList{"Unable to obtain selected network adapter!"});
    f.backend->log.clear();
    f.backend->interfaces.push_back(FakeCaptureBackend::Interface(9, "usb0", "192.168.42.9"));
    const uint64_t one = 1;
    // The write makes the change descriptor readable, and the window handles it in the event loop;
    // QTRY waits for that.
    QCOMPARE(::write(f.backend->m_changeFd, &one, sizeof one), ssize_t(sizeof one));
    QTRY_COMPARE(f.backend->log, (std::vector<std::string>{"drain", "query", "bind 9"}));
    QCOMPARE(f.dlg->Capture().LocalAddress(), std::string("192.168.42.9"));
    QCOMPARE(f.boxes.shown.size(), 1);
}

// A Settings command issued while the dialog is open must not open a second one. Exactly one
// visible CDlgSetup is counted, and the open flag clears once it closes.
void TestMeterDlg::settingsCommandWhileOpenRaisesTheDialog()
{
    Fixture f;
    f.dlg->Init();
    // Starts at -1 so the comparison fails if the callback never ran.
    int dialogs = -1;
    WhenDialogOpens([&](CDlgSetup* dlg) {
        QVERIFY(f.dlg->IsSettingsOpen());
        f.dlg->OnCommand(MeterCommand::Settings); // must not open a second one
        dialogs = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<CDlgSetup*>(w) && w->isVisible())
                ++dialogs;
        dlg->reject();
    });
    f.dlg->OnCommand(MeterCommand::Settings);
    QCOMPARE(dialogs, 1);
    QVERIFY(!f.dlg->IsSettingsOpen());
}

// The clock is fixed at noon, so half of the first day has passed. The forecast is 1234 + 1234 ×
// 29.5 = 1234 + 36403 = 37637. Stopping returns the tip to a zero fee with no forecast.
void TestMeterDlg::trayTipFollowsTheFee()
{
    Fixture f;
    f.dlg->Tray().trayAvailable = [] { return true; };
    f.dlg->Clock().local = [] { return QDateTime(QDate(2026, 12, 14), QTime(12, 0)); };
    f.dlg->Init();
    f.dlg->Model().StartMeasuring();
    EditState(f.dlg->Model(), [&](MeterState& s) { s.nUnits = 1234; });
    f.dlg->OnTimer();
    // A period of 30 days from today, half a day in: the rate is taken over a
    // day at least, for the 29.5 days left.
    QCOMPARE(f.dlg->m_trayIcon.TooltipText(),
             QStringLiteral("Gavelstrand\n1234원, 예상 %1원").arg(1234 + 1234 * 59 / 2));
    f.dlg->OnCommand(MeterCommand::Stop);
    QCOMPARE(f.dlg->m_trayIcon.TooltipText(), QStringLiteral("Gavelstrand\n0원"));
}

// Context shows the menu. Double click shows the strip. A plain trigger shows the strip only on a
// StatusNotifierItem host. Middle click does nothing.
void TestMeterDlg::trayActivation_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("statusNotifierHost");
    QTest::addColumn<bool>("menuShown");
    QTest::addColumn<bool>("stripShown");

    QTest::newRow("context") << int(QSystemTrayIcon::Context) << false << true << false;
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << false << false << true;
    QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << false << false << false;
    QTest::newRow("activation on a StatusNotifierItem host")
        << int(QSystemTrayIcon::Trigger) << true << false << true;
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false << false << false;
}

void TestMeterDlg::trayActivation()
{
    QFETCH(int, reason);
    QFETCH(bool, statusNotifierHost);
    QFETCH(bool, menuShown);
    QFETCH(bool, stripShown);

    Fixture f;
    f.dlg->Tray().trayAvailable = [] { return true; };
    f.dlg->Tray().statusNotifier = [statusNotifierHost] { return statusNotifierHost; };
    f.dlg->Init();
    // The strip starts hidden, so a row that shows it proves the activation did so.
    f.dlg->OnCommand(MeterCommand::ShowMeter); // hidden from the menu
    QMenu* menu = f.dlg->m_trayMenu.Menu();
    QString firstItem;
    // The first item's text is caught as the menu opens, when its entries have just been updated
    // for the strip's state.
    QObject::connect(menu, &QMenu::aboutToShow, menu,
                     [&] { firstItem = menu->actions().first()->text(); });

    // The activation signal is emitted directly, the way the tray host would deliver it.
    emit f.dlg->m_trayIcon.Handle()->activated(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(menu->isVisible(), menuShown);
    if (menuShown) // the same marks as from the strip: a hidden strip is offered to be shown
        QCOMPARE(firstItem, QStringLiteral("계량기 보기 (&O)"));
    QCOMPARE(f.dlg->isVisible(), stripShown);
    QCOMPARE(f.dlg->Model().Settings().bMeterVisible, stripShown ? 1 : 0);
    // Hiding the menu and processing events shows that dismissing it issues no command.
    menu->hide();
    QCoreApplication::processEvents();
    QCOMPARE(f.dlg->Model().RunState(), RUN_STOPPED); // nothing chosen, nothing done
    if (stripShown)                                   // the next menu offers to hide it
        QCOMPARE(f.dlg->m_trayMenu.ActionFor(MeterCommand::ShowMeter)->text(),
                 QStringLiteral("계량기 감추기 (&H)"));
}

// A right-click on the strip opens the same menu the tray uses. Clicking Start starts the meter
// and then disables that entry.
void TestMeterDlg::rightClickMenuDeliversCommand()
{
    Fixture f;
    f.dlg->Init();
    QMenu* menu = f.dlg->m_trayMenu.Menu();
    QTest::mouseClick(f.dlg.get(), Qt::RightButton, {}, QPoint(30, 10));
    QVERIFY(menu->isVisible());
    QAction* start = f.dlg->m_trayMenu.ActionFor(MeterCommand::Start);
    QVERIFY(start->isEnabled());
    // Clicks at the centre of the Start entry's rectangle inside the menu.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(start).center());
    QVERIFY(!menu->isVisible());
    // The command arrives once the menu's own handling is over.
    QTRY_COMPARE(f.dlg->Model().RunState(), RUN_RUNNING);
    QVERIFY(!f.dlg->m_trayMenu.ActionFor(MeterCommand::Start)->isEnabled());
}

// Escape closes the menu. processEvents flushes any queued command, so the check proves none was
// sent and the strip stayed shown.
void TestMeterDlg::dismissedMenuSendsNothing()
{
    Fixture f;
    f.dlg->Init();
    QMenu* menu = f.dlg->m_trayMenu.Menu();
    QTest::mouseClick(f.dlg.get(), Qt::RightButton, {}, QPoint(30, 10));
    QVERIFY(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(f.dlg->Model().RunState(), RUN_STOPPED);
    QVERIFY(f.dlg->isVisible());
}

void TestMeterDlg::aboutBox()
{
    Fixture f;
    f.dlg->Init();
    f.dlg->Model().StartMeasuring();
    QString title;
    QStringList texts;
    // A zero-delay timer runs inside the event loop of the modal box that OnCommand(About) opens.
    // It reads the title and labels, then clicks OK.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        QVERIFY(box);
        title = box->windowTitle();
        for (auto* label : box->findChildren<QLabel*>())
            texts << label->text();
        box->findChild<QPushButton*>("ok")->click();
    });
    f.dlg->OnCommand(MeterCommand::About);
    QCOMPARE(title, QStringLiteral("Gavelstrand 정보"));
    QVERIFY(texts.contains(QStringLiteral("Gavelstrand Version 1.0")));
    QCOMPARE(f.dlg->Model().RunState(), RUN_RUNNING); // the box changes nothing
}

namespace {

// A running meter with the brake at 5 won (1 won per 4096 bytes), its
// capture bound; the brake is the fake.
FakeNetworkBrake* StartWithBrake(Fixture& f)
{
    // The brake is handed over before Init, and a raw pointer is kept for the test to read and
    // script. Budget and the at-budget action are set after Init, then measuring starts.
    auto brake = std::make_unique<FakeNetworkBrake>();
    FakeNetworkBrake* pBrake = brake.get();
    f.dlg->SetNetworkBrake(std::move(brake));
    f.dlg->Init();
    EditSettings(f.dlg->Model(), [](MeterSettings& s) {
        s.nBudget = 5;
        s.bAtBudget = 1;
    });
    f.dlg->Model().StartMeasuring();
    return pBrake;
}

// Queues one incoming read of the given number of units, then runs the model's update tick, which
// reads the capture and checks the budget.
void Count(Fixture& f, int units)
{
    f.backend->reads.push_back({{{uint64_t(units) * 4096, PacketDirection::Incoming}}, 0});
    f.dlg->Model().OnUpdateTick();
}

} // namespace

// Reaching the budget cuts the bound interface once and shows one box with a reconnect action.
// Counting goes on past the cut. Pressing the action restores the same connection and device and
// lifts the brake for the period.
void TestMeterDlg::brakeCutsOnceAndReconnects()
{
    Fixture f;
    FakeNetworkBrake* brake = StartWithBrake(f);
    const QString iface = QString::fromStdString(f.dlg->Capture().BoundName());
    QVERIFY(!iface.isEmpty());
    Count(f, 4);
    // Processes events so a cut that would run later had its chance to happen; none is expected at
    // 4 units.
    QCoreApplication::processEvents();
    QVERIFY(brake->cuts.isEmpty());
    Count(f, 1); // 5 won: the budget
    // QTRY allows the cut to come from the event loop rather than inside Count.
    QTRY_COMPARE(brake->cuts, QStringList{iface});
    // One box with its second button, beside the strip.
    QCOMPARE(f.boxes.actions.size(), 1);
    QCOMPARE(f.boxes.actions[0].first, QStringLiteral("다시 연결"));
    const MessageBoxRequest box = f.boxes.shown.last();
    QCOMPARE(box.owner, f.dlg.get());
    QCOMPARE(box.text, QStringLiteral("이번 기간 요금 5원이 예산 5원에 닿아 %1 (wired)의 연결을 "
                                      "끊었습니다.\n\"다시 연결\"을 누르면 다시 연결하고 이번 "
                                      "기간에는 더 끊지 않습니다.")
                           .arg(iface));
    // Three more units bring the total to 8 with no second cut.
    Count(f, 3);
    QCoreApplication::processEvents();
    QCOMPARE(brake->cuts.size(), 1);
    QCOMPARE(f.dlg->Model().State().nUnits, int64_t(8)); // counting went on

    // "다시 연결": the same connection on the same device, and no brake again.
    f.boxes.actions[0].second();
    QCOMPARE(brake->restored, QStringList{"/settings/5 /devices/7"});
    QVERIFY(f.dlg->Model().State().alerts.bBrakeLifted);
    QCOMPARE(f.boxes.shown.size(), 1); // a reconnection that worked needs no box
}

// A cut that reports an error is tried once. The box explains the failure and offers no action.
// Counting continues to 8 units with the meter still running, and no second attempt follows.
void TestMeterDlg::brakeThatFailsCountsOn()
{
    Fixture f;
    FakeNetworkBrake* brake = StartWithBrake(f);
    // Set after setup but before the budget is crossed, so the first and only cut fails.
    brake->cutError = QStringLiteral("NetworkManager가 없습니다");
    Count(f, 6);
    QTRY_COMPARE(brake->cuts.size(), 1);
    QCOMPARE(f.boxes.texts(),
             QStringList{QStringLiteral("이번 기간 요금 6원이 예산 5원에 닿았지만 연결을 끊지 "
                                        "못했습니다: NetworkManager가 없습니다.\n계측은 "
                                        "계속됩니다.")});
    QVERIFY(f.boxes.actions.isEmpty());
    Count(f, 2);
    QCoreApplication::processEvents();
    QCOMPARE(brake->cuts.size(), 1); // once a period, failed or not
    QCOMPARE(f.dlg->Model().State().nUnits, int64_t(8));
    QCOMPARE(f.dlg->Model().RunState(), RUN_RUNNING);
}

// QTEST_MAIN makes a QApplication, which the widgets need. The moc include is needed because the
// Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(TestMeterDlg)
#include "tst_meterdlg.moc"
