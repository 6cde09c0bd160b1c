// The strip's window states as an X11 client sees them, read with xprop and
// xwininfo. Runs on a real X server (CTest starts it under xvfb-run).
#include "WindowAppearance.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

class TestX11Strip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void statesAndOpacityOnFirstMap();
    void opacityChangedWhileShown_data();
    void opacityChangedWhileShown();
    void leaveTopBandWhileShown();
    void changeBandWhileHidden_data();
    void changeBandWhileHidden();
    void changeBandWhileShownThenHideAndShow_data();
    void changeBandWhileShownThenHideAndShow();
    void statesSurviveHideAndShow();
    void opacityGivenAgainAtEveryShow();

private:
    static QString tool(const QString& program, const QStringList& args);
    static QStringList netWmState(WId id);
    static qint64 opacityProperty(WId id);
    static QString mapState(WId id);
    static void makeStrip(QWidget& w, int percent);
    static void checkShownStrip(QWidget& w, bool onTop);
};

QString TestX11Strip::tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000))
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// "_NET_WM_STATE(ATOM) = _NET_WM_STATE_SKIP_TASKBAR, _NET_WM_STATE_ABOVE"
QStringList TestX11Strip::netWmState(WId id)
{
    const QString out = tool("xprop", {"-id", QString::number(id), "_NET_WM_STATE"}).trimmed();
    const int eq = out.indexOf(QLatin1String(" = "));
    if (eq < 0)
        return {};
    QStringList atoms = out.mid(eq + 3).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& a : atoms)
        a = a.trimmed();
    return atoms;
}

qint64 TestX11Strip::opacityProperty(WId id)
{
    const QString out =
        tool("xprop", {"-id", QString::number(id), "_NET_WM_WINDOW_OPACITY"}).trimmed();
    const int eq = out.indexOf(QLatin1String(" = "));
    return eq < 0 ? -1 : out.mid(eq + 3).toLongLong();
}

QString TestX11Strip::mapState(WId id)
{
    const QString out = tool("xwininfo", {"-id", QString::number(id)});
    const int at = out.indexOf(QLatin1String("Map State: "));
    return at < 0 ? QString() : out.mid(at + 11).section(QLatin1Char('\n'), 0, 0).trimmed();
}

void TestX11Strip::makeStrip(QWidget& w, int percent)
{
    MakeToolStrip(&w);
    ApplyOpacity(&w, percent);
    w.setGeometry(880, 741, 139, 22);
}

void TestX11Strip::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    if (QStandardPaths::findExecutable("xprop").isEmpty() ||
        QStandardPaths::findExecutable("xwininfo").isEmpty())
        QSKIP("needs xprop and xwininfo (x11-utils)");
    const bool wm = !tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("not found");
    qInfo("window manager: %s", wm ? "yes" : "none");
}

void TestX11Strip::statesAndOpacityOnFirstMap()
{
    QWidget w;
    makeStrip(w, 70);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const WId id = w.winId();
    QCOMPARE(mapState(id), QStringLiteral("IsViewable"));
    const QStringList states = netWmState(id);
    QVERIFY2(states.contains("_NET_WM_STATE_SKIP_TASKBAR"), qPrintable(states.join(' ')));
    QVERIFY2(states.contains("_NET_WM_STATE_SKIP_PAGER"), qPrintable(states.join(' ')));
    QVERIFY2(states.contains("_NET_WM_STATE_ABOVE"), qPrintable(states.join(' ')));
    QCOMPARE(opacityProperty(id), qint64(178) * 0x01010101); // 178/255 of 0xFFFFFFFF
}

void TestX11Strip::opacityChangedWhileShown_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("alpha");
    QTest::newRow("20") << 20 << 51;
    QTest::newRow("57") << 57 << 145;
    QTest::newRow("100") << 100 << 255;
}

void TestX11Strip::opacityChangedWhileShown()
{
    QFETCH(int, percent);
    QFETCH(int, alpha);
    QWidget w;
    makeStrip(w, 70);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ApplyOpacity(&w, percent);
    QTRY_COMPARE(opacityProperty(w.winId()), qint64(alpha) * 0x01010101);
}

void TestX11Strip::leaveTopBandWhileShown()
{
    QWidget w;
    makeStrip(w, 70);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const WId id = w.winId();

    SetStaysOnTop(&w, false);
    QCOMPARE(w.winId(), id);
    QTRY_VERIFY(!netWmState(id).contains("_NET_WM_STATE_ABOVE"));
    QCOMPARE(mapState(id), QStringLiteral("IsViewable"));
    QVERIFY(netWmState(id).contains("_NET_WM_STATE_SKIP_TASKBAR"));

    SetStaysOnTop(&w, true);
    QTRY_VERIFY(netWmState(id).contains("_NET_WM_STATE_ABOVE"));
    QCOMPARE(mapState(id), QStringLiteral("IsViewable"));
    QCOMPARE(w.winId(), id);
}

void TestX11Strip::changeBandWhileHidden_data()
{
    QTest::addColumn<bool>("onTop");
    QTest::newRow("to normal") << false;
    QTest::newRow("back on top") << true;
}

void TestX11Strip::changeBandWhileHidden()
{
    QFETCH(bool, onTop);
    QWidget w;
    makeStrip(w, 70);
    SetStaysOnTop(&w, !onTop);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const WId before = w.windowHandle()->winId();
    w.hide();
    QTRY_COMPARE(mapState(before), QStringLiteral("IsUnMapped"));

    SetStaysOnTop(&w, onTop);
    QTest::qWait(100);
    QVERIFY(!w.isVisible()); // a hidden strip stays hidden
    const WId id = w.windowHandle() ? w.windowHandle()->winId() : before;
    QVERIFY(mapState(id) != QStringLiteral("IsViewable"));

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    checkShownStrip(w, onTop);
}

void TestX11Strip::changeBandWhileShownThenHideAndShow_data()
{
    QTest::addColumn<bool>("onTop");
    QTest::newRow("to normal") << false;
    QTest::newRow("back on top") << true;
}

void TestX11Strip::changeBandWhileShownThenHideAndShow()
{
    QFETCH(bool, onTop);
    QWidget w;
    makeStrip(w, 70);
    SetStaysOnTop(&w, !onTop);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    SetStaysOnTop(&w, onTop);
    QVERIFY(w.isVisible());

    // Hidden and shown again at once, and with the event loop running between.
    w.hide();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(netWmState(w.windowHandle()->winId()).contains("_NET_WM_STATE_SKIP_TASKBAR"),
                 true);
    checkShownStrip(w, onTop);

    SetStaysOnTop(&w, !onTop);
    w.hide();
    QTest::qWait(100);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    checkShownStrip(w, !onTop);
}

void TestX11Strip::checkShownStrip(QWidget& w, bool onTop)
{
    // After a change of the band Qt may have replaced the native window; the
    // QWindow knows the current one.
    const WId id = w.windowHandle()->winId();
    QTRY_COMPARE(mapState(id), QStringLiteral("IsViewable"));
    QTRY_COMPARE(netWmState(id).contains("_NET_WM_STATE_ABOVE"), onTop);
    const QStringList states = netWmState(id);
    QVERIFY2(states.contains("_NET_WM_STATE_SKIP_TASKBAR"), qPrintable(states.join(' ')));
    QVERIFY2(states.contains("_NET_WM_STATE_SKIP_PAGER"), qPrintable(states.join(' ')));
    QCOMPARE(opacityProperty(id), qint64(178) * 0x01010101);
}

void TestX11Strip::statesSurviveHideAndShow()
{
    QWidget w;
    makeStrip(w, 70);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const WId id = w.winId();
    for (int round = 0; round < 2; ++round) {
        w.hide();
        QTRY_COMPARE(mapState(id), QStringLiteral("IsUnMapped"));
        w.show();
        QTRY_COMPARE(mapState(id), QStringLiteral("IsViewable"));
        const QStringList states = netWmState(id);
        QVERIFY2(states.contains("_NET_WM_STATE_SKIP_TASKBAR"), qPrintable(states.join(' ')));
        QVERIFY2(states.contains("_NET_WM_STATE_SKIP_PAGER"), qPrintable(states.join(' ')));
        QVERIFY2(states.contains("_NET_WM_STATE_ABOVE"), qPrintable(states.join(' ')));
        QCOMPARE(opacityProperty(id), qint64(178) * 0x01010101);
    }
}

void TestX11Strip::opacityGivenAgainAtEveryShow()
{
    QWidget w;
    makeStrip(w, 70);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    struct Round
    {
        int percent; // set while hidden; 0: left as it is
        int alpha;
    };
    for (const Round round : {Round{0, 178}, Round{0, 178}, Round{40, 102}}) {
        const WId hidden = w.windowHandle()->winId();
        w.hide();
        QTRY_COMPARE(mapState(hidden), QStringLiteral("IsUnMapped"));
        // Whoever dropped the level while the window was withdrawn (a
        // compositor, a window manager): the next show gives it again.
        tool("xprop", {"-id", QString::number(hidden), "-remove", "_NET_WM_WINDOW_OPACITY"});
        QTRY_COMPARE(opacityProperty(hidden), qint64(-1));
        if (round.percent)
            ApplyOpacity(&w, round.percent);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const WId id = w.windowHandle()->winId();
        QTRY_COMPARE(opacityProperty(id), qint64(round.alpha) * 0x01010101);
        QCOMPARE(qRound(w.windowOpacity() * 255), round.alpha);
        QCOMPARE(qRound64(w.windowHandle()->opacity() * 0xFFFFFFFFu),
                 qint64(round.alpha) * 0x01010101);
    }
    // Also after a change of the band, when Qt makes the native window anew.
    SetStaysOnTop(&w, false);
    w.hide();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(opacityProperty(w.windowHandle()->winId()), qint64(102) * 0x01010101);
}

QTEST_MAIN(TestX11Strip)
#include "tst_x11strip.moc"
