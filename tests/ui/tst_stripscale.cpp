#include "../meter/FakePorts.h"
#include "MeterDlg.h"
#include "StripComposer.h"
#include "StripScaling.h"

#include "../capture/FakeCaptureBackend.h"
#include "DesktopSession.h"

#include <QTest>

namespace {

// A test card: every pixel names its own column and row, so a scaled copy
// tells where each of its pixels came from.
QImage TestCard(int width, int height)
{
    QImage card(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            card.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x >> 8) * 16));
    return card;
}

int SourceColumn(QRgb pixel)
{
    return qRed(pixel) + (qBlue(pixel) / 16) * 256;
}

// The source index each device index shows must be one value for the whole
// line, start at 0, end at the last, rise by at most one at a time, and give
// every source index a run of floor(ratio) or ceil(ratio).
QString CheckAxis(const QList<int>& shown, int sourceLength)
{
    if (shown.isEmpty() || shown.first() != 0 || shown.last() != sourceLength - 1)
        return QStringLiteral("does not run from 0 to %1").arg(sourceLength - 1);
    const int device = int(shown.size());
    const int shortest = device / sourceLength;
    const int longest = (device + sourceLength - 1) / sourceLength;
    int run = 1;
    for (int i = 1; i <= device; ++i) {
        if (i < device && shown[i] == shown[i - 1]) {
            ++run;
            continue;
        }
        if (run < shortest || run > longest)
            return QStringLiteral("source %1 shown %2 times, not %3 or %4")
                .arg(shown[i - 1])
                .arg(run)
                .arg(shortest)
                .arg(longest);
        if (i < device && shown[i] != shown[i - 1] + 1)
            return QStringLiteral("source %1 lost after %2")
                .arg(shown[i - 1] + 1)
                .arg(shown[i - 1]);
        run = 1;
    }
    return {};
}

constexpr QRgb kGold = 0xFFB49740;

} // namespace

class TestStripScale : public QObject
{
    Q_OBJECT

private slots:
    void sizes_data();
    void sizes();
    void nearestKeepsEveryRowAndColumn_data();
    void nearestKeepsEveryRowAndColumn();
    void windowShowsTheWholeStrip();
};

void TestStripScale::sizes_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("device");
    QTest::addColumn<QSize>("logical");

    QTest::newRow("1") << 1.0 << QSize(139, 22) << QSize(139, 22);
    QTest::newRow("1.25") << 1.25 << QSize(174, 28) << QSize(139, 22);
    QTest::newRow("1.5") << 1.5 << QSize(209, 33) << QSize(139, 22);
    QTest::newRow("2") << 2.0 << QSize(278, 44) << QSize(139, 22);
    QTest::newRow("3") << 3.0 << QSize(417, 66) << QSize(139, 22);
    // 22 x 1.2 = 26.4: Qt would give 26 device rows, one short.
    QTest::newRow("1.2") << 1.2 << QSize(167, 27) << QSize(139, 23);
    QTest::newRow("1.1") << 1.1 << QSize(153, 25) << QSize(139, 23);
}

void TestStripScale::sizes()
{
    QFETCH(qreal, ratio);
    QFETCH(QSize, device);
    QFETCH(QSize, logical);

    QCOMPARE(StripDeviceSize(ratio), device);
    QCOMPARE(StripLogicalSize(ratio), logical);
    const QSize window = DeviceSizeOf(StripLogicalSize(ratio), ratio);
    QVERIFY(window.width() >= device.width() && window.height() >= device.height());
    QVERIFY(window.width() >= kStripWidth * ratio && window.height() >= kStripHeight * ratio);
}

void TestStripScale::nearestKeepsEveryRowAndColumn_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("target");

    QTest::newRow("same size") << QSize(139, 22) << QSize(139, 22);
    QTest::newRow("1.25") << QSize(139, 22) << QSize(174, 28);
    QTest::newRow("1.5") << QSize(139, 22) << QSize(209, 33);
    QTest::newRow("2") << QSize(139, 22) << QSize(278, 44);
    QTest::newRow("3") << QSize(139, 22) << QSize(417, 66);
    QTest::newRow("one pixel more") << QSize(139, 22) << QSize(140, 23);
    QTest::newRow("wide source") << QSize(300, 5) << QSize(451, 9);
    QTest::newRow("1.75") << QSize(139, 22) << QSize(244, 39);
    QTest::newRow("2.5") << QSize(139, 22) << QSize(348, 55);
    QTest::newRow("1.1") << QSize(139, 22) << QSize(153, 25);
}

void TestStripScale::nearestKeepsEveryRowAndColumn()
{
    QFETCH(QSize, source);
    QFETCH(QSize, target);

    const QImage scaled = ScaleNearest(TestCard(source.width(), source.height()), target);
    QCOMPARE(scaled.size(), target);
    QList<int> columns, rows;
    for (int x = 0; x < target.width(); ++x) {
        const int c = SourceColumn(scaled.pixel(x, 0));
        for (int y = 1; y < target.height(); ++y)
            QCOMPARE(SourceColumn(scaled.pixel(x, y)), c); // one source column per device column
        // The column the hand-made nearest-neighbour rule picked: x * width / target, rounded down.
        QCOMPARE(c, int(qint64(x) * source.width() / target.width()));
        columns << c;
    }
    for (int y = 0; y < target.height(); ++y) {
        const int r = qGreen(scaled.pixel(0, y));
        for (int x = 1; x < target.width(); ++x)
            QCOMPARE(qGreen(scaled.pixel(x, y)), r);
        QCOMPARE(r, int(qint64(y) * source.height() / target.height()));
        rows << r;
    }
    const QString columnFault = CheckAxis(columns, source.width());
    QVERIFY2(columnFault.isEmpty(), qPrintable(QStringLiteral("columns: ") + columnFault));
    const QString rowFault = CheckAxis(rows, source.height());
    QVERIFY2(rowFault.isEmpty(), qPrintable(QStringLiteral("rows: ") + rowFault));
}

// The real window at the ratio this run was started with (QT_SCALE_FACTOR);
// CTest runs it once for each ratio.
void TestStripScale::windowShowsTheWholeStrip()
{
    const QByteArray expected = qgetenv("GAVEL_EXPECTED_RATIO");
    if (expected.isEmpty())
        QSKIP("started without GAVEL_EXPECTED_RATIO: run through CTest");
    CDesktopSession session(std::make_unique<FakeCaptureBackend>());
    CMeterDlg dlg(session);
    dlg.Init();
    const qreal ratio = dlg.devicePixelRatioF();
    QCOMPARE(ratio, expected.toDouble());
    EditState(dlg.Model(), [](MeterState& s) {
        s.nRunState = RUN_RUNNING;
        s.nUnits = 2147483647; // every digit cell in use, at 1 won a unit
    });
    QCOMPARE(dlg.Model().Fee(), 2147483647);

    QImage shown = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
    shown.setDevicePixelRatio(1); // compared pixel for pixel
    const QSize device = shown.size();
    QCOMPARE(device, DeviceSizeOf(dlg.size(), ratio));
    QVERIFY(device.width() >= kStripWidth * ratio && device.height() >= kStripHeight * ratio);

    // The gold frame on all four sides, its last row and column included.
    for (int x = 0; x < device.width(); ++x) {
        QCOMPARE(shown.pixel(x, 0), kGold);
        QCOMPARE(shown.pixel(x, device.height() - 1), kGold);
    }
    for (int y = 0; y < device.height(); ++y) {
        QCOMPARE(shown.pixel(0, y), kGold);
        QCOMPARE(shown.pixel(device.width() - 1, y), kGold);
    }
    // Every pixel is the composed strip's, scaled as the test card shows.
    QCOMPARE(shown, ScaleNearest(dlg.ComposeNow(), device));
}

QTEST_MAIN(TestStripScale)
#include "tst_stripscale.moc"
