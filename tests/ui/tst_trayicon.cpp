#include "TrayIcon.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

class TestTrayIcon : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void tipCut_data();
    void tipCut();
    void createNeedsATray();
    void createdCompleteBeforeShown();
    void notAddedIconDoesNothing();
    void activation_data();
    void activation();
};

void TestTrayIcon::cleanup()
{
    CTrayIcon::SetTrayAvailableProbe(nullptr);
    CTrayIcon::SetStatusNotifierProbe(nullptr);
}

void TestTrayIcon::tipCut_data()
{
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QByteArray>("expected");

    const QString ascii63(63, QLatin1Char('a'));
    QTest::newRow("short") << "Gavelstrand" << QByteArray("Gavelstrand");
    QTest::newRow("exactly 63 bytes") << ascii63 << ascii63.toUtf8();
    QTest::newRow("64 bytes") << ascii63 + "b" << ascii63.toUtf8();
    // 21 Hangul syllables are 63 bytes; a 22nd must not be split in half.
    const QString hangul21 = QString(21, QChar(0xAC00));
    QTest::newRow("21 syllables") << hangul21 << hangul21.toUtf8();
    QTest::newRow("22 syllables") << hangul21 + QChar(0xAC00) << hangul21.toUtf8();
    QTest::newRow("split at 62") << QString(62, 'a') + QChar(0xAC00) << QByteArray(62, 'a');
}

void TestTrayIcon::tipCut()
{
    QFETCH(QString, tip);
    QFETCH(QByteArray, expected);
    const QByteArray cut = CutTipText(tip);
    QCOMPARE(cut, expected);
    QVERIFY(cut.size() <= TRAY_TIP_MAX_BYTES);
    QCOMPARE(QString::fromUtf8(cut).toUtf8(), cut); // whole characters only
}

void TestTrayIcon::createNeedsATray()
{
    CTrayIcon::SetTrayAvailableProbe([] { return false; });
    CTrayIcon icon;
    QMenu menu;
    QVERIFY(!icon.Create(QIcon(":/icons/gavelstrand-16.png"), "Gavelstrand", &menu));
    QVERIFY(!icon.IsEnabled());
    QVERIFY(!icon.Handle());
}

void TestTrayIcon::createdCompleteBeforeShown()
{
    CTrayIcon::SetTrayAvailableProbe([] { return true; });
    // Qt warns when an icon is shown before it has an image.
    QTest::failOnWarning(QRegularExpression("No Icon set"));
    QPixmap image(16, 16);
    image.fill(Qt::red);
    QMenu menu;
    CTrayIcon icon;
    QVERIFY(icon.Create(QIcon(image), QString(70, 'x'), &menu));
    QVERIFY(icon.IsEnabled());
    QVERIFY(!icon.Icon().isNull());
    QCOMPARE(icon.Handle()->contextMenu(), &menu);
    QCOMPARE(icon.TooltipText(), QString(63, 'x'));
    QVERIFY(icon.Handle()->isVisible());
    QVERIFY(!icon.Create(QIcon(image), "again", &menu)); // one icon only

    QVERIFY(icon.SetTooltipText("Gavelstrand\n120원"));
    QCOMPARE(icon.Handle()->toolTip(), QStringLiteral("Gavelstrand\n120원"));
    QVERIFY(icon.SetIcon(QIcon()));
    icon.RemoveIcon();
    QVERIFY(!icon.IsEnabled());
    QVERIFY(!icon.Handle());
    QVERIFY(!icon.SetTooltipText("late"));
}

void TestTrayIcon::notAddedIconDoesNothing()
{
    CTrayIcon icon;
    QSignalSpy show(&icon, &CTrayIcon::showMeterRequested);
    QVERIFY(!icon.SetIcon(QIcon()));
    QVERIFY(!icon.SetTooltipText("x"));
    QCOMPARE(icon.TooltipText(), QString());
    icon.RemoveIcon();
    icon.RemoveIcon();
    QVERIFY(!icon.IsEnabled());
    icon.OnActivated(QSystemTrayIcon::DoubleClick);
    QCOMPARE(show.count(), 0);
}

void TestTrayIcon::activation_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("statusNotifierHost");
    QTest::addColumn<bool>("menuOpens");
    QTest::addColumn<bool>("showRequested");

    QTest::newRow("context") << int(QSystemTrayIcon::Context) << false << true << false;
    QTest::newRow("context over D-Bus") << int(QSystemTrayIcon::Context) << true << true << false;
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << false << false << true;
    QTest::newRow("single click, classic tray")
        << int(QSystemTrayIcon::Trigger) << false << false << false;
    QTest::newRow("activation, StatusNotifierItem host")
        << int(QSystemTrayIcon::Trigger) << true << false << true;
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << true << false << false;
    QTest::newRow("unknown") << int(QSystemTrayIcon::Unknown) << false << false << false;
}

void TestTrayIcon::activation()
{
    QFETCH(int, reason);
    QFETCH(bool, statusNotifierHost);
    QFETCH(bool, menuOpens);
    QFETCH(bool, showRequested);

    CTrayIcon::SetTrayAvailableProbe([] { return true; });
    CTrayIcon::SetStatusNotifierProbe([statusNotifierHost] { return statusNotifierHost; });
    QPixmap image(16, 16);
    image.fill(Qt::red);
    QMenu menu;
    menu.addAction("item");
    CTrayIcon icon;
    QVERIFY(icon.Create(QIcon(image), "Gavelstrand", &menu));
    QSignalSpy show(&icon, &CTrayIcon::showMeterRequested);

    icon.OnActivated(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(menu.isVisible(), menuOpens);
    QCOMPARE(show.count(), showRequested ? 1 : 0);
    if (menuOpens) {
        // A second request while it is open (Qt's classic tray opens it on
        // the press and then reports the context) leaves the one menu open.
        const QPoint at = menu.pos();
        icon.OnActivated(QSystemTrayIcon::Context);
        QVERIFY(menu.isVisible());
        QCOMPARE(menu.pos(), at);
        menu.hide();
    }
}

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
