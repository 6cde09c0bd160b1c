#include "Capture.h"
#include "FakeCaptureBackend.h"

#include <QTest>

namespace {

// One shown message: its text and whether the meter window owns the box.
using Alert = std::pair<std::string, bool>;

struct Fixture
{
    FakeCaptureBackend* backend = new FakeCaptureBackend;
    std::vector<Alert> alerts;
    std::function<void()> whileAlertOpen;
    CCapture capture{std::unique_ptr<ICaptureBackend>(backend),
                     [this](const std::string& t, bool o) {
                         alerts.emplace_back(t, o);
                         if (whileAlertOpen)
                             whileAlertOpen();
                     }};
    std::vector<uint32_t> delivered;
    ICaptureBackend::DeliverFn deliver = [this](const RecvDescriptor& d, PacketDirection) {
        delivered.push_back(d.len);
    };

    int Open(int index, bool registerOk = true)
    {
        return capture.OpenCapture(index, [this, registerOk](int fd) {
            backend->log.push_back("register " + std::to_string(fd));
            return registerOk;
        });
    }
};

const Alert kSocket{"Creation of Socket(SOCK_RAW/IPPROTO_IP) failed", true};
const Alert kQuery{"WSAIoctl(SIO_ADDRESS_LIST_QUERY) failed", false};
const Alert kAdapter{"Unable to obtain selected network adapter!", true};
const Alert kBind{"Bind call failed!", true};
const Alert kReceiveAll{"WSAIoCtl(SIO_RCVALL) failed", true};
const Alert kRegister{"WSAAsyncSelect failed", true};

using Steps = std::vector<std::string>;

} // namespace

Q_DECLARE_METATYPE(std::vector<Alert>)
Q_DECLARE_METATYPE(Steps)

class TestCapture : public QObject
{
    Q_OBJECT

private slots:
    void openCapture_data();
    void openCapture();
    void failedOpenNeverReads();
    void readDeliversEveryDatagramInOrder();
    void failedReadAlertsAndGoesOn();
    void readReenteredFromAlertCountsEachDatagramOnce();
    void closeFromAlertStopsFurtherReads();
};

void TestCapture::openCapture_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("addressCount");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("result");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<std::vector<Alert>>("alerts");

    const Steps opened{"create", "query", "bind 10.0.0.1", "receive-all", "register 42"};
    QTest::newRow("all steps pass") << "" << 2 << 0 << 0 << opened << std::vector<Alert>{};
    QTest::newRow("second interface")
        << "" << 2 << 1 << 0
        << Steps{"create", "query", "bind 192.168.5.7", "receive-all", "register 42"}
        << std::vector<Alert>{};
    QTest::newRow("no privilege") << "create" << 2 << 0 << -1 << Steps{"create", "close"}
                                  << std::vector<Alert>{kSocket};
    QTest::newRow("address list unreadable")
        << "query" << 2 << 0 << -1 << Steps{"create", "query", "close"}
        << std::vector<Alert>{kQuery, kAdapter};
    QTest::newRow("no usable address")
        << "" << 0 << 0 << -1 << Steps{"create", "query", "close"} << std::vector<Alert>{kAdapter};
    QTest::newRow("index past the end")
        << "" << 2 << 2 << -1 << Steps{"create", "query", "close"} << std::vector<Alert>{kAdapter};
    QTest::newRow("negative index")
        << "" << 2 << -1 << -1 << Steps{"create", "query", "close"} << std::vector<Alert>{kAdapter};
    QTest::newRow("bind fails") << "bind" << 2 << 0 << -1
                                << Steps{"create", "query", "bind 10.0.0.1", "close"}
                                << std::vector<Alert>{kBind};
    QTest::newRow("receive-all fails")
        << "receive-all" << 2 << 0 << -1
        << Steps{"create", "query", "bind 10.0.0.1", "receive-all", "close"}
        << std::vector<Alert>{kReceiveAll};
    QTest::newRow("registration fails, still open")
        << "register" << 2 << 0 << 0 << opened << std::vector<Alert>{kRegister};
}

void TestCapture::openCapture()
{
    QFETCH(QString, failing);
    QFETCH(int, addressCount);
    QFETCH(int, index);
    QFETCH(int, result);
    QFETCH(Steps, steps);
    QFETCH(std::vector<Alert>, alerts);

    Fixture f;
    f.backend->createOk = failing != "create";
    f.backend->queryOk = failing != "query";
    f.backend->bindOk = failing != "bind";
    f.backend->receiveAllOk = failing != "receive-all";
    f.backend->addresses.resize(size_t(addressCount));

    QCOMPARE(f.Open(index, failing != "register"), result);
    QCOMPARE(f.backend->log, steps);
    QCOMPARE(f.alerts, alerts);
    QCOMPARE(f.capture.IsOpen(), result == 0);
}

void TestCapture::failedOpenNeverReads()
{
    Fixture f;
    f.backend->bindOk = false;
    f.backend->reads.push_back({{{100, PacketDirection::Incoming}}, 0});
    QCOMPARE(f.Open(0), -1);
    f.backend->log.clear();

    f.capture.OnSocketRead(f.deliver);
    QVERIFY(f.backend->log.empty());
    QVERIFY(f.delivered.empty());
}

void TestCapture::readDeliversEveryDatagramInOrder()
{
    Fixture f;
    QCOMPARE(f.Open(0), 0);
    f.backend->reads.push_back({{{60, PacketDirection::Incoming},
                                 {1500, PacketDirection::Outgoing},
                                 {28, PacketDirection::OtherHost}},
                                0});
    std::vector<PacketDirection> directions;
    f.capture.OnSocketRead([&](const RecvDescriptor& d, PacketDirection dir) {
        f.delivered.push_back(d.len);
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
    QCOMPARE(f.Open(0), 0);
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
    QCOMPARE(f.Open(0), 0);
    // A batch that fails after two datagrams; while its box is open the
    // notifier fires twice more: one read that fails again, one that delivers.
    f.backend->reads.push_back(
        {{{100, PacketDirection::Incoming}, {200, PacketDirection::Outgoing}}, 100});
    f.backend->reads.push_back({{}, 19});
    f.backend->reads.push_back({{{300, PacketDirection::Incoming}}, 0});
    int depth = 0;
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
    QCOMPARE(f.alerts, (std::vector<Alert>{{"WSARecv failed. Code 100", true},
                                           {"WSARecv failed. Code 19", true}}));
    // After the outer box closes nothing is read again on its behalf.
    QCOMPARE(std::count(f.backend->log.begin(), f.backend->log.end(), "read"), 3);
}

void TestCapture::closeFromAlertStopsFurtherReads()
{
    Fixture f;
    QCOMPARE(f.Open(0), 0);
    f.backend->reads.push_back({{}, 100});
    f.backend->reads.push_back({{{300, PacketDirection::Incoming}}, 0});
    f.whileAlertOpen = [&] {
        f.capture.Close();
        f.capture.OnSocketRead(f.deliver);
    };
    f.capture.OnSocketRead(f.deliver);
    QVERIFY(f.delivered.empty());
    QVERIFY(!f.capture.IsOpen());
}

QTEST_APPLESS_MAIN(TestCapture)
#include "tst_capture.moc"
