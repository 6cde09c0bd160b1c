// End to end: the capture runs in one network namespace, joined by a veth pair
// to a second one from which known traffic is sent, and feeds meter records
// exactly as the meter window does.

#include "Capture.h"
#include "MeterRecord.h"
#include "PacketAnalyzer.h"
#include "Privilege.h"

#include <QProcess>
#include <QSocketNotifier>
#include <QTest>

#include <fcntl.h>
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
const char* const kMacA = "02:00:00:00:00:01";
const char* const kMacB = "02:00:00:00:00:02";
const int kSinkPort = 9;

class NullHost : public IMeterHost
{
public:
    void SetUpdateTimer(int) override {}
    void KillUpdateTimer() override {}
    void RedrawNow() override {}
};

// One meter record with its accounting, charging one direction choice.
struct Meter
{
    explicit Meter(int direction) { record.m_nDirection = direction; }
    qint64 Bytes() const { return record.m_nUnits * record.m_nUnitSize + record.m_nCarryBytes; }

    NullHost host;
    CMeterRecord record{&host};
    CPacketAnalyzer analyzer{&record};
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

} // namespace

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
    void tcpWithOffloadsAgreesWithoutThem();
    void failedReadAlertsAndCaptureGoesOn();

private:
    bool Ip(const QStringList& args);
    bool Sh(const QString& ns, const QStringList& command);
    bool Send(const QString& fromNs, const char* to, int ipSize, int count);
    bool EnterNamespace(const QString& ns);
    bool OpenCaptureWithoutCapabilities();
    void Deliver(const RecvDescriptor& d, PacketDirection direction);
    bool WaitForSeen(qint64 expected);
    void WaitQuiet();
    void StartMeters(int unitSize);
    qint64 TcpTransfer(const QString& receiverNs, const QString& senderNs, const char* to,
                       PacketDirection direction, qint64* datagrams);

    int m_originalNs = -1;
    int m_round = 0;
    QString m_nsA, m_nsB, m_vethA, m_vethB;
    bool m_inA = false;
    std::vector<int> m_sinks;
    std::unique_ptr<CCapture> m_capture;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::array<std::unique_ptr<Meter>, 3> m_meters; // DIR_ALL, DIR_DOWNLOAD, DIR_UPLOAD
    std::array<qint64, 3> m_seen{};                 // by PacketDirection
    std::array<qint64, 3> m_seenBytes{};
    qint64 m_seenTotal = 0;
    QStringList m_alerts;
    std::function<void()> m_whileAlertOpen;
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

bool TestCaptureNamespace::EnterNamespace(const QString& ns)
{
    const int fd = open(qPrintable("/run/netns/" + ns), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

void TestCaptureNamespace::initTestCase()
{
    if (geteuid() != 0)
        QSKIP("needs root to create network namespaces and veth pairs");
    if (Run("ip", {"-V"}).exitCode != 0 || Run("ethtool", {"--version"}).exitCode != 0)
        QSKIP("needs ip (iproute2) and ethtool");
    m_originalNs = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    QVERIFY(m_originalNs >= 0);
}

void TestCaptureNamespace::init()
{
    const auto tag = QStringLiteral("%1n%2").arg(getpid()).arg(++m_round);
    m_nsA = "gvcapA" + tag;
    m_nsB = "gvcapB" + tag;
    m_vethA = QStringLiteral("gvA%1").arg(getpid());
    m_vethB = QStringLiteral("gvB%1").arg(getpid());
    m_seen = {};
    m_seenBytes = {};
    m_seenTotal = 0;
    m_alerts.clear();
    m_whileAlertOpen = nullptr;
    for (int d : {DIR_ALL, DIR_DOWNLOAD, DIR_UPLOAD})
        m_meters[size_t(d)] = std::make_unique<Meter>(d);

    QVERIFY(Ip({"netns", "add", m_nsA}));
    QVERIFY(Ip({"netns", "add", m_nsB}));
    QVERIFY(Ip({"link", "add", m_vethA, "address", kMacA, "netns", m_nsA, "type", "veth", "peer",
                "name", m_vethB, "address", kMacB, "netns", m_nsB}));
    // No IPv6 and fixed neighbours: the only traffic on the link is the test's.
    for (const auto& [ns, veth, address, peer, peerMac] :
         {std::tuple{m_nsA, m_vethA, kAddressA, kAddressB, kMacB},
          std::tuple{m_nsB, m_vethB, kAddressB, kAddressA, kMacA}}) {
        QVERIFY(Sh(ns, {"sysctl", "-qw", "net.ipv6.conf.all.disable_ipv6=1",
                        "net.ipv6.conf.default.disable_ipv6=1"}));
        QVERIFY(Ip({"-n", ns, "link", "set", "lo", "up"}));
        QVERIFY(Ip({"-n", ns, "addr", "add", QString(address) + "/24", "dev", veth}));
        QVERIFY(Ip({"-n", ns, "link", "set", veth, "up"}));
        QVERIFY(Ip({"-n", ns, "neigh", "replace", peer, "lladdr", peerMac, "dev", veth, "nud",
                    "permanent"}));
    }

    // A UDP port that is bound but never read on both sides: datagrams are
    // taken in silently, so no error reply crosses the link.
    for (const QString& ns : {m_nsB, m_nsA}) {
        QVERIFY(EnterNamespace(ns));
        m_inA = ns == m_nsA;
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(kSinkPort);
        QVERIFY(fd >= 0);
        m_sinks.push_back(fd);
        QVERIFY(bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0);
    }
    QVERIFY(OpenCaptureWithoutCapabilities());
}

void TestCaptureNamespace::cleanup()
{
    m_notifier.reset();
    m_capture.reset();
    for (int fd : m_sinks)
        close(fd);
    m_sinks.clear();
    if (m_inA && m_originalNs >= 0)
        setns(m_originalNs, CLONE_NEWNET);
    m_inA = false;
    setns(m_originalNs, CLONE_NEWNET);
    // Deleting a namespace removes its end of the veth pair, and so the pair.
    Ip({"netns", "del", m_nsA});
    Ip({"netns", "del", m_nsB});
}

bool TestCaptureNamespace::OpenCaptureWithoutCapabilities()
{
    // Only the socket's creation may need a capability, as at the program's
    // start; everything after it runs here with none in effect.
    AcquireCaptureSocketEarly();
    cap_t saved = cap_get_proc();
    cap_t lowered = cap_dup(saved);
    cap_clear_flag(lowered, CAP_EFFECTIVE);
    cap_set_proc(lowered);

    m_capture = std::make_unique<CCapture>(
        MakeLinuxCaptureBackend(), [this](const std::string& text, bool owned) {
            m_alerts << QString(owned ? "owned " : "unowned ") + QString::fromStdString(text);
            if (m_whileAlertOpen)
                m_whileAlertOpen();
        });
    const int result = m_capture->OpenCapture(0, [this](int fd) {
        m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
            m_capture->OnSocketRead(
                [this](const RecvDescriptor& d, PacketDirection dir) { Deliver(d, dir); });
        });
        return true;
    });

    cap_set_proc(saved);
    cap_free(lowered);
    cap_free(saved);
    if (result != 0)
        qWarning("OpenCapture: %s", qPrintable(m_alerts.join('|')));
    return result == 0;
}

void TestCaptureNamespace::Deliver(const RecvDescriptor& d, PacketDirection direction)
{
    ++m_seen[size_t(direction)];
    m_seenBytes[size_t(direction)] += d.len;
    ++m_seenTotal;
    for (auto& meter : m_meters) {
        CMeterRecord& r = meter->record;
        if (r.m_nRunState == RUN_RUNNING && DirectionCounts(r.m_nDirection, direction))
            meter->analyzer.AnalyzePacket(&d, &r.m_nUnits, r.m_bSkipAddressCheck);
    }
}

bool TestCaptureNamespace::WaitForSeen(qint64 expected)
{
    for (int i = 0; i < 300 && m_seenTotal < expected; ++i)
        QTest::qWait(10);
    // Longer than the ring's block timeout: anything extra would show by now.
    QTest::qWait(300);
    if (m_seenTotal != expected)
        qWarning("seen %lld datagrams, expected %lld", m_seenTotal, expected);
    return m_seenTotal == expected;
}

void TestCaptureNamespace::WaitQuiet()
{
    qint64 before = -1;
    for (int i = 0; i < 20 && before != m_seenTotal; ++i) {
        before = m_seenTotal;
        QTest::qWait(300);
    }
}

void TestCaptureNamespace::StartMeters(int unitSize)
{
    for (auto& meter : m_meters) {
        meter->record.StopMeasuring();
        meter->record.m_nUnitSize = unitSize;
        meter->record.StartMeasuring();
    }
}

void TestCaptureNamespace::countsEachDirectionExactly_data()
{
    QTest::addColumn<int>("downSize");
    QTest::addColumn<int>("downCount");
    QTest::addColumn<int>("upSize");
    QTest::addColumn<int>("upCount");
    QTest::addColumn<int>("mtu");

    QTest::newRow("smallest datagrams") << 28 << 9 << 28 << 4 << 1500;
    QTest::newRow("full frames") << 1500 << 37 << 1500 << 23 << 1500;
    QTest::newRow("mixed sizes") << 1000 << 5 << 333 << 11 << 1500;
    QTest::newRow("largest datagram") << 65535 << 2 << 65535 << 1 << 65535;
}

void TestCaptureNamespace::countsEachDirectionExactly()
{
    QFETCH(int, downSize);
    QFETCH(int, downCount);
    QFETCH(int, upSize);
    QFETCH(int, upCount);
    QFETCH(int, mtu);

    QVERIFY(Ip({"-n", m_nsA, "link", "set", m_vethA, "mtu", QString::number(mtu)}));
    QVERIFY(Ip({"-n", m_nsB, "link", "set", m_vethB, "mtu", QString::number(mtu)}));
    StartMeters(4096);
    QVERIFY(Send(m_nsB, kAddressA, downSize, downCount));
    QVERIFY(Send(m_nsA, kAddressB, upSize, upCount));
    QVERIFY(WaitForSeen(downCount + upCount));

    const qint64 down = qint64(downSize) * downCount;
    const qint64 up = qint64(upSize) * upCount;
    const std::array<qint64, 3> expected{down + up, down, up};
    for (int d : {DIR_ALL, DIR_DOWNLOAD, DIR_UPLOAD}) {
        const CMeterRecord& r = m_meters[size_t(d)]->record;
        QCOMPARE(r.m_nUnits, expected[size_t(d)] / 4096);
        QCOMPARE(r.m_nCarryBytes, int(expected[size_t(d)] % 4096));
    }
    QCOMPARE(m_seen[size_t(PacketDirection::Incoming)], qint64(downCount));
    QCOMPARE(m_seen[size_t(PacketDirection::Outgoing)], qint64(upCount));
    QCOMPARE(m_seen[size_t(PacketDirection::OtherHost)], qint64(0));
}

void TestCaptureNamespace::dropsWhilePausedOrStopped()
{
    Meter& all = *m_meters[DIR_ALL];
    // Stopped from the start: read and dropped.
    QVERIFY(Send(m_nsB, kAddressA, 1000, 5));
    QVERIFY(WaitForSeen(5));
    QCOMPARE(all.Bytes(), qint64(0));

    all.record.StartMeasuring();
    QVERIFY(Send(m_nsB, kAddressA, 1000, 3));
    QVERIFY(Send(m_nsA, kAddressB, 500, 2));
    QVERIFY(WaitForSeen(10));
    QCOMPARE(all.record.m_nUnits, qint64(0));
    QCOMPARE(all.record.m_nCarryBytes, 4000);

    all.record.PauseMeasuring();
    QVERIFY(Send(m_nsB, kAddressA, 1000, 4));
    QVERIFY(Send(m_nsA, kAddressB, 1000, 1));
    QVERIFY(WaitForSeen(15));
    QCOMPARE(all.Bytes(), qint64(4000));

    // Resumed: only what comes now is added to what was kept.
    all.record.StartMeasuring();
    QVERIFY(Send(m_nsB, kAddressA, 700, 1));
    QVERIFY(WaitForSeen(16));
    QCOMPARE(all.record.m_nUnits, qint64(1));
    QCOMPARE(all.record.m_nCarryBytes, 604);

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
    QCOMPARE(m_meters[DIR_DOWNLOAD]->Bytes(), qint64(28));
    QCOMPARE(m_meters[DIR_ALL]->Bytes(), qint64(28));
    QCOMPARE(m_meters[DIR_UPLOAD]->Bytes(), qint64(0));
}

qint64 TestCaptureNamespace::TcpTransfer(const QString& receiverNs, const QString& senderNs,
                                         const char* to, PacketDirection direction,
                                         qint64* datagrams)
{
    WaitQuiet();
    const qint64 bytesBefore = m_seenBytes[size_t(direction)];
    const qint64 countBefore = m_seen[size_t(direction)];

    QProcess receiver;
    receiver.start("ip", {"netns", "exec", receiverNs, GAVEL_TRAFFIC_SENDER, "tcp-recv", "5001"});
    if (!receiver.waitForReadyRead(5000))
        return -1;
    const bool sent = Sh(senderNs, {GAVEL_TRAFFIC_SENDER, "tcp-send", to, "5001", "4000000"});
    const bool received = receiver.waitForFinished(10000) && receiver.exitCode() == 0;
    if (!sent || !received)
        return -1;
    WaitQuiet();
    *datagrams = m_seen[size_t(direction)] - countBefore;
    return m_seenBytes[size_t(direction)] - bytesBefore;
}

void TestCaptureNamespace::tcpWithOffloadsAgreesWithoutThem()
{
    // The data direction of a transfer: downloads when the far side sends,
    // uploads when this side does. (Acknowledgements differ between the two
    // runs on the wire too: receive offload makes the receiver ack less often.)
    struct Run
    {
        qint64 down = 0, downDatagrams = 0, up = 0, upDatagrams = 0;
    };
    std::array<Run, 2> runs; // offloads on, then off
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i == 1) {
            for (const auto& [ns, veth] : {std::pair{m_nsA, m_vethA}, std::pair{m_nsB, m_vethB}})
                QVERIFY(Sh(ns, {"ethtool", "-K", veth, "tso", "off", "gso", "off", "gro", "off"}));
        }
        runs[i].down =
            TcpTransfer(m_nsA, m_nsB, kAddressA, PacketDirection::Incoming, &runs[i].downDatagrams);
        runs[i].up =
            TcpTransfer(m_nsB, m_nsA, kAddressB, PacketDirection::Outgoing, &runs[i].upDatagrams);
        QVERIFY(runs[i].down > 4000000 && runs[i].up > 4000000);
    }
    const Run& on = runs[0];
    const Run& off = runs[1];
    qInfo("down %lld in %lld / %lld in %lld, up %lld in %lld / %lld in %lld", on.down,
          on.downDatagrams, off.down, off.downDatagrams, on.up, on.upDatagrams, off.up,
          off.upDatagrams);
    // The first run really carried super-packets, the second did not.
    QVERIFY(on.downDatagrams * 4 < off.downDatagrams);
    QVERIFY(on.upDatagrams * 4 < off.upDatagrams);
    QVERIFY2(qAbs(on.down - off.down) * 100 < off.down, "downloads differ by 1 % or more");
    QVERIFY2(qAbs(on.up - off.up) * 100 < off.up, "uploads differ by 1 % or more");
}

void TestCaptureNamespace::failedReadAlertsAndCaptureGoesOn()
{
    StartMeters(4096);
    QVERIFY(Send(m_nsB, kAddressA, 100, 2));
    QVERIFY(WaitForSeen(2));

    // Taking the interface down fails the next read. While that box is open
    // the interface comes back and traffic goes on being read and counted.
    bool insideOk = false;
    m_whileAlertOpen = [&] {
        m_whileAlertOpen = nullptr;
        insideOk = Ip({"-n", m_nsA, "link", "set", m_vethA, "up"}) &&
                   Ip({"-n", m_nsA, "neigh", "replace", kAddressB, "lladdr", kMacB, "dev", m_vethA,
                       "nud", "permanent"}) &&
                   Send(m_nsB, kAddressA, 100, 3) && WaitForSeen(5);
    };
    QVERIFY(Ip({"-n", m_nsA, "link", "set", m_vethA, "down"}));
    for (int i = 0; i < 300 && m_alerts.isEmpty(); ++i)
        QTest::qWait(10);
    QCOMPARE(m_alerts, QStringList{QStringLiteral("owned WSARecv failed. Code %1").arg(ENETDOWN)});
    QVERIFY(insideOk);
    QCOMPARE(m_meters[DIR_DOWNLOAD]->Bytes(), qint64(500));

    QVERIFY(Send(m_nsB, kAddressA, 100, 1));
    QVERIFY(WaitForSeen(6));
    QCOMPARE(m_meters[DIR_ALL]->Bytes(), qint64(600));
    QCOMPARE(m_alerts.size(), 1);
}

QTEST_GUILESS_MAIN(TestCaptureNamespace)
#include "tst_capturenamespace.moc"
