#include "AllowanceAlerts.h"
#include "FakeMeterHost.h"
#include "MeterRecord.h"

#include <QTest>

namespace {

// Alert kinds as letters, with the multiple for fee alerts: "N", "U", "F3".
QString Kinds(const std::vector<DueAlert>& due)
{
    QStringList out;
    for (const DueAlert& a : due)
        out << (a.kind == AllowanceAlert::NearlyUsed ? QStringLiteral("N")
                : a.kind == AllowanceAlert::UsedUp   ? QStringLiteral("U")
                                                     : QStringLiteral("F%1").arg(a.nMultiple));
    return out.join(',');
}

} // namespace

// Allowance alerts: 80 % and 100 % of the base units once each, then every
// further whole multiple of the base fee; nothing under the per-unit tariff.
class TestAllowanceAlerts : public QObject
{
    Q_OBJECT

private slots:
    void sequence_data();
    void sequence();
    void perUnitTariffNeverAlerts();
};

void TestAllowanceAlerts::sequence_data()
{
    QTest::addColumn<QList<qint64>>("counts"); // the count at successive ticks
    QTest::addColumn<QStringList>("alerts");   // what each tick raised

    // Base package: 1000 units for 5000 won, 10 won per extra unit, so the
    // fee reaches 2x the base fee at 1500 units and 3x at 2000.
    QTest::newRow("one step at a time")
        << QList<qint64>{0, 799, 800, 900, 1000, 1200, 1500, 1600, 2000, 2100}
        << QStringList{"", "", "N", "", "U", "", "F2", "", "F3", ""};
    QTest::newRow("a jump past several marks gives the highest")
        << QList<qint64>{0, 1750, 1800} << QStringList{"", "F2", ""};
    QTest::newRow("straight to used up") << QList<qint64>{1000, 1001} << QStringList{"U", ""};
}

void TestAllowanceAlerts::sequence()
{
    QFETCH(QList<qint64>, counts);
    QFETCH(QStringList, alerts);
    FakeMeterHost host;
    CMeterRecord r(&host);
    r.m_nFeeMode = FEE_BASE_PACKAGE;
    r.m_nBaseUnits = 1000;
    r.m_nBaseFee = 5000;
    r.m_fUnitFee = 10.0f;
    QStringList raised;
    for (qint64 count : counts) {
        r.m_nUnits = count;
        raised << Kinds(TakeDueAlerts(r));
    }
    QCOMPARE(raised, alerts);
}

void TestAllowanceAlerts::perUnitTariffNeverAlerts()
{
    FakeMeterHost host;
    CMeterRecord r(&host);
    r.m_nBaseUnits = 1000;
    for (qint64 count : {0, 800, 1000, 5000}) {
        r.m_nUnits = count;
        QVERIFY(TakeDueAlerts(r).empty());
    }
    QVERIFY(r.m_alerts == AlertsGiven{});
}

QTEST_APPLESS_MAIN(TestAllowanceAlerts)
#include "tst_allowancealerts.moc"
