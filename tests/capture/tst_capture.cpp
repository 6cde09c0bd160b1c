/*
 * Unit tests of CCapture, driven through FakeCaptureBackend, which records each call it receives
 * as a step in its log and replays queued reads. Fixture gives each test a capture that owns the
 * fake, keeps every alert with its code, and can run code from inside an alert to act as events
 * arriving while a message box is still open. A table of cases checks the open sequence and each
 * failure in it. Other tests check how binding follows interface changes and new choices, and how
 * reads deliver datagrams, report failures, and behave when re-entered or closed from an alert.
 */
#include "Capture.h"
#include "FakeCaptureBackend.h"

#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace {

// One shown message: its text and whether the meter window owns the box.
using Alert = std::pair<std::string, bool>;

// The member order matters: backend is created before capture, which takes ownership of it, so the
// raw pointer stays usable for setting flags and reading the log for as long as the Fixture lives.
struct Fixture
{
    FakeCaptureBackend* backend = new FakeCaptureBackend;
    std::vector<Alert> alerts;
    std::vector<CaptureAlert> codes; // each alert's code, in the same order
    // Runs inside the alert callback, after the alert is recorded, so a test can call back into
    // the capture while an alert is still being shown.
    std::function<void()> whileAlertOpen;
    // Each alert appends its text with its owned flag, and its code at the same position, so
    // alerts[i] and codes[i] always describe the same call.
    CCapture capture{std::unique_ptr<ICaptureBackend>(backend),
                     [this](CaptureAlert code, const std::string& t, bool o) {
                         alerts.emplace_back(t, o);
                         codes.push_back(code);
                         if (whileAlertOpen)
                             whileAlertOpen();
                     }};
    std::vector<uint32_t> delivered;
    // Keeps only the byte count of each delivered datagram, in delivery order; direction and IP
    // version are ignored here.
    ICaptureBackend::DeliverFn deliver = [this](const TrafficAmount& a, PacketDirection,
                                                IpVersion) {
        delivered.push_back(uint32_t(a.bytes));
    };

    // The register callback logs "register <fd>" for every watch. It reports success for the
    // interface watch always, and for other watches only when registerOk is set, so a registration
    // failure can be made to touch only the socket watch.
    int Open(const CaptureChoice& choice = {}, bool registerOk = true)
    {
        return capture.OpenCapture(choice, [this, registerOk](int fd, CCapture::Watch what) {
            backend->log.push_back("register " + std::to_string(fd));
            return what == CCapture::Watch::Interfaces || registerOk;
        });
    }
    // The kernel reports a change: the list is read again.
    void Change(std::vector<NetInterface> now)
    {
        backend->interfaces = std::move(now);
        // The log is cleared before the change is handled, so afterwards it holds only the steps
        // that this one change caused, such as drain, query and any bind.
        backend->log.clear();
        capture.OnInterfacesChanged();
    }
};

// What the code run in between writes to stderr.
class StderrCatcher
{
public:
    // Keeps a duplicate of the real stderr descriptor, then points descriptor 2 at a temporary
    // file. The earlier flush sends pending stdio output to the real stream and not into the file.
    StderrCatcher() : m_file(std::tmpfile()), m_saved(::dup(STDERR_FILENO))
    {
        std::fflush(stderr);
        ::dup2(::fileno(m_file), STDERR_FILENO);
    }
    ~StderrCatcher()
    {
        // Restore runs before fclose so descriptor 2 never refers to a closed file.
        Restore();
        std::fclose(m_file);
    }
    std::string Text()
    {
        // Restoring first flushes the stdio buffer into the file and sends any later output back
        // to the real stderr, so the text read back is complete and does not grow.
        Restore();
        std::string text;
        std::rewind(m_file);
        for (int c; (c = std::fgetc(m_file)) != EOF;)
            text += char(c);
        return text;
    }

private:
    void Restore()
    {
        // A negative m_saved means stderr was already put back. This makes Restore idempotent when
        // Text is followed by the destructor.
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    std::FILE* m_file;
    int m_saved;
};

// The expected texts and owned flags of the alerts. The query failure is the only one shown as not
// owned by the meter window.
const Alert kSocket{"Creation of Socket(SOCK_RAW/IPPROTO_IP) failed", true};
const Alert kQuery{"WSAIoctl(SIO_ADDRESS_LIST_QUERY) failed", false};
const Alert kAdapter{"Unable to obtain selected network adapter!", true};
const Alert kBind{"Bind call failed!", true};
const Alert kReceiveAll{"WSAIoCtl(SIO_RCVALL) failed", true};
const Alert kRegister{"WSAAsyncSelect failed", true};

using Steps = std::vector<std::string>;

} // namespace

// Lets QFETCH carry the alert and step vectors as column types in the data-driven test.
Q_DECLARE_METATYPE(std::vector<Alert>)
Q_DECLARE_METATYPE(Steps)

class TestCapture : public QObject
{
    Q_OBJECT

private slots:
    void openCapture_data();
    void openCapture();
    void followsTheInterfaceAsItComesAndGoes();
    void startWithoutInterfaceSaysItWaits();
    void newChoiceRebinds();
    void failedRebindWaitsForTheNextChange();
    void renamedChoiceDetaches();
    void failedDetachDropsWhatIsRead();
    void failedOpenNeverReads();
    void readDeliversEveryDatagramInOrder();
    void failedReadAlertsAndGoesOn();
    void readReenteredFromAlertCountsEachDatagramOnce();
    void closeFromAlertStopsFurtherReads();
};

void TestCapture::openCapture_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("interfaceName"); // empty: automatic
    QTest::addColumn<int>("interfaceCount");    // of lo, eth0, wlan0
    QTest::addColumn<int>("result");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<std::vector<Alert>>("alerts");
    QTest::addColumn<int>("bound");

    // A full open: create, query, bind the chosen index, receive-all, then one registration for
    // each of the two descriptors handed to the register callback.
    const Steps opened{"create", "query", "bind 2", "receive-all", "register 42", "register 43"};
    QTest::newRow("all steps pass") << ""
                                    << "" << 3 << 0 << opened << std::vector<Alert>{} << 2;
    QTest::newRow("a chosen interface")
        << ""
        << "wlan0" << 3 << 0
        << Steps{"create", "query", "bind 3", "receive-all", "register 42", "register 43"}
        << std::vector<Alert>{} << 3;
    QTest::newRow("no privilege") << "create"
                                  << "" << 3 << -1 << Steps{"create", "close"}
                                  << std::vector<Alert>{kSocket} << 0;
    // An unreadable list gives two alerts, the query's own and then the adapter one, and the
    // socket is closed without a bind.
    QTest::newRow("interface list unreadable") << "query"
                                               << "" << 3 << -1 << Steps{"create", "query", "close"}
                                               << std::vector<Alert>{kQuery, kAdapter} << 0;
    // Nothing to measure yet: said once, then the capture waits for one.
    const Steps waiting{"create", "query", "receive-all", "register 42", "register 43"};
    // With no interface to bind, bind is skipped, but receive-all and both registrations still run
    // and the socket is not closed, so the capture can bind later. It still returns -1.
    QTest::newRow("only loopback") << ""
                                   << "" << 1 << -1 << waiting << std::vector<Alert>{kAdapter} << 0;
    QTest::newRow("chosen interface absent")
        << ""
        << "usb0" << 3 << -1 << waiting << std::vector<Alert>{kAdapter} << 0;
    QTest::newRow("bind fails") << "bind"
                                << "" << 3 << -1 << Steps{"create", "query", "bind 2", "close"}
                                << std::vector<Alert>{kBind} << 0;
    QTest::newRow("receive-all fails")
        << "receive-all"
        << "" << 3 << -1 << Steps{"create", "query", "bind 2", "receive-all", "close"}
        << std::vector<Alert>{kReceiveAll} << 0;
    // Registration failing is the only failure that keeps the capture open: the result is 0, every
    // step runs, and one alert is shown.
    QTest::newRow("registration fails, still open")
        << "register"
        << "" << 3 << 0 << opened << std::vector<Alert>{kRegister} << 2;
}

void TestCapture::openCapture()
{
    QFETCH(QString, failing);
    QFETCH(QString, interfaceName);
    QFETCH(int, interfaceCount);
    QFETCH(int, result);
    QFETCH(Steps, steps);
    QFETCH(std::vector<Alert>, alerts);
    QFETCH(int, bound);

    Fixture f;
    f.backend->createOk = failing != "create";
    f.backend->queryOk = failing != "query";
    f.backend->bindOk = failing != "bind";
    f.backend->receiveAllOk = failing != "receive-all";
    // Only the number of entries is set here. With three entries the automatic choice binds index
    // 2; with one there is nothing it can bind.
    f.backend->interfaces.resize(size_t(interfaceCount));

    QCOMPARE(f.Open(CaptureChoice{true, true, interfaceName.toStdString()}, failing != "register"),
             result);
    QCOMPARE(f.backend->log, steps);
    QCOMPARE(f.alerts, alerts);
    // Each alert carries the code whose text it shows: what keys on the code
    // (the capability hint) sees the failure the user reads.
    QCOMPARE(f.codes.size(), alerts.size());
    // Ties each code to its text through CaptureAlertText, so anything that branches on the code
    // matches the message the user saw.
    for (size_t i = 0; i < alerts.size(); ++i)
        QCOMPARE(CaptureAlertText(f.codes[i]), alerts[i].first);
    if (failing == "create")
        QVERIFY(f.codes == std::vector<CaptureAlert>{CaptureAlert::NoSocket});
    QCOMPARE(f.capture.BoundIndex(), bound);
    // Open only when nothing failed or only registration failed; every other failure returns -1
    // with the capture closed.
    QCOMPARE(f.capture.IsOpen(), failing.isEmpty() || failing == "register");
}

void TestCapture::startWithoutInterfaceSaysItWaits()
{
    using F = FakeCaptureBackend;
    const std::string waiting =
        "gavelstrand: waiting for a network interface; nothing is counted meanwhile\n";
    {
        Fixture f;
        f.backend->interfaces = {F::Interface(1, "lo", "127.0.0.1")};
        StderrCatcher err;
        // Loopback alone gives -1 and one line on stderr announcing the wait, in place of the
        // measuring line.
        QCOMPARE(f.Open(), -1);
        QCOMPARE(err.Text(), waiting);
    }
    {
        // With an interface there is nothing to wait for.
        Fixture f;
        f.backend->interfaces = {F::Interface(1, "lo", "127.0.0.1"),
                                 F::Interface(2, "eth0", "10.0.0.2")};
        StderrCatcher err;
        QCOMPARE(f.Open(), 0);
        QCOMPARE(err.Text(), std::string("gavelstrand: measuring interface eth0\n"));
    }
}

void TestCapture::followsTheInterfaceAsItComesAndGoes()
{
    using F = FakeCaptureBackend;
    Fixture f;
    f.backend->interfaces = {F::Interface(1, "lo", "127.0.0.1")};
    QCOMPARE(f.Open(), -1);
    QCOMPARE(f.alerts, std::vector<Alert>{kAdapter});

    // A tethered phone appears without an address, then gets one.
    f.Change({F::Interface(1, "lo", "127.0.0.1"), F::Interface(7, "usb0")});
    // usb0 has no address yet, so the change only drains and queries: the automatic choice does
    // not bind an interface without an address.
    QCOMPARE(f.backend->log, (Steps{"drain", "query"}));
    f.Change({F::Interface(1, "lo", "127.0.0.1"), F::Interface(7, "usb0", "192.168.42.9")});
    QCOMPARE(f.backend->log, (Steps{"drain", "query", "bind 7"}));
    QCOMPARE(f.capture.BoundName(), std::string("usb0"));
    QCOMPARE(f.capture.LocalAddress(), std::string("192.168.42.9"));

    // Down, or between addresses, it keeps its binding: the kernel resumes by itself.
    f.Change({F::Interface(1, "lo", "127.0.0.1"), F::Interface(7, "usb0", nullptr, false)});
    // Down and without an address, usb0 keeps index 7: no bind step runs, so no rebind is
    // attempted.
    QCOMPARE(f.backend->log, (Steps{"drain", "query"}));
    QCOMPARE(f.capture.BoundIndex(), 7);

    // It reconnects: deleted (the capture waits), then back under a new index.
    f.Change({F::Interface(1, "lo", "127.0.0.1")});
    // Once the bound interface is gone the capture binds index 0, which detaches it, and
    // BoundIndex reports 0 until a usable interface comes back.
    QCOMPARE(f.backend->log, (Steps{"drain", "query", "bind 0"}));
    QCOMPARE(f.capture.BoundIndex(), 0);
    f.Change({F::Interface(1, "lo", "127.0.0.1"), F::Interface(8, "usb0", "192.168.42.9")});
    QCOMPARE(f.backend->log, (Steps{"drain", "query", "bind 8"}));
    QCOMPARE(f.capture.BoundIndex(), 8);

    // Unrelated changes leave the binding alone.
    f.Change({F::Interface(1, "lo", "127.0.0.1"), F::Interface(8, "usb0", "192.168.42.9"),
              F::Interface(9, "docker0", "172.17.0.1")});
    QCOMPARE(f.backend->log, (Steps{"drain", "query"}));
    // Only the one message at the start, whatever happened since.
    QCOMPARE(f.alerts, std::vector<Alert>{kAdapter});
}

void TestCapture::newChoiceRebinds()
{
    Fixture f;
    QCOMPARE(f.Open(), 0);
    f.backend->log.clear();
    f.capture.SetChoice(CaptureChoice{true, true, "wlan0"});
    QCOMPARE(f.backend->log, (Steps{"drain", "query", "bind 3"}));
    f.backend->log.clear();
    // ppp0 is missing, so the capture detaches with "bind 0" and does not fall back to another
    // interface.
    f.capture.SetChoice(CaptureChoice{true, true, "ppp0"});
    // Not present yet: nothing else is measured meanwhile.
    QCOMPARE(f.backend->log, (Steps{"drain", "query", "bind 0"}));
    // An interface chosen by name is bound even without an address: ppp0 here has none and still
    // gets "bind 4".
    f.Change({FakeCaptureBackend::Interface(2, "eth0", "10.0.0.1"),
              FakeCaptureBackend::Interface(4, "ppp0")});
    QCOMPARE(f.backend->log, (Steps{"drain", "query", "bind 4"}));
    f.backend->log.clear();
    // An empty choice means automatic again, and picks eth0 at index 2; the choices above raised
    // no alert at all.
    f.capture.SetChoice(CaptureChoice{});
    QCOMPARE(f.backend->log, (Steps{"drain", "query", "bind 2"}));
    QCOMPARE(f.capture.InterfaceNames(), (std::vector<std::string>{"eth0", "ppp0"}));
    QVERIFY(f.alerts.empty());
}

void TestCapture::failedRebindWaitsForTheNextChange()
{
    Fixture f;
    QCOMPARE(f.Open(), 0);
    f.backend->bindOk = false;
    f.Change({FakeCaptureBackend::Interface(5, "eth1", "10.1.0.1")});
    // When binding the new interface fails, the capture detaches with "bind 0" and shows no alert.
    // It tries again only on the next change.
    QCOMPARE(f.backend->log, (Steps{"drain", "query", "bind 5", "bind 0"}));
    QCOMPARE(f.capture.BoundIndex(), 0);
    f.backend->bindOk = true;
    f.Change({FakeCaptureBackend::Interface(5, "eth1", "10.1.0.1")});
    QCOMPARE(f.backend->log, (Steps{"drain", "query", "bind 5"}));
    QCOMPARE(f.capture.BoundIndex(), 5);
    QVERIFY(f.alerts.empty());
}

void TestCapture::renamedChoiceDetaches()
{
    using F = FakeCaptureBackend;
    Fixture f;
    QCOMPARE(f.Open(CaptureChoice{true, true, "eth0"}), 0);
    QCOMPARE(f.capture.BoundIndex(), 2);
    // The same link under another name is no longer the one chosen.
    f.Change({F::Interface(1, "lo", "127.0.0.1"), F::Interface(2, "eth9", "10.0.0.1")});
    // The index and address are unchanged but the name differs, so the choice made by name no
    // longer matches and the capture detaches; LocalAddress becomes empty.
    QCOMPARE(f.backend->log, (Steps{"drain", "query", "bind 0"}));
    QCOMPARE(f.capture.BoundIndex(), 0);
    QCOMPARE(f.capture.LocalAddress(), std::string());
    f.Change({F::Interface(1, "lo", "127.0.0.1"), F::Interface(2, "eth0", "10.0.0.1")});
    QCOMPARE(f.backend->log, (Steps{"drain", "query", "bind 2"}));
}

void TestCapture::failedDetachDropsWhatIsRead()
{
    using F = FakeCaptureBackend;
    Fixture f;
    QCOMPARE(f.Open(), 0);
    f.backend->bindOk = false;
    f.Change({F::Interface(1, "lo", "127.0.0.1")});
    QCOMPARE(f.backend->log, (Steps{"drain", "query", "bind 0"}));
    // Still tied to something: what it reads is not the user's choice.
    f.backend->reads.push_back({{{100, PacketDirection::Incoming}}, 0});
    // The detaching bind failed, so the socket may still be tied to the old interface; whatever it
    // reads is read and dropped, not delivered.
    f.capture.OnSocketRead(f.deliver);
    QVERIFY(f.delivered.empty());

    f.backend->bindOk = true;
    f.Change({F::Interface(1, "lo", "127.0.0.1"), F::Interface(5, "eth1", "10.1.0.1")});
    QCOMPARE(f.capture.BoundIndex(), 5);
    f.backend->reads.push_back({{{200, PacketDirection::Incoming}}, 0});
    f.capture.OnSocketRead(f.deliver);
    QCOMPARE(f.delivered, std::vector<uint32_t>{200});
}

void TestCapture::failedOpenNeverReads()
{
    Fixture f;
    f.backend->bindOk = false;
    f.backend->reads.push_back({{{100, PacketDirection::Incoming}}, 0});
    QCOMPARE(f.Open(), -1);
    f.backend->log.clear();

    // After a failed open, OnSocketRead does not touch the backend: nothing is logged and the
    // queued read stays queued.
    f.capture.OnSocketRead(f.deliver);
    QVERIFY(f.backend->log.empty());
    QVERIFY(f.delivered.empty());
}

void TestCapture::readDeliversEveryDatagramInOrder()
{
    Fixture f;
    QCOMPARE(f.Open(), 0);
    f.backend->reads.push_back({{{60, PacketDirection::Incoming},
                                 {1500, PacketDirection::Outgoing},
                                 {28, PacketDirection::OtherHost}},
                                0});
    std::vector<PacketDirection> directions;
    f.capture.OnSocketRead([&](const TrafficAmount& a, PacketDirection dir, IpVersion) {
        f.delivered.push_back(uint32_t(a.bytes));
        directions.push_back(dir);
    });
    QCOMPARE(f.delivered, (std::vector<uint32_t>{60, 1500, 28}));
    QCOMPARE(directions,
             (std::vector<PacketDirection>{PacketDirection::Incoming, PacketDirection::Outgoing,
                                           PacketDirection::OtherHost}));
    QVERIFY(f.alerts.empty());
}

void TestCapture::failedReadAlertsAndGoesOn()
{
    Fixture f;
    QCOMPARE(f.Open(), 0);
    // Two reads that fail with codes 100 and 11, then one that succeeds. Each failure gives its
    // own alert and does not stop the reads that follow.
    f.backend->reads.push_back({{}, 100});
    f.backend->reads.push_back({{}, 11});
    f.backend->reads.push_back({{{40, PacketDirection::Incoming}}, 0});

    for (int i = 0; i < 3; ++i)
        f.capture.OnSocketRead(f.deliver);

    // Every failure is shown, none is suppressed, and reading goes on.
    QCOMPARE(f.alerts, (std::vector<Alert>{{"WSARecv failed. Code 100", true},
                                           {"WSARecv failed. Code 11", true}}));
    QCOMPARE(f.delivered, std::vector<uint32_t>{40});
}

void TestCapture::readReenteredFromAlertCountsEachDatagramOnce()
{
    Fixture f;
    QCOMPARE(f.Open(), 0);
    // A batch that fails after two datagrams; while its box is open the
    // notifier fires twice more: one read that fails again, one that delivers.
    f.backend->reads.push_back(
        {{{100, PacketDirection::Incoming}, {200, PacketDirection::Outgoing}}, 100});
    f.backend->reads.push_back({{}, 19});
    f.backend->reads.push_back({{{300, PacketDirection::Incoming}}, 0});
    int depth = 0;
    // Trace: the outer read delivers 100 and 200 and then fails with 100. Its alert runs this at
    // depth 0. The first nested read fails with 19, and its alert returns at once because depth is
    // 1. The second nested read delivers 300. That makes three reads in total.
    f.whileAlertOpen = [&] {
        if (depth > 0)
            return; // the inner box is closed at once
        ++depth;
        f.capture.OnSocketRead(f.deliver);
        f.capture.OnSocketRead(f.deliver);
        --depth;
    };

    f.capture.OnSocketRead(f.deliver);

    QCOMPARE(f.delivered, (std::vector<uint32_t>{100, 200, 300}));
    // Each datagram is delivered once and each failure is shown once, even though reads ran inside
    // an alert.
    QCOMPARE(f.alerts, (std::vector<Alert>{{"WSARecv failed. Code 100", true},
                                           {"WSARecv failed. Code 19", true}}));
    // After the outer box closes nothing is read again on its behalf.
    QCOMPARE(std::count(f.backend->log.begin(), f.backend->log.end(), "read"), 3);
}

void TestCapture::closeFromAlertStopsFurtherReads()
{
    Fixture f;
    QCOMPARE(f.Open(), 0);
    f.backend->reads.push_back({{}, 100});
    f.backend->reads.push_back({{{300, PacketDirection::Incoming}}, 0});
    f.whileAlertOpen = [&] {
        // Close is called from inside the alert, so the nested read finds no open capture: the
        // queued 300-byte datagram is never delivered, and the outer read does not resume.
        f.capture.Close();
        f.capture.OnSocketRead(f.deliver);
    };
    f.capture.OnSocketRead(f.deliver);
    QVERIFY(f.delivered.empty());
    QVERIFY(!f.capture.IsOpen());
}

// Builds main with no application object; the capture is driven only by direct calls, so no event
// loop is needed.
QTEST_APPLESS_MAIN(TestCapture)
#include "tst_capture.moc"
