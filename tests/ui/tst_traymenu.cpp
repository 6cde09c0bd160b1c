#include "MenuResource.h"
#include "MeterRecord.h"
#include "TrayMenu.h"

#include "../meter/FakeMeterHost.h"

#include <QMenu>
#include <QTest>

class TestTrayMenu : public QObject
{
    Q_OBJECT

private slots:
    void resourceAsShipped();
    void marks_data();
    void marks();
    void builtMenuCarriesTheMarks();
    void malformedDescriptions_data();
    void malformedDescriptions();
};

struct Mark
{
    QString text;
    bool grayed;
    bool checked;
};

static Mark MarkOf(const MenuItem& menu, int id)
{
    const MenuItem* item = FindMenuItem(menu, id);
    return item ? Mark{item->text, item->grayed, item->checked} : Mark{QStringLiteral("<missing>"), false, false};
}

void TestTrayMenu::resourceAsShipped()
{
    std::optional<MenuItem> bar = LoadMenuResource(IDR_TRAYMENU);
    QVERIFY(bar);
    QCOMPARE(bar->children.size(), size_t(1));
    const MenuItem& popup = bar->children.front();
    QCOMPARE(popup.text, QStringLiteral("TrayMenu"));

    QStringList shape;
    for (const MenuItem& item : popup.children) {
        if (item.kind == MenuItem::Separator)
            shape << QStringLiteral("-");
        else if (item.kind == MenuItem::Popup)
            shape << item.text + QStringLiteral(" >");
        else
            shape << QStringLiteral("%1 %2").arg(item.id).arg(item.text);
    }
    const QStringList expected = {
        "32772 계량기 보기 (&O)", "-", "32777 계측 시작하기 (&S)", "32790 계측 일시중지 ( &P)",
        "32778 계측 종료하기 (&E)", "-", "업데이트 속도 (&U) >", "32788 설정하기", "-",
        "32774 종료하기 (&X)"};
    QCOMPARE(shape, expected);

    const MenuItem& speeds = popup.children[6];
    QCOMPARE(speeds.children.size(), size_t(3));
    QCOMPARE(MarkOf(speeds, ID_SPEED_SLOW).text, QStringLiteral("느림"));
    QCOMPARE(MarkOf(speeds, ID_SPEED_NORMAL).text, QStringLiteral("보통"));
    QCOMPARE(MarkOf(speeds, ID_SPEED_FAST).text, QStringLiteral("빠름"));
    QVERIFY(!LoadMenuResource(4711));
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
    QTest::newRow("start-up") << RUN_STOPPED << SPEED_FAST << 1 << hide << false << pauseGray << true << true << "001" << "보통";
    QTest::newRow("running") << RUN_RUNNING << SPEED_FAST << 1 << hide << true << pauseRes << false << false << "001" << "보통";
    QTest::newRow("paused") << RUN_PAUSED << SPEED_FAST << 1 << hide << false << pauseGray << true << false << "001" << "보통";
    QTest::newRow("normal speed") << RUN_RUNNING << SPEED_NORMAL << 1 << hide << true << pauseRes << false << false << "010" << "중간";
    QTest::newRow("slow speed") << RUN_STOPPED << SPEED_SLOW << 1 << hide << false << pauseGray << true << true << "100" << "보통";
    QTest::newRow("hidden strip") << RUN_STOPPED << SPEED_FAST << 0 << show << false << pauseGray << true << true << "001" << "보통";
    QTest::newRow("unknown speed and state") << 0 << 9 << 1 << hide << false << pauseRes << false << false << "000" << "보통";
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

    std::optional<MenuItem> bar = LoadMenuResource(IDR_TRAYMENU);
    QVERIFY(bar);
    MenuItem& popup = bar->children.front();
    CTrayMenu::MarkFromRecord(popup, record);

    QCOMPARE(MarkOf(popup, ID_TRAY_SHOWMETER).text, showText);
    QVERIFY(!MarkOf(popup, ID_TRAY_SHOWMETER).grayed);
    QCOMPARE(MarkOf(popup, ID_TRAY_START).grayed, startGrayed);
    QCOMPARE(MarkOf(popup, ID_TRAY_START).text, QStringLiteral("계측 시작하기 (&S)"));
    QCOMPARE(MarkOf(popup, ID_TRAY_PAUSE).text, pauseText);
    QCOMPARE(MarkOf(popup, ID_TRAY_PAUSE).grayed, pauseGrayed);
    QCOMPARE(MarkOf(popup, ID_TRAY_STOP).grayed, stopGrayed);
    QString checked;
    for (int id : {ID_SPEED_SLOW, ID_SPEED_NORMAL, ID_SPEED_FAST})
        checked += MarkOf(popup, id).checked ? '1' : '0';
    QCOMPARE(checked, checkedSpeeds);
    QCOMPARE(MarkOf(popup, ID_SPEED_NORMAL).text, normalText);
}

void TestTrayMenu::builtMenuCarriesTheMarks()
{
    FakeMeterHost host;
    CMeterRecord record(&host);
    record.m_nRunState = RUN_RUNNING;
    record.m_nSpeed = SPEED_NORMAL;
    std::optional<MenuItem> bar = LoadMenuResource(IDR_TRAYMENU);
    QVERIFY(bar);
    CTrayMenu::MarkFromRecord(bar->children.front(), record);
    std::unique_ptr<QMenu> menu(BuildQMenu(bar->children.front(), 0, nullptr));

    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 10);
    QCOMPARE(menu->defaultAction(), actions[0]);
    QCOMPARE(actions[0]->text(), QStringLiteral("계량기 감추기 (&H)"));
    QCOMPARE(actions[0]->data().toInt(), ID_TRAY_SHOWMETER);
    QVERIFY(actions[1]->isSeparator());
    QVERIFY(!actions[2]->isEnabled()); // start, grayed while running
    QVERIFY(actions[3]->isEnabled());
    QMenu* speeds = actions[6]->menu();
    QVERIFY(speeds);
    QCOMPARE(speeds->title(), QStringLiteral("업데이트 속도 (&U)"));
    QCOMPARE(speeds->actions().size(), 3);
    QVERIFY(speeds->actions()[1]->isChecked());
    QVERIFY(speeds->actions()[1]->isEnabled());
    QVERIFY(!speeds->actions()[0]->isChecked());
    QCOMPARE(actions[9]->data().toInt(), ID_TRAY_EXIT);
}

void TestTrayMenu::malformedDescriptions_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("unclosed popup") << "popup A\nitem 1 x\n";
    QTest::newRow("stray end") << "end\n";
    QTest::newRow("item without number") << "popup A\nitem x y\nend\n";
    QTest::newRow("item without text") << "popup A\nitem 5\nend\n";
    QTest::newRow("unknown keyword") << "popup A\nbutton 1 x\nend\n";
}

void TestTrayMenu::malformedDescriptions()
{
    QFETCH(QString, text);
    QVERIFY(!ParseMenuResource(text));
}

QTEST_MAIN(TestTrayMenu)
#include "tst_traymenu.moc"
