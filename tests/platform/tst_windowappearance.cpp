/*
 * Tests the window-appearance helpers on plain QWidgets. The percent-to-alpha conversion and the
 * opacity level derived from an alpha are checked first as plain functions, including whether the
 * level gives back the same alpha after Qt's own conversions. ApplyOpacity, MakeToolStrip and
 * SetStaysOnTop are then checked on widgets both before and after their native window exists. The
 * band switch must also keep the same native window and visibility.
 */
#include "WindowAppearance.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

class TestWindowAppearance : public QObject
{
    Q_OBJECT
private slots:
    void alphaForEveryPercent();
    void alphaSamples_data();
    void alphaSamples();
    void opacityLevelSurvivesQt();
    void applyOpacity_data();
    void applyOpacity();
    void toolStripFlags();
    void staysOnTop_data();
    void staysOnTop();
    void staysOnTopBeforeCreation();
};

void TestWindowAppearance::alphaForEveryPercent()
{
    // Integer division floors, so 70 gives 17850 / 100 = 178 and 33 gives 8415 / 100 = 84.
    for (int p = 0; p <= 100; ++p)
        QCOMPARE(AlphaFromPercent(p), p * 255 / 100);
}

void TestWindowAppearance::alphaSamples_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("alpha");
    QTest::newRow("20") << 20 << 51;
    QTest::newRow("70") << 70 << 178;
    QTest::newRow("100") << 100 << 255;
    QTest::newRow("0") << 0 << 0;
    // Out of range: only the low 8 bits go on.
    QTest::newRow("200") << 200 << (510 & 0xFF);
    QTest::newRow("-20") << -20 << (-51 & 0xFF);
}

void TestWindowAppearance::alphaSamples()
{
    QFETCH(int, percent);
    QFETCH(int, alpha);
    QCOMPARE(AlphaFromPercent(percent), alpha);
}

void TestWindowAppearance::opacityLevelSurvivesQt()
{
    // Every alpha from 0 to 255 is tried, so no level is lost or off by one in either of Qt's
    // conversions.
    for (int alpha = 0; alpha <= 255; ++alpha) {
        const double level = OpacityLevelForAlpha(alpha);
        QVERIFY(level >= 0.0 && level <= 1.0);
        // QWidget keeps uint(level * 255); the X11 property gets level * 0xFFFFFFFF.
        QCOMPARE(static_cast<int>(level * 255), alpha);
        // 0xFFFFFFFF is 255 × 0x01010101, so alpha × 0x01010101 is exactly alpha/255 of the full
        // 32-bit range. For example, 178 gives 0xB2B2B2B2.
        QCOMPARE(qRound64(level * 0xFFFFFFFFu), qint64(alpha) * 0x01010101);
    }
}

void TestWindowAppearance::applyOpacity_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<bool>("shownFirst");
    // 33 and 57 are percents whose alpha is not a whole number before flooring, so they test the
    // rounding path.
    for (int p : {20, 33, 57, 70, 100}) {
        QTest::addRow("%d%%, hidden", p) << p << false;
        QTest::addRow("%d%%, shown", p) << p << true;
    }
}

void TestWindowAppearance::applyOpacity()
{
    QFETCH(int, percent);
    QFETCH(bool, shownFirst);
    QWidget w;
    // In the shown row the opacity is applied to an existing native window; in the hidden row it
    // is applied before one is made.
    if (shownFirst) {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
    ApplyOpacity(&w, percent);
    const int alpha = percent * 255 / 100;
    // The widget's level is rounded back to an alpha and must equal the floored percent computed
    // just above.
    QCOMPARE(qRound(w.windowOpacity() * 255), alpha);
    w.show();
    QVERIFY(w.windowHandle());
    // Once shown, the QWindow must carry the same level, expressed in the 32-bit range the X11
    // property uses.
    QCOMPARE(qRound64(w.windowHandle()->opacity() * 0xFFFFFFFFu), qint64(alpha) * 0x01010101);
}

void TestWindowAppearance::toolStripFlags()
{
    QWidget w;
    MakeToolStrip(&w);
    const Qt::WindowFlags f = w.windowFlags();
    // Qt::Tool is a window type, so only the type bits are compared; the two hint flags are
    // checked on their own below.
    QCOMPARE(f & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(f.testFlag(Qt::FramelessWindowHint));
    QVERIFY(f.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!w.isVisible());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // After show, the native window must carry exactly the flags the widget holds.
    QCOMPARE(w.windowHandle()->flags(), f);
}

void TestWindowAppearance::staysOnTop_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("onTopBefore");
    QTest::addColumn<bool>("onTop");
    // Eight rows: every combination of shown or hidden, band before, and band after, including the
    // no-change cases.
    for (bool shown : {true, false})
        for (bool before : {true, false})
            for (bool after : {true, false})
                QTest::addRow("%s, %s -> %s", shown ? "shown" : "hidden",
                              before ? "on top" : "normal", after ? "on top" : "normal")
                    << shown << before << after;
}

void TestWindowAppearance::staysOnTop()
{
    QFETCH(bool, shown);
    QFETCH(bool, onTopBefore);
    QFETCH(bool, onTop);

    QWidget w;
    MakeToolStrip(&w);
    SetStaysOnTop(&w, onTopBefore);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The window was shown first, so even the hidden case already has a native window whose
    // identity can be checked.
    if (!shown)
        w.hide();
    QWindow* window = w.windowHandle();
    const WId id = w.winId();
    int hides = 0;
    // Counts only the visibleChanged(false) signals. SetStaysOnTop must change the band without
    // passing through a hide.
    connect(window, &QWindow::visibleChanged, this, [&](bool v) { hides += v ? 0 : 1; });

    SetStaysOnTop(&w, onTop);

    // Same native window, same visibility, no hide on the way.
    QCOMPARE(w.windowHandle(), window);
    QCOMPARE(w.winId(), id);
    QCOMPARE(w.isVisible(), shown);
    QCOMPARE(hides, 0);
    QCOMPARE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
    QCOMPARE(window->flags().testFlag(Qt::WindowStaysOnTopHint), onTop);
    // The rest of the strip's flags are untouched.
    QCOMPARE(w.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(w.windowFlags().testFlag(Qt::FramelessWindowHint));

    // A hidden strip takes the band when it is shown again.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), onTop);
}

void TestWindowAppearance::staysOnTopBeforeCreation()
{
    QWidget w;
    MakeToolStrip(&w);
    SetStaysOnTop(&w, false);
    // WA_WState_Created being unset shows that SetStaysOnTop on a never-shown strip did not create
    // a native window.
    QVERIFY(!w.testAttribute(Qt::WA_WState_Created));
    QVERIFY(!w.isVisible());
    QVERIFY(!w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!w.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

QTEST_MAIN(TestWindowAppearance)
#include "tst_windowappearance.moc"
