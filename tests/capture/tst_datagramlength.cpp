#include "DatagramLength.h"

#include <linux/if_packet.h>

#include <QTest>

#include <vector>

namespace {

// The first bytes of an IPv4 packet: a header of ihl words with the given
// total length, followed by a TCP header of tcpWords words.
std::vector<uint8_t> Headers(uint16_t totalLength, int ihl = 5, int tcpWords = 5)
{
    std::vector<uint8_t> bytes(size_t(ihl * 4 + 20), 0);
    bytes[0] = uint8_t(0x40 | ihl);
    bytes[2] = uint8_t(totalLength >> 8);
    bytes[3] = uint8_t(totalLength);
    bytes[size_t(ihl * 4 + 12)] = uint8_t(tcpWords << 4);
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<uint8_t>)

class TestDatagramLength : public QObject
{
    Q_OBJECT

private slots:
    void wireLength_data();
    void wireLength();
    void direction_data();
    void direction();
};

void TestDatagramLength::wireLength_data()
{
    QTest::addColumn<std::vector<uint8_t>>("headers");
    QTest::addColumn<uint>("capturedLen"); // 0: all of the headers
    QTest::addColumn<uint>("packetLen");
    QTest::addColumn<int>("gsoType");
    QTest::addColumn<int>("gsoSize");
    QTest::addColumn<uint>("expected");

    QTest::newRow("plain") << Headers(60) << 0u << 60u << 0 << 0 << 60u;
    QTest::newRow("ethernet padding cut off") << Headers(28) << 0u << 46u << 0 << 0 << 28u;
    QTest::newRow("largest datagram") << Headers(65535) << 0u << 65535u << 0 << 0 << 65535u;
    QTest::newRow("total length above packet: packet")
        << Headers(1500) << 0u << 1000u << 0 << 0 << 1000u;
    QTest::newRow("total length 0 (big TCP): whole packet")
        << Headers(0) << 0u << 150000u << 0 << 0 << 150000u;
    QTest::newRow("snapshot shorter than datagram")
        << Headers(1500) << 34u << 1500u << 0 << 0 << 1500u;
    QTest::newRow("snapshot shorter than IPv4 header: packet")
        << Headers(1500) << 12u << 1480u << 0 << 0 << 1480u;
    std::vector<uint8_t> ipv6 = Headers(60);
    ipv6[0] = 0x60;
    QTest::newRow("not IPv4: packet") << ipv6 << 0u << 80u << 0 << 0 << 80u;

    // TCP with timestamps: 20 + 32 header bytes per segment, 1448 of payload.
    QTest::newRow("TCP super-packet, whole segments")
        << Headers(52 + 10 * 1448, 5, 8) << 0u << uint(52 + 10 * 1448) << 1 << 1448
        << uint(10 * 1500);
    QTest::newRow("TCP super-packet, short last segment")
        << Headers(52 + 10 * 1448 + 100, 5, 8) << 0u << uint(52 + 10 * 1448 + 100) << 1 << 1448
        << uint(10 * 1500 + 152);
    QTest::newRow("TCP super-packet with ECN bit")
        << Headers(52 + 3 * 1448, 5, 8) << 0u << uint(52 + 3 * 1448) << 0x81 << 1448
        << uint(3 * 1500);
    QTest::newRow("TCP super-packet, IPv4 options")
        << Headers(24 + 20 + 4 * 1000, 6, 5) << 0u << uint(44 + 4 * 1000) << 1 << 1000
        << uint(4 * 1044);
    QTest::newRow("big TCP super-packet")
        << Headers(0, 5, 8) << 0u << uint(52 + 100 * 1448) << 1 << 1448 << uint(100 * 1500);
    QTest::newRow("super-packet padded on the link")
        << Headers(52 + 2 * 1448, 5, 8) << 0u << uint(52 + 2 * 1448 + 6) << 1 << 1448
        << uint(2 * 1500);
    QTest::newRow("single segment stays as it is")
        << Headers(52 + 700, 5, 8) << 0u << 752u << 1 << 1448 << 752u;
    QTest::newRow("UDP segments: 8-byte header each")
        << Headers(28 + 3500) << 0u << 3528u << 5 << 1000 << uint(3500 + 4 * 28);
    QTest::newRow("UDP fragments: IPv4 header each")
        << Headers(28 + 2952) << 0u << 2980u << 3 << 1480 << uint(2960 + 2 * 20);
    QTest::newRow("TCP header not captured: as one datagram")
        << Headers(52 + 10 * 1448, 5, 8) << 24u << uint(52 + 10 * 1448) << 1 << 1448
        << uint(52 + 10 * 1448);
    QTest::newRow("unknown segmentation type: as one datagram")
        << Headers(3000) << 0u << 3000u << 4 << 1000 << 3000u;
}

void TestDatagramLength::wireLength()
{
    QFETCH(std::vector<uint8_t>, headers);
    QFETCH(uint, capturedLen);
    QFETCH(uint, packetLen);
    QFETCH(int, gsoType);
    QFETCH(int, gsoSize);
    QFETCH(uint, expected);

    CapturedDatagram d;
    d.data = headers.data();
    d.capturedLen = capturedLen ? capturedLen : uint32_t(headers.size());
    d.packetLen = packetLen;
    d.segmentation.gsoType = uint8_t(gsoType);
    d.segmentation.gsoSize = uint16_t(gsoSize);
    QCOMPARE(WireLength(d), expected);
}

void TestDatagramLength::direction_data()
{
    QTest::addColumn<int>("packetType");
    QTest::addColumn<PacketDirection>("expected");

    QTest::newRow("outgoing") << int(PACKET_OUTGOING) << PacketDirection::Outgoing;
    QTest::newRow("to this host") << int(PACKET_HOST) << PacketDirection::Incoming;
    QTest::newRow("broadcast") << int(PACKET_BROADCAST) << PacketDirection::Incoming;
    QTest::newRow("multicast") << int(PACKET_MULTICAST) << PacketDirection::Incoming;
    QTest::newRow("other host") << int(PACKET_OTHERHOST) << PacketDirection::OtherHost;
    QTest::newRow("own multicast looped back")
        << int(PACKET_LOOPBACK) << PacketDirection::OtherHost;
}

void TestDatagramLength::direction()
{
    QFETCH(int, packetType);
    QFETCH(PacketDirection, expected);
    QCOMPARE(DirectionOfPacketType(uint8_t(packetType)), expected);
}

QTEST_APPLESS_MAIN(TestDatagramLength)
#include "tst_datagramlength.moc"
