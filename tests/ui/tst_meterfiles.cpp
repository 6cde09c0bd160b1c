#include "Capture.h"
#include "DlgSetup.h"
#include "LocalClock.h"
#include "MessageBoxes.h"
#include "MeterDlg.h"
#include "TrayMenu.h"
#include "UsageDlg.h"

#include "../meter/FakePorts.h"
#include "DesktopSession.h"
#include "NotifyingBackend.h"
#include "SettableClock.h"
#include "WhenModalOpens.h"

#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

namespace {

// The local time as the test sets it.
QDateTime g_now;

// One user's world: config and state folders, the clock and the message
// boxes; windows come and go in it as the program would across restarts.
struct World
{
    World()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("state")));
        g_now = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
        clock.local = [] { return g_now; };
        SetMessageBoxes(&boxes);
    }
    ~World()
    {
        window.reset();
        session.reset();
        SetMessageBoxes(nullptr);
    }
    // Starts the program anew.
    CMeterDlg& Start()
    {
        window.reset();
        session.reset();
        session = std::make_unique<CDesktopSession>(std::make_unique<NotifyingBackend>(), &clock);
        window = std::make_unique<CMeterDlg>(*session, &tray);
        window->Init();
        return *window;
    }
    QString StatePath() const { return dir.filePath("state/gavelstrand/state"); }
    QString SettingsPath() const { return dir.filePath("config/gavelstrand/settings.ini"); }
    QString HistoryPath() const { return dir.filePath("state/gavelstrand/history.tsv"); }

    QTemporaryDir dir;
    RecordingMessageBoxes boxes;
    SettableClock clock;
    TrayDesktop tray;
    std::unique_ptr<CDesktopSession> session;
    std::unique_ptr<CMeterDlg> window;
};

QByteArray ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Runs fn on the modal dialog as soon as it is open.
void WhenDialogOpens(std::function<void(CDlgSetup*)> fn)
{
    WhenModalOpens<CDlgSetup>(std::move(fn));
}

} // namespace

class TestMeterFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void settingsSurviveARestart();
    void measurementSurvivesExit_data();
    void measurementSurvivesExit();
    void badFilesGiveOneMessageAndDefaults_data();
    void badFilesGiveOneMessageAndDefaults();
    void billingDayClosesThePeriodAtMidnight();
    void endOfSessionSavesTheCount();
    void allowanceAlertsOncePerPeriod();
    void failingSaveIsToldOnce();
    void usageByTheHourAcrossDaysAndRestarts();
    void openUsageWindowFollowsTheCount();
    void tipAndWindowNameTheApplications();
};

void TestMeterFiles::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("gavelstrand"));
}

void TestMeterFiles::settingsSurviveARestart()
{
    World w;
    CMeterDlg& first = w.Start();
    WhenDialogOpens([](CDlgSetup* dlg) {
        dlg->findChild<QLineEdit*>("unitFee")->setText("3");
        dlg->findChild<QLineEdit*>("unitSize")->setText("1500");
        dlg->m_cbFeeUpdate->setCurrentIndex(25);
        dlg->m_sliderTransparency->setValue(40);
        dlg->m_captureChoice = {true, false, "wlan0"};
        dlg->findChild<QPushButton*>("ok")->click();
    });
    first.OnCommand(MeterCommand::Settings);
    first.OnCommand(MeterCommand::SpeedSlow);
    first.OnCommand(MeterCommand::ShowMeter); // hides the strip
    const MeterSettings chosen = first.Model().Settings();
    QCOMPARE(chosen.fUnitFee, 3.0f);

    // A crash: no exit command, nothing saved at the end.
    w.tray.trayAvailable = [] { return true; };
    CMeterDlg& second = w.Start();
    w.tray.trayAvailable = nullptr;
    QVERIFY(second.Model().Settings() == chosen);
    QCOMPARE(second.Model().Settings().nUnitSize, 1500);
    QCOMPARE(second.Model().Settings().nBillingDay, 25);
    QCOMPARE(second.Model().Settings().nSpeed, SPEED_SLOW);
    QCOMPARE(second.Model().Settings().captureChoice, (CaptureChoice{true, false, "wlan0"}));
    // The capture opens on the kept choice.
    QCOMPARE(w.session->Capture().BoundName(), std::string("wlan0"));
    QCOMPARE(qRound(second.windowOpacity() * 100), 40);
    QCOMPARE(second.Model().Settings().bMeterVisible, 0);
    QVERIFY(!second.isVisible());
    QVERIFY(w.boxes.shown.isEmpty());

    // Without a notification area the hidden strip shows, or it could never
    // be brought back.
    CMeterDlg& third = w.Start();
    QCOMPARE(third.Model().Settings().bMeterVisible, 1);
    QVERIFY(third.isVisible());
}

void TestMeterFiles::measurementSurvivesExit_data()
{
    QTest::addColumn<MeterCommand>("command"); // the last command before the exit
    QTest::addColumn<int>("runState");
    QTest::addColumn<qint64>("units");
    QTest::newRow("running goes on counting") << MeterCommand::Start << RUN_RUNNING << qint64(1234);
    QTest::newRow("paused keeps its count") << MeterCommand::Pause << RUN_PAUSED << qint64(1234);
    QTest::newRow("stopped shows 0") << MeterCommand::Stop << RUN_STOPPED << qint64(0);
}

void TestMeterFiles::measurementSurvivesExit()
{
    QFETCH(MeterCommand, command);
    QFETCH(int, runState);
    QFETCH(qint64, units);

    World w;
    CMeterDlg& first = w.Start();
    first.OnCommand(MeterCommand::Start);
    EditState(first.Model(), [&](MeterState& s) { s.nUnits = 1234; }); // counted meanwhile
    EditState(first.Model(), [&](MeterState& s) { s.nCarryBytes = 99; });
    first.OnCommand(command);
    first.OnCommand(MeterCommand::Exit);
    QCOMPARE(first.Model().State().nUnits, int64_t(0)); // the exit still stops this run

    CMeterDlg& second = w.Start();
    QCOMPARE(second.Model().RunState(), runState);
    QCOMPARE(second.Model().State().nUnits, units);
    QCOMPARE(second.Model().State().nCarryBytes, units ? 99 : 0);
    QCOMPARE(second.Model().Fee(), int(units)); // 1 won a unit, shown from the start
    if (runState == RUN_RUNNING) {
        // Counting goes on: the next tick draws the kept count.
        EditState(second.Model(), [&](MeterState& s) { s.nUnits += 10; });
        QTRY_COMPARE_WITH_TIMEOUT(second.Model().Fee(), 1244, 2000);
    }
}

void TestMeterFiles::badFilesGiveOneMessageAndDefaults_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QByteArray>("settings"); // empty: a good file
    QTest::addColumn<int>("warnings");

    const QByteArray good = "gavelstrand-state 1\nrun_state=1\nunits=500\ncarry=0\n"
                            "period_start=2026-12-01\nlast_period_fee=-1\nalert_nearly=0\n"
                            "alert_used=0\nalert_multiple=0\nend\n";
    QTest::newRow("empty") << QByteArray("") << QByteArray() << 1;
    QTest::newRow("truncated") << good.left(good.size() - 20) << QByteArray() << 1;
    QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10) << QByteArray() << 1;
    QTest::newRow("version 2 without the count's tariff")
        << QByteArray(good).replace("state 1", "state 2") << QByteArray() << 1;
    QTest::newRow("huge numbers") << QByteArray(good).replace("units=500",
                                                              "units=18446744073709551616")
                                  << QByteArray() << 1;
    QTest::newRow("and bad settings too")
        << QByteArray("") << QByteArray("[General]\nversion=1\n[meter]\ntransparency=500\n") << 2;
}

void TestMeterFiles::badFilesGiveOneMessageAndDefaults()
{
    QFETCH(QByteArray, state);
    QFETCH(QByteArray, settings);
    QFETCH(int, warnings);

    World w;
    WriteText(w.StatePath(), state);
    if (!settings.isEmpty())
        WriteText(w.SettingsPath(), settings);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^gavelstrand: .*state.*"));
    if (warnings > 1)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^gavelstrand: .*settings.ini.*"));

    CMeterDlg& dlg = w.Start();
    QCOMPARE(w.boxes.shown.size(), 1);
    QCOMPARE(w.boxes.shown[0].caption, QStringLiteral("gavelstrand"));
    QCOMPARE(w.boxes.shown[0].icon, MessageIcon::Exclamation);
    QVERIFY(w.boxes.shown[0].text.contains(w.StatePath()));
    QCOMPARE(w.boxes.shown[0].text.contains(w.SettingsPath()), warnings > 1);
    QCOMPARE(dlg.Model().RunState(), RUN_STOPPED);
    QCOMPARE(dlg.Model().State().nUnits, int64_t(0));
    QVERIFY(dlg.Model().Settings() == MeterSettings{});

    // Moved aside untouched; fresh files in their place.
    const QStringList aside =
        QDir(QFileInfo(w.StatePath()).absolutePath()).entryList({"state.bad-*"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(ReadText(QFileInfo(w.StatePath()).dir().filePath(aside[0])), state);
    QVERIFY(ReadText(w.StatePath()).startsWith("gavelstrand-state 2\nrun_state=3\n"));

    // The next start is quiet again.
    w.Start();
    QCOMPARE(w.boxes.shown.size(), 1);
}

void TestMeterFiles::billingDayClosesThePeriodAtMidnight()
{
    World w;
    g_now = QDateTime(QDate(2026, 11, 30), QTime(23, 59, 59));
    CMeterDlg& dlg = w.Start();
    WhenDialogOpens([](CDlgSetup* d) {
        d->m_cbFeeUpdate->setCurrentIndex(1); // "매월 1일"
        d->findChild<QPushButton*>("ok")->click();
    });
    dlg.OnCommand(MeterCommand::Settings);
    dlg.OnCommand(MeterCommand::Start);
    EditState(dlg.Model(), [&](MeterState& s) { s.nUnits = 500; });
    EditState(dlg.Model(), [&](MeterState& s) { s.nCarryBytes = 10; });

    g_now = QDateTime(QDate(2026, 12, 1), QTime(0, 0, 0, 500));
    QTRY_COMPARE_WITH_TIMEOUT(dlg.Model().State().nLastPeriodFee, 500, 5000);
    QCOMPARE(dlg.Model().State().nUnits, int64_t(0));
    QCOMPARE(dlg.Model().RunState(), RUN_RUNNING);
    QCOMPARE(ReadText(w.HistoryPath()),
             QByteArray("gavelstrand-history 1\n2026-11-30\t2026-11-30\t500\t2048010\t500\n"));
    QVERIFY(ReadText(w.StatePath()).contains("period_start=2026-12-01\nlast_period_fee=500\n"));
    QVERIFY(dlg.TrayTipText().contains(QStringLiteral("지난 기간 500원")));
}

void TestMeterFiles::endOfSessionSavesTheCount()
{
    World w;
    CMeterDlg& dlg = w.Start();
    dlg.OnCommand(MeterCommand::Start);
    EditState(dlg.Model(), [&](MeterState& s) { s.nUnits = 321; });
    dlg.OnTimer(); // within 10 s of the start: not written yet
    QVERIFY(!ReadText(w.StatePath()).contains("units=321\n"));
    // The application's own signal, as quit() emits it.
    QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
    QVERIFY(ReadText(w.StatePath()).contains("run_state=1\nunits=321\n"));
}

void TestMeterFiles::allowanceAlertsOncePerPeriod()
{
    World w;
    CMeterDlg& dlg = w.Start();
    EditSettings(dlg.Model(), [&](MeterSettings& s) { s.nFeeMode = FEE_BASE_PACKAGE; });
    EditSettings(dlg.Model(), [&](MeterSettings& s) { s.nBaseUnits = 100; });
    EditSettings(dlg.Model(), [&](MeterSettings& s) { s.nBaseFee = 1000; });
    EditSettings(dlg.Model(), [&](MeterSettings& s) { s.fUnitFee = 10.0f; });
    dlg.OnCommand(MeterCommand::Start);
    QSignalSpy alerts(&dlg, &CMeterDlg::alert);
    // Without a notification area each alert is a line on stderr.
    QTest::ignoreMessage(QtWarningMsg, "gavelstrand: 기본 패킷의 80%를 썼습니다: 80 / 100 패킷.");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("기본 패킷 100개를 모두 썼습니다"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("2배를 넘었습니다: 2000원"));
    // 50 units on the period's first day head far past the base fee.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("이대로 쓰면 이번 기간 요금이 예상 [0-9]+원으로 "
                                            "기본 요금 1000원을 넘습니다"));
    for (qint64 units : {50, 80, 81, 100, 150, 199, 200}) {
        EditState(dlg.Model(), [&](MeterState& s) { s.nUnits = units; });
        dlg.OnTimer();
    }
    QCOMPARE(alerts.size(), 4);
    QCOMPARE(alerts[0][0].toString(), QStringLiteral("Gavelstrand"));

    // A restart remembers what was said; a stop starts afresh.
    dlg.OnCommand(MeterCommand::Exit);
    CMeterDlg& again = w.Start();
    QSignalSpy after(&again, &CMeterDlg::alert);
    again.OnTimer();
    QCOMPARE(after.size(), 0);
    again.OnCommand(MeterCommand::Stop);
    again.OnCommand(MeterCommand::Start);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("80%를 썼습니다"));
    EditState(again.Model(), [&](MeterState& s) { s.nUnits = 85; });
    again.OnTimer();
    QCOMPARE(after.size(), 1);
}

namespace {

// Files may grow to a few bytes only while it lives: every write of the state
// fails with "File too large", even for root.
struct TinyFiles
{
    TinyFiles()
    {
        ::getrlimit(RLIMIT_FSIZE, &before);
        rlimit tiny = before;
        tiny.rlim_cur = 16;
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~TinyFiles() { End(); }
    void End()
    {
        if (!active)
            return;
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        active = false;
    }
    rlimit before{};
    void (*oldHandler)(int) = nullptr;
    bool active = true;
};

} // namespace

void TestMeterFiles::failingSaveIsToldOnce()
{
    World w;
    CMeterDlg& dlg = w.Start();
    dlg.OnCommand(MeterCommand::Start);
    TinyFiles tiny;
    for (int units = 1; units <= 20; ++units) {
        EditState(dlg.Model(), [&](MeterState& s) { s.nUnits = units; });
        dlg.OnCommand(units % 2 ? MeterCommand::Pause : MeterCommand::Start);
        dlg.OnTimer();
    }
    QCoreApplication::processEvents(); // the box opens outside the save
    QCOMPARE(w.boxes.shown.size(), 1);
    QCOMPARE(w.boxes.shown[0].caption, QStringLiteral("gavelstrand"));
    QVERIFY(w.boxes.shown[0].text.contains(QStringLiteral("계측 상태를 저장할 수 없습니다")));
    QVERIFY2(w.boxes.shown[0].text.contains(w.StatePath()) &&
                 w.boxes.shown[0].text.contains("File too large"),
             qPrintable(w.boxes.shown[0].text));
    QVERIFY(ReadText(w.StatePath()).contains("run_state=1\nunits=0\n")); // the last good one

    // Writable again: the next command saves, and stderr says so.
    tiny.End();
    QTest::ignoreMessage(QtWarningMsg, "gavelstrand: the measurement is saved again");
    dlg.OnCommand(MeterCommand::Pause);
    QVERIFY2(ReadText(w.StatePath()).contains("run_state=2\nunits=20\n"),
             ReadText(w.StatePath()).constData());
    QCoreApplication::processEvents();
    QCOMPARE(w.boxes.shown.size(), 1);
}

// Traffic counted on two days shows as two bars in the usage window; the tip
// and the window give the same projection; the hours survive a restart.
void TestMeterFiles::usageByTheHourAcrossDaysAndRestarts()
{
    constexpr uint64_t kMb = 1024 * 1024;
    World w;
    CMeterDlg& dlg = w.Start();
    EditSettings(dlg.Model(), [](MeterSettings& s) { s.nDirection = DIR_DOWNLOAD; });
    dlg.OnCommand(MeterCommand::Start);
    CMeterModel& model = dlg.Model();
    model.OnDatagram(3 * kMb, PacketDirection::Incoming, IpVersion::V4, 3000);
    model.OnDatagram(1 * kMb, PacketDirection::Outgoing, IpVersion::V4, 1000);
    model.OnDatagram(5 * kMb, PacketDirection::OtherHost, IpVersion::V4, 5000);
    dlg.OnTimer();
    const QString usagePath = w.dir.filePath("state/gavelstrand/usage.tsv");
    QVERIFY(!ReadText(usagePath).contains("2026-12-14 10")); // the hour goes on
    g_now = QDateTime(QDate(2026, 12, 15), QTime(9, 30));
    model.OnDatagram(2 * kMb, PacketDirection::Incoming, IpVersion::V4, 2000);
    dlg.OnTimer(); // the 10 o'clock hour has ended
    QCOMPARE(ReadText(usagePath), QByteArray("gavelstrand-usage 1\n"
                                             "2026-12-14 10\t3145728\t1048576\t3000\t1000\t"
                                             "3145728\n"));
    QCOMPARE(model.State().nUnits, int64_t(5 * kMb / 4096));

    // One rule for the tip and the window: 1280 units in the first 33.5
    // hours of a 30-day period, and as many again for every 33.5 hours left.
    const FeeProjection p = *model.Projection();
    QCOMPARE(p.nFeeAtPeriodRate, int32_t(1280 + 1280.0 * (30 * 24 - 33.5) / 33.5));
    QCOMPARE(dlg.TrayTipText(),
             QStringLiteral("Gavelstrand\n1280원, 예상 %1원").arg(p.nFeeAtPeriodRate));

    dlg.OnCommand(MeterCommand::Usage);
    QPointer<CUsageDlg> window = dlg.UsageWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // The window groups the digits.
    QVERIFY(window->SummaryText().contains(
        QStringLiteral("예상 %1원").arg(QLocale(QLocale::English).toString(p.nFeeAtPeriodRate))));
    auto* bars = qobject_cast<QStackedBarSeries*>(window->PeriodChart()->series().value(0));
    QVERIFY(bars);
    QCOMPARE(bars->barSets()[0]->count(), 2);
    QCOMPARE(bars->barSets()[0]->at(0), 3.0);
    QCOMPARE(bars->barSets()[0]->at(1), 2.0);
    QCOMPARE(bars->barSets()[1]->at(0), 1.0);
    dlg.OnCommand(MeterCommand::Usage); // the same window again
    QCOMPARE(dlg.UsageWindow(), window.data());
    window->close();
    QTRY_VERIFY(window.isNull());

    dlg.OnCommand(MeterCommand::Exit);
    CMeterDlg& again = w.Start();
    const std::vector<UsageBucket>& rows = again.Model().Usage()->History().Buckets();
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[1].counts, (UsageCounts{2 * kMb, 0, 2000, 0, 2 * kMb}));
}

// The kept usage by application: the tip names today's application that was
// charged most ("기타" is no application), the window's "앱별" tab lists
// today's and the period's.
void TestMeterFiles::tipAndWindowNameTheApplications()
{
    World w;
    WriteText(w.dir.filePath("state/gavelstrand/apps.tsv"),
              "gavelstrand-apps 1\n"
              "2026-12-13\tapt\t90000\t0\t60\t0\t90000\n"
              "2026-12-14\tcurl\t9000\t0\t6\t0\t100\n"
              "2026-12-14\tfirefox\t4000\t0\t3\t0\t4000\n"
              "2026-12-14\t기타\t50000\t0\t40\t0\t50000\n");
    CMeterDlg& dlg = w.Start();
    QVERIFY2(dlg.TrayTipText().endsWith(QStringLiteral("\n오늘 가장 많이 쓴 앱: firefox")),
             qPrintable(dlg.TrayTipText()));
    dlg.OnCommand(MeterCommand::Usage);
    QPointer<CUsageDlg> window = dlg.UsageWindow();
    QVERIFY(window);
    QStringList today;
    for (int r = 0; r < window->TodayApps()->rowCount(); ++r)
        today << window->TodayApps()->item(r, 0)->text();
    QCOMPARE(today, (QStringList{"curl", "firefox", QStringLiteral("기타")}));
    // The count began today: yesterday's "apt" is not in its period.
    QCOMPARE(dlg.Model().State().nPeriodStart, DayFromDate(2026, 12, 14));
    QCOMPARE(window->View().periodApps,
             (std::map<std::string, UsageCounts>{{"curl", {9000, 0, 6, 0, 100}},
                                                 {"firefox", {4000, 0, 3, 0, 4000}},
                                                 {"기타", {50000, 0, 40, 0, 50000}}}));
    window->close();
    QTRY_VERIFY(window.isNull());
}

// The open window follows what the model counts, redrawn at most every
// kUsageRefreshMs on the update tick; a new day becomes a new bar.
void TestMeterFiles::openUsageWindowFollowsTheCount()
{
    constexpr uint64_t kMb = 1024 * 1024;
    World w;
    int64_t steady = 1000;
    w.clock.steady = [&steady] { return steady; };
    CMeterDlg& dlg = w.Start();
    CMeterModel& model = dlg.Model();
    dlg.OnCommand(MeterCommand::Start);
    model.OnDatagram(1 * kMb, PacketDirection::Incoming, IpVersion::V4, 1000);
    dlg.OnCommand(MeterCommand::Usage);
    QPointer<CUsageDlg> window = dlg.UsageWindow();
    QVERIFY(window);
    const auto downBars = [&window] {
        QList<qreal> values;
        auto* bars = qobject_cast<QStackedBarSeries*>(window->PeriodChart()->series().value(0));
        for (int i = 0; bars && i < bars->barSets()[0]->count(); ++i)
            values << bars->barSets()[0]->at(i);
        return values;
    };
    QCOMPARE(downBars(), QList<qreal>{1.0});
    QVERIFY(window->SummaryText().contains(QStringLiteral("지금까지 256원.")));

    // Counted, but the window was drawn less than the interval ago.
    model.OnDatagram(2 * kMb, PacketDirection::Incoming, IpVersion::V4, 2000);
    steady += CMeterDlg::kUsageRefreshMs - 1;
    dlg.OnTimer();
    QCOMPARE(model.Fee(), 768);
    QCOMPARE(downBars(), QList<qreal>{1.0});

    steady += 1;
    dlg.OnTimer();
    QCOMPARE(downBars(), QList<qreal>{3.0});
    QVERIFY2(window->SummaryText().contains(QStringLiteral("지금까지 768원.")),
             qPrintable(window->SummaryText()));
    QCOMPARE(window->TodayChart()->title(), QStringLiteral("오늘 (2026-12-14), 시간마다"));

    // The next day: a second bar, and today's chart is the new day's.
    g_now = QDateTime(QDate(2026, 12, 15), QTime(0, 0, 5));
    model.OnDatagram(1 * kMb, PacketDirection::Incoming, IpVersion::V4, 1000);
    steady += CMeterDlg::kUsageRefreshMs;
    dlg.OnTimer();
    QCOMPARE(downBars(), (QList<qreal>{3.0, 1.0}));
    QCOMPARE(window->TodayChart()->title(), QStringLiteral("오늘 (2026-12-15), 시간마다"));

    // A stop shows at once: the count is 0 again.
    dlg.OnCommand(MeterCommand::Stop);
    QVERIFY2(window->SummaryText().contains(QStringLiteral("지금까지 0원.")),
             qPrintable(window->SummaryText()));
    window->close();
    QTRY_VERIFY(window.isNull());
}

QTEST_MAIN(TestMeterFiles)
#include "tst_meterfiles.moc"
