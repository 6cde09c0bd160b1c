// End to end: the capture runs in one network namespace, joined by a veth pair
// to a second one from which known traffic is sent, and feeds meter models
// exactly as the meter window does. Where the kernel's offloads make the
// figures hard to know in advance, the same transfer is captured at both ends
// at once and the two views are compared.
//
// GAVEL_TEST_BACKEND=kernel runs every case on the in-kernel counter (loaded by
// this process, which is root, as main() loads it) and =ring on the receive
// ring: the expected figures are the same.

#include "Capture.h"
#include "KernelCounter.h"
#include "MeterModel.h"
#include "Privilege.h"

#include "../meter/FakePorts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/capability.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <memory>

namespace {

const char* const kAddressA = "10.199.0.1";
const char* const kAddressB = "10.199.0.2";
const char* const kAddress6A = "fd00:199::1";
const char* const kAddress6B = "fd00:199::2";
const char* const kMacA = "02:00:00:00:00:01";
const char* const kMacB = "02:00:00:00:00:02";
const int kSinkPort = 9;
// The largest TCP segment on a link of MTU 1500, headers included.
const qint64 kLargestSegment = 1500;

// One meter model with its accounting, charging one direction choice.
struct Meter
{
    Meter(int direction, bool ipv6)
    {
        EditSettings(record, [&](MeterSettings& s) {
            s.nDirection = direction;
            s.captureChoice.bIpv6 = ipv6;
        });
    }
    qint64 Bytes() const
    {
        return record.State().nUnits * record.Settings().nUnitSize + record.State().nCarryBytes;
    }

    ModelWorld world;
    CMeterModel& record = *world.model;
};

// The meters every test reads: each direction choice, and IPv4 alone.
enum MeterIndex
{
    kAll,
    kDownload,
    kUpload,
    kIpv4Only,
};

// One capture with what it delivered, by direction.
struct Tap
{
    std::unique_ptr<CCapture> capture;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
    std::array<qint64, 3> seen{}; // by PacketDirection
    std::array<qint64, 3> bytes{};
    qint64 total = 0;
    QStringList alerts;
    std::function<void()> whileAlertOpen;
    std::function<void(uint64_t, PacketDirection, IpVersion)> feed;
    // Reads the in-kernel counter as the window's update timer does.
    std::unique_ptr<QTimer> tick;

    qint64 Seen(PacketDirection d) const { return seen[size_t(d)]; }
    qint64 Bytes(PacketDirection d) const { return bytes[size_t(d)]; }
};

struct Result
{
    int exitCode = -1;
    QString output;
};

Result Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Result r;
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        r.output = "timed out: " + program + ' ' + args.join(' ');
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

// What one TCP transfer looked like from both of its ends.
struct TwoViews
{
    qint64 sentBytes = 0, sentDatagrams = 0;         // the sender's outgoing view
    qint64 receivedBytes = 0, receivedDatagrams = 0; // the receiver's incoming view
    qint64 retransmitted = 0;                        // segments, as the sender's kernel counts
};

} // namespace

Q_DECLARE_METATYPE(IpVersion)

class TestCaptureNamespace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void countsEachDirectionExactly_data();
    void countsEachDirectionExactly();
    void dropsWhilePausedOrStopped();
    void paddedShortFrameCountsItsIpv4Length();
    void offloadedTcpAgreesWithTheWire_data();
    void offloadedTcpAgreesWithTheWire();
    void offloadedUdpAsTheSenderSent_data();
    void offloadedUdpAsTheSenderSent();
    void failedReadAlertsAndCaptureGoesOn();
    void interfaceRecreatedIsCountedOn();
    void startedWithoutInterfaceWaitsForOne();
    void chosenInterfaceIsMeasuredAlone();
    void renamedLinkCountsNothingUntilNamedAgain();
    void downChosenLinkCountsNothingUntilUp();

private:
    bool Ip(const QStringList& args);
    bool Sh(const QString& ns, const QStringList& command);
    bool Send(const QString& fromNs, const char* to, int ipSize, int count);
    qint64 SendBytes(const QString& fromNs, const QString& to, int ipSize, int count);
    qint64 LinkPackets(const QString& ns, const QString& ifname);
    bool WaitForCarrier(const QString& ns, const QString& veth);
    bool SendOnEveryOtherLink(const QString& otherLinkNs);
    bool EnterNamespace(const QString& ns);
    bool AddNamespace(const QString& ns);
    bool Link(const QString& nsA, const QString& vethA, const QString& nsB, const QString& vethB,
              const QString& subnet, bool withIpv6 = true);
    bool SilenceIpv6();
    bool AddSinks(const QString& ns);
    bool OpenTap(Tap& tap, const QString& ns, const CaptureChoice& choice, int* result = nullptr);
    void Deliver(Tap& tap, const TrafficAmount& a, PacketDirection direction, IpVersion version);
    bool WaitForSeen(qint64 expected);
    void WaitQuiet();
    void StartMeters(int unitSize);
    int IndexOf(const QString& ns, const QString& ifname);
    qint64 Retransmitted(const QString& ns);
    bool Transfer(Tap& sender, Tap& receiver, const QString& senderNs, const QString& receiverNs,
                  const char* to, TwoViews& views);

    bool m_bKernelCounter = false;
    int m_originalNs = -1;
    int m_round = 0;
    QString m_nsA, m_nsB, m_vethA, m_vethB;
    QStringList m_extraNamespaces;
    std::vector<int> m_sinks;
    Tap m_tap; // in the namespace of A, feeding the meters
    std::vector<std::unique_ptr<Tap>> m_otherTaps;
    std::array<std::unique_ptr<Meter>, 4> m_meters;
};

bool TestCaptureNamespace::Ip(const QStringList& args)
{
    const Result r = Run("ip", args);
    if (r.exitCode != 0)
        qWarning("ip %s: %s", qPrintable(args.join(' ')), qPrintable(r.output));
    return r.exitCode == 0;
}

bool TestCaptureNamespace::Sh(const QString& ns, const QStringList& command)
{
    return Ip(QStringList{"netns", "exec", ns} + command);
}

bool TestCaptureNamespace::Send(const QString& fromNs, const char* to, int ipSize, int count)
{

    return Sh(fromNs, {GAVEL_TRAFFIC_SENDER, "udp", to, QString::number(kSinkPort),
                       QString::number(ipSize), QString::number(count)});
}

qint64 TestCaptureNamespace::SendBytes(const QString& fromNs, const QString& to, int ipSize,
                                       int count)
{
    // The sender's own count: "sent <datagrams> <bytes> ...".
    const Result r =
        Run("ip", {"netns", "exec", fromNs, GAVEL_TRAFFIC_SENDER, "udp", to,
                   QString::number(kSinkPort), QString::number(ipSize), QString::number(count)});
    const QStringList words = r.output.trimmed().split(' ');
    if (r.exitCode != 0 || words.size() < 3 || words[0] != "sent" ||
        words[1].toLongLong() != count) {
        qWarning("sender: %s", qPrintable(r.output));
        return -1;
    }
    return words[2].toLongLong();
}

qint64 TestCaptureNamespace::LinkPackets(const QString& ns, const QString& ifname)
{
    // The kernel's own counters of the link, both directions.
    const Result r = Run("ip", {"-n", ns, "-j", "-s", "link", "show", "dev", ifname});
    const QJsonObject stats =
        QJsonDocument::fromJson(r.output.toUtf8()).array().at(0).toObject()["stats64"].toObject();
    if (r.exitCode != 0 || stats.isEmpty())
        return -1;
    return stats["rx"].toObject()["packets"].toInteger() +
           stats["tx"].toObject()["packets"].toInteger();
}

bool TestCaptureNamespace::WaitForCarrier(const QString& ns, const QString& veth)
{
    for (int i = 0; i < 300; ++i) {
        if (Run("ip", {"-n", ns, "-o", "link", "show", "dev", veth}).output.contains(" state UP "))
            return true;
        QTest::qWait(10);
    }
    return false;
}

bool TestCaptureNamespace::SendOnEveryOtherLink(const QString& otherLinkNs)
{
    // Traffic the user did not choose: 20 datagrams of 1,000 bytes over the
    // other link of A, and 1,000 of 128 bytes over A's loopback. The kernel's
    // counters show it was carried.
    const qint64 loBefore = LinkPackets(m_nsA, "lo");
    const qint64 otherBefore = LinkPackets(m_nsB, m_vethB);
    const bool sent = SendBytes(otherLinkNs, kAddressA, 1000, 20) == 20 * 1000 &&
                      SendBytes(m_nsA, "127.0.0.1", 128, 1000) == 128 * 1000;
    const qint64 lo = LinkPackets(m_nsA, "lo") - loBefore;
    const qint64 other = LinkPackets(m_nsB, m_vethB) - otherBefore;
    if (!sent || lo < 2 * 1000 || other < 20)
        qWarning("sent %d, loopback carried %lld packets, the other link %lld", sent, lo, other);
    return sent && lo >= 2 * 1000 && other >= 20;
}

bool TestCaptureNamespace::EnterNamespace(const QString& ns)
{
    const int fd = open(qPrintable("/run/netns/" + ns), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

bool TestCaptureNamespace::AddNamespace(const QString& ns)
{
    // IPv6 on, but silent: no link-local address, no router solicitations,
    // no duplicate detection, router advertisements ignored, and the
    // multicast reports of a new address sent at once rather than over
    // seconds. Set before the links exist, so they take these values.
    return Ip({"netns", "add", ns}) &&
           Sh(ns,
              {"sysctl", "-qw", "net.ipv6.conf.default.addr_gen_mode=1",
               "net.ipv6.conf.default.accept_ra=0", "net.ipv6.conf.default.dad_transmits=0",
               "net.ipv6.conf.default.accept_dad=0", "net.ipv6.conf.default.router_solicitations=0",
               "net.ipv6.conf.default.mldv1_unsolicited_report_interval=1",
               "net.ipv6.conf.default.mldv2_unsolicited_report_interval=1"}) &&
           Ip({"-n", ns, "link", "set", "lo", "up"});
}

bool TestCaptureNamespace::Link(const QString& nsA, const QString& vethA, const QString& nsB,
                                const QString& vethB, const QString& subnet, bool withIpv6)
{
    // subnet "0" gives 10.199.0.1/fd00:199::1 to A and .2/::2 to B; fixed
    // neighbours, so the only traffic on the link is the test's.
    if (!Ip({"link", "add", vethA, "address", kMacA, "netns", nsA, "type", "veth", "peer", "name",
             vethB, "address", kMacB, "netns", nsB}))
        return false;
    const QString v4 = "10.199." + subnet + ".";
    const QString v6 = "fd00:199:" + subnet + "::";
    for (const auto& [ns, veth, self, peer, peerMac] :
         {std::tuple{nsA, vethA, QString("1"), QString("2"), kMacB},
          std::tuple{nsB, vethB, QString("2"), QString("1"), kMacA}}) {
        if (!Ip({"-n", ns, "addr", "add", v4 + self + "/24", "dev", veth}) ||
            (withIpv6 &&
             !Ip({"-n", ns, "-6", "addr", "add", v6 + self + "/64", "dev", veth, "nodad"})) ||
            !Ip({"-n", ns, "link", "set", veth, "up"}) ||
            !Ip({"-n", ns, "neigh", "replace", v4 + peer, "lladdr", peerMac, "dev", veth, "nud",
                 "permanent"}) ||
            !Ip({"-n", ns, "-6", "neigh", "replace", v6 + peer, "lladdr", peerMac, "dev", veth,
                 "nud", "permanent"}))
            return false;
    }
    // The kernel acts on the carrier (IPv6 sends its multicast reports, for
    // one) only once its link watch has seen it, up to a second later; the
    // operational state turns UP at that moment.
    for (const auto& [ns, veth] : {std::pair{nsA, vethA}, std::pair{nsB, vethB}}) {
        bool up = false;
        for (int i = 0; i < 300 && !up; ++i) {
            up = Run("ip", {"-n", ns, "-o", "link", "show", "dev", veth})
                     .output.contains(" state UP ");
            if (!up)
                QTest::qWait(10);
        }
        if (!up)
            return false;
    }
    return true;
}

bool TestCaptureNamespace::SilenceIpv6()
{
    // An IPv6 address sends multicast reports whenever its link comes up; a
    // test that takes links down and up goes without, so that the only
    // traffic is its own.
    const bool ok = Ip({"-n", m_nsA, "-6", "addr", "flush", "dev", m_vethA}) &&
                    Ip({"-n", m_nsB, "-6", "addr", "flush", "dev", m_vethB});
    WaitQuiet();
    m_tap.seen = {};
    m_tap.bytes = {};
    m_tap.total = 0;
    return ok;
}

bool TestCaptureNamespace::AddSinks(const QString& ns)
{
    // A UDP port that is bound but never read, for both IP versions: datagrams
    // are taken in silently, so no error reply crosses the link.
    if (!EnterNamespace(ns))
        return false;
    bool ok = true;
    for (int family : {AF_INET, AF_INET6}) {
        const int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        m_sinks.push_back(fd);
        const int on = 1;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        sockaddr_storage any{};
        socklen_t length = sizeof(sockaddr_in);
        if (family == AF_INET) {
            reinterpret_cast<sockaddr_in*>(&any)->sin_family = AF_INET;
            reinterpret_cast<sockaddr_in*>(&any)->sin_port = htons(kSinkPort);
        } else {
            reinterpret_cast<sockaddr_in6*>(&any)->sin6_family = AF_INET6;
            reinterpret_cast<sockaddr_in6*>(&any)->sin6_port = htons(kSinkPort);
            length = sizeof(sockaddr_in6);
        }
        ok = ok && fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&any), length) == 0;
    }
    return setns(m_originalNs, CLONE_NEWNET) == 0 && ok;
}

void TestCaptureNamespace::initTestCase()
{
    if (geteuid() != 0)
        QSKIP("needs root to create network namespaces and veth pairs");
    if (Run("ip", {"-V"}).exitCode != 0 || Run("ethtool", {"--version"}).exitCode != 0)
        QSKIP("needs ip (iproute2) and ethtool");
    m_originalNs = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    QVERIFY(m_originalNs >= 0);
    const QByteArray backend = qgetenv("GAVEL_TEST_BACKEND");
    QVERIFY2(backend.isEmpty() || backend == "kernel" || backend == "ring",
             "GAVEL_TEST_BACKEND is kernel or ring");
    m_bKernelCounter = backend != "ring";
    qInfo("backend: %s", m_bKernelCounter ? "in-kernel counter" : "receive ring");
}

void TestCaptureNamespace::init()
{
    const auto tag = QStringLiteral("%1n%2").arg(getpid()).arg(++m_round);
    m_nsA = "gvcapA" + tag;
    m_nsB = "gvcapB" + tag;
    m_vethA = QStringLiteral("gvA%1").arg(getpid());
    m_vethB = QStringLiteral("gvB%1").arg(getpid());
    m_meters[kAll] = std::make_unique<Meter>(DIR_ALL, true);
    m_meters[kDownload] = std::make_unique<Meter>(DIR_DOWNLOAD, true);
    m_meters[kUpload] = std::make_unique<Meter>(DIR_UPLOAD, true);
    m_meters[kIpv4Only] = std::make_unique<Meter>(DIR_ALL, false);

    QVERIFY(AddNamespace(m_nsA));
    QVERIFY(AddNamespace(m_nsB));
    QVERIFY(Link(m_nsA, m_vethA, m_nsB, m_vethB, "0"));
    QVERIFY(AddSinks(m_nsA));
    QVERIFY(AddSinks(m_nsB));
    m_tap.feed = [this](uint64_t len, PacketDirection direction, IpVersion version) {
        for (auto& meter : m_meters)
            meter->record.OnDatagram(len, direction, version);
    };
    QVERIFY(OpenTap(m_tap, m_nsA, CaptureChoice{}));
    QCOMPARE(QString::fromStdString(m_tap.capture->BoundName()), m_vethA);
    // The reports of the new IPv6 addresses are over before anything is measured.
    WaitQuiet();
    m_tap.seen = {};
    m_tap.bytes = {};
    m_tap.total = 0;
}

void TestCaptureNamespace::cleanup()
{
    for (Tap* tap : {&m_tap}) {
        tap->tick.reset();
        tap->notifiers.clear();
        tap->capture.reset();
        *tap = Tap{};
    }
    m_otherTaps.clear();
    for (int fd : m_sinks)
        close(fd);
    m_sinks.clear();
    setns(m_originalNs, CLONE_NEWNET);
    // Deleting a namespace removes its end of every veth pair, and so the pair.
    for (const QString& ns : QStringList{m_nsA, m_nsB} + m_extraNamespaces)
        Ip({"netns", "del", ns});
    m_extraNamespaces.clear();
}

bool TestCaptureNamespace::OpenTap(Tap& tap, const QString& ns, const CaptureChoice& choice,
                                   int* result)
{
    // Only the socket's creation may need a capability, as at the program's
    // start; everything after it runs here with none in effect. Everything the
    // capture opens belongs to the namespace it is opened in.
    if (!EnterNamespace(ns))
        return false;
    AcquireCaptureSocketEarly();
    if (m_bKernelCounter && !LoadKernelCounterEarly())
        return false;
    cap_t saved = cap_get_proc();
    cap_t lowered = cap_dup(saved);
    cap_clear_flag(lowered, CAP_EFFECTIVE);
    cap_set_proc(lowered);

    tap.capture = std::make_unique<CCapture>(
        MakeLinuxCaptureBackend(), [&tap](CaptureAlert, const std::string& text, bool owned) {
            tap.alerts << QString(owned ? "owned " : "unowned ") + QString::fromStdString(text);
            if (tap.whileAlertOpen)
                tap.whileAlertOpen();
        });
    const int opened = tap.capture->OpenCapture(choice, [this, &tap](int fd, CCapture::Watch what) {
        auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        if (what == CCapture::Watch::Interfaces) {
            connect(notifier.get(), &QSocketNotifier::activated, this,
                    [&tap] { tap.capture->OnInterfacesChanged(); });
        } else {
            connect(notifier.get(), &QSocketNotifier::activated, this, [this, &tap] {
                tap.capture->OnSocketRead([this, &tap](const TrafficAmount& a, PacketDirection dir,
                                                       IpVersion v) { Deliver(tap, a, dir, v); });
            });
        }
        tap.notifiers.push_back(std::move(notifier));
        return true;
    });

    if (m_bKernelCounter) {
        tap.tick = std::make_unique<QTimer>();
        connect(tap.tick.get(), &QTimer::timeout, this, [this, &tap] {
            tap.capture->OnSocketRead([this, &tap](const TrafficAmount& a, PacketDirection dir,
                                                   IpVersion v) { Deliver(tap, a, dir, v); });
        });
        tap.tick->start(20);
    }

    cap_set_proc(saved);
    cap_free(lowered);
    cap_free(saved);
    const bool back = setns(m_originalNs, CLONE_NEWNET) == 0;
    if (result) {
        *result = opened;
        return back;
    }
    if (opened != 0)
        qWarning("OpenCapture: %s", qPrintable(tap.alerts.join('|')));
    return back && opened == 0;
}

void TestCaptureNamespace::Deliver(Tap& tap, const TrafficAmount& a, PacketDirection direction,
                                   IpVersion version)
{
    tap.seen[size_t(direction)] += a.datagrams;
    tap.bytes[size_t(direction)] += a.bytes;
    tap.total += a.datagrams;
    if (tap.feed)
        tap.feed(a.bytes, direction, version);
}

bool TestCaptureNamespace::WaitForSeen(qint64 expected)
{
    for (int i = 0; i < 300 && m_tap.total < expected; ++i)
        QTest::qWait(10);
    // Longer than the ring's block timeout: anything extra would show by now.
    QTest::qWait(300);
    if (m_tap.total != expected)
        qWarning("seen %lld datagrams, expected %lld", m_tap.total, expected);
    return m_tap.total == expected;
}

void TestCaptureNamespace::WaitQuiet()
{
    auto totals = [this] {
        qint64 sum = m_tap.total;
        for (const auto& tap : m_otherTaps)
            sum += tap->total;
        return sum;
    };
    qint64 before = -1;
    for (int i = 0; i < 20 && before != totals(); ++i) {
        before = totals();
        QTest::qWait(300);
    }
}

void TestCaptureNamespace::StartMeters(int unitSize)
{
    for (auto& meter : m_meters) {
        meter->record.StopMeasuring();
        EditSettings(meter->record, [&](MeterSettings& s) { s.nUnitSize = unitSize; });
        meter->record.StartMeasuring();
    }
}

int TestCaptureNamespace::IndexOf(const QString& ns, const QString& ifname)
{
    // Asked in the namespace itself: ip's own output may carry warnings.
    if (!EnterNamespace(ns))
        return 0;
    const int index = int(if_nametoindex(qPrintable(ifname)));
    setns(m_originalNs, CLONE_NEWNET);
    return index;
}

qint64 TestCaptureNamespace::Retransmitted(const QString& ns)
{
    // /proc/net/snmp holds a "Tcp:" line of names and one of values; the TCP
    // counters cover IPv4 and IPv6 alike.
    const Result r = Run("ip", {"netns", "exec", ns, "cat", "/proc/net/snmp"});
    QStringList tcp;
    for (const QString& line : r.output.split('\n'))
        if (line.startsWith("Tcp:"))
            tcp << line;
    if (tcp.size() != 2)
        return -1;
    const int at = tcp[0].split(' ').indexOf("RetransSegs");
    return at < 0 ? -1 : tcp[1].split(' ').value(at).toLongLong();
}

bool TestCaptureNamespace::Transfer(Tap& sender, Tap& receiver, const QString& senderNs,
                                    const QString& receiverNs, const char* to, TwoViews& views)
{
    WaitQuiet();
    const TwoViews before{sender.Bytes(PacketDirection::Outgoing),
                          sender.Seen(PacketDirection::Outgoing),
                          receiver.Bytes(PacketDirection::Incoming),
                          receiver.Seen(PacketDirection::Incoming), Retransmitted(senderNs)};

    QProcess sink;
    sink.start("ip", {"netns", "exec", receiverNs, GAVEL_TRAFFIC_SENDER, "tcp-recv", "5001"});
    if (!sink.waitForReadyRead(5000))
        return false;
    const bool sent = Sh(senderNs, {GAVEL_TRAFFIC_SENDER, "tcp-send", to, "5001", "4000000"});
    const bool received = sink.waitForFinished(10000) && sink.exitCode() == 0;
    if (!sent || !received || before.retransmitted < 0)
        return false;
    WaitQuiet();
    views.sentBytes = sender.Bytes(PacketDirection::Outgoing) - before.sentBytes;
    views.sentDatagrams = sender.Seen(PacketDirection::Outgoing) - before.sentDatagrams;
    views.receivedBytes = receiver.Bytes(PacketDirection::Incoming) - before.receivedBytes;
    views.receivedDatagrams = receiver.Seen(PacketDirection::Incoming) - before.receivedDatagrams;
    views.retransmitted = Retransmitted(senderNs) - before.retransmitted;
    return views.retransmitted >= 0;
}

void TestCaptureNamespace::countsEachDirectionExactly_data()
{
    QTest::addColumn<IpVersion>("version");
    QTest::addColumn<int>("downSize");
    QTest::addColumn<int>("downCount");
    QTest::addColumn<int>("upSize");
    QTest::addColumn<int>("upCount");
    QTest::addColumn<int>("mtu");

    QTest::newRow("smallest datagrams") << IpVersion::V4 << 28 << 9 << 28 << 4 << 1500;
    QTest::newRow("full frames") << IpVersion::V4 << 1500 << 37 << 1500 << 23 << 1500;
    QTest::newRow("mixed sizes") << IpVersion::V4 << 1000 << 5 << 333 << 11 << 1500;
    QTest::newRow("largest datagram") << IpVersion::V4 << 65535 << 2 << 65535 << 1 << 65535;
    QTest::newRow("IPv6 smallest datagrams") << IpVersion::V6 << 48 << 9 << 48 << 4 << 1500;
    QTest::newRow("IPv6 100 of 1000 bytes") << IpVersion::V6 << 1000 << 100 << 1000 << 3 << 1500;
    QTest::newRow("IPv6 full frames") << IpVersion::V6 << 1500 << 37 << 1500 << 23 << 1500;
    QTest::newRow("IPv6 largest datagram") << IpVersion::V6 << 65535 << 2 << 65535 << 1 << 65535;
}

void TestCaptureNamespace::countsEachDirectionExactly()
{
    QFETCH(IpVersion, version);
    QFETCH(int, downSize);
    QFETCH(int, downCount);
    QFETCH(int, upSize);
    QFETCH(int, upCount);
    QFETCH(int, mtu);

    const bool ipv6 = version == IpVersion::V6;
    QVERIFY(Ip({"-n", m_nsA, "link", "set", m_vethA, "mtu", QString::number(mtu)}));
    QVERIFY(Ip({"-n", m_nsB, "link", "set", m_vethB, "mtu", QString::number(mtu)}));
    StartMeters(4096);
    QVERIFY(Send(m_nsB, ipv6 ? kAddress6A : kAddressA, downSize, downCount));
    QVERIFY(Send(m_nsA, ipv6 ? kAddress6B : kAddressB, upSize, upCount));
    QVERIFY(WaitForSeen(downCount + upCount));

    const qint64 down = qint64(downSize) * downCount;
    const qint64 up = qint64(upSize) * upCount;
    const std::array<qint64, 4> expected{down + up, down, up, ipv6 ? 0 : down + up};
    for (int m : {kAll, kDownload, kUpload, kIpv4Only}) {
        const CMeterModel& r = m_meters[size_t(m)]->record;
        QCOMPARE(r.State().nUnits, expected[size_t(m)] / 4096);
        QCOMPARE(r.State().nCarryBytes, int(expected[size_t(m)] % 4096));
    }
    QCOMPARE(m_tap.Seen(PacketDirection::Incoming), qint64(downCount));
    QCOMPARE(m_tap.Seen(PacketDirection::Outgoing), qint64(upCount));
    QCOMPARE(m_tap.Seen(PacketDirection::OtherHost), qint64(0));
}

void TestCaptureNamespace::dropsWhilePausedOrStopped()
{
    Meter& all = *m_meters[kAll];
    // Stopped from the start: read and dropped.
    QVERIFY(Send(m_nsB, kAddressA, 1000, 5));
    QVERIFY(WaitForSeen(5));
    QCOMPARE(all.Bytes(), qint64(0));

    all.record.StartMeasuring();
    QVERIFY(Send(m_nsB, kAddressA, 1000, 3));
    QVERIFY(Send(m_nsA, kAddressB, 500, 2));
    QVERIFY(WaitForSeen(10));
    QCOMPARE(all.record.State().nUnits, qint64(0));
    QCOMPARE(all.record.State().nCarryBytes, 4000);

    all.record.PauseMeasuring();
    QVERIFY(Send(m_nsB, kAddressA, 1000, 4));
    QVERIFY(Send(m_nsA, kAddress6B, 1000, 1));
    QVERIFY(WaitForSeen(15));
    QCOMPARE(all.Bytes(), qint64(4000));

    // Resumed: only what comes now is added to what was kept.
    all.record.StartMeasuring();
    QVERIFY(Send(m_nsB, kAddressA, 700, 1));
    QVERIFY(WaitForSeen(16));
    QCOMPARE(all.record.State().nUnits, qint64(1));
    QCOMPARE(all.record.State().nCarryBytes, 604);

    all.record.StopMeasuring();
    QVERIFY(Send(m_nsA, kAddressB, 100, 2));
    QVERIFY(WaitForSeen(18));
    QCOMPARE(all.Bytes(), qint64(0));
}

void TestCaptureNamespace::paddedShortFrameCountsItsIpv4Length()
{
    StartMeters(4096);
    // A 28-byte datagram in a 60-byte Ethernet frame: 18 bytes of padding.
    QVERIFY(Sh(m_nsB, {GAVEL_TRAFFIC_SENDER, "frame", m_vethB, kMacA, kAddressA,
                       QString::number(kSinkPort), "28", "60"}));
    QVERIFY(WaitForSeen(1));
    QCOMPARE(m_meters[kDownload]->Bytes(), qint64(28));
    QCOMPARE(m_meters[kAll]->Bytes(), qint64(28));
    QCOMPARE(m_meters[kUpload]->Bytes(), qint64(0));
}

void TestCaptureNamespace::offloadedTcpAgreesWithTheWire_data()
{
    QTest::addColumn<IpVersion>("version");
    QTest::newRow("IPv4") << IpVersion::V4;
    QTest::newRow("IPv6") << IpVersion::V6;
}

void TestCaptureNamespace::offloadedTcpAgreesWithTheWire()
{
    QFETCH(IpVersion, version);
    const bool ipv6 = version == IpVersion::V6;

    // Senders cut their own segments (no TSO/GSO), so the sending end sees
    // the true segments; receivers merge them (GRO), so the receiving end
    // sees super-packets. Both ends capture the same transfer at once.
    for (const auto& [ns, veth] : {std::pair{m_nsA, m_vethA}, std::pair{m_nsB, m_vethB}})
        QVERIFY(Sh(ns, {"ethtool", "-K", veth, "tso", "off", "gso", "off", "gro", "on"}));
    auto& tapB = *m_otherTaps.emplace_back(std::make_unique<Tap>());
    QVERIFY(OpenTap(tapB, m_nsB, CaptureChoice{}));
    StartMeters(4096);

    TwoViews down, up;
    QVERIFY(Transfer(tapB, m_tap, m_nsB, m_nsA, ipv6 ? kAddress6A : kAddressA, down));
    QVERIFY(Transfer(m_tap, tapB, m_nsA, m_nsB, ipv6 ? kAddress6B : kAddressB, up));
    for (const auto& [name, v] : {std::pair{"down", down}, std::pair{"up", up}}) {
        qInfo("%s: sender %lld B in %lld, receiver %lld B in %lld, %lld retransmitted", name,
              v.sentBytes, v.sentDatagrams, v.receivedBytes, v.receivedDatagrams, v.retransmitted);
        QVERIFY(v.sentBytes > 4000000);
        // The receiving end really saw merged packets.
        QVERIFY2(v.receivedDatagrams < v.sentDatagrams, name);
        // Every byte the sender put on the wire is counted at the receiver,
        // except segments lost on the way, which the sender sent again.
        const qint64 missing = v.sentBytes - v.receivedBytes;
        QVERIFY2(missing >= 0 && missing <= v.retransmitted * kLargestSegment, name);
    }
    // The meters charge what the capture of this end saw.
    QCOMPARE(m_meters[kDownload]->Bytes(), m_tap.Bytes(PacketDirection::Incoming));
    QCOMPARE(m_meters[kUpload]->Bytes(), m_tap.Bytes(PacketDirection::Outgoing));
    QCOMPARE(m_meters[kIpv4Only]->Bytes(), ipv6 ? 0 : m_meters[kAll]->Bytes());
}

void TestCaptureNamespace::offloadedUdpAsTheSenderSent_data()
{
    QTest::addColumn<IpVersion>("version");
    QTest::newRow("IPv4") << IpVersion::V4;
    QTest::newRow("IPv6") << IpVersion::V6;
}

void TestCaptureNamespace::offloadedUdpAsTheSenderSent()
{
    QFETCH(IpVersion, version);
    const bool ipv6 = version == IpVersion::V6;

    // Every offload on: each send crosses the veth pair as one super-packet
    // that the receiving socket cuts up, so both ends capture packets far
    // larger than a page, which the kernel's test harness cannot run.
    for (const auto& [ns, veth] : {std::pair{m_nsA, m_vethA}, std::pair{m_nsB, m_vethB}})
        QVERIFY(Sh(ns, {"ethtool", "-K", veth, "tso", "on", "gso", "on", "gro", "on",
                        "tx-udp-segmentation", "on"}));
    auto& tapB = *m_otherTaps.emplace_back(std::make_unique<Tap>());
    QVERIFY(OpenTap(tapB, m_nsB, CaptureChoice{}));
    StartMeters(1);
    WaitQuiet();
    const qint64 sentBefore = tapB.Bytes(PacketDirection::Outgoing);
    const qint64 sentPackets = tapB.Seen(PacketDirection::Outgoing);
    const qint64 receivedBefore = m_tap.Bytes(PacketDirection::Incoming);
    const qint64 downBefore = m_meters[kDownload]->Bytes();

    // 40 sends of 14,000 bytes in segments of 1,400: the sender's own count
    // of the datagrams and bytes that went on the wire.
    const Result r = Run("ip", {"netns", "exec", m_nsB, GAVEL_TRAFFIC_SENDER, "udp-gso",
                                ipv6 ? kAddress6A : kAddressA, QString::number(kSinkPort), "14000",
                                "1400", "40"});
    const QStringList words = r.output.trimmed().split(' ');
    QVERIFY2(r.exitCode == 0 && words.size() == 4 && words[0] == "sent", qPrintable(r.output));
    const qint64 datagrams = words[1].toLongLong();
    const qint64 bytes = words[2].toLongLong();
    QCOMPARE(datagrams, qint64(40 * 10));
    QCOMPARE(bytes, qint64(40 * (14000 + 10 * (ipv6 ? 48 : 28))));
    WaitQuiet();

    const qint64 sent = tapB.Bytes(PacketDirection::Outgoing) - sentBefore;
    const qint64 received = m_tap.Bytes(PacketDirection::Incoming) - receivedBefore;
    const qint64 packets = tapB.Seen(PacketDirection::Outgoing) - sentPackets;
    qInfo("sender: %lld B in %lld datagrams; captured at the sender %lld B in %lld packets, "
          "at the receiver %lld B",
          bytes, datagrams, sent, packets, received);
    // The sending end really saw super-packets, and both ends count the wire.
    QVERIFY(packets < datagrams);
    QCOMPARE(sent, bytes);
    QCOMPARE(received, bytes);
    QCOMPARE(m_meters[kDownload]->Bytes() - downBefore, bytes);
}

void TestCaptureNamespace::failedReadAlertsAndCaptureGoesOn()
{
    QVERIFY(SilenceIpv6());
    StartMeters(4096);
    QVERIFY(Send(m_nsB, kAddressA, 100, 2));
    QVERIFY(WaitForSeen(2));

    // Taking the interface down fails the next read. While that box is open
    // the interface comes back and traffic goes on being read and counted.
    bool insideOk = false;
    m_tap.whileAlertOpen = [&] {
        m_tap.whileAlertOpen = nullptr;
        insideOk = Ip({"-n", m_nsA, "link", "set", m_vethA, "up"}) &&
                   Ip({"-n", m_nsA, "neigh", "replace", kAddressB, "lladdr", kMacB, "dev", m_vethA,
                       "nud", "permanent"}) &&
                   Send(m_nsB, kAddressA, 100, 3) && WaitForSeen(5);
    };
    QVERIFY(Ip({"-n", m_nsA, "link", "set", m_vethA, "down"}));
    for (int i = 0; i < 300 && m_tap.alerts.isEmpty(); ++i)
        QTest::qWait(10);
    QCOMPARE(m_tap.alerts,
             QStringList{QStringLiteral("owned WSARecv failed. Code %1").arg(ENETDOWN)});
    QVERIFY(insideOk);
    QCOMPARE(m_meters[kDownload]->Bytes(), qint64(500));

    QVERIFY(Send(m_nsB, kAddressA, 100, 1));
    QVERIFY(WaitForSeen(6));
    QCOMPARE(m_meters[kAll]->Bytes(), qint64(600));
    QCOMPARE(m_tap.alerts.size(), 1);
}

void TestCaptureNamespace::interfaceRecreatedIsCountedOn()
{
    QVERIFY(SilenceIpv6());
    StartMeters(4096);
    QVERIFY(Send(m_nsB, kAddressA, 1000, 100));
    QVERIFY(WaitForSeen(100));
    const int before = m_tap.capture->BoundIndex();
    QCOMPARE(before, IndexOf(m_nsA, m_vethA));

    // A modem reconnecting: the link is deleted and made again with the same
    // name and addresses, under a new index.
    QVERIFY(Ip({"-n", m_nsA, "link", "del", m_vethA}));
    QTRY_COMPARE(m_tap.capture->BoundIndex(), 0);
    QVERIFY(Link(m_nsA, m_vethA, m_nsB, m_vethB, "0", false));
    const int after = IndexOf(m_nsA, m_vethA);
    QVERIFY(after != 0 && after != before);
    QTRY_COMPARE(m_tap.capture->BoundIndex(), after);
    WaitQuiet();
    const qint64 seenBefore = m_tap.total;

    QVERIFY(Send(m_nsB, kAddressA, 1000, 100));
    QVERIFY(WaitForSeen(seenBefore + 100));
    QCOMPARE(m_meters[kDownload]->Bytes(), qint64(200 * 1000));
    QCOMPARE(m_meters[kAll]->record.RunState(), RUN_RUNNING);
    // The one failed read of the link going away, nothing more.
    QCOMPARE(m_tap.alerts,
             QStringList{QStringLiteral("owned WSARecv failed. Code %1").arg(ENETDOWN)});
}

void TestCaptureNamespace::startedWithoutInterfaceWaitsForOne()
{
    const QString nsD = QStringLiteral("gvcapD%1n%2").arg(getpid()).arg(m_round);
    const QString vethD = QStringLiteral("gvD%1").arg(getpid());
    const QString vethE = QStringLiteral("gvE%1").arg(getpid());
    m_extraNamespaces << nsD;
    QVERIFY(AddNamespace(nsD));
    QVERIFY(AddSinks(nsD));

    auto& tap = *m_otherTaps.emplace_back(std::make_unique<Tap>());
    Meter meter(DIR_ALL, true);
    meter.record.StartMeasuring();
    tap.feed = [&meter](uint64_t len, PacketDirection direction, IpVersion version) {
        meter.record.OnDatagram(len, direction, version);
    };
    int result = 0;
    QVERIFY(OpenTap(tap, nsD, CaptureChoice{}, &result));
    QCOMPARE(result, -1);
    QCOMPARE(tap.alerts, QStringList{"owned Unable to obtain selected network adapter!"});
    QCOMPARE(tap.capture->BoundIndex(), 0);

    // The link comes up a moment later: it is measured without a word.
    QVERIFY(Link(nsD, vethD, m_nsB, vethE, "2"));
    QTRY_COMPARE(tap.capture->BoundIndex(), IndexOf(nsD, vethD));
    // The new addresses' multicast reports are real traffic too; they are
    // over before the known datagrams are counted.
    WaitQuiet();
    meter.record.StopMeasuring();
    meter.record.StartMeasuring();
    const qint64 seenBefore = tap.total;
    QVERIFY(Send(m_nsB, "10.199.2.1", 500, 7));
    QVERIFY(Send(m_nsB, "fd00:199:2::1", 500, 3));
    QTRY_COMPARE(tap.total, seenBefore + 10);
    QCOMPARE(meter.Bytes(), qint64(10 * 500));
    QCOMPARE(tap.alerts.size(), 1);
}

void TestCaptureNamespace::chosenInterfaceIsMeasuredAlone()
{
    const QString vethA2 = QStringLiteral("gvA2%1").arg(getpid());
    const QString vethC = QStringLiteral("gvC%1").arg(getpid());
    QVERIFY(Link(m_nsA, vethA2, m_nsB, vethC, "1"));
    WaitQuiet();

    m_tap.capture->SetChoice(CaptureChoice{true, true, vethA2.toStdString()});
    QCOMPARE(m_tap.capture->BoundIndex(), IndexOf(m_nsA, vethA2));
    WaitQuiet();
    const qint64 seenBefore = m_tap.total;
    StartMeters(4096);
    QVERIFY(Send(m_nsB, kAddressA, 1000, 5));      // over the first link: not measured
    QVERIFY(Send(m_nsB, "10.199.1.1", 700, 3));    // over the chosen one
    QVERIFY(Send(m_nsB, "fd00:199:1::1", 300, 2)); // over the chosen one
    QVERIFY(WaitForSeen(seenBefore + 5));
    QCOMPARE(m_meters[kAll]->Bytes(), qint64(3 * 700 + 2 * 300));
    QCOMPARE(m_meters[kIpv4Only]->Bytes(), qint64(3 * 700));

    // Back to the automatic choice: the first link again.
    m_tap.capture->SetChoice(CaptureChoice{});
    QCOMPARE(m_tap.capture->BoundIndex(), IndexOf(m_nsA, m_vethA));
    QVERIFY(Send(m_nsB, kAddressA, 1000, 5));
    QVERIFY(WaitForSeen(seenBefore + 10));
    QCOMPARE(m_meters[kAll]->Bytes(), qint64(3 * 700 + 2 * 300 + 5 * 1000));
}

void TestCaptureNamespace::renamedLinkCountsNothingUntilNamedAgain()
{
    QVERIFY(SilenceIpv6());
    const QString renamed = QStringLiteral("gvZ%1").arg(getpid());
    const int index = IndexOf(m_nsA, m_vethA);
    m_tap.capture->SetChoice(CaptureChoice{true, true, m_vethA.toStdString()});
    QCOMPARE(m_tap.capture->BoundIndex(), index);
    StartMeters(1);

    // Renamed while up: the link chosen by its name is no longer there.
    QVERIFY(Ip({"-n", m_nsA, "link", "set", m_vethA, "name", renamed}));
    QTRY_COMPARE(m_tap.capture->BoundIndex(), 0);
    const qint64 seenBefore = m_tap.total;
    QVERIFY(SendOnEveryOtherLink(m_nsB));
    QVERIFY(WaitForSeen(seenBefore));
    QCOMPARE(m_meters[kAll]->Bytes(), qint64(0));

    // Named so again: it alone is measured, from the first byte.
    QVERIFY(Ip({"-n", m_nsA, "link", "set", renamed, "name", m_vethA}));
    QTRY_COMPARE(m_tap.capture->BoundIndex(), index);
    const qint64 chosen = SendBytes(m_nsB, kAddressA, 700, 9);
    QCOMPARE(chosen, qint64(9 * 700));
    QCOMPARE(SendBytes(m_nsA, "127.0.0.1", 128, 100), qint64(128 * 100));
    QVERIFY(WaitForSeen(seenBefore + 9));
    QCOMPARE(m_meters[kAll]->Bytes(), chosen);
    QCOMPARE(m_meters[kDownload]->Bytes(), chosen);
}

void TestCaptureNamespace::downChosenLinkCountsNothingUntilUp()
{
    QVERIFY(SilenceIpv6());
    const QString vethA2 = QStringLiteral("gvA2%1").arg(getpid());
    const QString vethC = QStringLiteral("gvC%1").arg(getpid());
    QVERIFY(Link(m_nsA, vethA2, m_nsB, vethC, "1", false));
    QVERIFY(Ip({"-n", m_nsA, "link", "set", vethA2, "down"}));
    WaitQuiet();
    QCOMPARE(m_tap.capture->BoundIndex(), IndexOf(m_nsA, m_vethA));
    StartMeters(1);

    // The choice moves to a link that is down: nothing is measured, though
    // the first link and loopback go on carrying traffic.
    m_tap.capture->SetChoice(CaptureChoice{true, true, vethA2.toStdString()});
    QCOMPARE(m_tap.capture->BoundIndex(), 0);
    const qint64 seenBefore = m_tap.total;
    QVERIFY(SendOnEveryOtherLink(m_nsB));
    QVERIFY(WaitForSeen(seenBefore));
    QCOMPARE(m_meters[kAll]->Bytes(), qint64(0));

    // It comes up: measured from then on, and only it.
    QVERIFY(Ip({"-n", m_nsA, "link", "set", vethA2, "up"}));
    QVERIFY(Ip({"-n", m_nsA, "neigh", "replace", "10.199.1.2", "lladdr", kMacB, "dev", vethA2,
                "nud", "permanent"}));
    QTRY_COMPARE(m_tap.capture->BoundIndex(), IndexOf(m_nsA, vethA2));
    QVERIFY(WaitForCarrier(m_nsA, vethA2));
    const qint64 chosen = SendBytes(m_nsB, "10.199.1.1", 700, 9);
    QCOMPARE(chosen, qint64(9 * 700));
    QCOMPARE(SendBytes(m_nsB, kAddressA, 1000, 5), qint64(5 * 1000));
    QCOMPARE(SendBytes(m_nsA, "127.0.0.1", 128, 100), qint64(128 * 100));
    QVERIFY(WaitForSeen(seenBefore + 9));
    QCOMPARE(m_meters[kAll]->Bytes(), chosen);
    QCOMPARE(m_meters[kDownload]->Bytes(), chosen);
}

QTEST_GUILESS_MAIN(TestCaptureNamespace)
#include "tst_capturenamespace.moc"
