/*
 * Tests the tray icon wrapper against a TrayDesktop whose callbacks say whether a tray exists and
 * whether the host is a notification-service (StatusNotifierItem) host. Each test sets those
 * callbacks, creates the icon with an image, a tooltip and an optional menu, and then drives it.
 * It does so through OnActivated, or by emitting messageClicked on the underlying QSystemTrayIcon
 * returned by Handle(). Results are read from the icon's getters and from QSignalSpy on
 * showMeterRequested and messageShown. On a plain tray, messages wait their turn one at a time; on
 * a notification host they go straight through.
 */
#include "TrayIcon.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

class TestTrayIcon : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs cleanup after every test function, so callbacks a test set, such as a lambda
    // capturing a data row's value, never reach the next test.
    void cleanup();
    void createNeedsATray();
    void createdCompleteBeforeShown();
    void notAddedIconDoesNothing();
    void activation_data();
    void activation();
    void messagesTakeTurnsOnAPlainTray();
    void balloonsTimeShowsTheNext();
    void messagesGoStraightToNotificationService();

private:
    // What the icons are told of the desktop.
    TrayDesktop m_desktop;
};

namespace {

// The texts of the messages handed on so far, in order.
QStringList Shown(const QSignalSpy& spy)
{
    // Argument 1 of each messageShown call is taken as the message text, so the list grows by one
    // entry per message actually handed on.
    QStringList texts;
    for (const QList<QVariant>& call : spy)
        texts << call.at(1).toString();
    return texts;
}

} // namespace

void TestTrayIcon::cleanup()
{
    m_desktop = TrayDesktop();
}

void TestTrayIcon::createNeedsATray()
{
    // With no tray, Create must fail and leave nothing behind: no handle and not enabled.
    m_desktop.trayAvailable = [] { return false; };
    CTrayIcon icon(&m_desktop);
    QMenu menu;
    QVERIFY(!icon.Create(QIcon(":/icons/gavelstrand-16.png"), "Gavelstrand", &menu));
    QVERIFY(!icon.IsEnabled());
    QVERIFY(!icon.Handle());
}

void TestTrayIcon::createdCompleteBeforeShown()
{
    // failOnWarning turns that warning into a failure, which proves Create gives the icon its
    // image before making it visible.
    m_desktop.trayAvailable = [] { return true; };
    // Qt warns when an icon is shown before it has an image.
    QTest::failOnWarning(QRegularExpression("No Icon set"));
    QPixmap image(16, 16);
    image.fill(Qt::red);
    QMenu menu;
    CTrayIcon icon(&m_desktop);
    // A 70-character tooltip checks that the text is kept whole rather than cut short.
    QVERIFY(icon.Create(QIcon(image), QString(70, 'x'), &menu));
    QVERIFY(icon.IsEnabled());
    QVERIFY(!icon.Icon().isNull());
    QCOMPARE(icon.Handle()->contextMenu(), &menu);
    QCOMPARE(icon.TooltipText(), QString(70, 'x')); // the whole tip
    QVERIFY(icon.Handle()->isVisible());
    // A second Create on an icon that already exists is refused.
    QVERIFY(!icon.Create(QIcon(image), "again", &menu)); // one icon only

    QVERIFY(icon.SetTooltipText("Gavelstrand\n120원"));
    QCOMPARE(icon.Handle()->toolTip(), QStringLiteral("Gavelstrand\n120원"));
    // SetIcon succeeds even with a null icon while the icon exists; after RemoveIcon every setter
    // fails.
    QVERIFY(icon.SetIcon(QIcon()));
    icon.RemoveIcon();
    QVERIFY(!icon.IsEnabled());
    QVERIFY(!icon.Handle());
    QVERIFY(!icon.SetTooltipText("late"));
}

void TestTrayIcon::notAddedIconDoesNothing()
{
    // The icon is never created here, so every call must be a harmless no-op: the setters return
    // false, RemoveIcon can run twice, and activation emits nothing.
    CTrayIcon icon(&m_desktop);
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

    // Context opens the menu on either host and DoubleClick always asks for the meter. A single
    // click (Trigger) asks for it only on a notification host; middle click and Unknown do
    // nothing.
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

    m_desktop.trayAvailable = [] { return true; };
    // statusNotifierHost is captured by value, so the lambda stays valid after QFETCH's local goes
    // away.
    m_desktop.statusNotifier = [statusNotifierHost] { return statusNotifierHost; };
    QPixmap image(16, 16);
    image.fill(Qt::red);
    QMenu menu;
    menu.addAction("item");
    CTrayIcon icon(&m_desktop);
    QVERIFY(icon.Create(QIcon(image), "Gavelstrand", &menu));
    // The spy is made after Create, so it counts only what the activation under test emits.
    QSignalSpy show(&icon, &CTrayIcon::showMeterRequested);

    // The data column holds an int, so it is cast back to the enum here.
    icon.OnActivated(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(menu.isVisible(), menuOpens);
    QCOMPARE(show.count(), showRequested ? 1 : 0);
    if (menuOpens) {
        // A second request while it is open (Qt's classic tray opens it on
        // the press and then reports the context) leaves the one menu open.
        const QPoint at = menu.pos();
        // The menu must stay where it is; reopening it would move it.
        icon.OnActivated(QSystemTrayIcon::Context);
        QVERIFY(menu.isVisible());
        QCOMPARE(menu.pos(), at);
        menu.hide();
    }
}

void TestTrayIcon::messagesTakeTurnsOnAPlainTray()
{
    m_desktop.trayAvailable = [] { return true; };
    m_desktop.statusNotifier = [] { return false; };
    QPixmap image(16, 16);
    image.fill(Qt::red);
    CTrayIcon icon(&m_desktop);
    // A null menu is accepted when only messages are tested.
    QVERIFY(icon.Create(QIcon(image), "Gavelstrand", nullptr));
    QSignalSpy shown(&icon, &CTrayIcon::messageShown);
    QVERIFY(icon.ShowMessage("Gavelstrand", "first"));
    QVERIFY(icon.ShowMessage("Gavelstrand", "second"));
    QVERIFY(icon.ShowMessage("Gavelstrand", "third"));
    // Only the first message is shown; the other two wait.
    QCOMPARE(Shown(shown), QStringList{"first"});
    // Clicked away: the next in turn, and so on until none is left.
    emit icon.Handle()->messageClicked();
    QCOMPARE(Shown(shown), (QStringList{"first", "second"}));
    emit icon.Handle()->messageClicked();
    QCOMPARE(Shown(shown), (QStringList{"first", "second", "third"}));
    // With nothing left waiting, a further click hands nothing on.
    emit icon.Handle()->messageClicked();
    QCOMPARE(shown.count(), 3);
    // Nothing stands now: a new message shows at once.
    QVERIFY(icon.ShowMessage("Gavelstrand", "fourth"));
    QCOMPARE(Shown(shown).last(), QStringLiteral("fourth"));
    QCOMPARE(shown.count(), 4);
    // What still waits goes with the icon.
    QVERIFY(icon.ShowMessage("Gavelstrand", "fifth"));
    // RemoveIcon drops the waiting fifth message, and any ShowMessage after it fails.
    icon.RemoveIcon();
    QVERIFY(!icon.ShowMessage("Gavelstrand", "late"));
    QCOMPARE(shown.count(), 4);
}

void TestTrayIcon::balloonsTimeShowsTheNext()
{
    // The balloon's time runs out without a click: the next shows then. The
    // event loop is run until it does (the balloon's time is a fixed 10 s).
    m_desktop.trayAvailable = [] { return true; };
    m_desktop.statusNotifier = [] { return false; };
    QPixmap image(16, 16);
    image.fill(Qt::red);
    CTrayIcon icon(&m_desktop);
    QVERIFY(icon.Create(QIcon(image), "Gavelstrand", nullptr));
    QSignalSpy shown(&icon, &CTrayIcon::messageShown);
    QVERIFY(icon.ShowMessage("Gavelstrand", "first"));
    QVERIFY(icon.ShowMessage("Gavelstrand", "second"));
    QCOMPARE(shown.count(), 1);
    // The wait limit leaves ample slack over the balloon's time; wait returns as soon as the
    // second messageShown arrives, so the test lasts about one balloon time.
    QVERIFY(shown.wait(CTrayIcon::kBalloonMs * 6));
    QCOMPARE(Shown(shown), (QStringList{"first", "second"}));
}

void TestTrayIcon::messagesGoStraightToNotificationService()
{
    // The service keeps every notification: nothing waits.
    m_desktop.trayAvailable = [] { return true; };
    // A notification host makes both ShowMessage calls hand their text on at once, with no click
    // in between.
    m_desktop.statusNotifier = [] { return true; };
    QPixmap image(16, 16);
    image.fill(Qt::red);
    CTrayIcon icon(&m_desktop);
    QVERIFY(icon.Create(QIcon(image), "Gavelstrand", nullptr));
    QSignalSpy shown(&icon, &CTrayIcon::messageShown);
    QVERIFY(icon.ShowMessage("Gavelstrand", "first"));
    QVERIFY(icon.ShowMessage("Gavelstrand", "second"));
    QCOMPARE(Shown(shown), (QStringList{"first", "second"}));
}

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
