// The in-kernel counter against the length rules the ring uses: crafted
// frames run through the loaded program (BPF_PROG_TEST_RUN) must add exactly
// what WireLength() says to the slot of their direction and IP version. Needs
// root to load the program; skips otherwise.

#include "DatagramLength.h"
#include "KernelCounter.h"
#include "Privilege.h"

#include <bpf/bpf.h>
#include <linux/bpf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

enum class Dest
{
    Host,      // this host's address (the test device's is all zero)
    Broadcast, // ff:ff:ff:ff:ff:ff
    Multicast, // 01:00:5e:...
    OtherHost, // somebody else's
};

// An Ethernet frame around ipBytes, with `padding` zero bytes after them.
Bytes Frame(const Bytes& ip, Dest dest = Dest::Host, uint16_t etherType = 0x0800,
            size_t padding = 0)
{
    Bytes frame(14, 0);
    if (dest == Dest::Broadcast)
        std::fill(frame.begin(), frame.begin() + 6, 0xff);
    else if (dest == Dest::Multicast)
        frame[0] = 0x01, frame[2] = 0x5e, frame[5] = 0x01;
    else if (dest == Dest::OtherHost)
        frame[0] = 0x02, frame[5] = 0x09;
    frame[6] = 0x02; // source
    frame[12] = uint8_t(etherType >> 8);
    frame[13] = uint8_t(etherType);
    frame.insert(frame.end(), ip.begin(), ip.end());
    frame.resize(frame.size() + padding, 0);
    return frame;
}

// An IPv4 datagram of `size` bytes: a header of ihl words whose total length
// field says `totalLength`, a transport header (TCP of tcpWords words, UDP or
// another protocol), then payload up to size.
Bytes V4(size_t size, uint16_t totalLength, uint8_t protocol = 17, int ihl = 5, int tcpWords = 5)
{
    Bytes ip(size, 0);
    ip[0] = uint8_t(0x40 | ihl);
    ip[2] = uint8_t(totalLength >> 8);
    ip[3] = uint8_t(totalLength);
    ip[8] = 64;
    ip[9] = protocol;
    const size_t transport = size_t(ihl) * 4;
    if (protocol == 6 && transport + 12 < size)
        ip[transport + 12] = uint8_t(tcpWords << 4);
    return ip;
}

// A datagram whose length fields tell its true size.
Bytes Plain4(size_t size, uint8_t protocol = 17)
{
    return V4(size, uint16_t(size), protocol);
}

// An IPv6 datagram of `size` bytes whose payload length field says `payload`,
// with 8-byte extension headers of the given types before the transport.
Bytes V6(size_t size, uint16_t payload, uint8_t transport = 17, Bytes extensions = {},
         int tcpWords = 5)
{
    Bytes ip(size, 0);
    ip[0] = 0x60;
    ip[4] = uint8_t(payload >> 8);
    ip[5] = uint8_t(payload);
    ip[6] = extensions.empty() ? transport : extensions[0];
    ip[7] = 64;
    size_t at = 40;
    for (size_t i = 0; i < extensions.size() && at + 8 <= size; ++i, at += 8)
        ip[at] = i + 1 < extensions.size() ? extensions[i + 1] : transport;
    if (transport == 6 && at + 12 < size)
        ip[at + 12] = uint8_t(tcpWords << 4);
    return ip;
}

Bytes Plain6(size_t size, uint8_t transport = 17)
{
    return V6(size, uint16_t(size - 40), transport);
}

// The segmentation type the kernel gives a packet of this transport protocol.
uint8_t GsoTypeOf(const Bytes& frame, int gsoSize)
{
    if (gsoSize == 0 || frame.size() < 14 + 20)
        return 0;
    const bool ipv6 = frame[14] >> 4 == 6;
    // The transport protocol: IPv4's field, or the last of IPv6's chain.
    uint8_t transport = ipv6 ? frame[14 + 6] : frame[14 + 9];
    for (size_t at = 14 + 40; ipv6 && (transport == 0 || transport == 43 || transport == 60);
         at += 8)
        transport = frame[at];
    if (transport == 6)
        return ipv6 ? 4 : 1;
    return transport == 17 ? 5 : 0;
}

} // namespace

Q_DECLARE_METATYPE(Bytes)

class TestKernelCounter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wireLengthAsTheRing_data();
    void wireLengthAsTheRing();
    void countersReadWithoutAnyCapability();

private:
    LoadedCounterProgram m_program;
};

void TestKernelCounter::initTestCase()
{
    if (geteuid() != 0)
        QSKIP("needs root to load the program");
    std::string error;
    QVERIFY2(LoadCounterProgram(m_program, error), error.c_str());
}

void TestKernelCounter::cleanupTestCase()
{
    CloseCounterProgram(m_program);
}

void TestKernelCounter::wireLengthAsTheRing_data()
{
    QTest::addColumn<Bytes>("frame");
    QTest::addColumn<int>("gsoSize");
    QTest::addColumn<int>("slot"); // -1: not counted
    QTest::addColumn<uint>("expected");

    const int in4 = CounterSlot(PacketDirection::Incoming, IpVersion::V4);
    const int in6 = CounterSlot(PacketDirection::Incoming, IpVersion::V6);
    // Plain datagrams and the link layer's padding.
    QTest::newRow("smallest UDP") << Frame(Plain4(28)) << 0 << in4 << 28u;
    QTest::newRow("padded to 60 bytes")
        << Frame(Plain4(28), Dest::Host, 0x0800, 18) << 0 << in4 << 28u;
    QTest::newRow("full frame") << Frame(Plain4(1500)) << 0 << in4 << 1500u;
    QTest::newRow("broadcast") << Frame(Plain4(300), Dest::Broadcast) << 0 << in4 << 300u;
    QTest::newRow("multicast") << Frame(Plain4(300), Dest::Multicast) << 0 << in4 << 300u;
    // Lengths that cannot be believed: the packet's own length counts.
    QTest::newRow("total length above packet")
        << Frame(V4(100, uint16_t(1500))) << 0 << in4 << 100u;
    QTest::newRow("total length below header") << Frame(V4(100, uint16_t(12))) << 0 << in4 << 100u;
    QTest::newRow("total length 0") << Frame(V4(100, uint16_t(0))) << 0 << in4 << 100u;
    QTest::newRow("header shorter than 20") << Frame(V4(100, 60, 17, 4)) << 0 << in4 << 100u;
    // (Packets shorter than their IP header cannot be run: the kernel's test
    // harness refuses them.)
    // IPv6.
    QTest::newRow("IPv6 smallest UDP") << Frame(Plain6(48), Dest::Host, 0x86dd) << 0 << in6 << 48u;
    QTest::newRow("IPv6 padded") << Frame(Plain6(48), Dest::Host, 0x86dd, 12) << 0 << in6 << 48u;
    QTest::newRow("IPv6 payload length 0")
        << Frame(V6(200, uint16_t(0)), Dest::Host, 0x86dd) << 0 << in6 << 200u;
    QTest::newRow("IPv6 payload length above packet")
        << Frame(V6(200, uint16_t(1000)), Dest::Host, 0x86dd) << 0 << in6 << 200u;
    QTest::newRow("IPv4 ethertype, version 6") << Frame(Plain6(60)) << 0 << in6 << 60u;
    // Packets the kernel has not yet cut into segments.
    QTest::newRow("TCP, 2 full segments") << Frame(V4(40 + 2 * 1448, uint16_t(40 + 2 * 1448), 6))
                                          << 1448 << in4 << uint(2 * 1448 + 2 * 40);
    QTest::newRow("TCP with options, last segment short")
        << Frame(V4(52 + 3000, uint16_t(52 + 3000), 6, 5, 8)) << 1448 << in4 << uint(3000 + 3 * 52);
    QTest::newRow("TCP, padded super-packet")
        << Frame(V4(40 + 2000, uint16_t(40 + 2000), 6), Dest::Host, 0x0800, 30) << 1000 << in4
        << uint(2000 + 2 * 40);
    QTest::newRow("TCP, segment below the minimum")
        << Frame(V4(40 + 400, uint16_t(40 + 400), 6)) << 40 << in4 << 440u;
    QTest::newRow("TCP header below 20 bytes")
        << Frame(V4(40 + 400, uint16_t(40 + 400), 6, 5, 4)) << 100 << in4 << 440u;
    QTest::newRow("TCP, nothing after the headers")
        << Frame(V4(40, uint16_t(40), 6)) << 100 << in4 << 40u;
    QTest::newRow("UDP segments") << Frame(Plain4(28 + 3000)) << 1000 << in4 << uint(3000 + 3 * 28);
    QTest::newRow("UDP, too many segments") << Frame(Plain4(28 + 2000)) << 8 << in4 << 2028u;
    QTest::newRow("ICMP is never segmented") << Frame(Plain4(2000, 1)) << 1000 << in4 << 2000u;
    QTest::newRow("IPv6 TCP segments") << Frame(Plain6(60 + 2 * 1428, 6), Dest::Host, 0x86dd)
                                       << 1428 << in6 << uint(2 * 1428 + 2 * 60);
    QTest::newRow("IPv6 TCP behind two extension headers")
        << Frame(V6(76 + 2000, uint16_t(36 + 2000), 6, Bytes{0, 60}), Dest::Host, 0x86dd) << 1000
        << in6 << uint(2000 + 2 * 76);
    QTest::newRow("IPv6 UDP segments")
        << Frame(Plain6(48 + 2500, 17), Dest::Host, 0x86dd) << 1000 << in6 << uint(2500 + 3 * 48);
    // Never counted.
    QTest::newRow("other host") << Frame(Plain4(100), Dest::OtherHost) << 0 << -1 << 0u;
    QTest::newRow("ARP") << Frame(Bytes(28, 1), Dest::Broadcast, 0x0806) << 0 << -1 << 0u;
}

void TestKernelCounter::wireLengthAsTheRing()
{
    QFETCH(Bytes, frame);
    QFETCH(int, gsoSize);
    QFETCH(int, slot);
    QFETCH(uint, expected);

    // The ring's view of the same packet: everything after the link header.
    if (slot >= 0) {
        CapturedDatagram datagram;
        datagram.data = frame.data() + 14;
        datagram.capturedLen = datagram.packetLen = uint32_t(frame.size() - 14);
        datagram.segmentation = {GsoTypeOf(frame, gsoSize), uint16_t(gsoSize)};
        QCOMPARE(WireLength(datagram), expected);
        QCOMPARE(CounterSlot(PacketDirection::Incoming, IpVersionOf(datagram)), slot);
    }

    CounterTotals before{}, after{};
    QVERIFY(ReadCounterTotals(m_program.mapFd, before));
    __sk_buff context{};
    context.gso_size = uint32_t(gsoSize);
    context.gso_segs = gsoSize ? 2 : 0;
    LIBBPF_OPTS(bpf_test_run_opts, run, .data_in = frame.data(),
                .data_size_in = uint32_t(frame.size()), .ctx_in = &context,
                .ctx_size_in = sizeof context);
    QCOMPARE(bpf_prog_test_run_opts(m_program.programFd, &run), 0);
    QCOMPARE(run.retval, 0u); // nothing is ever queued
    QVERIFY(ReadCounterTotals(m_program.mapFd, after));

    for (int s = 0; s < kCounterSlots; ++s) {
        const bool counted = s == slot;
        QCOMPARE(after[s].bytes - before[s].bytes, counted ? uint64_t(expected) : 0u);
        QCOMPARE(after[s].datagrams - before[s].datagrams, counted ? 1u : 0u);
    }
}

void TestKernelCounter::countersReadWithoutAnyCapability()
{
    // After the program has counted something, a process that has given up
    // every privilege reads the same totals through the descriptor it holds.
    const Bytes frame = Frame(Plain4(333));
    LIBBPF_OPTS(bpf_test_run_opts, run, .data_in = frame.data(),
                .data_size_in = uint32_t(frame.size()), .repeat = 3);
    QCOMPARE(bpf_prog_test_run_opts(m_program.programFd, &run), 0);
    CounterTotals expected{};
    QVERIFY(ReadCounterTotals(m_program.mapFd, expected));
    QVERIFY(expected[0].bytes >= 3 * 333);

    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        DropAllPrivileges();
        CounterTotals seen{};
        const bool read = ReadCounterTotals(m_program.mapFd, seen);
        _exit(read && seen[0].bytes == expected[0].bytes &&
                      seen[0].datagrams == expected[0].datagrams
                  ? 0
                  : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_APPLESS_MAIN(TestKernelCounter)
#include "tst_kernelcounter.moc"
