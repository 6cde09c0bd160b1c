/*
 * Loads the meter skin once and checks its bitmaps: each resource file's BMP header and the
 * decoded image's size and format, the colours at chosen pixels, the bounded texture of the well,
 * the seven-segment layout of every digit cell and the blank cell after them, and the application
 * icon. Data-driven rows name an image by string, and Image maps that name to the matching member
 * of the shared skin, so every row reads the images loaded in initTestCase.
 */
#include "MeterSkin.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

// The skin bitmaps as the program carries them: file format, sizes and the colours that the
// strip's layout relies on.
class TestMeterSkin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bitmapFiles_data();
    void bitmapFiles();
    void colours_data();
    void colours();
    void wellTexture();
    void digitSegments_data();
    void digitSegments();
    void blankCell();
    void appIcon();

private:
    // Maps a row's name to the skin's image. An unknown name yields a static empty image, so the
    // reference stays valid and the row fails its size or validity check instead of crashing.
    const QImage& Image(const QByteArray& name) const;

    // Filled once by initTestCase and read by every test after it.
    CMeterSkin m_skin;
};

namespace {

// These are 0xRRGGBB values without alpha. Comparisons either go through Hex, which drops alpha,
// or add 0xFF000000 to match the opaque pixels of an RGB32 image.
constexpr QRgb kGold = 0xB49740, kDivider = 0xB8A878, kDisplay = 0xF9F8F4, kInnerEdge = 0xE5D4A4,
               kSymbolBg = 0xE6D7A7, kInk = 0x1E1811, kWellLo = 0xE3D2A1, kWellHi = 0xE9DAAD;

QString Hex(QRgb c)
{
    // Masks off alpha and pads to six upper-case hex digits. So 0xFFB49740 and 0xB49740 both read
    // "#B49740", and failures print a readable colour.
    return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

} // namespace

const QImage& TestMeterSkin::Image(const QByteArray& name) const
{
    static const QImage none;
    if (name == "background")
        return m_skin.m_bmpBackground;
    if (name == "running")
        return m_skin.m_bmpRunning;
    if (name == "paused")
        return m_skin.m_bmpPaused;
    if (name == "stopped")
        return m_skin.m_bmpStopped;
    if (name == "digits")
        return m_skin.m_bmpDigits;
    if (name == "won")
        return m_skin.m_bmpWon;
    return none;
}

void TestMeterSkin::initTestCase()
{
    m_skin = CMeterSkin::Load();
}

void TestMeterSkin::bitmapFiles_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    QTest::newRow("background") << QByteArray("background") << 139 << 22;
    QTest::newRow("running") << QByteArray("running") << 16 << 16;
    QTest::newRow("paused") << QByteArray("paused") << 16 << 16;
    QTest::newRow("stopped") << QByteArray("stopped") << 16 << 16;
    QTest::newRow("digits") << QByteArray("digits") << 99 << 13;
    QTest::newRow("won") << QByteArray("won") << 11 << 13;
}

// Each file is an uncompressed 24-bit BMP in the resources, and loads at its size as RGB32.
void TestMeterSkin::bitmapFiles()
{
    QFETCH(QByteArray, name);
    QFETCH(int, width);
    QFETCH(int, height);

    QFile file(":/skin/" + QString::fromLatin1(name) + ".bmp");
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray bytes = file.readAll();
    // 54 bytes is the 14-byte file header plus the 40-byte info header. The fields read below sit
    // at fixed offsets in them: width at 18, height at 22, bits per pixel at 28 and compression at
    // 30, where 0 means uncompressed.
    QVERIFY(bytes.size() >= 54);
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    QCOMPARE(qFromLittleEndian<qint32>(p + 18), width);
    QCOMPARE(qFromLittleEndian<qint32>(p + 22), height);
    QCOMPARE(qFromLittleEndian<quint16>(p + 28), quint16(24));
    QCOMPARE(qFromLittleEndian<quint32>(p + 30), quint32(0));

    // The image the skin decoded must match the header's size and be RGB32, the format the pixel
    // comparisons in the other tests assume.
    const QImage& image = Image(name);
    QCOMPARE(image.size(), QSize(width, height));
    QCOMPARE(image.format(), QImage::Format_RGB32);
}

void TestMeterSkin::colours_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<uint>("colour");

    const QByteArray bg = "background";
    struct Row
    {
        const char* what;
        int x, y;
        QRgb c;
    };
    // Points on the frame, and on the divider at column 23, which is gold in rows 1 and 20 and
    // divider colour between them. Also points in the display area from column 24 to 136 and on
    // the inner edge at column 137.
    const Row background[] = {
        {"frame top left", 0, 0, kGold},
        {"frame top", 70, 0, kGold},
        {"frame bottom", 70, 21, kGold},
        {"frame left", 0, 10, kGold},
        {"frame right", 138, 10, kGold},
        {"frame bottom right", 138, 21, kGold},
        {"divider row 1", 23, 1, kGold},
        {"divider row 2", 23, 2, kDivider},
        {"divider row 19", 23, 19, kDivider},
        {"divider row 20", 23, 20, kGold},
        {"display top left", 24, 1, kDisplay},
        {"display middle", 80, 10, kDisplay},
        {"display bottom right", 136, 20, kDisplay},
        {"inner edge top", 137, 1, kInnerEdge},
        {"inner edge bottom", 137, 20, kInnerEdge},
    };
    for (const Row& r : background)
        QTest::newRow(r.what) << bg << r.x << r.y << uint(r.c);

    // The symbols' own background where the sign leaves it free.
    for (const char* symbol : {"running", "paused"}) {
        for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}})
            QTest::addRow("%s corner %d,%d", symbol, x, y)
                << QByteArray(symbol) << x << y << uint(kSymbolBg);
    }
    QTest::newRow("running apex") << QByteArray("running") << 14 << 7 << uint(0x109B08);
    QTest::newRow("running left edge") << QByteArray("running") << 2 << 0 << uint(0x006600);
    QTest::newRow("running right of apex") << QByteArray("running") << 15 << 8 << uint(kSymbolBg);
    QTest::newRow("running over apex") << QByteArray("running") << 14 << 6 << uint(kSymbolBg);
    QTest::newRow("paused gap") << QByteArray("paused") << 7 << 8 << uint(kSymbolBg);
    QTest::newRow("paused right edge") << QByteArray("paused") << 15 << 8 << uint(0xBA7A00);
    QTest::newRow("stopped middle") << QByteArray("stopped") << 8 << 8 << uint(0xE76E50);
    QTest::newRow("stopped bottom right") << QByteArray("stopped") << 15 << 15 << uint(0xCB360A);
    QTest::newRow("won ground") << QByteArray("won") << 0 << 0 << uint(kDisplay);
}

void TestMeterSkin::colours()
{
    QFETCH(QByteArray, name);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(uint, colour);

    const QImage& image = Image(name);
    // Fails the row before pixel is read for a point outside the image, or for the empty image
    // Image returns.
    QVERIFY(image.valid(x, y));
    QCOMPARE(Hex(image.pixel(x, y)), Hex(colour));
}

// The well is textured, yet every pixel stays within its two colours, and it is not flat.
void TestMeterSkin::wellTexture()
{
    const QImage& bg = m_skin.m_bmpBackground;
    QSet<QRgb> seen;
    // The well is the area inside the frame and left of the divider: columns 1 to 22, rows 1 to
    // 20.
    for (int y = 1; y <= 20; ++y) {
        for (int x = 1; x <= 22; ++x) {
            const QRgb c = bg.pixel(x, y);
            const QString where = QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(Hex(c));
            // Each channel is bounded on its own between the two colours' channels, so blends of
            // them pass but any colour outside that box fails.
            QVERIFY2(qRed(c) >= qRed(kWellLo) && qRed(c) <= qRed(kWellHi), qPrintable(where));
            QVERIFY2(qGreen(c) >= qGreen(kWellLo) && qGreen(c) <= qGreen(kWellHi),
                     qPrintable(where));
            QVERIFY2(qBlue(c) >= qBlue(kWellLo) && qBlue(c) <= qBlue(kWellHi), qPrintable(where));
            seen.insert(c);
        }
    }
    // More than two distinct colours are required, so a flat well, or one drawn only in its two
    // end colours, fails.
    QVERIFY(seen.size() > 2);
}

void TestMeterSkin::digitSegments_data()
{
    QTest::addColumn<int>("digit");
    QTest::addColumn<QString>("lit");

    // Lit segments for digits 0 to 9; for example, digit 7 lights a, b and c.
    const char* segments[] = {"abcdef", "bc",     "abdeg", "abcdg",   "bcfg",
                              "acdfg",  "acdefg", "abc",   "abcdefg", "abcdfg"};
    for (int d = 0; d < 10; ++d)
        QTest::addRow("%d", d) << d << QString::fromLatin1(segments[d]);
}

// Within each cell: every segment's whole run of pixels is ink when the digit lights it and
// display colour when it does not, and the corners where segments would meet stay empty.
void TestMeterSkin::digitSegments()
{
    QFETCH(int, digit);
    QFETCH(QString, lit);

    struct Segment
    {
        char name;
        int x0, y0, x1, y1;
    };
    // Inclusive runs within a cell. Rows 1, 6 and 11 hold a, g and d across columns 2 to 6; column
    // 7 holds b and c, column 1 holds f and e.
    const Segment segments[] = {
        {'a', 2, 1, 6, 1},  {'b', 7, 2, 7, 5}, {'c', 7, 7, 7, 10}, {'d', 2, 11, 6, 11},
        {'e', 1, 7, 1, 10}, {'f', 1, 2, 1, 5}, {'g', 2, 6, 6, 6},
    };
    const QImage& strip = m_skin.m_bmpDigits;
    // Cells are 9 columns wide, so digit 3 spans strip columns 27 to 35.
    const int left = 9 * digit;
    int ink = 0;
    for (const Segment& s : segments) {
        const QRgb want = lit.contains(QLatin1Char(s.name)) ? kInk : kDisplay;
        for (int y = s.y0; y <= s.y1; ++y) {
            for (int x = s.x0; x <= s.x1; ++x) {
                QVERIFY2(
                    strip.pixel(left + x, y) == (want | 0xFF000000u),
                    qPrintable(QStringLiteral("segment %1 at %2,%3").arg(s.name).arg(x).arg(y)));
                // Counts the pixels expected to be ink, for example 8 for digit 1 (4 in b and 4 in
                // c).
                ink += want == kInk;
            }
        }
    }
    // The corners at columns 1 and 7 on rows 1, 6 and 11 lie between segment runs.
    for (int y : {1, 6, 11})
        for (int x : {1, 7})
            QCOMPARE(Hex(strip.pixel(left + x, y)), Hex(kDisplay));
    // Nothing but the segments is inked in the cell.
    int inkInCell = 0;
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 9; ++x)
            inkInCell += strip.pixel(left + x, y) == (kInk | 0xFF000000u);
    // Equal counts show that no ink lies in the cell outside the lit segments.
    QCOMPARE(inkInCell, ink);
}

void TestMeterSkin::blankCell()
{
    const QImage& strip = m_skin.m_bmpDigits;
    // Columns 90 to 98 form the eleventh cell, after ten digit cells of 9 columns each, and are
    // the last of the strip's 99 columns.
    for (int y = 0; y < 13; ++y)
        for (int x = 90; x <= 98; ++x)
            QVERIFY2(strip.pixel(x, y) == (kDisplay | 0xFF000000u),
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
}

// The icon offers every size, each drawn on a transparent ground with an opaque middle.
void TestMeterSkin::appIcon()
{
    // Checks both the sizes the QIcon offers and each PNG resource directly. For size 16, the
    // opaque pixel checked is 8,8.
    const QIcon icon = AppIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (int s : {16, 22, 32, 48, 64, 128}) {
        QVERIFY2(sizes.contains(QSize(s, s)), qPrintable(QString::number(s)));
        const QImage image(QStringLiteral(":/icons/gavelstrand-%1.png").arg(s));
        QCOMPARE(image.size(), QSize(s, s));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(s / 2, s / 2)), 255);
    }
}

QTEST_MAIN(TestMeterSkin)
#include "tst_meterskin.moc"
