#include "StripDragger.h"

#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

class TestStripDragger : public QObject
{
    Q_OBJECT
private slots:
    void followsMouseWithoutWindowManager();
    void systemMoveTakesOver();
    void unmanagedWindowMovesItself();
    void dropIsToldOnceTheDragEnds();
    void translucentUnmanagedWindowSpreadsWhileDragged_data();
    void translucentUnmanagedWindowSpreadsWhileDragged();
    void onlyLeftButtonDrags_data();
    void onlyLeftButtonDrags();
    void moveWithoutSeenPress();
    void feedRoutesEvents();
};

namespace {
struct Strip
{
    Strip()
    {
        w.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        w.resize(139, 22);
        w.move(300, 200);
        w.show();
    }
    QWidget w;
};
} // namespace

void TestStripDragger::followsMouseWithoutWindowManager()
{
    Strip s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.w));
    StripDragger d(&s.w);
    int systemTries = 0;
    d.SetSystemMove([&](QWindow*) {
        ++systemTries;
        return false; // refused, as with no window manager
    });

    d.Press(Qt::LeftButton, QPoint(310, 205));
    QVERIFY(!d.IsDragging());
    QCOMPARE(s.w.pos(), QPoint(300, 200)); // a press alone moves nothing
    d.Move(Qt::LeftButton, QPoint(350, 100));
    QVERIFY(d.IsFollowingMouse());
    QCOMPARE(s.w.pos(), QPoint(340, 95)); // the grab point stays under the mouse
    d.Move(Qt::LeftButton, QPoint(10, 700));
    QCOMPARE(s.w.pos(), QPoint(0, 695));
    QCOMPARE(systemTries, 1); // asked once per drag
    d.Release(Qt::LeftButton);
    QVERIFY(!d.IsDragging());
    d.Move(Qt::NoButton, QPoint(500, 500));
    QCOMPARE(s.w.pos(), QPoint(0, 695));

    // The next drag asks the system again.
    d.Press(Qt::LeftButton, QPoint(5, 700));
    d.Move(Qt::LeftButton, QPoint(6, 700));
    QCOMPARE(systemTries, 2);
    QCOMPARE(s.w.pos(), QPoint(1, 695));
}

void TestStripDragger::systemMoveTakesOver()
{
    Strip s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.w));
    StripDragger d(&s.w);
    QWindow* asked = nullptr;
    int tries = 0;
    d.SetSystemMove([&](QWindow* window) {
        asked = window;
        ++tries;
        return true;
    });
    d.Press(Qt::LeftButton, QPoint(310, 205));
    d.Move(Qt::LeftButton, QPoint(400, 300));
    QCOMPARE(asked, s.w.windowHandle());
    QVERIFY(d.IsDragging());
    QVERIFY(!d.IsFollowingMouse());
    d.Move(Qt::LeftButton, QPoint(420, 320));
    QCOMPARE(tries, 1);
    QCOMPARE(s.w.pos(), QPoint(300, 200)); // the system moves it, not us
    // The window manager may swallow the release: a move without the button ends it.
    d.Move(Qt::NoButton, QPoint(420, 320));
    QVERIFY(!d.IsDragging());
}

// The place a drag leaves the window at is told once, when the drag is over:
// at the release of its own drag; after the window manager's move (whose end
// Qt does not report) once the button is up and the window stands still; never
// for a click, nor for a move the window manager did not carry out.
void TestStripDragger::dropIsToldOnceTheDragEnds()
{
    Strip s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.w));
    StripDragger d(&s.w);
    bool systemMoves = false, held = true;
    d.SetSystemMove([&](QWindow*) { return systemMoves; });
    d.SetButtonHeld([&] { return held; });
    std::vector<QPoint> drops;
    d.SetDropped([&] { drops.push_back(s.w.pos()); });

    d.Press(Qt::LeftButton, QPoint(310, 205));
    d.Release(Qt::LeftButton);
    QVERIFY(drops.empty()); // a click
    d.Press(Qt::LeftButton, QPoint(310, 205));
    d.Move(Qt::LeftButton, QPoint(350, 100));
    d.Move(Qt::LeftButton, QPoint(360, 110));
    QVERIFY(drops.empty());
    d.Release(Qt::LeftButton);
    QCOMPARE(drops, std::vector<QPoint>{QPoint(350, 105)});

    // The window manager's move: Qt says the button went up as it begins.
    systemMoves = true;
    drops.clear();
    d.Press(Qt::LeftButton, QPoint(360, 110));
    d.Move(Qt::LeftButton, QPoint(380, 130));
    d.Release(Qt::LeftButton);
    QVERIFY(d.IsSettling());
    s.w.move(600, 400); // moved by the window manager meanwhile
    QTest::qWait(3 * StripDragger::kSettleMs);
    QVERIFY(drops.empty()); // the button is still down
    held = false;
    QTRY_COMPARE(drops, std::vector<QPoint>{QPoint(600, 400)});
    QVERIFY(!d.IsSettling());

    // A move the window manager did not carry out: nothing is told.
    d.Press(Qt::LeftButton, QPoint(610, 405));
    d.Move(Qt::LeftButton, QPoint(700, 405));
    d.Release(Qt::LeftButton);
    QTRY_VERIFY(!d.IsSettling());
    QCOMPARE(drops.size(), size_t(1));

    // A press while it settles: the move is over, told at once.
    held = true;
    d.Press(Qt::LeftButton, QPoint(610, 405));
    d.Move(Qt::LeftButton, QPoint(700, 405));
    d.Release(Qt::LeftButton);
    s.w.move(20, 30);
    d.Press(Qt::RightButton, QPoint(25, 35));
    QCOMPARE(drops.size(), size_t(2));
    QCOMPARE(drops.back(), QPoint(20, 30));
    QVERIFY(!d.IsSettling());
}

void TestStripDragger::unmanagedWindowMovesItself()
{
    // A window that bypasses the window manager (the strip under a wlroots
    // compositor) follows the mouse even where a system move would be accepted.
    QWidget w;
    w.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    w.setGeometry(300, 200, 139, 22);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    StripDragger d(&w);
    int tries = 0;
    d.SetSystemMove([&](QWindow*) {
        ++tries;
        return true;
    });
    d.Press(Qt::LeftButton, QPoint(310, 205));
    d.Move(Qt::LeftButton, QPoint(400, 300));
    QVERIFY(d.IsFollowingMouse());
    QCOMPARE(tries, 0);
    QCOMPARE(w.pos(), QPoint(390, 295));
}

void TestStripDragger::translucentUnmanagedWindowSpreadsWhileDragged_data()
{
    QTest::addColumn<bool>("releaseSeen"); // else a move without the button ends it
    QTest::newRow("release") << true;
    QTest::newRow("release elsewhere") << false;
}

void TestStripDragger::translucentUnmanagedWindowSpreadsWhileDragged()
{
    // With an alpha channel (the strip under a Wayland compositor), the window
    // covers its screen from the press to the release, so the pointer cannot
    // slip off it, and draws itself where the drag has got to.
    QFETCH(bool, releaseSeen);
    QWidget w;
    w.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    w.setAttribute(Qt::WA_TranslucentBackground);
    w.setGeometry(300, 200, 139, 22);
    w.setFixedSize(139, 22);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect screen = w.screen()->virtualGeometry();
    QVERIFY(screen.width() > 139 && screen.height() > 22);
    StripDragger d(&w);
    d.SetSystemMove([](QWindow*) { return true; });

    d.Press(Qt::LeftButton, QPoint(310, 205));
    QVERIFY(d.IsSpread());
    QCOMPARE(w.geometry(), screen);
    QCOMPARE(d.SpreadStrip(), QRect(QPoint(300, 200) - screen.topLeft(), QSize(139, 22)));
    for (const QPoint to : {QPoint(330, 260), QPoint(120, 410)}) {
        d.Move(Qt::LeftButton, to);
        QCOMPARE(w.geometry(), screen); // the window stays spread under the pointer
        QCOMPARE(d.SpreadStrip(), QRect(to - QPoint(10, 5) - screen.topLeft(), QSize(139, 22)));
    }
    if (releaseSeen)
        d.Release(Qt::LeftButton);
    else
        d.Move(Qt::NoButton, QPoint(120, 410));
    QVERIFY(!d.IsSpread());
    QVERIFY(!d.IsDragging());
    // Its own size again, fixed, where it was dropped.
    QCOMPARE(w.geometry(), QRect(110, 405, 139, 22));
    QCOMPARE(w.minimumSize(), QSize(139, 22));
    QCOMPARE(w.maximumSize(), QSize(139, 22));

    // A window without an alpha channel is never spread.
    QWidget plain;
    plain.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    plain.setGeometry(300, 200, 139, 22);
    plain.show();
    StripDragger p(&plain);
    p.Press(Qt::LeftButton, QPoint(310, 205));
    QVERIFY(!p.IsSpread());
    QCOMPARE(plain.geometry(), QRect(300, 200, 139, 22));
}

void TestStripDragger::onlyLeftButtonDrags_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void TestStripDragger::onlyLeftButtonDrags()
{
    QFETCH(Qt::MouseButton, button);
    Strip s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.w));
    StripDragger d(&s.w);
    d.SetSystemMove([](QWindow*) { return false; });
    d.Press(button, QPoint(310, 205));
    d.Move(button, QPoint(400, 300));
    QVERIFY(!d.IsDragging());
    QCOMPARE(s.w.pos(), QPoint(300, 200));
    // Another button's release does not end a left drag.
    d.Press(Qt::LeftButton, QPoint(310, 205));
    d.Move(Qt::LeftButton | button, QPoint(320, 205));
    d.Release(button);
    QVERIFY(d.IsDragging());
    d.Move(Qt::LeftButton, QPoint(330, 205));
    QCOMPARE(s.w.pos(), QPoint(320, 200));
}

void TestStripDragger::moveWithoutSeenPress()
{
    Strip s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.w));
    StripDragger d(&s.w);
    d.SetSystemMove([](QWindow*) { return false; });
    // The press went elsewhere (e.g. before the strip was under the mouse):
    // the grab point is where the first move finds the mouse.
    d.Move(Qt::LeftButton, QPoint(320, 210));
    QCOMPARE(s.w.pos(), QPoint(300, 200));
    d.Move(Qt::LeftButton, QPoint(330, 230));
    QCOMPARE(s.w.pos(), QPoint(310, 220));
}

void TestStripDragger::feedRoutesEvents()
{
    Strip s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.w));
    StripDragger d(&s.w);
    d.SetSystemMove([](QWindow*) { return false; });
    auto feed = [&](QEvent::Type type, QPoint global, Qt::MouseButton button,
                    Qt::MouseButtons buttons) {
        const QPointF local = s.w.mapFromGlobal(QPointF(global));
        QMouseEvent e(type, local, local, QPointF(global), button, buttons, Qt::NoModifier);
        d.Feed(&e);
    };
    feed(QEvent::MouseButtonPress, {305, 210}, Qt::LeftButton, Qt::LeftButton);
    feed(QEvent::MouseMove, {405, 110}, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(s.w.pos(), QPoint(400, 100));
    feed(QEvent::MouseButtonRelease, {405, 110}, Qt::LeftButton, Qt::NoButton);
    QVERIFY(!d.IsDragging());
    feed(QEvent::MouseMove, {505, 110}, Qt::NoButton, Qt::NoButton);
    QCOMPARE(s.w.pos(), QPoint(400, 100));
}

QTEST_MAIN(TestStripDragger)
#include "tst_stripdragger.moc"
