/*
 * Checks ComputeFee in both fee modes. In per-unit mode the fee is units times the unit fee,
 * truncated toward zero. In base-package mode it is the base fee plus the units beyond the base
 * units times the unit fee. Results outside the int range saturate at its limits. The last test
 * checks that CMeterRecord::CalcFee recomputes m_nFee from the record's current fields.
 */
#include "FakeMeterHost.h"
#include "FeeCalc.h"
#include "MeterRecord.h"

#include <QTest>

#include <limits>

class TestCalcFee : public QObject
{
    Q_OBJECT

private slots:
    void fee_data();
    void fee();
    void calcFeeReadsTheRecordAnew();
};

void TestCalcFee::fee_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<qint64>("units");
    QTest::addColumn<float>("unitFee");
    QTest::addColumn<int>("baseUnits");
    QTest::addColumn<int>("baseFee");
    QTest::addColumn<int>("expected");

    // Every table row uses a package of 20000 units for 14000, so base rows charge only past
    // 20000. For example, 20002 units at 0.5 gives 14000 + 1 = 14001, and 123456 units at 1.0
    // gives 14000 + 103456 = 117456.
    const int P = FEE_PER_UNIT, B = FEE_BASE_PACKAGE;
    struct Row
    {
        qint64 units;
        // The expected fees are, in order, per unit at 1.0, per unit at 0.5, base package at 1.0
        // and base package at 0.5.
        int p1, p05, b1, b05;
    };
    const Row table[] = {
        {0, 0, 0, 14000, 14000},
        {1, 1, 0, 14000, 14000},
        {19999, 19999, 9999, 14000, 14000},
        {20000, 20000, 10000, 14000, 14000},
        {20001, 20001, 10000, 14001, 14000},
        {20002, 20002, 10001, 14002, 14001},
        {123456, 123456, 61728, 117456, 65728},
    };
    for (const Row& t : table) {
        const QByteArray n = QByteArray::number(t.units);
        QTest::newRow("per unit 1.0, " + n) << P << t.units << 1.0f << 20000 << 14000 << t.p1;
        QTest::newRow("per unit 0.5, " + n) << P << t.units << 0.5f << 20000 << 14000 << t.p05;
        QTest::newRow("base 1.0, " + n) << B << t.units << 1.0f << 20000 << 14000 << t.b1;
        QTest::newRow("base 0.5, " + n) << B << t.units << 0.5f << 20000 << 14000 << t.b05;
    }

    // 0.7 is held as 0.699999988..., so products fall just short.
    QTest::newRow("0.7 x 10") << P << qint64(10) << 0.7f << 20000 << 14000 << 6;
    QTest::newRow("0.7 x 100") << P << qint64(100) << 0.7f << 20000 << 14000 << 69;
    QTest::newRow("0.7 x 1000") << P << qint64(1000) << 0.7f << 20000 << 14000 << 699;
    QTest::newRow("base 0.7 x 20010") << B << qint64(20010) << 0.7f << 20000 << 14000 << 14006;
    // Only FEE_PER_UNIT charges per unit. Mode 7 takes the base-package path, so zero units still
    // cost 14000.
    QTest::newRow("any non-zero mode is base") << 7 << qint64(0) << 1.0f << 20000 << 14000 << 14000;

    QTest::newRow("negative fee truncates toward zero")
        << P << qint64(3) << -0.5f << 20000 << 14000 << -1;
    // Base units of -5 make 0 units an excess of 5. That gives 5 x 1.5 = 7.5, truncated to 7, plus
    // 14000.
    QTest::newRow("negative base units") << B << qint64(0) << 1.5f << -5 << 14000 << 14007;
    QTest::newRow("negative base fee") << B << qint64(10) << 1.0f << 5 << -100 << -95;

    // Beyond 32 bits the fee saturates instead of wrapping.
    const int MAX = std::numeric_limits<int>::max(), MIN = std::numeric_limits<int>::min();
    const float inf = std::numeric_limits<float>::infinity();
    QTest::newRow("per unit at 2^31 - 1") << P << qint64(2147483647) << 1.0f << 0 << 0 << MAX;
    QTest::newRow("per unit at 2^31") << P << qint64(2147483648LL) << 1.0f << 0 << 0 << MAX;
    QTest::newRow("per unit far beyond") << P << qint64(1) << 3.0e38f << 0 << 0 << MAX;
    QTest::newRow("negative beyond") << P << qint64(3000000000LL) << -1.0f << 0 << 0 << MIN;
    QTest::newRow("base sum beyond") << B << qint64(2147483647) << 1.0f << 0 << 14000 << MAX;
    QTest::newRow("base sum below") << B << qint64(2147483647) << -1.0f << 0 << -14000 << MIN;
    // The excess is not clamped on its own. Here 3000000000 + INT_MIN = 852516352, which fits in
    // an int, so only the final sum would be saturated.
    QTest::newRow("excess beyond, negative base fee")
        << B << qint64(3000000000LL) << 1.0f << 0 << MIN << 852516352;
    QTest::newRow("infinite fee") << P << qint64(1) << inf << 0 << 0 << MAX;
    QTest::newRow("minus infinite fee") << P << qint64(1) << -inf << 0 << 0 << MIN;
    // No units, or no excess in the next row, means no charge even at an infinite unit fee,
    // although 0 x infinity is NaN in float arithmetic.
    QTest::newRow("no units, infinite fee") << P << qint64(0) << inf << 0 << 0 << 0;
    QTest::newRow("base, infinite excess") << B << qint64(1) << inf << 0 << 14000 << MAX;
    QTest::newRow("base, within package, infinite fee")
        << B << qint64(0) << inf << 0 << 14000 << 14000;
}

void TestCalcFee::fee()
{
    QFETCH(int, mode);
    QFETCH(qint64, units);
    QFETCH(float, unitFee);
    QFETCH(int, baseUnits);
    QFETCH(int, baseFee);
    QFETCH(int, expected);
    QCOMPARE(ComputeFee(mode, units, unitFee, baseUnits, baseFee), expected);
}

void TestCalcFee::calcFeeReadsTheRecordAnew()
{
    FakeMeterHost host;
    CMeterRecord r(&host);
    r.m_nUnits = 123456;
    // The default record charges per unit at 1.0, so 123456 units cost 123456. Changing only the
    // mode afterwards gives 117456.
    r.CalcFee();
    QCOMPARE(r.m_nFee, 123456);
    r.m_nFeeMode = FEE_BASE_PACKAGE;
    r.CalcFee();
    QCOMPARE(r.m_nFee, 117456);
}

QTEST_APPLESS_MAIN(TestCalcFee)
#include "tst_calcfee.moc"
