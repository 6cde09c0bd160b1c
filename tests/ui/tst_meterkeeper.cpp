#include "Capture.h"
#include "DlgSetup.h"
#include "MessageBoxes.h"
#include "MeterDlg.h"
#include "MeterKeeper.h"
#include "TrayMenu.h"
#include "UsageDlg.h"

#include "NotifyingBackend.h"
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
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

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
        CMeterKeeper::SetClock([] { return g_now; });
        SetMessageBoxes(&boxes);
    }
    ~World()
    {
        window.reset();
        SetMessageBoxes(nullptr);
        CMeterKeeper::SetClock(nullptr);
    }
    // Starts the program anew.
    CMeterDlg& Start()
    {
        window.reset();
        window = std::make_unique<CMeterDlg>(std::make_unique<NotifyingBackend>());
        window->OnInitDialog();
        return *window;
    }
    QString StatePath() const { return dir.filePath("state/gavelstrand/state"); }
    QString SettingsPath() const { return dir.filePath("config/gavelstrand/settings.ini"); }
    QString HistoryPath() const { return dir.filePath("state/gavelstrand/history.tsv"); }

    QTemporaryDir dir;
    RecordingMessageBoxes boxes;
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

// The file's inode: a crash-safe rewrite always makes a new one.
ino_t Inode(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Runs fn on the modal dialog as soon as it is open.
void WhenDialogOpens(std::function<void(CDlgSetup*)> fn)
{
    WhenModalOpens<CDlgSetup>(std::move(fn));
}

} // namespace

class TestMeterKeeper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstStartUsesTheBuiltInSettings();
    void settingsSurviveARestart();
    void measurementSurvivesExit_data();
    void measurementSurvivesExit();
    void badFilesGiveOneMessageAndDefaults_data();
    void badFilesGiveOneMessageAndDefaults();
    void billingDayClosesThePeriodAtMidnight();
    void boundaryPassedWhileNotRunningAppliesAtStart();
    void countIsSavedAtMostEveryTenSecondsAndNotWhileIdle();
    void endOfSessionSavesTheCount();
    void allowanceAlertsOncePerPeriod();
    void usageByTheHourAcrossDaysAndRestarts();
};

void TestMeterKeeper::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("gavelstrand"));
}

void TestMeterKeeper::firstStartUsesTheBuiltInSettings()
{
    World w;
    CMeterDlg& dlg = w.Start();
    QVERIFY(dlg.Settings() == MeterSettings{});
    QCOMPARE(dlg.m_nRunState, RUN_STOPPED);
    QVERIFY(dlg.isVisible());
    QVERIFY(w.boxes.shown.isEmpty());
    // Both files exist from the first start on.
    QVERIFY(ReadText(w.StatePath()).contains("period_start=2026-12-14\n"));
    QVERIFY(QFile::exists(w.SettingsPath()));
}

void TestMeterKeeper::settingsSurviveARestart()
{
    World w;
    CMeterDlg& first = w.Start();
    WhenDialogOpens([](CDlgSetup* dlg) {
        dlg->findChild<QLineEdit*>("IDC_UNIT_FEE")->setText("3");
        dlg->findChild<QLineEdit*>("IDC_UNIT_SIZE")->setText("1500");
        dlg->m_cbFeeUpdate->setCurrentIndex(25);
        dlg->m_sliderTransparency->setValue(40);
        dlg->m_captureChoice = {true, false, "wlan0"};
        dlg->findChild<QPushButton*>("IDOK")->click();
    });
    first.OnCommand(ID_TRAY_SETTINGS);
    first.OnCommand(ID_SPEED_SLOW);
    first.OnCommand(ID_TRAY_SHOWMETER); // hides the strip
    const MeterSettings chosen = first.Settings();
    QCOMPARE(chosen.fUnitFee, 3.0f);

    // A crash: no exit command, nothing saved at the end.
    CTrayIcon::SetTrayAvailableProbe([] { return true; });
    CMeterDlg& second = w.Start();
    CTrayIcon::SetTrayAvailableProbe(nullptr);
    QVERIFY(second.Settings() == chosen);
    QCOMPARE(second.m_nUnitSize, 1500);
    QCOMPARE(second.m_nBillingDay, 25);
    QCOMPARE(second.m_nSpeed, SPEED_SLOW);
    QCOMPARE(second.m_captureChoice, (CaptureChoice{true, false, "wlan0"}));
    // The capture opens on the kept choice.
    QCOMPARE(second.Capture().BoundName(), std::string("wlan0"));
    QCOMPARE(qRound(second.windowOpacity() * 100), 40);
    QCOMPARE(second.m_bMeterVisible, 0);
    QVERIFY(!second.isVisible());
    QVERIFY(w.boxes.shown.isEmpty());

    // Without a notification area the hidden strip shows, or it could never
    // be brought back.
    CMeterDlg& third = w.Start();
    QCOMPARE(third.m_bMeterVisible, 1);
    QVERIFY(third.isVisible());
}

void TestMeterKeeper::measurementSurvivesExit_data()
{
    QTest::addColumn<int>("command"); // the last command before the exit
    QTest::addColumn<int>("runState");
    QTest::addColumn<qint64>("units");
    QTest::newRow("running goes on counting") << ID_TRAY_START << RUN_RUNNING << qint64(1234);
    QTest::newRow("paused keeps its count") << ID_TRAY_PAUSE << RUN_PAUSED << qint64(1234);
    QTest::newRow("stopped shows 0") << ID_TRAY_STOP << RUN_STOPPED << qint64(0);
}

void TestMeterKeeper::measurementSurvivesExit()
{
    QFETCH(int, command);
    QFETCH(int, runState);
    QFETCH(qint64, units);

    World w;
    CMeterDlg& first = w.Start();
    first.OnCommand(ID_TRAY_START);
    first.m_nUnits = 1234; // counted meanwhile
    first.m_nCarryBytes = 99;
    first.OnCommand(command);
    first.OnCommand(ID_TRAY_EXIT);
    QCOMPARE(first.m_nUnits, int64_t(0)); // the exit still stops this run

    CMeterDlg& second = w.Start();
    QCOMPARE(second.m_nRunState, runState);
    QCOMPARE(second.m_nUnits, units);
    QCOMPARE(second.m_nCarryBytes, units ? 99 : 0);
    QCOMPARE(second.m_nFee, int(units)); // 1 won a unit, shown from the start
    if (runState == RUN_RUNNING) {
        // Counting goes on: the next tick draws the kept count.
        second.m_nUnits += 10;
        QTRY_COMPARE_WITH_TIMEOUT(second.m_nFee, 1244, 2000);
    }
}

void TestMeterKeeper::badFilesGiveOneMessageAndDefaults_data()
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
    QTest::newRow("newer version")
        << QByteArray(good).replace("state 1", "state 2") << QByteArray() << 1;
    QTest::newRow("huge numbers") << QByteArray(good).replace("units=500",
                                                              "units=18446744073709551616")
                                  << QByteArray() << 1;
    QTest::newRow("and bad settings too")
        << QByteArray("") << QByteArray("[General]\nversion=1\n[meter]\ntransparency=500\n") << 2;
}

void TestMeterKeeper::badFilesGiveOneMessageAndDefaults()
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
    QCOMPARE(dlg.m_nRunState, RUN_STOPPED);
    QCOMPARE(dlg.m_nUnits, int64_t(0));
    QVERIFY(dlg.Settings() == MeterSettings{});

    // Moved aside untouched; fresh files in their place.
    const QStringList aside =
        QDir(QFileInfo(w.StatePath()).absolutePath()).entryList({"state.bad-*"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(ReadText(QFileInfo(w.StatePath()).dir().filePath(aside[0])), state);
    QVERIFY(ReadText(w.StatePath()).startsWith("gavelstrand-state 1\nrun_state=3\n"));

    // The next start is quiet again.
    w.Start();
    QCOMPARE(w.boxes.shown.size(), 1);
}

void TestMeterKeeper::billingDayClosesThePeriodAtMidnight()
{
    World w;
    g_now = QDateTime(QDate(2026, 11, 30), QTime(23, 59, 59));
    CMeterDlg& dlg = w.Start();
    WhenDialogOpens([](CDlgSetup* d) {
        d->m_cbFeeUpdate->setCurrentIndex(1); // "매월 1일"
        d->findChild<QPushButton*>("IDOK")->click();
    });
    dlg.OnCommand(ID_TRAY_SETTINGS);
    dlg.OnCommand(ID_TRAY_START);
    dlg.m_nUnits = 500;
    dlg.m_nCarryBytes = 10;

    g_now = QDateTime(QDate(2026, 12, 1), QTime(0, 0, 0, 500));
    QTRY_COMPARE_WITH_TIMEOUT(dlg.m_nLastPeriodFee, 500, 5000);
    QCOMPARE(dlg.m_nUnits, int64_t(0));
    QCOMPARE(dlg.m_nRunState, RUN_RUNNING);
    QCOMPARE(ReadText(w.HistoryPath()), QByteArray("2026-11-30\t2026-11-30\t500\t2048010\t500\n"));
    QVERIFY(ReadText(w.StatePath()).contains("period_start=2026-12-01\nlast_period_fee=500\n"));
    QVERIFY(dlg.TrayTipText().contains(QStringLiteral("지난 기간 500원")));
}

void TestMeterKeeper::boundaryPassedWhileNotRunningAppliesAtStart()
{
    World w;
    g_now = QDateTime(QDate(2026, 10, 10), QTime(12, 0));
    {
        CMeterDlg& dlg = w.Start();
        dlg.m_nBillingDay = 5;
        dlg.OnCommand(ID_TRAY_START); // saves the billing day too
        dlg.m_nUnits = 77;
        dlg.OnCommand(ID_TRAY_PAUSE);
        dlg.OnCommand(ID_TRAY_EXIT);
    }
    g_now = QDateTime(QDate(2026, 12, 20), QTime(9, 0));
    CMeterDlg& dlg = w.Start();
    QCOMPARE(ReadText(w.HistoryPath()), QByteArray("2026-10-10\t2026-11-04\t77\t315392\t77\n"));
    QCOMPARE(dlg.m_nRunState, RUN_PAUSED);
    QCOMPARE(dlg.m_nUnits, int64_t(0));
    QVERIFY(ReadText(w.StatePath()).contains("period_start=2026-12-05\n"));
    QVERIFY(w.boxes.shown.isEmpty());
}

void TestMeterKeeper::countIsSavedAtMostEveryTenSecondsAndNotWhileIdle()
{
    World w;
    CMeterDlg& dlg = w.Start();
    dlg.OnCommand(ID_TRAY_START); // a state change: saved at once
    QVERIFY(ReadText(w.StatePath()).contains("run_state=1\nunits=0\n"));
    const ino_t started = Inode(w.StatePath());

    // Ticks without traffic write nothing.
    for (int i = 0; i < 5; ++i)
        dlg.OnTimer();
    QCOMPARE(Inode(w.StatePath()), started);

    // Traffic within 10 s of the last save waits for the 10 s to pass.
    dlg.m_nUnits = 5;
    dlg.OnTimer();
    dlg.m_nUnits = 9;
    dlg.OnTimer();
    QCOMPARE(Inode(w.StatePath()), started);
    QTRY_VERIFY_WITH_TIMEOUT(ReadText(w.StatePath()).contains("units=9\n"), 12000);
    const ino_t counted = Inode(w.StatePath());
    QVERIFY(counted != started);

    // Idle again: no more writes.
    QTest::qWait(200);
    dlg.OnTimer();
    QCOMPARE(Inode(w.StatePath()), counted);
}

void TestMeterKeeper::endOfSessionSavesTheCount()
{
    World w;
    CMeterDlg& dlg = w.Start();
    dlg.OnCommand(ID_TRAY_START);
    dlg.m_nUnits = 321;
    dlg.OnTimer(); // within 10 s of the start: not written yet
    QVERIFY(!ReadText(w.StatePath()).contains("units=321\n"));
    // The application's own signal, as quit() emits it.
    QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
    QVERIFY(ReadText(w.StatePath()).contains("run_state=1\nunits=321\n"));
}

void TestMeterKeeper::allowanceAlertsOncePerPeriod()
{
    World w;
    CMeterDlg& dlg = w.Start();
    dlg.m_nFeeMode = FEE_BASE_PACKAGE;
    dlg.m_nBaseUnits = 100;
    dlg.m_nBaseFee = 1000;
    dlg.m_fUnitFee = 10.0f;
    dlg.OnCommand(ID_TRAY_START);
    QSignalSpy alerts(&dlg.m_keeper, &CMeterKeeper::alert);
    // Without a notification area each alert is a line on stderr.
    QTest::ignoreMessage(QtWarningMsg, "gavelstrand: 기본 패킷의 80%를 썼습니다: 80 / 100 패킷.");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("기본 패킷 100개를 모두 썼습니다"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("2배를 넘었습니다: 2000원"));
    // 50 units on the period's first day head far past the base fee.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("이대로 쓰면 이번 기간 요금이 예상 [0-9]+원으로 "
                                            "기본 요금 1000원을 넘습니다"));
    for (qint64 units : {50, 80, 81, 100, 150, 199, 200}) {
        dlg.m_nUnits = units;
        dlg.OnTimer();
    }
    QCOMPARE(alerts.size(), 4);
    QCOMPARE(alerts[0][0].toString(), QStringLiteral("Gavelstrand"));

    // A restart remembers what was said; a stop starts afresh.
    dlg.OnCommand(ID_TRAY_EXIT);
    CMeterDlg& again = w.Start();
    QSignalSpy after(&again.m_keeper, &CMeterKeeper::alert);
    again.OnTimer();
    QCOMPARE(after.size(), 0);
    again.OnCommand(ID_TRAY_STOP);
    again.OnCommand(ID_TRAY_START);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("80%를 썼습니다"));
    again.m_nUnits = 85;
    again.OnTimer();
    QCOMPARE(after.size(), 1);
}

// Traffic counted on two days shows as two bars in the usage window; the tip
// and the window give the same projection; the hours survive a restart.
void TestMeterKeeper::usageByTheHourAcrossDaysAndRestarts()
{
    constexpr uint64_t kMb = 1024 * 1024;
    World w;
    CMeterDlg& dlg = w.Start();
    dlg.m_nDirection = DIR_DOWNLOAD;
    dlg.OnCommand(ID_TRAY_START);
    dlg.OnDatagram(3 * kMb, PacketDirection::Incoming, IpVersion::V4, 3000);
    dlg.OnDatagram(1 * kMb, PacketDirection::Outgoing, IpVersion::V4, 1000);
    dlg.OnDatagram(5 * kMb, PacketDirection::OtherHost, IpVersion::V4, 5000);
    dlg.OnTimer();
    const QString usagePath = w.dir.filePath("state/gavelstrand/usage.tsv");
    QVERIFY(!ReadText(usagePath).contains("2026-12-14 10")); // the hour goes on
    g_now = QDateTime(QDate(2026, 12, 15), QTime(9, 30));
    dlg.OnDatagram(2 * kMb, PacketDirection::Incoming, IpVersion::V4, 2000);
    dlg.OnTimer(); // the 10 o'clock hour has ended
    QCOMPARE(ReadText(usagePath), QByteArray("gavelstrand-usage 1\n"
                                             "2026-12-14 10\t3145728\t1048576\t3000\t1000\t"
                                             "3145728\n"));
    QCOMPARE(dlg.m_nUnits, int64_t(5 * kMb / 4096));

    // One rule for the tip and the window.
    const FeeProjection p = dlg.m_keeper.Projection();
    const LocalSeconds now = CMeterKeeper::LocalNow();
    QCOMPARE(p, ProjectNow(dlg.m_keeper.Usage().History(), dlg.Settings(), dlg.m_nUnits,
                           dlg.m_nPeriodStart, now));
    // 1280 units in the first 33.5 hours of a 30-day period, and as many
    // again for every 33.5 hours left.
    QCOMPARE(p.nFeeAtPeriodRate, int32_t(1280 + 1280.0 * (30 * 24 - 33.5) / 33.5));
    QCOMPARE(dlg.TrayTipText(),
             QStringLiteral("Gavelstrand\n1280원, 예상 %1원").arg(p.nFeeAtPeriodRate));

    dlg.OnCommand(ID_TRAY_USAGE);
    QPointer<CUsageDlg> window = dlg.UsageWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->SummaryText().contains(QStringLiteral("예상 %1원").arg(p.nFeeAtPeriodRate)));
    auto* bars = qobject_cast<QStackedBarSeries*>(window->PeriodChart()->series().value(0));
    QVERIFY(bars);
    QCOMPARE(bars->barSets()[0]->count(), 2);
    QCOMPARE(bars->barSets()[0]->at(0), 3.0);
    QCOMPARE(bars->barSets()[0]->at(1), 2.0);
    QCOMPARE(bars->barSets()[1]->at(0), 1.0);
    dlg.OnCommand(ID_TRAY_USAGE); // the same window again
    QCOMPARE(dlg.UsageWindow(), window.data());
    window->close();
    QTRY_VERIFY(window.isNull());

    dlg.OnCommand(ID_TRAY_EXIT);
    CMeterDlg& again = w.Start();
    const std::vector<UsageBucket>& rows = again.m_keeper.Usage().History().Buckets();
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[1].counts, (UsageCounts{2 * kMb, 0, 2000, 0, 2 * kMb}));
}

QTEST_MAIN(TestMeterKeeper)
#include "tst_meterkeeper.moc"
