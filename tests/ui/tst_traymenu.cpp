#include "MeterRecord.h"
#include "TrayMenu.h"

#include "../meter/FakeMeterHost.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

class TestTrayMenu : public QObject
{
    Q_OBJECT

private slots:
    void builtFromTheTable();
    void marks_data();
    void marks();
    void marksFollowTheRecordAtEachShowing();
    void itemsReportTheirCommands();
    void openMenuShowsCurrentMarks();
};

namespace {

// The record as nothing marks it: no known state or speed, strip hidden.
void Unmarked(CMeterRecord& record)
{
    record.m_nRunState = 0;
    record.m_nSpeed = 9;
    record.m_bMeterVisible = 0;
}

QString Shape(const QAction* action)
{
    if (action->isSeparator())
        return QStringLiteral("-");
    if (action->menu())
        return action->menu()->title() + QStringLiteral(" >");
    return QStringLiteral("%1 %2").arg(action->data().toInt()).arg(action->text());
}

} // namespace

void TestTrayMenu::builtFromTheTable()
{
    FakeMeterHost host;
    CMeterRecord record(&host);
    Unmarked(record);
    CTrayMenu tray(record);
    QMenu* menu = tray.Menu();
    QVERIFY(menu);

    QStringList shape;
    for (const QAction* action : menu->actions())
        shape << Shape(action);
    const QStringList expected = {
        "32772 계량기 보기 (&O)",   "-", "32777 계측 시작하기 (&S)", "32790 계측 일시중지 ( &P)",
        "32778 계측 종료하기 (&E)", "-", "업데이트 속도 (&U) >",     "32791 사용량 보기",
        "32788 설정하기",           "-", "32774 종료하기 (&X)"};
    QCOMPARE(shape, expected);
    QCOMPARE(menu->defaultAction(), menu->actions().first());

    QMenu* speeds = menu->actions()[6]->menu();
    QStringList speedShape;
    for (const QAction* action : speeds->actions())
        speedShape << Shape(action);
    QCOMPARE(speedShape, (QStringList{"32785 느림", "32786 보통", "32787 빠름"}));

    for (QAction* action : menu->actions() + speeds->actions()) {
        if (action->isSeparator() || action->menu())
            continue;
        QVERIFY2(action->isEnabled(), qPrintable(action->text()));
        QVERIFY2(!action->isChecked(), qPrintable(action->text()));
        QCOMPARE(tray.ActionFor(action->data().toInt()), action);
    }
    // Only the speeds can carry a check mark.
    QVERIFY(speeds->actions()[0]->isCheckable());
    QVERIFY(!menu->actions()[2]->isCheckable());
    QVERIFY(!tray.ActionFor(4711));
}

void TestTrayMenu::marks_data()
{
    QTest::addColumn<int>("runState");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("visible");
    QTest::addColumn<QString>("showText");
    QTest::addColumn<bool>("startGrayed");
    QTest::addColumn<QString>("pauseText");
    QTest::addColumn<bool>("pauseGrayed");
    QTest::addColumn<bool>("stopGrayed");
    QTest::addColumn<QString>("checkedSpeeds"); // S N F, '1' when checked
    QTest::addColumn<QString>("normalText");

    const QString hide = "계량기 감추기 (&H)", show = "계량기 보기 (&O)";
    const QString pauseRes = "계측 일시중지 ( &P)", pauseGray = "계측 일시중지 (&P)";
    QTest::newRow("start-up") << RUN_STOPPED << SPEED_FAST << 1 << hide << false << pauseGray
                              << true << true << "001"
                              << "보통";
    QTest::newRow("running") << RUN_RUNNING << SPEED_FAST << 1 << hide << true << pauseRes << false
                             << false << "001"
                             << "보통";
    QTest::newRow("paused") << RUN_PAUSED << SPEED_FAST << 1 << hide << false << pauseGray << true
                            << false << "001"
                            << "보통";
    QTest::newRow("normal speed") << RUN_RUNNING << SPEED_NORMAL << 1 << hide << true << pauseRes
                                  << false << false << "010"
                                  << "중간";
    QTest::newRow("slow speed") << RUN_STOPPED << SPEED_SLOW << 1 << hide << false << pauseGray
                                << true << true << "100"
                                << "보통";
    QTest::newRow("hidden strip") << RUN_STOPPED << SPEED_FAST << 0 << show << false << pauseGray
                                  << true << true << "001"
                                  << "보통";
    QTest::newRow("unknown speed and state")
        << 0 << 9 << 1 << hide << false << pauseRes << false << false << "000"
        << "보통";
}

void TestTrayMenu::marks()
{
    QFETCH(int, runState);
    QFETCH(int, speed);
    QFETCH(int, visible);
    QFETCH(QString, showText);
    QFETCH(bool, startGrayed);
    QFETCH(QString, pauseText);
    QFETCH(bool, pauseGrayed);
    QFETCH(bool, stopGrayed);
    QFETCH(QString, checkedSpeeds);
    QFETCH(QString, normalText);

    FakeMeterHost host;
    CMeterRecord record(&host);
    record.m_nRunState = runState;
    record.m_nSpeed = speed;
    record.m_bMeterVisible = visible;
    CTrayMenu tray(record);

    QAction* showItem = tray.ActionFor(ID_TRAY_SHOWMETER);
    QCOMPARE(showItem->text(), showText);
    QVERIFY(showItem->isEnabled());
    QCOMPARE(tray.Menu()->defaultAction(), showItem); // bold in every state
    QCOMPARE(!tray.ActionFor(ID_TRAY_START)->isEnabled(), startGrayed);
    QCOMPARE(tray.ActionFor(ID_TRAY_START)->text(), QStringLiteral("계측 시작하기 (&S)"));
    QCOMPARE(tray.ActionFor(ID_TRAY_PAUSE)->text(), pauseText);
    QCOMPARE(!tray.ActionFor(ID_TRAY_PAUSE)->isEnabled(), pauseGrayed);
    QCOMPARE(!tray.ActionFor(ID_TRAY_STOP)->isEnabled(), stopGrayed);
    QCOMPARE(tray.ActionFor(ID_TRAY_STOP)->text(), QStringLiteral("계측 종료하기 (&E)"));
    QString checked;
    for (int id : {ID_SPEED_SLOW, ID_SPEED_NORMAL, ID_SPEED_FAST}) {
        checked += tray.ActionFor(id)->isChecked() ? '1' : '0';
        QVERIFY(tray.ActionFor(id)->isEnabled()); // a checked speed stays enabled
    }
    QCOMPARE(checked, checkedSpeeds);
    QCOMPARE(tray.ActionFor(ID_SPEED_NORMAL)->text(), normalText);
    for (int id : {ID_TRAY_SETTINGS, ID_TRAY_EXIT})
        QVERIFY(tray.ActionFor(id)->isEnabled() && !tray.ActionFor(id)->isChecked());
}

void TestTrayMenu::marksFollowTheRecordAtEachShowing()
{
    FakeMeterHost host;
    CMeterRecord record(&host);
    record.m_nRunState = RUN_RUNNING;
    record.m_nSpeed = SPEED_NORMAL;
    record.m_bMeterVisible = 1;
    CTrayMenu tray(record);
    QVERIFY(!tray.ActionFor(ID_TRAY_START)->isEnabled());
    QVERIFY(tray.ActionFor(ID_SPEED_NORMAL)->isChecked());

    // The record changes; the menu is built once and marked again as it opens,
    // and nothing of the earlier marks carries over.
    record.m_nRunState = RUN_PAUSED;
    record.m_nSpeed = SPEED_SLOW;
    record.m_bMeterVisible = 0;
    emit tray.Menu()->aboutToShow();
    QVERIFY(tray.ActionFor(ID_TRAY_START)->isEnabled());
    QVERIFY(!tray.ActionFor(ID_TRAY_PAUSE)->isEnabled());
    QCOMPARE(tray.ActionFor(ID_TRAY_PAUSE)->text(), QStringLiteral("계측 일시중지 (&P)"));
    QVERIFY(tray.ActionFor(ID_TRAY_STOP)->isEnabled());
    QVERIFY(!tray.ActionFor(ID_SPEED_NORMAL)->isChecked());
    QCOMPARE(tray.ActionFor(ID_SPEED_NORMAL)->text(), QStringLiteral("보통"));
    QVERIFY(tray.ActionFor(ID_SPEED_SLOW)->isChecked());
    QCOMPARE(tray.ActionFor(ID_TRAY_SHOWMETER)->text(), QStringLiteral("계량기 보기 (&O)"));

    record.m_nRunState = RUN_RUNNING;
    emit tray.Menu()->aboutToShow();
    QCOMPARE(tray.ActionFor(ID_TRAY_PAUSE)->text(), QStringLiteral("계측 일시중지 ( &P)"));
    QVERIFY(tray.ActionFor(ID_TRAY_PAUSE)->isEnabled());
}

void TestTrayMenu::itemsReportTheirCommands()
{
    FakeMeterHost host;
    CMeterRecord record(&host);
    CTrayMenu tray(record);
    QSignalSpy chosen(&tray, &CTrayMenu::commandChosen);
    const QList<int> commands = {ID_TRAY_SHOWMETER, ID_TRAY_START,    ID_TRAY_PAUSE,
                                 ID_TRAY_STOP,      ID_SPEED_SLOW,    ID_SPEED_NORMAL,
                                 ID_SPEED_FAST,     ID_TRAY_SETTINGS, ID_TRAY_EXIT};
    for (int id : commands) {
        QAction* action = tray.ActionFor(id);
        action->setEnabled(true);
        action->trigger();
    }
    QCOMPARE(chosen.count(), commands.size());
    for (int i = 0; i < commands.size(); ++i)
        QCOMPARE(chosen[i][0].toInt(), commands[i]);
    // A click on a speed does not move the check mark by itself: the record
    // still says fast until the window changes it.
    QVERIFY(tray.ActionFor(ID_SPEED_FAST)->isChecked());
    QVERIFY(!tray.ActionFor(ID_SPEED_SLOW)->isChecked());
    QVERIFY(!tray.ActionFor(ID_SPEED_NORMAL)->isChecked());
}

void TestTrayMenu::openMenuShowsCurrentMarks()
{
    FakeMeterHost host;
    CMeterRecord record(&host);
    CTrayMenu tray(record);
    record.m_nRunState = RUN_RUNNING;
    QSignalSpy chosen(&tray, &CTrayMenu::commandChosen);
    tray.Menu()->popup(QPoint(10, 10));
    QVERIFY(tray.Menu()->isVisible());
    QVERIFY(!tray.ActionFor(ID_TRAY_START)->isEnabled()); // marked as it opened
    // Escape dismisses it and sends nothing.
    QTest::keyClick(tray.Menu(), Qt::Key_Escape);
    QTRY_VERIFY(!tray.Menu()->isVisible());
    QCOMPARE(chosen.count(), 0);
}

QTEST_MAIN(TestTrayMenu)
#include "tst_traymenu.moc"
