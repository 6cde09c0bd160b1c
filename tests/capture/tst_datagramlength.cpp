/*
 * Table-driven Qt tests pin down how `WireLength`, `IpVersionOf` and `DirectionOfPacketType` read
 * a captured packet. Two helpers build the leading bytes of IPv4 or IPv6 packets, with only the
 * fields the length rules read filled in. Each `wireLength` row then sets the snapshot length, the
 * packet length and a segmentation type and size. It expects the byte count those packets would
 * take on the wire. The `direction` rows map each `linux/if_packet.h` packet type to a direction.
 */
#include "DatagramLength.h"

#include <linux/if_packet.h>

#include <QTest>

#include <vector>

namespace {

// The first bytes of an IPv4 packet: a header of ihl words with the given
// total length, followed by a TCP header of tcpWords words.
std::vector<uint8_t> Headers(uint16_t totalLength, int ihl = 5, int tcpWords = 5)
{
    // Room for the IPv4 header plus the first 20 TCP bytes, enough to reach the data offset at
    // byte ihl*4 + 12 even when tcpWords is larger.
    std::vector<uint8_t> bytes(size_t(ihl * 4 + 20), 0);
    // The version 4 goes in the high nibble and the header length in words goes in the low nibble.
    bytes[0] = uint8_t(0x40 | ihl);
    bytes[2] = uint8_t(totalLength >> 8);
    bytes[3] = uint8_t(totalLength);
    bytes[9] = 6; // TCP
    // TCP keeps its header length in words in the high nibble of byte 12.
    bytes[size_t(ihl * 4 + 12)] = uint8_t(tcpWords << 4);
    return bytes;
}

// The first bytes of an IPv6 packet with the given payload length, the
// extension headers (each 8 bytes, chained in order) and a transport header:
// TCP of tcpWords words, or UDP.
std::vector<uint8_t> Headers6(uint16_t payloadLength, uint8_t transport = 6, int tcpWords = 5,
                              std::vector<uint8_t> extensions = {})
{
    std::vector<uint8_t> bytes(40, 0);
    bytes[0] = 0x60;
    bytes[4] = uint8_t(payloadLength >> 8);
    bytes[5] = uint8_t(payloadLength);
    // Byte 6 names the first header after the fixed 40 bytes, so it points at the first extension
    // when there is one.
    bytes[6] = extensions.empty() ? transport : extensions[0];
    for (size_t i = 0; i < extensions.size(); ++i) {
        std::vector<uint8_t> extension(8, 0);
        // Each 8-byte extension names the next one in its first byte, and the last names the
        // transport, so the chain can be walked in order.
        extension[0] = i + 1 < extensions.size() ? extensions[i + 1] : transport;
        bytes.insert(bytes.end(), extension.begin(), extension.end());
    }
    const size_t transportAt = bytes.size();
    // UDP gets its fixed 8-byte header; TCP gets all tcpWords*4 bytes, so its data offset at byte
    // 12 is always inside the vector.
    bytes.resize(transportAt + (transport == 6 ? size_t(tcpWords * 4) : 8), 0);
    if (transport == 6)
        bytes[transportAt + 12] = uint8_t(tcpWords << 4);
    return bytes;
}

} // namespace

// Lets `std::vector<uint8_t>` be used as a column type with `addColumn` and `QFETCH`.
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
    // An Ethernet frame padded to 46 bytes still counts only the 28 bytes the total length claims.
    QTest::newRow("ethernet padding cut off") << Headers(28) << 0u << 46u << 0 << 0 << 28u;
    QTest::newRow("largest datagram") << Headers(65535) << 0u << 65535u << 0 << 0 << 65535u;
    QTest::newRow("total length above packet: packet")
        << Headers(1500) << 0u << 1000u << 0 << 0 << 1000u;
    // A total length of 0 cannot describe the packet, so the expected value falls back to
    // `packetLen`.
    QTest::newRow("total length 0 (big TCP): whole packet")
        << Headers(0) << 0u << 150000u << 0 << 0 << 150000u;
    // A 34-byte snapshot still holds the 20-byte IPv4 header, so the total length of 1500 is read
    // even though the payload was cut.
    QTest::newRow("snapshot shorter than datagram")
        << Headers(1500) << 34u << 1500u << 0 << 0 << 1500u;
    QTest::newRow("snapshot shorter than IPv4 header: packet")
        << Headers(1500) << 12u << 1480u << 0 << 0 << 1480u;
    std::vector<uint8_t> neither = Headers(60);
    // Version nibble 7, which is neither 4 nor 6.
    neither[0] = 0x75;
    QTest::newRow("neither IPv4 nor IPv6: packet") << neither << 0u << 80u << 0 << 0 << 80u;

    // TCP with timestamps: 20 + 32 header bytes per segment, 1448 of payload.
    QTest::newRow("TCP super-packet, whole segments")
        << Headers(52 + 10 * 1448, 5, 8) << 0u << uint(52 + 10 * 1448) << 1 << 1448
        << uint(10 * 1500);
    // The 100 leftover bytes form an 11th segment of 52 + 100 = 152 bytes.
    QTest::newRow("TCP super-packet, short last segment")
        << Headers(52 + 10 * 1448 + 100, 5, 8) << 0u << uint(52 + 10 * 1448 + 100) << 1 << 1448
        << uint(10 * 1500 + 152);
    QTest::newRow("TCP super-packet with ECN bit")
        << Headers(52 + 3 * 1448, 5, 8) << 0u << uint(52 + 3 * 1448) << 0x81 << 1448
        << uint(3 * 1500);
    // With ihl 6 the IPv4 header is 24 bytes, so each of the 4 segments carries 24 + 20 + 1000 =
    // 1044 bytes.
    QTest::newRow("TCP super-packet, IPv4 options")
        << Headers(24 + 20 + 4 * 1000, 6, 5) << 0u << uint(44 + 4 * 1000) << 1 << 1000
        << uint(4 * 1044);
    // The total length is 0, so the segment count comes from `packetLen`: (14852 - 52) / 1448 =
    // 100.
    QTest::newRow("big TCP super-packet")
        << Headers(0, 5, 8) << 0u << uint(52 + 100 * 1448) << 1 << 1448 << uint(100 * 1500);
    // Six bytes of link padding beyond the total length are not counted as payload.
    QTest::newRow("super-packet padded on the link")
        << Headers(52 + 2 * 1448, 5, 8) << 0u << uint(52 + 2 * 1448 + 6) << 1 << 1448
        << uint(2 * 1500);
    QTest::newRow("single segment stays as it is")
        << Headers(52 + 700, 5, 8) << 0u << 752u << 1 << 1448 << 752u;
    std::vector<uint8_t> udp = Headers(28 + 3500);
    udp[9] = 17;
    // 3500 payload bytes in 1000-byte pieces need 4 segments, each with its own 20 + 8 header
    // bytes.
    QTest::newRow("UDP segments: 8-byte header each")
        << udp << 0u << 3528u << 5 << 1000 << uint(3500 + 4 * 28);
    // Fragments repeat only the 20-byte IPv4 header: the 2960 bytes after it split into 2 pieces
    // of 1480.
    QTest::newRow("UDP fragments: IPv4 header each")
        << Headers(28 + 2952) << 0u << 2980u << 3 << 1480 << uint(2960 + 2 * 20);
    // A 24-byte snapshot ends before the TCP data offset, so no per-segment header size can be
    // known.
    QTest::newRow("TCP header not captured: as one datagram")
        << Headers(52 + 10 * 1448, 5, 8) << 24u << uint(52 + 10 * 1448) << 1 << 1448
        << uint(52 + 10 * 1448);
    QTest::newRow("unknown segmentation type: as one datagram")
        << Headers(3000) << 0u << 3000u << 2 << 1000 << 3000u;

    // IPv6: 40 header bytes plus the payload length.
    QTest::newRow("IPv6 plain") << Headers6(1000) << 0u << 1040u << 0 << 0 << 1040u;
    QTest::newRow("IPv6 smallest") << Headers6(8, 17) << 0u << 48u << 0 << 0 << 48u;
    QTest::newRow("IPv6 trailing bytes cut off") << Headers6(20) << 0u << 66u << 0 << 0 << 60u;
    QTest::newRow("IPv6 jumbogram: whole packet")
        << Headers6(0) << 0u << 100000u << 0 << 0 << 100000u;
    QTest::newRow("IPv6 snapshot shorter than header: packet")
        << Headers6(1000) << 30u << 1040u << 0 << 0 << 1040u;
    // Each segment is 40 + 32 header bytes plus 1428 payload bytes, which makes 1500.
    QTest::newRow("IPv6 TCP super-packet") << Headers6(32 + 10 * 1428, 6, 8) << 0u
                                           << uint(72 + 10 * 1428) << 4 << 1428 << uint(10 * 1500);
    QTest::newRow("IPv6 TCP super-packet, short last segment, ECN")
        << Headers6(32 + 3 * 1428 + 10, 6, 8) << 0u << uint(72 + 3 * 1428 + 10) << 0x84 << 1428
        << uint(3 * 1500 + 82);
    // Two 8-byte extensions make each header 40 + 16 + 20 = 76 bytes.
    QTest::newRow("IPv6 TCP super-packet behind two extension headers")
        << Headers6(16 + 20 + 4 * 1000, 6, 5, {0, 60}) << 0u << uint(76 + 4 * 1000) << 4 << 1000
        << uint(4 * 1076);
    QTest::newRow("IPv6 TCP super-packet behind 17 extension headers")
        << Headers6(17 * 8 + 20 + 2000, 6, 5, std::vector<uint8_t>(17, 60)) << 0u
        << uint(196 + 2000) << 4 << 1000 << uint(2000 + 2 * 196);
    QTest::newRow("IPv6 TCP super-packet behind 20 extension headers")
        << Headers6(20 * 8 + 20 + 2000, 6, 5, std::vector<uint8_t>(20, 0)) << 0u << uint(220 + 2000)
        << 4 << 1000 << uint(2000 + 2 * 220);
    // With 28 extensions the TCP header lies too far in to be found, and the packet is counted
    // once.
    QTest::newRow("IPv6 headers beyond the rule's window: as one datagram")
        << Headers6(28 * 8 + 20 + 2000, 6, 5, std::vector<uint8_t>(28, 60)) << 0u
        << uint(284 + 2000) << 4 << 1000 << uint(284 + 2000);
    // 2500 bytes in 1000-byte pieces need 3 segments, each with 40 + 8 header bytes.
    QTest::newRow("IPv6 UDP segments")
        << Headers6(8 + 2500, 17) << 0u << uint(48 + 2500) << 5 << 1000 << uint(2500 + 3 * 48);
    QTest::newRow("big TCP over IPv6")
        << Headers6(0, 6, 8) << 0u << uint(72 + 100 * 1428) << 4 << 1428 << uint(100 * 1500);

    // What cannot be on the wire is not believed.
    QTest::newRow("total length below the header: frame")
        << Headers(10) << 0u << 128u << 0 << 0 << 128u;
    // ihl 15 means a 60-byte header, which a total length of 30 cannot contain.
    QTest::newRow("total length inside options: frame")
        << Headers(30, 15) << 0u << 200u << 0 << 0 << 200u;
    // ihl 3 gives 12 bytes, below the 20-byte minimum IPv4 header.
    QTest::newRow("header length below 20: frame")
        << Headers(60, 3) << 0u << 100u << 0 << 0 << 100u;
    // 40 + 3000 bytes would overrun the 1040-byte frame.
    QTest::newRow("IPv6 payload length beyond the frame: frame")
        << Headers6(3000) << 0u << 1040u << 0 << 0 << 1040u;
    QTest::newRow("1-byte TCP segments: as one datagram")
        << Headers(1440) << 0u << 1440u << 1 << 1 << 1440u;
    QTest::newRow("TCP segments below the smallest MSS: as one datagram")
        << Headers(1440) << 0u << 1440u << 1 << 47 << 1440u;
    // The 480 payload bytes split into 10 segments of 48, each with 40 header bytes: 10 * 88.
    QTest::newRow("smallest MSS believed")
        << Headers(40 + 480) << 0u << 520u << 1 << 48 << uint(10 * 88);
    std::vector<uint8_t> udpTiny = Headers(28 + 1000);
    udpTiny[9] = 17;
    QTest::newRow("more UDP segments than one send makes: as one datagram")
        << udpTiny << 0u << 1028u << 5 << 1 << 1028u;
    // The rows from here pair a segmentation type with a protocol or IP version other than the one
    // its row name expects, and each row is counted once.
    QTest::newRow("UDP segmentation on TCP: as one datagram")
        << Headers(3000) << 0u << 3000u << 5 << 1000 << 3000u;
    QTest::newRow("IPv6 TCP type on IPv4: as one datagram")
        << Headers(3000) << 0u << 3000u << 4 << 1000 << 3000u;
    QTest::newRow("IPv4 TCP type on IPv6: as one datagram")
        << Headers6(3000) << 0u << 3040u << 1 << 1000 << 3040u;
    QTest::newRow("fragments of IPv6: as one datagram")
        << Headers6(3000, 17) << 0u << 3040u << 3 << 1000 << 3040u;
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
    // Zero in the `capturedLen` column stands for the full helper output.
    d.capturedLen = capturedLen ? capturedLen : uint32_t(headers.size());
    d.packetLen = packetLen;
    d.segmentation.gsoType = uint8_t(gsoType);
    d.segmentation.gsoSize = uint16_t(gsoSize);
    QCOMPARE(WireLength(d), expected);
    // The expected version is V6 only for nibble 6; every other nibble, 7 included, expects V4.
    QCOMPARE(IpVersionOf(d), (headers[0] >> 4) == 6 ? IpVersion::V6 : IpVersion::V4);
}

void TestDatagramLength::direction_data()
{
    QTest::addColumn<int>("packetType");
    QTest::addColumn<PacketDirection>("expected");

    // The `PACKET_*` values come from `linux/if_packet.h` and are passed as the one-byte packet
    // type.
    QTest::newRow("outgoing") << int(PACKET_OUTGOING) << PacketDirection::Outgoing;
    QTest::newRow("to this host") << int(PACKET_HOST) << PacketDirection::Incoming;
    QTest::newRow("broadcast") << int(PACKET_BROADCAST) << PacketDirection::Incoming;
    QTest::newRow("multicast") << int(PACKET_MULTICAST) << PacketDirection::Incoming;
    QTest::newRow("other host") << int(PACKET_OTHERHOST) << PacketDirection::OtherHost;
    // A packet of this host's own that is looped back is expected to be reported like one seen for
    // another host.
    QTest::newRow("own multicast looped back")
        << int(PACKET_LOOPBACK) << PacketDirection::OtherHost;
}

void TestDatagramLength::direction()
{
    QFETCH(int, packetType);
    QFETCH(PacketDirection, expected);
    QCOMPARE(DirectionOfPacketType(uint8_t(packetType)), expected);
}

// Runs the tests without creating a Qt application object.
QTEST_APPLESS_MAIN(TestDatagramLength)
#include "tst_datagramlength.moc"
