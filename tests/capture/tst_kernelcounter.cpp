// The in-kernel counter against the length rule the ring uses: crafted
// frames run through the loaded program (BPF_PROG_TEST_RUN) must add exactly
// what WireLength() says to the slot of their direction and IP version. The
// ring is given the offload type the kernel would hold, set apart from the
// transport; the program, which cannot read it, differs only where its guess
// cannot be right. Frames larger than a page cannot be run here: the
// super-packets are checked end to end in tst_capturenamespace. Needs root to
// load the program; skips otherwise. Run as root, it also runs the table in a
// copy of itself started as an ordinary user with only the capabilities the
// package gives the program's file (cap_net_raw, cap_bpf), as users load it.

#include "DatagramLength.h"
#include "FlowTable.h"
#include "KernelCounter.h"
#include "Privilege.h"

#include <bpf/bpf.h>
#include <linux/bpf.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <map>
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

// The headers of a tunnel over UDP to port (VXLAN 4789, Geneve 6081, with
// optionWords words of options) carrying Ethernet around inner, all inside
// an IPv4 datagram.
Bytes OverUdpTunnel(const Bytes& inner, uint16_t port, int optionWords = 0)
{
    const bool innerIpv6 = inner[0] >> 4 == 6;
    Bytes tunnel(8 + 8 + size_t(optionWords) * 4 + 14, 0);
    tunnel[2] = uint8_t(port >> 8);
    tunnel[3] = uint8_t(port);
    if (port == 6081) {
        tunnel[8] = uint8_t(optionWords);
        tunnel[10] = 0x65, tunnel[11] = 0x58; // Ethernet inside
    } else {
        tunnel[8] = 0x08; // a VXLAN network identifier follows
    }
    tunnel[tunnel.size() - 2] = innerIpv6 ? 0x86 : 0x08;
    tunnel[tunnel.size() - 1] = innerIpv6 ? 0xdd : 0x00;
    tunnel.insert(tunnel.end(), inner.begin(), inner.end());
    Bytes outer = Plain4(20 + tunnel.size());
    std::copy(tunnel.begin(), tunnel.end(), outer.begin() + 20);
    return outer;
}

// inner (IPv6) as the payload of an IPv4 datagram of protocol 41.
Bytes SixInFour(const Bytes& inner)
{
    Bytes outer = Plain4(20 + inner.size(), 41);
    std::copy(inner.begin(), inner.end(), outer.begin() + 20);
    return outer;
}

// An IPv6 TCP datagram behind `count` destination options headers.
Bytes Chain6(int count, size_t payload)
{
    const size_t headers = 40 + size_t(count) * 8 + 20;
    return V6(headers + payload, uint16_t(headers - 40 + payload), 6, Bytes(size_t(count), 60));
}

// Writes the addresses and ports at their places in an IPv4 (version 4) or
// IPv6 datagram whose transport starts at `transport`.
Bytes Addressed(Bytes ip, const Bytes& source, const Bytes& destination, size_t transport,
                uint16_t sourcePort, uint16_t destinationPort)
{
    const size_t at = ip[0] >> 4 == 6 ? 8 : 12;
    std::copy(source.begin(), source.end(), ip.begin() + long(at));
    std::copy(destination.begin(), destination.end(), ip.begin() + long(at + source.size()));
    if (transport + 4 <= ip.size()) {
        ip[transport] = uint8_t(sourcePort >> 8);
        ip[transport + 1] = uint8_t(sourcePort);
        ip[transport + 2] = uint8_t(destinationPort >> 8);
        ip[transport + 3] = uint8_t(destinationPort);
    }
    return ip;
}

// A flow as read from the table, this host's side first.
FlowId Flow(const Bytes& local, const Bytes& remote, uint16_t localPort, uint16_t remotePort,
            uint8_t protocol)
{
    KernelFlowKey key{};
    std::copy(local.begin(), local.end(), key.local);
    std::copy(remote.begin(), remote.end(), key.remote);
    key.localPort = uint16_t(localPort >> 8 | (localPort & 0xff) << 8);
    key.remotePort = uint16_t(remotePort >> 8 | (remotePort & 0xff) << 8);
    key.protocol = protocol;
    key.ipv6 = local.size() == 16;
    FlowId id{};
    std::memcpy(id.data(), &key, sizeof key);
    return id;
}

std::map<FlowId, FlowSample> FlowsOf(const LoadedCounterProgram& program)
{
    std::vector<FlowSample> table;
    std::map<FlowId, FlowSample> flows;
    if (ReadFlowTable(program.flowsFd, program.slotsFd, table))
        for (const FlowSample& flow : table)
            flows[flow.id] = flow;
    return flows;
}

// Set in the copy run as an ordinary user: loading must work there too.
constexpr char kAsUserVariable[] = "GAVEL_COUNTER_LOADED_AS_USER";

// Offload types as the packet socket's virtio-net header gives them.
constexpr int kNone = 0, kTcp4 = 1, kUdpFragments = 3, kTcp6 = 4, kUdpL4 = 5;

} // namespace

Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(FlowId)

class TestKernelCounter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void verifierFigures();
    void wireLengthAsTheRing_data();
    void wireLengthAsTheRing();
    void countersReadWithoutAnyCapability();
    void flowOfEachDatagram_data();
    void flowOfEachDatagram();
    void flowsTakingTurns_data();
    void flowsTakingTurns();
    void sameAsAnOrdinaryUserWithFileCapabilities();

private:
    LoadedCounterProgram m_program;
    VerifierFigures m_figures;
};

void TestKernelCounter::initTestCase()
{
    if (geteuid() != 0 && !qEnvironmentVariableIsSet(kAsUserVariable))
        QSKIP("needs root to load the program");
    std::string error;
    QVERIFY2(LoadCounterProgram(m_program, error, &m_figures), error.c_str());
}

void TestKernelCounter::verifierFigures()
{
    // A rule that grows shows here long before the verifier's limits refuse it.
    qInfo("verifier, as uid %u: %ld instructions processed, %ld states (peak %ld)",
          unsigned(geteuid()), m_figures.instructions, m_figures.states, m_figures.peakStates);
    QVERIFY(m_figures.instructions > 0);
    QVERIFY(m_figures.states > 0);
}

void TestKernelCounter::cleanupTestCase()
{
    CloseCounterProgram(m_program);
}

void TestKernelCounter::wireLengthAsTheRing_data()
{
    QTest::addColumn<Bytes>("frame");
    QTest::addColumn<int>("gsoType"); // the kernel's, which the ring reads and the program cannot
    QTest::addColumn<int>("gsoSize");
    QTest::addColumn<int>("slot"); // -1: not counted
    QTest::addColumn<uint>("expected");
    QTest::addColumn<uint>("kernelExpected"); // differs only where the type cannot be guessed

    const int in4 = CounterSlot(PacketDirection::Incoming, IpVersion::V4);
    const int in6 = CounterSlot(PacketDirection::Incoming, IpVersion::V6);
    auto row = [](const char* name, const Bytes& frame, int type, int size, int slot, uint expected,
                  uint kernel = 0) {
        QTest::newRow(name) << frame << type << size << slot << expected
                            << (kernel ? kernel : expected);
    };
    auto v6 = [](const Bytes& ip) { return Frame(ip, Dest::Host, 0x86dd); };
    // Plain datagrams and the link layer's padding.
    row("smallest UDP", Frame(Plain4(28)), kNone, 0, in4, 28);
    row("padded to 60 bytes", Frame(Plain4(28), Dest::Host, 0x0800, 18), kNone, 0, in4, 28);
    row("full frame", Frame(Plain4(1500)), kNone, 0, in4, 1500);
    row("broadcast", Frame(Plain4(300), Dest::Broadcast), kNone, 0, in4, 300);
    row("multicast", Frame(Plain4(300), Dest::Multicast), kNone, 0, in4, 300);
    // Lengths that cannot be believed: the packet's own length counts.
    row("total length above packet", Frame(V4(100, uint16_t(1500))), kNone, 0, in4, 100);
    row("total length below header", Frame(V4(100, uint16_t(12))), kNone, 0, in4, 100);
    row("total length 0", Frame(V4(100, uint16_t(0))), kNone, 0, in4, 100);
    row("header shorter than 20", Frame(V4(100, 60, 17, 4)), kNone, 0, in4, 100);
    // (Packets shorter than their IP header cannot be run: the kernel's test
    // harness refuses them.)
    // IPv6.
    row("IPv6 smallest UDP", v6(Plain6(48)), kNone, 0, in6, 48);
    row("IPv6 padded", Frame(Plain6(48), Dest::Host, 0x86dd, 12), kNone, 0, in6, 48);
    row("IPv6 payload length 0", v6(V6(200, uint16_t(0))), kNone, 0, in6, 200);
    row("IPv6 payload length above packet", v6(V6(200, uint16_t(1000))), kNone, 0, in6, 200);
    // The link layer's type decides the version; a first byte that disagrees
    // is not believed.
    row("IPv4 frame, version 6", Frame(Plain6(60)), kNone, 0, in4, 60);
    row("IPv4 frame, version 6, tiny payload field", Frame(V6(128, 1)), kNone, 0, in4, 128);
    row("IPv6 frame, version 4", v6(Plain4(100)), kNone, 0, in6, 100);
    // Packets the kernel has not yet cut into segments.
    row("TCP, 2 full segments", Frame(V4(40 + 2 * 1448, uint16_t(40 + 2 * 1448), 6)), kTcp4, 1448,
        in4, 2 * 1448 + 2 * 40);
    row("TCP with options, last segment short", Frame(V4(52 + 3000, uint16_t(52 + 3000), 6, 5, 8)),
        kTcp4, 1448, in4, 3000 + 3 * 52);
    row("TCP, padded super-packet",
        Frame(V4(40 + 2000, uint16_t(40 + 2000), 6), Dest::Host, 0x0800, 30), kTcp4, 1000, in4,
        2000 + 2 * 40);
    row("TCP, IPv4 options", Frame(V4(80 + 2000, uint16_t(80 + 2000), 6, 15)), kTcp4, 1000, in4,
        2000 + 2 * 80);
    row("TCP, MSS 48", Frame(V4(40 + 480, uint16_t(40 + 480), 6)), kTcp4, 48, in4, 10 * 88);
    row("TCP, segment below the minimum", Frame(V4(40 + 400, uint16_t(40 + 400), 6)), kTcp4, 47,
        in4, 440);
    row("TCP header below 20 bytes", Frame(V4(40 + 400, uint16_t(40 + 400), 6, 5, 4)), kTcp4, 100,
        in4, 440);
    row("TCP, nothing after the headers", Frame(V4(40, uint16_t(40), 6)), kTcp4, 100, in4, 40);
    row("UDP segments", Frame(Plain4(28 + 3000)), kUdpL4, 1000, in4, 3000 + 3 * 28);
    row("UDP, too many segments", Frame(Plain4(28 + 2000)), kUdpL4, 8, in4, 2028);
    // IPv4 fragments of one UDP datagram repeat only the IP header; the
    // program, which cannot tell them from UDP segments, counts a UDP header
    // in each segment: 8 bytes more per segment after the first.
    row("UDP fragments", Frame(Plain4(28 + 2952)), kUdpFragments, 1480, in4, 2960 + 2 * 20,
        2952 + 2 * 28);
    row("ICMP is never segmented", Frame(Plain4(2000, 1)), kNone, 1000, in4, 2000);
    row("IPv6 TCP segments", v6(Plain6(60 + 2 * 1428, 6)), kTcp6, 1428, in6, 2 * 1428 + 2 * 60);
    row("IPv6 TCP behind two extension headers",
        v6(V6(76 + 2000, uint16_t(36 + 2000), 6, Bytes{0, 60})), kTcp6, 1000, in6, 2000 + 2 * 76);
    row("IPv6 TCP behind 16 extension headers", v6(Chain6(16, 2000)), kTcp6, 1000, in6,
        2000 + 2 * 188);
    row("IPv6 TCP behind 17 extension headers", v6(Chain6(17, 2000)), kTcp6, 1000, in6,
        2000 + 2 * 196);
    row("IPv6 TCP behind 20 extension headers", v6(Chain6(20, 2000)), kTcp6, 1000, in6,
        2000 + 2 * 220);
    row("IPv6 headers beyond the window: one datagram", v6(Chain6(28, 2000)), kTcp6, 1000, in6,
        40 + 28 * 8 + 20 + 2000);
    row("IPv6 UDP segments", v6(Plain6(48 + 2500, 17)), kUdpL4, 1000, in6, 2500 + 3 * 48);
    // Tunnels: every header up to the inner transport's is repeated. The
    // packet socket reports the inner segmentation's type.
    row("TCP in VXLAN", Frame(OverUdpTunnel(Plain4(40 + 2920, 6), 4789)), kTcp4, 1460, in4,
        2920 + 2 * 90);
    row("UDP in VXLAN", Frame(OverUdpTunnel(Plain4(28 + 3000, 17), 4789)), kUdpL4, 1000, in4,
        3000 + 3 * 78);
    row("IPv6 TCP in Geneve with options", Frame(OverUdpTunnel(Plain6(60 + 2000, 6), 6081, 2)),
        kTcp6, 1000, in4, 2000 + 2 * 118);
    row("IPv6 TCP in IPv4 (6in4)", Frame(SixInFour(Plain6(60 + 2000, 6))), kTcp6, 1000, in4,
        2000 + 2 * 80);
    // Never counted.
    row("other host", Frame(Plain4(100), Dest::OtherHost), kNone, 0, -1, 0);
    row("ARP", Frame(Bytes(28, 1), Dest::Broadcast, 0x0806), kNone, 0, -1, 0);
}

void TestKernelCounter::wireLengthAsTheRing()
{
    QFETCH(Bytes, frame);
    QFETCH(int, gsoType);
    QFETCH(int, gsoSize);
    QFETCH(int, slot);
    QFETCH(uint, expected);
    QFETCH(uint, kernelExpected);

    // The ring's view of the same packet: everything after the link header,
    // as much as its snapshot holds.
    if (slot >= 0) {
        CapturedDatagram datagram;
        datagram.data = frame.data() + 14;
        datagram.packetLen = uint32_t(frame.size() - 14);
        datagram.capturedLen = std::min(datagram.packetLen, kWireHeaderWindow);
        datagram.segmentation = {uint8_t(gsoType), uint16_t(gsoSize)};
        datagram.etherType = uint16_t(frame[12] << 8 | frame[13]);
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
        QCOMPARE(after[s].bytes - before[s].bytes, counted ? uint64_t(kernelExpected) : 0u);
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

void TestKernelCounter::flowOfEachDatagram_data()
{
    QTest::addColumn<Bytes>("ip");
    QTest::addColumn<FlowId>("flow"); // as read: this host (the destination) first
    const Bytes here4{10, 26, 0, 1}, there4{192, 0, 2, 7};
    Bytes here6(16, 0), there6(16, 0);
    here6[0] = there6[0] = 0xfd;
    here6[15] = 1, there6[15] = 2;
    there6[5] = 0x26; // the addresses differ beyond their first bytes

    QTest::newRow("IPv4 UDP") << Addressed(Plain4(300), there4, here4, 20, 5353, 53)
                              << Flow(here4, there4, 53, 5353, 17);
    QTest::newRow("IPv4 TCP") << Addressed(Plain4(80, 6), there4, here4, 20, 443, 40000)
                              << Flow(here4, there4, 40000, 443, 6);
    // The ports behind the options, not where they would be without them.
    Bytes options = V4(90, 90, 17, 7);
    options[20] = options[21] = options[22] = options[23] = 0x44;
    QTest::newRow("IPv4 with options")
        << Addressed(options, there4, here4, 28, 1000, 2000) << Flow(here4, there4, 2000, 1000, 17);
    // A later fragment carries no ports: whatever lies there is payload.
    Bytes fragment = Addressed(Plain4(200), there4, here4, 20, 1111, 2222);
    fragment[6] = 0x00, fragment[7] = 0xb9;
    QTest::newRow("IPv4 later fragment") << fragment << Flow(here4, there4, 0, 0, 0);
    QTest::newRow("IPv4 ICMP") << Addressed(Plain4(84, 1), there4, here4, 20, 0x0800, 0x1234)
                               << Flow(here4, there4, 0, 0, 1);
    QTest::newRow("IPv4 header alone")
        << Addressed(Plain4(20), there4, here4, 20, 0, 0) << Flow(here4, there4, 0, 0, 17);
    QTest::newRow("IPv6 UDP") << Addressed(Plain6(120), there6, here6, 40, 5353, 53)
                              << Flow(here6, there6, 53, 5353, 17);
    QTest::newRow("IPv6 TCP") << Addressed(Plain6(100, 6), there6, here6, 40, 443, 40001)
                              << Flow(here6, there6, 40001, 443, 6);
    // Ports only right behind the fixed header.
    QTest::newRow("IPv6 behind an extension header")
        << Addressed(V6(120, 80, 17, Bytes{60}), there6, here6, 40, 0x1111, 0x2222)
        << Flow(here6, there6, 0, 0, 60);
    QTest::newRow("IPv6 header alone")
        << Addressed(V6(40, 0, 59), there6, here6, 40, 0, 0) << Flow(here6, there6, 0, 0, 59);
}

void TestKernelCounter::flowOfEachDatagram()
{
    // Each datagram, run through the program twice, adds exactly its length
    // twice to its own flow and to no other.
    QFETCH(Bytes, ip);
    QFETCH(FlowId, flow);
    const Bytes frame = Frame(ip, Dest::Host, ip[0] >> 4 == 6 ? 0x86dd : 0x0800);
    const std::map<FlowId, FlowSample> before = FlowsOf(m_program);
    LIBBPF_OPTS(bpf_test_run_opts, run, .data_in = frame.data(),
                .data_size_in = uint32_t(frame.size()), .repeat = 2);
    QCOMPARE(bpf_prog_test_run_opts(m_program.programFd, &run), 0);
    const std::map<FlowId, FlowSample> after = FlowsOf(m_program);

    std::vector<FlowId> grown;
    for (const auto& [id, sample] : after) {
        const auto old = before.find(id);
        if (old == before.end() || old->second.in.datagrams != sample.in.datagrams ||
            old->second.out.datagrams != sample.out.datagrams)
            grown.push_back(id);
    }
    QCOMPARE(grown.size(), size_t(1));
    QCOMPARE(grown[0], flow);
    const auto old = before.find(flow);
    const FlowSample start = old == before.end() ? FlowSample{} : old->second;
    const FlowSample& now = after.at(flow);
    QCOMPARE(now.in.bytes - start.in.bytes, 2 * uint64_t(ip.size()));
    QCOMPARE(now.in.datagrams - start.in.datagrams, 2u);
    QCOMPARE(now.out.bytes, start.out.bytes);
    QCOMPARE(now.out.datagrams, start.out.datagrams);
}

void TestKernelCounter::flowsTakingTurns_data()
{
    QTest::addColumn<uint>("flows");
    QTest::addColumn<uint>("runs");
    // One flow far longer than a slot holds a run; two and eight flows in
    // slots of their own; sixteen sharing eight slots, taking them from each
    // other at every datagram.
    QTest::newRow("one flow") << 1u << 1000u;
    QTest::newRow("two flows") << 2u << 1000u;
    QTest::newRow("eight flows") << 8u << 1000u;
    QTest::newRow("sixteen flows, shared slots") << 16u << 1600u;
}

void TestKernelCounter::flowsTakingTurns()
{
    // The datagrams taking turns among the flows (the benchmark's setting):
    // every flow holds exactly its datagrams, read from the table and the
    // slots together, and all of them together what the totals hold.
    QFETCH(uint, flows);
    QFETCH(uint, runs);
    LoadedCounterProgram program;
    std::string error;
    QVERIFY2(LoadCounterProgram(program, error, nullptr, true, flows), error.c_str());
    const Bytes frame = Frame(Plain4(100));
    LIBBPF_OPTS(bpf_test_run_opts, run, .data_in = frame.data(),
                .data_size_in = uint32_t(frame.size()), .repeat = int(runs));
    const int ran = bpf_prog_test_run_opts(program.programFd, &run);
    const std::map<FlowId, FlowSample> table = FlowsOf(program);
    CounterTotals totals{};
    const bool totalsRead = ReadCounterTotals(program.mapFd, totals);
    CloseCounterProgram(program);
    QCOMPARE(ran, 0);
    QVERIFY(totalsRead);
    QCOMPARE(table.size(), size_t(flows));
    uint64_t bytes = 0, datagrams = 0;
    for (const auto& [id, flow] : table) {
        QCOMPARE(flow.in.datagrams, uint64_t(runs / flows));
        QCOMPARE(flow.in.bytes, uint64_t(runs / flows) * 100);
        QCOMPARE(flow.out.datagrams, 0u);
        bytes += flow.in.bytes;
        datagrams += flow.in.datagrams;
    }
    const TrafficAmount& in4 = totals[CounterSlot(PacketDirection::Incoming, IpVersion::V4)];
    QCOMPARE(datagrams, in4.datagrams);
    QCOMPARE(bytes, in4.bytes);
}

void TestKernelCounter::sameAsAnOrdinaryUserWithFileCapabilities()
{
    if (qEnvironmentVariableIsSet(kAsUserVariable))
        QSKIP("this is the run as the user");
    // A copy of this test with the package's file capabilities, in a folder
    // only root can change, started as nobody with nothing inherited.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString copy = dir.path() + "/tst_kernelcounter";
    QVERIFY(QFile::copy("/proc/self/exe", copy));
    QProcess setcap;
    setcap.start("setcap", {"cap_net_raw,cap_bpf+ep", copy});
    QVERIFY(setcap.waitForFinished());
    if (setcap.exitCode() != 0)
        QSKIP("file capabilities cannot be set here");

    QProcess user;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kAsUserVariable, "1");
    // The leak checker stops the process with ptrace, which a process started
    // with file capabilities does not allow.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    user.setProcessEnvironment(env);
    user.setProcessChannelMode(QProcess::MergedChannels);
    user.start("setpriv",
               {"--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all", "--", copy,
                "verifierFigures", "wireLengthAsTheRing", "countersReadWithoutAnyCapability",
                "flowOfEachDatagram", "flowsTakingTurns"});
    QVERIFY(user.waitForFinished(60000));
    const QString output = QString::fromUtf8(user.readAll());
    const QRegularExpressionMatch figures =
        QRegularExpression("verifier, as uid 65534: [^\n]*").match(output);
    if (figures.hasMatch())
        qInfo("%s", qPrintable(figures.captured(0)));
    QVERIFY2(user.exitStatus() == QProcess::NormalExit && user.exitCode() == 0, qPrintable(output));
    QVERIFY2(figures.hasMatch(), qPrintable(output));
    // The same binary, so the same rows: every one ran and passed, nothing
    // was skipped.
    QVERIFY2(output.contains("PASS   : TestKernelCounter::wireLengthAsTheRing(IPv6 TCP behind 20 "
                             "extension headers)"),
             qPrintable(output));
    QVERIFY2(output.contains(QRegularExpression("Totals: \\d+ passed, 0 failed, 0 skipped")),
             qPrintable(output));
}

QTEST_GUILESS_MAIN(TestKernelCounter)
#include "tst_kernelcounter.moc"
