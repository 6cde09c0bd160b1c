/*
 * Checks how CMeterRecord and CPacketAnalyzer turn datagram byte lengths into charged units. Bytes
 * are added to a carried remainder, each full m_nUnitSize of them becomes one unit in m_nUnits,
 * and the rest stays in m_nCarryBytes. Some tests call CPacketAnalyzer::AnalyzePacket directly
 * with RecvDescriptor lengths. Others go through CMeterRecord::OnDatagram, which also filters by
 * run state, direction choice and IP version. Each case builds a record on a FakeMeterHost, sets
 * the unit size, carry and count fields directly, feeds lengths and compares units and carry. The
 * rows also cover totals beyond 32 and 64 bits, a count held at the largest qint64, and unit sizes
 * below 1.
 */
#include "FakeMeterHost.h"
#include "MeterRecord.h"
#include "PacketAnalyzer.h"

#include <QTest>

#include <limits>
#include <vector>

// Registers the vector of datagram lengths as a metatype so QTest data columns and QFETCH can
// carry it.
Q_DECLARE_METATYPE(std::vector<uint32_t>)

class TestPacketAnalyzer : public QObject
{
    Q_OBJECT

private slots:
    void carry_data();
    void carry();
    void countIsTotalBytesOverUnitSize();
    void amountAtOnce_data();
    void amountAtOnce();
    void sumAtOnceEqualsOneByOne();
    void direction_data();
    void direction();
    void onDatagramCharges_data();
    void onDatagramCharges();
    void onDatagramCarriesAcrossDatagrams();
};

// Each row sets a unit size and a starting carry, feeds the listed lengths one by one, and gives
// the units and carry expected. In every row with a unit size of at least 1, units times unit size
// plus carry equals the old carry plus all lengths.
void TestPacketAnalyzer::carry_data()
{
    QTest::addColumn<int>("unitSize");
    QTest::addColumn<int>("carry");
    QTest::addColumn<std::vector<uint32_t>>("lengths");
    QTest::addColumn<qint64>("units");
    QTest::addColumn<int>("carryAfter");

    // 3 x 1500 = 4500 bytes, which is one 4096-byte unit with 404 left over.
    QTest::newRow("three 1500s") << 4096 << 0 << std::vector<uint32_t>{1500, 1500, 1500}
                                 << qint64(1) << 404;
    QTest::newRow("exactly one unit") << 4096 << 0 << std::vector<uint32_t>{4096} << qint64(1) << 0;
    QTest::newRow("carry completes a unit")
        << 4096 << 4056 << std::vector<uint32_t>{40} << qint64(1) << 0;
    QTest::newRow("then a fresh carry")
        << 4096 << 4056 << std::vector<uint32_t>{40, 100} << qint64(1) << 100;
    // 65535 = 15 x 4096 + 4095, so one more byte completes the 16th unit with nothing left.
    QTest::newRow("largest datagram")
        << 4096 << 0 << std::vector<uint32_t>{65535} << qint64(15) << 4095;
    QTest::newRow("largest then one byte")
        << 4096 << 0 << std::vector<uint32_t>{65535, 1} << qint64(16) << 0;
    QTest::newRow("unit of one byte")
        << 1 << 0 << std::vector<uint32_t>{1, 1500, 65535} << qint64(67036) << 0;
    // A zero-length datagram counts nothing and leaves the carry as it was.
    QTest::newRow("empty datagram") << 4096 << 123 << std::vector<uint32_t>{0} << qint64(0) << 123;
    // A carry larger than the unit size is split too: 3000 + 40 = 3 x 1000 + 40.
    QTest::newRow("old carry, smaller unit")
        << 1000 << 3000 << std::vector<uint32_t>{40} << qint64(3) << 40;
    // The sum 2147483646 + 65535 = 2147549181 does not fit in an int, yet the expected result is
    // exact: one unit of 2147483647 with 65534 left.
    QTest::newRow("largest unit size, largest carry")
        << 2147483647 << 2147483646 << std::vector<uint32_t>{65535} << qint64(1) << 65534;
    // A unit size below 1 is never divided by: nothing is counted.
    QTest::newRow("unit size 0") << 0 << 0 << std::vector<uint32_t>{1500} << qint64(0) << 0;
    QTest::newRow("negative unit size")
        << -4096 << 0 << std::vector<uint32_t>{1500} << qint64(0) << 0;
}

void TestPacketAnalyzer::carry()
{
    QFETCH(int, unitSize);
    QFETCH(int, carry);
    QFETCH(std::vector<uint32_t>, lengths);
    QFETCH(qint64, units);
    QFETCH(int, carryAfter);

    FakeMeterHost host;
    CMeterRecord r(&host);
    // Unit size and carry are written straight into the record before the analyzer is built on it.
    // The test then expects the new carry in r.m_nCarryBytes.
    r.m_nUnitSize = unitSize;
    r.m_nCarryBytes = carry;
    CPacketAnalyzer analyzer(&r);
    for (uint32_t len : lengths) {
        RecvDescriptor d{len, nullptr};
        // The count is passed by pointer, so it lands in r.m_nUnits; the address-check flag is the
        // record's own.
        analyzer.AnalyzePacket(&d, &r.m_nUnits, r.m_bSkipAddressCheck);
    }
    QCOMPARE(r.m_nUnits, units);
    QCOMPARE(r.m_nCarryBytes, carryAfter);
}

// A fresh record's unit size is taken here to be 4096, with no carry. After k datagrams of 1500
// bytes, the units must equal 1500k / 4096 rounded down and the carry must hold exactly the rest,
// e.g. k = 3: 4500 = 1 x 4096 + 404.
void TestPacketAnalyzer::countIsTotalBytesOverUnitSize()
{
    FakeMeterHost host;
    CMeterRecord r(&host);
    CPacketAnalyzer analyzer(&r);
    for (int k = 1; k <= 1000; ++k) {
        RecvDescriptor d{1500, nullptr};
        analyzer.AnalyzePacket(&d, &r.m_nUnits, false);
        QCOMPARE(r.m_nUnits, int64_t(1500) * k / 4096);
        QCOMPARE(r.m_nUnits * 4096 + r.m_nCarryBytes, int64_t(1500) * k);
    }
}

// OnDatagram gets one 64-bit byte amount at a time. Rows cover totals beyond 32 bits, sums beyond
// 64 bits, and counts that would pass the largest qint64.
void TestPacketAnalyzer::amountAtOnce_data()
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    QTest::addColumn<qint64>("unitsBefore");
    QTest::addColumn<int>("unitSize");
    QTest::addColumn<int>("carry");
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<qint64>("units");
    QTest::addColumn<int>("carryAfter");

    QTest::newRow("nothing") << qint64(0) << 4096 << 7 << quint64(0) << qint64(0) << 7;
    QTest::newRow("just below 4 GiB")
        << qint64(0) << 4096 << 0 << quint64(4294967295u) << qint64(1048575) << 4095;
    // 2^32 / 4096 = 2^20 = 1048576 units with no remainder.
    QTest::newRow("exactly 4 GiB")
        << qint64(0) << 4096 << 0 << (quint64(1) << 32) << qint64(1048576) << 0;
    QTest::newRow("4 GiB and a carry")
        << qint64(0) << 4096 << 4095 << (quint64(1) << 32) + 1 << qint64(1048577) << 0;
    // 10 Gbit/s for 5 s is 6250000000 bytes. With one byte more and a carry of 999, that is
    // 6250001000 = 6250001 x 1000.
    QTest::newRow("5 s at 10 Gbit/s")
        << qint64(0) << 1000 << 999 << quint64(6250000001) << qint64(6250001) << 0;
    // 2^31 leaves 1 when divided by 2147483647, so 2^63 leaves 2. The carry of 2147483646 then
    // brings the remainder to 1.
    QTest::newRow("largest unit and carry, 2^63 bytes")
        << qint64(0) << 2147483647 << 2147483646 << (quint64(1) << 63) << qint64(4294967299) << 1;
    // UINT64_MAX plus the carry does not fit in 64 bits. Still, the expected units and remainder 2
    // are those of the exact sum: UINT64_MAX leaves 3, and the carry adds 2147483646.
    QTest::newRow("every 64-bit amount")
        << qint64(0) << 2147483647 << 2147483646 << quint64(UINT64_MAX) << qint64(8589934597) << 2;
    // A unit size of 0 counts nothing even for 2^40 bytes and keeps the carry.
    QTest::newRow("unit size 0") << qint64(0) << 0 << 5 << (quint64(1) << 40) << qint64(0) << 5;
    // At the limit the count stops at the largest it can hold, never wraps.
    QTest::newRow("just fits") << kMax - 8 << 1 << 0 << quint64(8) << kMax << 0;
    // 128 bytes at unit size 1 would pass kMax by 120 units; the count stays at kMax.
    QTest::newRow("one datagram too many") << kMax - 8 << 1 << 0 << quint64(128) << kMax << 0;
    // The carry of 4095 plus 1 byte completes a unit with no room left for it. The count stays
    // kMax and the carry becomes 0.
    QTest::newRow("the carry's unit") << kMax << 4096 << 4095 << quint64(1) << kMax << 0;
    // 100 + 5000 = 5100 is one 4096-byte unit plus 1004. That unit reaches kMax exactly and the
    // 1004 is kept.
    QTest::newRow("fits exactly, carry kept")
        << kMax - 1 << 4096 << 100 << quint64(5000) << kMax << 1004;
    QTest::newRow("every 64-bit amount at unit 1")
        << qint64(0) << 1 << 2147483646 << quint64(UINT64_MAX) << kMax << 0;
    // Held at kMax, the carry is still the remainder of the exact sum: 2, as in the row that has
    // room.
    QTest::newRow("every 64-bit amount at the limit")
        << kMax - 1 << 2147483647 << 2147483646 << quint64(UINT64_MAX) << kMax << 2;
    QTest::newRow("huge but room enough")
        << kMax - 4294967299 << 2147483647 << 2147483646 << (quint64(1) << 63) << kMax << 1;
}

void TestPacketAnalyzer::amountAtOnce()
{
    QFETCH(qint64, unitsBefore);
    QFETCH(int, unitSize);
    QFETCH(int, carry);
    QFETCH(quint64, bytes);
    QFETCH(qint64, units);
    QFETCH(int, carryAfter);

    FakeMeterHost host;
    CMeterRecord r(&host);
    r.m_nUnitSize = unitSize;
    r.m_nCarryBytes = carry;
    r.m_nUnits = unitsBefore;
    // The expected counts assume StartMeasuring lets OnDatagram charge while keeping the unit
    // size, carry and units set just above.
    r.StartMeasuring();
    r.OnDatagram(bytes, PacketDirection::Incoming, IpVersion::V4);
    QCOMPARE(r.m_nUnits, units);
    QCOMPARE(r.m_nCarryBytes, carryAfter);
    r.CalcFee();
    // CalcFee must not give a negative fee, even with the count at kMax.
    QVERIFY(r.m_nFee >= 0);
}

void TestPacketAnalyzer::sumAtOnceEqualsOneByOne()
{
    // With a fixed unit size, adding lengths one by one with the carry and
    // adding their sum give the same units and carry.
    for (int unitSize : {1, 7, 1500, 4096, 65536}) {
        FakeMeterHost host;
        CMeterRecord oneByOne(&host), atOnce(&host);
        for (CMeterRecord* r : {&oneByOne, &atOnce}) {
            r->m_nUnitSize = unitSize;
            // The carry starts one byte short of a unit, so the first byte on either path
            // completes a unit. With unit size 65536, no single length reaches a unit, so the
            // one-by-one path counts only through the carry.
            r->m_nCarryBytes = unitSize - 1;
            r->StartMeasuring();
        }
        uint64_t sum = 0;
        for (uint32_t k = 0; k < 500; ++k) {
            // Lengths run from 28 to 65535, spread by the multiplier 7919; e.g. k = 1 gives 28 +
            // 7919 = 7947. k x 7919 stays below 2^32 for k < 500.
            const uint32_t len = 28 + (k * 7919u) % 65508u;
            oneByOne.OnDatagram(len, PacketDirection::Outgoing, IpVersion::V6);
            sum += len;
        }
        atOnce.OnDatagram(sum, PacketDirection::Outgoing, IpVersion::V6);
        QCOMPARE(atOnce.m_nUnits, oneByOne.m_nUnits);
        QCOMPARE(atOnce.m_nCarryBytes, oneByOne.m_nCarryBytes);
    }
}

// DirectionCounts takes the direction choice and a packet direction. OtherHost is never counted,
// and a choice of -1 counts like DIR_ALL.
void TestPacketAnalyzer::direction_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("incoming");
    QTest::addColumn<bool>("outgoing");
    QTest::addColumn<bool>("otherHost");

    QTest::newRow("all") << DIR_ALL << true << true << false;
    QTest::newRow("download") << DIR_DOWNLOAD << true << false << false;
    QTest::newRow("upload") << DIR_UPLOAD << false << true << false;
    QTest::newRow("no selection") << -1 << true << true << false;
}

void TestPacketAnalyzer::direction()
{
    QFETCH(int, choice);
    QFETCH(bool, incoming);
    QFETCH(bool, outgoing);
    QFETCH(bool, otherHost);
    QCOMPARE(DirectionCounts(choice, PacketDirection::Incoming), incoming);
    QCOMPARE(DirectionCounts(choice, PacketDirection::Outgoing), outgoing);
    QCOMPARE(DirectionCounts(choice, PacketDirection::OtherHost), otherHost);
}

// Each row sets run state, direction choice and IP-version switches. The test then sends one
// 1000-byte datagram onto a carry of 4000.
void TestPacketAnalyzer::onDatagramCharges_data()
{
    QTest::addColumn<int>("runState");
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("ipv4");
    QTest::addColumn<bool>("ipv6");
    QTest::addColumn<PacketDirection>("direction");
    QTest::addColumn<IpVersion>("version");
    QTest::addColumn<bool>("charged");

    using D = PacketDirection;
    using V = IpVersion;
    QTest::newRow("running, all, IPv4 in")
        << RUN_RUNNING << DIR_ALL << true << true << D::Incoming << V::V4 << true;
    QTest::newRow("running, all, IPv6 out")
        << RUN_RUNNING << DIR_ALL << true << true << D::Outgoing << V::V6 << true;
    QTest::newRow("paused") << RUN_PAUSED << DIR_ALL << true << true << D::Incoming << V::V4
                            << false;
    QTest::newRow("stopped") << RUN_STOPPED << DIR_ALL << true << true << D::Outgoing << V::V4
                             << false;
    QTest::newRow("download only, upload")
        << RUN_RUNNING << DIR_DOWNLOAD << true << true << D::Outgoing << V::V6 << false;
    QTest::newRow("upload only, upload")
        << RUN_RUNNING << DIR_UPLOAD << true << true << D::Outgoing << V::V6 << true;
    QTest::newRow("other host") << RUN_RUNNING << DIR_ALL << true << true << D::OtherHost << V::V4
                                << false;
    QTest::newRow("IPv6 switched off")
        << RUN_RUNNING << DIR_ALL << true << false << D::Incoming << V::V6 << false;
    QTest::newRow("IPv6 off, IPv4 still")
        << RUN_RUNNING << DIR_ALL << true << false << D::Incoming << V::V4 << true;
    QTest::newRow("IPv4 switched off")
        << RUN_RUNNING << DIR_ALL << false << true << D::Incoming << V::V4 << false;
}

void TestPacketAnalyzer::onDatagramCharges()
{
    QFETCH(int, runState);
    QFETCH(int, choice);
    QFETCH(bool, ipv4);
    QFETCH(bool, ipv6);
    QFETCH(PacketDirection, direction);
    QFETCH(IpVersion, version);
    QFETCH(bool, charged);

    FakeMeterHost host;
    CMeterRecord r(&host);
    // The run state comes straight from the row instead of from StartMeasuring.
    r.m_nRunState = runState;
    r.m_nDirection = choice;
    r.m_captureChoice.bIpv4 = ipv4;
    r.m_captureChoice.bIpv6 = ipv6;
    // 4000 + 1000 = 5000 is one 4096-byte unit plus 904. A charged datagram therefore shows units
    // 1 and carry 904; an uncharged one leaves units 0 and carry 4000.
    r.m_nCarryBytes = 4000;
    r.OnDatagram(1000, direction, version);
    QCOMPARE(r.m_nUnits, qint64(charged ? 1 : 0));
    QCOMPARE(r.m_nCarryBytes, charged ? 904 : 4000);
}

// This is the three-1500s case from carry, run through OnDatagram. The carry persists between
// calls, leaving 1 unit and 404 bytes.
void TestPacketAnalyzer::onDatagramCarriesAcrossDatagrams()
{
    FakeMeterHost host;
    CMeterRecord r(&host);
    r.StartMeasuring();
    for (uint32_t len : {1500u, 1500u, 1500u})
        r.OnDatagram(len, PacketDirection::Incoming, IpVersion::V6);
    QCOMPARE(r.m_nUnits, qint64(1));
    QCOMPARE(r.m_nCarryBytes, 404);
}

QTEST_APPLESS_MAIN(TestPacketAnalyzer)
#include "tst_packetanalyzer.moc"
