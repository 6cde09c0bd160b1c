// Traffic by application, end to end: the in-kernel counter on one end of a
// veth pair in a namespace of the test's own, processes with known traffic,
// and the per-application rows read as the program reads them (flows first,
// then the totals). The totals are checked against the kernel's own counters
// of the link, the rows exactly against what each process sent or received.
// The namespace parts need root and skip otherwise.

#include "AppUsageHistory.h"
#include "FlowTable.h"
#include "KernelCounter.h"
#include "MemoryUsageStorage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <unistd.h>

#include <memory>

namespace {

const char* const kMacA = "02:00:00:00:26:01";
const char* const kMacB = "02:00:00:00:26:02";
const int kSinkPortB = 9;    // B's sink, where A's senders send
const int kReceiverPort = 7; // A's receiver
const char* const kOtherName = "gavel_other_sender";
const char* const kSenderName = "gavel_traffic_sender";
// The day the rows are kept under (any: the test reads them back at once).
const DayNumber kDay = DayFromDate(2026, 12, 15);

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
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll())};
}

bool Ip(const QStringList& args)
{
    const Result r = Run("ip", args);
    if (r.exitCode != 0)
        qWarning("ip %s: %s", qPrintable(args.join(' ')), qPrintable(r.output));
    return r.exitCode == 0;
}

// The kernel's counters of a link: IP bytes (frames less their Ethernet
// header; only IP frames cross the test's link) and packets per direction.
struct LinkCounts
{
    qint64 rxBytes = -1, rxPackets = -1, txBytes = -1, txPackets = -1;
};
LinkCounts Link(const QString& ns, const QString& ifname)
{
    const Result r = Run("ip", {"-n", ns, "-j", "-s", "link", "show", "dev", ifname});
    const QJsonObject stats =
        QJsonDocument::fromJson(r.output.toUtf8()).array().at(0).toObject()["stats64"].toObject();
    if (r.exitCode != 0 || stats.isEmpty())
        return {};
    const QJsonObject rx = stats["rx"].toObject(), tx = stats["tx"].toObject();
    LinkCounts c;
    c.rxPackets = rx["packets"].toInteger();
    c.txPackets = tx["packets"].toInteger();
    c.rxBytes = rx["bytes"].toInteger() - 14 * c.rxPackets;
    c.txBytes = tx["bytes"].toInteger() - 14 * c.txPackets;
    return c;
}

// A process started in a namespace that runs until it is killed, once it has
// printed its first line.
struct Running
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    bool Start(const QString& ns, const QString& program, const QStringList& args)
    {
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start("ip", QStringList{"netns", "exec", ns, program} + args);
        // ip netns exec runs the program in its own place.
        while (process->waitForReadyRead(10000))
            if (process->canReadLine())
                return process->readLine().startsWith(args[0] == "sink" ? "ready" : "sent");
        return false;
    }
    ~Running()
    {
        process->kill();
        process->waitForFinished();
    }
};

} // namespace

class TestAppAttribution : public QObject
{
    Q_OBJECT

private slots:
    void applicationIdOfCgroup_data();
    void applicationIdOfCgroup();
    void initTestCase();
    void cleanupTestCase();
    void rowsPerApplication_data();
    void rowsPerApplication();
    void moreFlowsThanTheTableHolds();

private:
    // One update as the program makes it: the flows, then the totals.
    void Update();
    // An update between two equal readings of the link's counters, which
    // it then matches (traffic the kernel sends of its own, e.g. a multicast
    // report, may arrive at any time: the update is then made again).
    bool SettledUpdate();
    bool Reset();
    // The rows as the program keeps them (apps.tsv, written now; what waits
    // for a name is under "기타" there).
    std::map<std::string, AppTraffic> KeptRows();

    QString m_nsA, m_nsB, m_vethA, m_vethB;
    int m_originalNs = -1;
    bool m_inNamespace = false;
    QTemporaryDir m_dir;
    QString m_other; // the sender under another executable name
    CKernelCounterBackend m_backend;
    // The usage by application as the program keeps it, told each amount
    // counted and, after each read, what the flows named.
    std::unique_ptr<MemoryUsageStorage> m_appsFile = std::make_unique<MemoryUsageStorage>();
    std::unique_ptr<CAppUsageRecorder> m_recorder =
        std::make_unique<CAppUsageRecorder>(*m_appsFile);
    AppTraffic m_total; // counted since the last reset
    LinkCounts m_linkBefore;
    LinkCounts m_linkNow;
    size_t m_tableFlows = 0;
};

void TestAppAttribution::applicationIdOfCgroup_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("id");
    const QString slice = "/user.slice/user-1000.slice/user@1000.service/app.slice/";
    QTest::newRow("desktop scope") << slice + "app-gnome-org.gnome.Terminal-4211.scope"
                                   << "org.gnome.Terminal";
    QTest::newRow("flatpak") << slice + "app-flatpak-org.mozilla.firefox-18230.scope"
                             << "org.mozilla.firefox";
    QTest::newRow("id with dashes") << slice + "app-kde-my-tool-77.scope"
                                    << "my-tool";
    QTest::newRow("service") << slice + "app-gnome-org.gnome.Evolution@3c1.service"
                             << "org.gnome.Evolution";
    QTest::newRow("terminal session") << "/user.slice/user-1000.slice/session-2.scope"
                                      << "";
    QTest::newRow("system service") << "/system.slice/cron.service"
                                    << "";
    QTest::newRow("malformed scope") << slice + "app-x.scope"
                                     << "";
}

void TestAppAttribution::applicationIdOfCgroup()
{
    QFETCH(QString, path);
    QFETCH(QString, id);
    QCOMPARE(QString::fromStdString(CFlowNamer::ApplicationIdOfCgroup(path.toStdString())), id);
}

void TestAppAttribution::initTestCase()
{
    if (geteuid() != 0)
        return; // the rows that need namespaces skip themselves
    QVERIFY(m_dir.isValid());
    m_other = m_dir.path() + "/" + kOtherName;
    QVERIFY(QFile::copy(GAVEL_TRAFFIC_SENDER, m_other));
    QVERIFY(QFile::setPermissions(m_other, QFile::ReadOwner | QFile::ExeOwner));

    const QString tag = QString::number(getpid());
    m_nsA = "g26kA" + tag;
    m_nsB = "g26kB" + tag;
    m_vethA = "g26kpA" + tag;
    m_vethB = "g26kpB" + tag;
    for (const QString& ns : {m_nsA, m_nsB}) {
        QVERIFY(Ip({"netns", "add", ns}));
        // IPv6 quiet: no duplicate detection or router solicitations.
        QVERIFY(Ip({"netns", "exec", ns, "sysctl", "-qw", "net.ipv6.conf.default.accept_dad=0",
                    "net.ipv6.conf.default.dad_transmits=0",
                    "net.ipv6.conf.default.router_solicitations=0",
                    "net.ipv6.conf.default.addr_gen_mode=1",
                    "net.ipv6.conf.default.mldv1_unsolicited_report_interval=1",
                    "net.ipv6.conf.default.mldv2_unsolicited_report_interval=1"}));
    }
    QVERIFY(Ip({"link", "add", m_vethA, "address", kMacA, "netns", m_nsA, "type", "veth", "peer",
                "name", m_vethB, "address", kMacB, "netns", m_nsB}));
    for (const auto& [ns, veth, self, peer, peerMac] :
         {std::tuple{m_nsA, m_vethA, QString("1"), QString("2"), kMacB},
          std::tuple{m_nsB, m_vethB, QString("2"), QString("1"), kMacA}}) {
        QVERIFY(Ip({"-n", ns, "addr", "add", "10.226.0." + self + "/24", "dev", veth}));
        QVERIFY(
            Ip({"-n", ns, "-6", "addr", "add", "fd00:226::" + self + "/64", "dev", veth, "nodad"}));
        QVERIFY(Ip({"-n", ns, "link", "set", veth, "up"}));
        QVERIFY(Ip({"-n", ns, "neigh", "replace", "10.226.0." + peer, "lladdr", peerMac, "dev",
                    veth, "nud", "permanent"}));
        QVERIFY(Ip({"-n", ns, "-6", "neigh", "replace", "fd00:226::" + peer, "lladdr", peerMac,
                    "dev", veth, "nud", "permanent"}));
    }
    // The counter and the naming work in A, as the program does in its own
    // namespace.
    m_originalNs = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int fd = open(qPrintable("/run/netns/" + m_nsA), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(setns(fd, CLONE_NEWNET), 0);
    close(fd);
    m_inNamespace = true;
    QVERIFY(LoadKernelCounterEarly());
    QVERIFY(m_backend.CreateSocket());
    const int ifindex = int(if_nametoindex(qPrintable(m_vethA)));
    QVERIFY(ifindex > 0);
    QVERIFY(m_backend.Bind(ifindex));
    QVERIFY(m_backend.EnableReceiveAll());
    for (int i = 0; i < 300; ++i) {
        if (Run("ip", {"-n", m_nsA, "-o", "link", "show", "dev", m_vethA})
                .output.contains(" state UP "))
            break;
        QTest::qWait(10);
    }
}

void TestAppAttribution::cleanupTestCase()
{
    m_backend.Close();
    if (m_originalNs >= 0) {
        setns(m_originalNs, CLONE_NEWNET);
        close(m_originalNs);
    }
    for (const QString& ns : {m_nsA, m_nsB})
        if (!ns.isEmpty())
            Ip({"netns", "del", ns});
}

void TestAppAttribution::Update()
{
    const HourNumber hour = FirstHourOf(kDay) + 12;
    const int error = m_backend.ReadWaiting(
        [&](const TrafficAmount& amount, PacketDirection direction, IpVersion) {
            const bool out = direction == PacketDirection::Outgoing;
            AppAmount& to = out ? m_total.out : m_total.in;
            to.bytes += amount.bytes;
            to.datagrams += amount.datagrams;
            // As the usage record tells it, every byte charged.
            m_recorder->OnCounted(
                hour, out ? UsageCounts{0, amount.bytes, 0, amount.datagrams, amount.bytes}
                          : UsageCounts{amount.bytes, 0, amount.datagrams, 0, amount.bytes});
        });
    QCOMPARE(error, 0);
    m_recorder->EndRead(m_backend.TakeNamedTraffic());
    std::vector<FlowSample> table;
    QVERIFY(m_backend.ReadFlows(table));
    m_tableFlows = table.size();
}

bool TestAppAttribution::SettledUpdate()
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const LinkCounts before = Link(m_nsA, m_vethA);
        Update();
        if (QTest::currentTestFailed())
            return false;
        m_linkNow = Link(m_nsA, m_vethA);
        if (before.txPackets >= 0 && before.rxPackets == m_linkNow.rxPackets &&
            before.txPackets == m_linkNow.txPackets)
            return true;
    }
    return false;
}

bool TestAppAttribution::Reset()
{
    if (!SettledUpdate())
        return false;
    m_recorder.reset();
    m_appsFile = std::make_unique<MemoryUsageStorage>();
    m_recorder = std::make_unique<CAppUsageRecorder>(*m_appsFile);
    m_total = {};
    m_linkBefore = m_linkNow;
    return true;
}

std::map<std::string, AppTraffic> TestAppAttribution::KeptRows()
{
    std::map<std::string, AppTraffic> rows;
    const std::optional<std::string> error = m_recorder->Flush(kDay);
    if (error || !m_appsFile->file) {
        qWarning("the usage by application was not written: %s", error ? error->c_str() : "");
        return rows;
    }
    for (const AppDayRow& row : ParseAppUsageText(*m_appsFile->file).rows) {
        AppTraffic& t = rows[row.app];
        t.in.bytes += row.counts.nDownBytes;
        t.in.datagrams += row.counts.nDownDatagrams;
        t.out.bytes += row.counts.nUpBytes;
        t.out.datagrams += row.counts.nUpDatagrams;
    }
    return rows;
}

void TestAppAttribution::rowsPerApplication_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("headers"); // IP and UDP
    QTest::newRow("IPv4") << "10.226.0.1"
                          << "10.226.0.2" << 28;
    QTest::newRow("IPv6") << "fd00:226::1"
                          << "fd00:226::2" << 48;
}

void TestAppAttribution::rowsPerApplication()
{
    if (!m_inNamespace)
        QSKIP("needs root to create network namespaces");
    QFETCH(QString, a);
    QFETCH(QString, b);
    Q_UNUSED(a);
    const QString port = QString::number(kSinkPortB);
    Running sinkB;
    QVERIFY(sinkB.Start(m_nsB, GAVEL_TRAFFIC_SENDER, {"sink", port}));
    QVERIFY(Reset());

    // Three long-lived processes in A: a receiver and two senders, one under
    // another executable's name.
    Running receiver, sender, other;
    QVERIFY(receiver.Start(m_nsA, GAVEL_TRAFFIC_SENDER, {"sink", QString::number(kReceiverPort)}));
    QVERIFY(other.Start(m_nsA, m_other, {"udp-stay", b, port, "500", "200"}));
    QVERIFY(sender.Start(m_nsA, GAVEL_TRAFFIC_SENDER, {"udp-stay", b, port, "300", "100"}));
    // The receiver's traffic comes from B, where nothing is counted.
    QCOMPARE(Run("ip", {"netns", "exec", m_nsB, GAVEL_TRAFFIC_SENDER, "udp", a,
                        QString::number(kReceiverPort), "400", "150"})
                 .exitCode,
             0);
    Update();
    // A sender that ends before any update: nobody to name.
    QCOMPARE(Run("ip", {"netns", "exec", m_nsA, GAVEL_TRAFFIC_SENDER, "udp", b, port, "200", "50"})
                 .exitCode,
             0);
    QVERIFY(SettledUpdate());

    const LinkCounts link = m_linkNow;
    const AppTraffic total = m_total;
    // The totals are the kernel's count of the link.
    QCOMPARE(qint64(total.out.bytes), link.txBytes - m_linkBefore.txBytes);
    QCOMPARE(qint64(total.out.datagrams), link.txPackets - m_linkBefore.txPackets);
    QCOMPARE(qint64(total.in.bytes), link.rxBytes - m_linkBefore.rxBytes);
    QCOMPARE(qint64(total.in.datagrams), link.rxPackets - m_linkBefore.rxPackets);

    const std::map<std::string, AppTraffic> rows = KeptRows();
    const auto row = [&](const char* name) {
        const auto it = rows.find(name);
        return it == rows.end() ? AppTraffic{} : it->second;
    };
    QCOMPARE(row(kOtherName), (AppTraffic{{0, 0}, {200 * 500, 200}}));
    // The receiver and the second sender run the same executable.
    QCOMPARE(row(kSenderName), (AppTraffic{{150 * 400, 150}, {100 * 300, 100}}));
    // The short-lived sender's datagrams are with the rest.
    QVERIFY(row(kOtherApplication).out.bytes >= 50 * 200);
    QVERIFY(row(kOtherApplication).out.datagrams >= 50);
    AppTraffic sum;
    for (const auto& [name, traffic] : rows) {
        sum.in.bytes += traffic.in.bytes;
        sum.in.datagrams += traffic.in.datagrams;
        sum.out.bytes += traffic.out.bytes;
        sum.out.datagrams += traffic.out.datagrams;
    }
    QCOMPARE(sum, total);
    QCOMPARE(rows.size(), size_t(3));
}

void TestAppAttribution::moreFlowsThanTheTableHolds()
{
    if (!m_inNamespace)
        QSKIP("needs root to create network namespaces");
    const int flows = 6000; // the table holds 4,096
    const int size = 100;
    QVERIFY(Reset());
    // The flooder lives on, so every flow still in the table is named; the
    // evicted ones' bytes are found nowhere but in the totals.
    Running flooder;
    QVERIFY(flooder.Start(m_nsA, m_other,
                          {"udp-flows", "10.226.0.2", "20000", QString::number(size),
                           QString::number(flows), "stay"}));
    QVERIFY(SettledUpdate());
    QVERIFY2(m_tableFlows < size_t(flows), qPrintable(QString::number(m_tableFlows)));

    const LinkCounts link = m_linkNow;
    const AppTraffic total = m_total;
    QCOMPARE(qint64(total.out.bytes), link.txBytes - m_linkBefore.txBytes);
    QCOMPARE(qint64(total.out.datagrams), link.txPackets - m_linkBefore.txPackets);
    QCOMPARE(qint64(total.in.bytes), link.rxBytes - m_linkBefore.rxBytes);

    const std::map<std::string, AppTraffic> rows = KeptRows();
    QVERIFY(rows.count(kOtherName) == 1 && rows.count(kOtherApplication) == 1);
    const AppTraffic named = rows.at(kOtherName);
    const AppTraffic other = rows.at(kOtherApplication);
    qInfo("%zu flows in the table after %d; %llu datagrams named, %llu with the rest", m_tableFlows,
          flows, static_cast<unsigned long long>(named.out.datagrams),
          static_cast<unsigned long long>(other.out.datagrams));
    // Some flows were named, some evicted first; together all of them.
    QVERIFY(named.out.datagrams > 0 && named.out.datagrams < uint64_t(flows));
    QCOMPARE(named.out.bytes, named.out.datagrams * size);
    QVERIFY(other.out.datagrams >= uint64_t(flows) - named.out.datagrams);
    QCOMPARE(named.out.bytes + other.out.bytes, total.out.bytes);
    QCOMPARE(named.out.datagrams + other.out.datagrams, total.out.datagrams);
    QCOMPARE(named.in.bytes + other.in.bytes, total.in.bytes);
}

QTEST_GUILESS_MAIN(TestAppAttribution)
#include "tst_appattribution.moc"
