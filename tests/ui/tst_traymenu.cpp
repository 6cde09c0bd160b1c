/*
 * Tests CTrayMenu, which builds its QMenu once and sets its items' texts, enabled state, check
 * marks and default from a CMeterModel. It does this when constructed and again each time the menu
 * emits aboutToShow. Each test sets the run state, the speed and the strip's visibility on a
 * ModelWorld model, builds the tray menu, and reads the items back through ActionFor, which maps a
 * MeterCommand to its QAction. Each item's data holds its command's number. Triggering an item
 * only emits commandChosen with that command: the menu never writes to the model, so its marks
 * change only when the model does and the menu is marked again.
 */
#include "TrayMenu.h"

#include "../meter/FakePorts.h"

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
    void marksFollowTheModelAtEachShowing();
    void itemsReportTheirCommands();
    void openMenuShowsCurrentMarks();
};

namespace {

// Sets what the menu marks: run state, speed, whether the strip is shown.
void Mark(CMeterModel& model, int runState, int speed, int visible)
{
    // State and settings are edited separately; Mark touches only the three fields the menu reads
    // and leaves the rest of the model as ModelWorld made it.
    EditState(model, [&](MeterState& s) { s.nRunState = runState; });
    EditSettings(model, [&](MeterSettings& s) {
        s.nSpeed = speed;
        s.bMeterVisible = visible;
    });
}

// The model as nothing marks it: no known state or speed, strip hidden.
void Unmarked(CMeterModel& model)
{
    // 0 and 9 match none of the run states or speeds used in marks_data, so no item is greyed or
    // checked (see the last row of marks_data).
    Mark(model, 0, 9, 0);
}

// Renders an action as "-" for a separator, "title >" for a submenu entry, and otherwise "number
// text", where the number is the command stored in the action's data. This lets the whole layout
// be compared as one list.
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
    ModelWorld w;
    CMeterModel& record = *w.model;
    Unmarked(record);
    CTrayMenu tray(record);
    QMenu* menu = tray.Menu();
    QVERIFY(menu);

    QStringList shape;
    for (const QAction* action : menu->actions())
        shape << Shape(action);
    // The pause text with a space before &P is the one the item carries while enabled; a greyed
    // pause item carries the text without it (see marks_data).
    const QStringList expected = {
        "0 계량기 보기 (&O)",   "-", "1 계측 시작하기 (&S)", "2 계측 일시중지 ( &P)",
        "3 계측 종료하기 (&E)", "-", "업데이트 속도 (&U) >", "10 사용량 보기",
        "7 설정하기",           "-", "9 종료하기 (&X)"};
    QCOMPARE(shape, expected);
    // The first item, the one that shows the meter, is the default (bold) action.
    QCOMPARE(menu->defaultAction(), menu->actions().first());

    // Index 6 is the speed submenu's entry in the list above.
    QMenu* speeds = menu->actions()[6]->menu();
    QStringList speedShape;
    for (const QAction* action : speeds->actions())
        speedShape << Shape(action);
    QCOMPARE(speedShape, (QStringList{"4 느림", "5 보통", "6 빠름"}));

    // In the unmarked model every plain item is enabled and unchecked, and ActionFor maps each
    // item's stored number back to that same action.
    for (QAction* action : menu->actions() + speeds->actions()) {
        if (action->isSeparator() || action->menu())
            continue;
        QVERIFY2(action->isEnabled(), qPrintable(action->text()));
        QVERIFY2(!action->isChecked(), qPrintable(action->text()));
        QCOMPARE(tray.ActionFor(MeterCommand(action->data().toInt())), action);
    }
    // Only the speeds can carry a check mark.
    QVERIFY(speeds->actions()[0]->isCheckable());
    // Index 2 is the start item, which is not checkable.
    QVERIFY(!menu->actions()[2]->isCheckable());
    // About has no tray item, so ActionFor returns null for it.
    QVERIFY(!tray.ActionFor(MeterCommand::About)); // only in the strip's own menu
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

    // The first item reads as hide while the strip is visible and as show while it is hidden.
    const QString hide = "계량기 감추기 (&H)", show = "계량기 보기 (&O)";
    const QString pauseRes = "계측 일시중지 ( &P)", pauseGray = "계측 일시중지 (&P)";
    // Stopped: start is enabled, while pause and stop are greyed.
    QTest::newRow("start-up") << RUN_STOPPED << SPEED_FAST << 1 << hide << false << pauseGray
                              << true << true << "001"
                              << "보통";
    // Running: start is greyed, while pause and stop are enabled.
    QTest::newRow("running") << RUN_RUNNING << SPEED_FAST << 1 << hide << true << pauseRes << false
                             << false << "001"
                             << "보통";
    // Paused: start and stop are enabled, while pause is greyed with the unspaced text.
    QTest::newRow("paused") << RUN_PAUSED << SPEED_FAST << 1 << hide << false << pauseGray << true
                            << false << "001"
                            << "보통";
    // The normal speed item takes a different text while it is the checked speed.
    QTest::newRow("normal speed") << RUN_RUNNING << SPEED_NORMAL << 1 << hide << true << pauseRes
                                  << false << false << "010"
                                  << "중간";
    QTest::newRow("slow speed") << RUN_STOPPED << SPEED_SLOW << 1 << hide << false << pauseGray
                                << true << true << "100"
                                << "보통";
    QTest::newRow("hidden strip") << RUN_STOPPED << SPEED_FAST << 0 << show << false << pauseGray
                                  << true << true << "001"
                                  << "보통";
    // With no known state nothing is greyed, pause carries its enabled text, and no speed is
    // checked.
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

    ModelWorld w;
    CMeterModel& record = *w.model;
    Mark(record, runState, speed, visible);
    // The marks are already set by the constructor, with no aboutToShow needed.
    CTrayMenu tray(record);

    QAction* showItem = tray.ActionFor(MeterCommand::ShowMeter);
    QCOMPARE(showItem->text(), showText);
    QVERIFY(showItem->isEnabled());
    // The show item stays the default whatever text it carries.
    QCOMPARE(tray.Menu()->defaultAction(), showItem); // bold in every state
    QCOMPARE(!tray.ActionFor(MeterCommand::Start)->isEnabled(), startGrayed);
    QCOMPARE(tray.ActionFor(MeterCommand::Start)->text(), QStringLiteral("계측 시작하기 (&S)"));
    QCOMPARE(tray.ActionFor(MeterCommand::Pause)->text(), pauseText);
    QCOMPARE(!tray.ActionFor(MeterCommand::Pause)->isEnabled(), pauseGrayed);
    QCOMPARE(!tray.ActionFor(MeterCommand::Stop)->isEnabled(), stopGrayed);
    QCOMPARE(tray.ActionFor(MeterCommand::Stop)->text(), QStringLiteral("계측 종료하기 (&E)"));
    QString checked;
    for (MeterCommand id :
         {MeterCommand::SpeedSlow, MeterCommand::SpeedNormal, MeterCommand::SpeedFast}) {
        // Builds a 0/1 string in slow, normal, fast order to compare with the data column.
        checked += tray.ActionFor(id)->isChecked() ? '1' : '0';
        QVERIFY(tray.ActionFor(id)->isEnabled()); // a checked speed stays enabled
    }
    QCOMPARE(checked, checkedSpeeds);
    QCOMPARE(tray.ActionFor(MeterCommand::SpeedNormal)->text(), normalText);
    for (MeterCommand id : {MeterCommand::Usage, MeterCommand::Settings, MeterCommand::Exit})
        QVERIFY(tray.ActionFor(id)->isEnabled() && !tray.ActionFor(id)->isChecked());
}

void TestTrayMenu::marksFollowTheModelAtEachShowing()
{
    ModelWorld w;
    CMeterModel& record = *w.model;
    Mark(record, RUN_RUNNING, SPEED_NORMAL, 1);
    CTrayMenu tray(record);
    // These marks come from the constructor.
    QVERIFY(!tray.ActionFor(MeterCommand::Start)->isEnabled());
    QVERIFY(tray.ActionFor(MeterCommand::SpeedNormal)->isChecked());

    // The model changes; the menu is built once and marked again as it opens,
    // and nothing of the earlier marks carries over.
    Mark(record, RUN_PAUSED, SPEED_SLOW, 0);
    // Emitting aboutToShow stands for the menu opening; the handler reads the model afresh.
    emit tray.Menu()->aboutToShow();
    QVERIFY(tray.ActionFor(MeterCommand::Start)->isEnabled());
    QVERIFY(!tray.ActionFor(MeterCommand::Pause)->isEnabled());
    QCOMPARE(tray.ActionFor(MeterCommand::Pause)->text(), QStringLiteral("계측 일시중지 (&P)"));
    QVERIFY(tray.ActionFor(MeterCommand::Stop)->isEnabled());
    // Normal is unchecked, and its text goes back to the plain form because it is no longer the
    // checked speed.
    QVERIFY(!tray.ActionFor(MeterCommand::SpeedNormal)->isChecked());
    QCOMPARE(tray.ActionFor(MeterCommand::SpeedNormal)->text(), QStringLiteral("보통"));
    QVERIFY(tray.ActionFor(MeterCommand::SpeedSlow)->isChecked());
    QCOMPARE(tray.ActionFor(MeterCommand::ShowMeter)->text(), QStringLiteral("계량기 보기 (&O)"));

    // Only the run state changes; speed and visibility keep the values set above.
    EditState(record, [](MeterState& s) { s.nRunState = RUN_RUNNING; });
    emit tray.Menu()->aboutToShow();
    // Running again, the pause item gets back its enabled text.
    QCOMPARE(tray.ActionFor(MeterCommand::Pause)->text(), QStringLiteral("계측 일시중지 ( &P)"));
    QVERIFY(tray.ActionFor(MeterCommand::Pause)->isEnabled());
}

void TestTrayMenu::itemsReportTheirCommands()
{
    ModelWorld w;
    CMeterModel& record = *w.model;
    CTrayMenu tray(record);
    QSignalSpy chosen(&tray, &CTrayMenu::commandChosen);
    const QList<MeterCommand> commands = {MeterCommand::ShowMeter, MeterCommand::Start,
                                          MeterCommand::Pause,     MeterCommand::Stop,
                                          MeterCommand::SpeedSlow, MeterCommand::SpeedNormal,
                                          MeterCommand::SpeedFast, MeterCommand::Usage,
                                          MeterCommand::Settings,  MeterCommand::Exit};
    for (MeterCommand id : commands) {
        QAction* action = tray.ActionFor(id);
        // Enabling first matters because QAction::trigger does nothing on a disabled action, and
        // some items are greyed in the default model.
        action->setEnabled(true);
        action->trigger();
    }
    // One signal per trigger, arriving in the order triggered.
    QCOMPARE(chosen.count(), commands.size());
    for (int i = 0; i < commands.size(); ++i)
        QCOMPARE(chosen[i][0].value<MeterCommand>(), commands[i]);
    // A click on a speed does not move the check mark by itself: the model
    // still says fast until the window changes it.
    QVERIFY(tray.ActionFor(MeterCommand::SpeedFast)->isChecked());
    QVERIFY(!tray.ActionFor(MeterCommand::SpeedSlow)->isChecked());
    QVERIFY(!tray.ActionFor(MeterCommand::SpeedNormal)->isChecked());
}

void TestTrayMenu::openMenuShowsCurrentMarks()
{
    ModelWorld w;
    CMeterModel& record = *w.model;
    CTrayMenu tray(record);
    // The state changes after construction, so only the marking done on opening can grey the start
    // item.
    EditState(record, [](MeterState& s) { s.nRunState = RUN_RUNNING; });
    QSignalSpy chosen(&tray, &CTrayMenu::commandChosen);
    // popup emits aboutToShow before the menu appears.
    tray.Menu()->popup(QPoint(10, 10));
    QVERIFY(tray.Menu()->isVisible());
    QVERIFY(!tray.ActionFor(MeterCommand::Start)->isEnabled()); // marked as it opened
    // Escape dismisses it and sends nothing.
    QTest::keyClick(tray.Menu(), Qt::Key_Escape);
    // QTRY_VERIFY keeps running the event loop until the key press has closed the menu.
    QTRY_VERIFY(!tray.Menu()->isVisible());
    // Dismissing the menu must not trigger any item.
    QCOMPARE(chosen.count(), 0);
}

QTEST_MAIN(TestTrayMenu)
#include "tst_traymenu.moc"
