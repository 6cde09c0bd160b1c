#include "MeterSkin.h"
#include "MeterTypes.h"
#include "StripComposer.h"

#include <QPainter>
#include <QTest>

#include <limits>

// The composed strip, pixel for pixel. Each expectation is painted from the skin's own images
// at the positions the strip's layout gives, and the whole 139 x 22 image must match it.
class TestStripComposer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void composition_data();
    void composition();
    void fallingFeeLeavesNoOldDigit();
    void wonSignAndGap_data();
    void wonSignAndGap();
    void negativeFee_data();
    void negativeFee();
    void designColours();
    void unloadedSkinStillGivesAStrip();

private:
    QImage Expected(const QImage* symbol, const QList<QPoint>& cells, int minusX) const;

    CMeterSkin m_skin;
};

namespace {

constexpr QRgb kGold = 0xFFB49740, kDisplay = 0xFFF9F8F4, kInk = 0xFF1E1811;
constexpr int kNoMinus = -1;

// Digit cells as (left edge, digit), the digits laid 9 columns apart from a given left edge.
QList<QPoint> Cells(int leftmost, const char* digits)
{
    QList<QPoint> cells;
    for (int i = 0; digits[i]; ++i)
        cells.append(QPoint(leftmost + 9 * i, digits[i] - '0'));
    return cells;
}

// Empty when the images are equal, else where they first differ.
QString FirstDifference(const QImage& got, const QImage& want)
{
    if (got.size() != want.size())
        return QStringLiteral("size %1x%2").arg(got.width()).arg(got.height());
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if (got.pixel(x, y) != want.pixel(x, y))
                return QStringLiteral("pixel %1,%2 is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(got.pixel(x, y), 8, 16)
                    .arg(want.pixel(x, y), 8, 16);
    return {};
}

} // namespace

void TestStripComposer::initTestCase()
{
    m_skin = CMeterSkin::Load();
    QCOMPARE(m_skin.m_bmpBackground.size(), QSize(139, 22));
    QCOMPARE(m_skin.m_bmpDigits.size(), QSize(99, 13));
}

QImage TestStripComposer::Expected(const QImage* symbol, const QList<QPoint>& cells,
                                   int minusX) const
{
    QImage image = m_skin.m_bmpBackground.convertToFormat(QImage::Format_RGB32);
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (symbol)
        p.drawImage(QPoint(4, 3), *symbol);
    for (const QPoint& c : cells)
        p.drawImage(QPoint(c.x(), 4), m_skin.m_bmpDigits, QRect(9 * c.y(), 0, 9, 13));
    if (minusX != kNoMinus) {
        // Four columns of the blank cell with ink along the middle-segment row.
        p.drawImage(QPoint(minusX, 4), m_skin.m_bmpDigits, QRect(90, 0, 4, 13));
        p.fillRect(minusX, 4 + 6, 4, 1, QColor::fromRgb(m_skin.m_bmpDigits.pixel(9 * 8 + 4, 6)));
    }
    p.drawImage(QPoint(122, 4), m_skin.m_bmpWon);
    p.end();
    return image;
}

void TestStripComposer::composition_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("fee");
    QTest::addColumn<QByteArray>("symbol");
    QTest::addColumn<QList<QPoint>>("cells");
    QTest::addColumn<int>("minusX");

    const QList<QPoint> zero = {{110, 0}};
    QTest::newRow("0, stopped") << RUN_STOPPED << 0 << QByteArray("stopped") << zero << kNoMinus;
    QTest::newRow("14000, running")
        << RUN_RUNNING << 14000 << QByteArray("running")
        << QList<QPoint>{{74, 1}, {83, 4}, {92, 0}, {101, 0}, {110, 0}} << kNoMinus;
    QTest::newRow("2147483647, paused")
        << RUN_PAUSED << 2147483647 << QByteArray("paused") << Cells(29, "2147483647") << kNoMinus;
    QTest::newRow("1000000000") << RUN_RUNNING << 1000000000 << QByteArray("running")
                                << Cells(29, "1000000000") << kNoMinus;
    QTest::newRow("every digit once") << RUN_RUNNING << 1234567890 << QByteArray("running")
                                      << Cells(29, "1234567890") << kNoMinus;
    QTest::newRow("12345") << RUN_RUNNING << 12345 << QByteArray("running") << Cells(74, "12345")
                           << kNoMinus;
    QTest::newRow("-1") << RUN_RUNNING << -1 << QByteArray("running") << Cells(110, "1") << 106;
    QTest::newRow("-905") << RUN_STOPPED << -905 << QByteArray("stopped") << Cells(92, "905") << 88;
    QTest::newRow("-2147483648") << RUN_RUNNING << std::numeric_limits<int>::min()
                                 << QByteArray("running") << Cells(29, "2147483648") << 25;
    QTest::newRow("-2147483647") << RUN_PAUSED << -2147483647 << QByteArray("paused")
                                 << Cells(29, "2147483647") << 25;
    QTest::newRow("-999999999") << RUN_PAUSED << -999999999 << QByteArray("paused")
                                << Cells(38, "999999999") << 34;
    QTest::newRow("state 0 draws no symbol")
        << 0 << 7 << QByteArray() << Cells(110, "7") << kNoMinus;
    QTest::newRow("state 4 draws no symbol")
        << 4 << 7 << QByteArray() << Cells(110, "7") << kNoMinus;
}

void TestStripComposer::composition()
{
    QFETCH(int, state);
    QFETCH(int, fee);
    QFETCH(QByteArray, symbol);
    QFETCH(QList<QPoint>, cells);
    QFETCH(int, minusX);

    const QImage* symbolImage = symbol == "running"   ? &m_skin.m_bmpRunning
                                : symbol == "paused"  ? &m_skin.m_bmpPaused
                                : symbol == "stopped" ? &m_skin.m_bmpStopped
                                                      : nullptr;
    const QImage got = ComposeStrip(m_skin, state, fee);
    QCOMPARE(got.format(), QImage::Format_RGB32);
    QCOMPARE(got.size(), QSize(139, 22));
    const QString diff = FirstDifference(got, Expected(symbolImage, cells, minusX));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// A stop after a long fee: the next strip shows the single 0 and the bare display area.
void TestStripComposer::fallingFeeLeavesNoOldDigit()
{
    const QImage before = ComposeStrip(m_skin, RUN_RUNNING, 12345);
    const QImage after = ComposeStrip(m_skin, RUN_STOPPED, 0);
    QVERIFY(before != after);

    QString diff = FirstDifference(after, Expected(&m_skin.m_bmpStopped, {{110, 0}}, kNoMinus));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    diff = FirstDifference(after.copy(24, 1, 86, 20), m_skin.m_bmpBackground.copy(24, 1, 86, 20));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestStripComposer::wonSignAndGap_data()
{
    QTest::addColumn<int>("fee");
    for (int fee : {0, 7, 14000, 2147483647, -1, std::numeric_limits<int>::min()})
        QTest::addRow("%d", fee) << fee;
}

// The won sign stays at columns 122-132 and three display columns part it from the units.
void TestStripComposer::wonSignAndGap()
{
    QFETCH(int, fee);
    const QImage strip = ComposeStrip(m_skin, RUN_RUNNING, fee);
    for (int y = 4; y <= 16; ++y)
        for (int x = 119; x <= 121; ++x)
            QCOMPARE(strip.pixel(x, y), kDisplay);
    const QString diff = FirstDifference(strip.copy(122, 4, 11, 13), m_skin.m_bmpWon);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestStripComposer::negativeFee_data()
{
    QTest::addColumn<int>("fee");
    QTest::addColumn<int>("digitCount");
    QTest::newRow("-1") << -1 << 1;
    QTest::newRow("-10") << -10 << 2;
    QTest::newRow("-99999") << -99999 << 5;
    QTest::newRow("-123456789") << -123456789 << 9;
    QTest::newRow("-1000000000") << -1000000000 << 10;
    QTest::newRow("-2147483647") << -2147483647 << 10;
}

// A negative fee draws the same digits in the same places as its magnitude, plus only a dash
// in the four columns left of them: no 0 for the minus, nothing over the well or the divider.
void TestStripComposer::negativeFee()
{
    QFETCH(int, fee);
    QFETCH(int, digitCount);

    const QImage negative = ComposeStrip(m_skin, RUN_RUNNING, fee);
    const QImage positive = ComposeStrip(m_skin, RUN_RUNNING, -fee);
    const int minusX = 110 - 9 * (digitCount - 1) - 4;
    QVERIFY(minusX >= 25);

    for (int y = 0; y < 22; ++y) {
        for (int x = 0; x < 139; ++x) {
            const QString where = QStringLiteral("%1,%2").arg(x).arg(y);
            const bool inMinus = x >= minusX && x < minusX + 4 && y >= 4 && y <= 16;
            if (!inMinus)
                QVERIFY2(negative.pixel(x, y) == positive.pixel(x, y), qPrintable(where));
            else
                QVERIFY2(negative.pixel(x, y) == (y == 10 ? kInk : kDisplay), qPrintable(where));
        }
    }
}

// A few absolute colours of the composed strip.
void TestStripComposer::designColours()
{
    const QImage strip = ComposeStrip(m_skin, RUN_STOPPED, 0);
    QCOMPARE(strip.pixel(0, 0), kGold);
    QCOMPARE(strip.pixel(138, 21), kGold);
    QCOMPARE(strip.pixel(50, 10), kDisplay);
    QCOMPARE(strip.pixel(112, 5), kInk);      // top segment of the 0
    QCOMPARE(strip.pixel(111, 7), kInk);      // its upper left segment
    QCOMPARE(strip.pixel(114, 10), kDisplay); // no middle segment in a 0
    QCOMPARE(strip.pixel(109, 10), kDisplay); // nothing left of a positive fee
}

// Without a loaded skin the strip still has its size and format, so the window can show it.
void TestStripComposer::unloadedSkinStillGivesAStrip()
{
    const QImage strip = ComposeStrip(CMeterSkin{}, RUN_RUNNING, -2147483647);
    QCOMPARE(strip.size(), QSize(139, 22));
    QCOMPARE(strip.format(), QImage::Format_RGB32);
}

QTEST_MAIN(TestStripComposer)
#include "tst_stripcomposer.moc"
