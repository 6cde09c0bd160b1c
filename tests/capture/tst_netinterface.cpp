/*
 * Table-driven tests of ChooseInterface and FirstIpv4Text over interface lists built with
 * FakeCaptureBackend. Each chooseInterface row pairs a list and a CaptureChoice with the name
 * expected back, or an empty string when nothing should be chosen. The rows cover automatic
 * choice, IPv4-only and IPv6-only choices, and choices that name an interface.
 */
#include "FakeCaptureBackend.h"
#include "NetInterface.h"

#include <QTest>

namespace {

// Takes a copy, so a row can build an IPv6-only link from an interface made without an IPv4
// address.
NetInterface WithIpv6(NetInterface i)
{
    i.ipv6 = true;
    return i;
}

using Interfaces = std::vector<NetInterface>;

} // namespace

// Registered so that QTest data columns can hold interface lists and choices.
Q_DECLARE_METATYPE(Interfaces)
Q_DECLARE_METATYPE(CaptureChoice)

class TestNetInterface : public QObject
{
    Q_OBJECT

private slots:
    void chooseInterface_data();
    void chooseInterface();
    void firstIpv4Text();
};

void TestNetInterface::chooseInterface_data()
{
    using F = FakeCaptureBackend;
    QTest::addColumn<Interfaces>("interfaces");
    QTest::addColumn<CaptureChoice>("choice");
    QTest::addColumn<QString>("expected"); // empty: none

    const CaptureChoice automatic;
    const CaptureChoice ipv6Only{false, true, ""};
    const CaptureChoice ipv4Only{true, false, ""};
    // Loopback comes first, so the rows using this list show it being passed over in favour of the
    // next interface with an address.
    const Interfaces usual{F::Interface(1, "lo", "127.0.0.1"), F::Interface(2, "eth0", "10.0.0.1"),
                           F::Interface(3, "usb0", "192.168.42.9")};

    QTest::newRow("automatic: first with an address, loopback passed by")
        << usual << automatic << "eth0";
    QTest::newRow("automatic: an interface that is down is passed by")
        << Interfaces{F::Interface(1, "lo", "127.0.0.1"),
                      F::Interface(2, "eth0", "10.0.0.1", false),
                      F::Interface(3, "usb0", "192.168.42.9")}
        << automatic << "usb0";
    QTest::newRow("automatic: no address yet")
        << Interfaces{F::Interface(1, "lo", "127.0.0.1"), F::Interface(2, "usb0")} << automatic
        << "";
    QTest::newRow("automatic: only loopback")
        << Interfaces{F::Interface(1, "lo", "127.0.0.1")} << automatic << "";
    QTest::newRow("automatic: nothing at all") << Interfaces{} << automatic << "";
    // Order matters here: an IPv6-only link listed before eth0 still loses to it, while the next
    // row shows it is taken once no IPv4 link remains.
    QTest::newRow("automatic: IPv4 first, then an IPv6-only link")
        << Interfaces{F::Interface(1, "lo", "127.0.0.1"), WithIpv6(F::Interface(2, "wwan0")),
                      F::Interface(3, "eth0", "10.0.0.1")}
        << automatic << "eth0";
    QTest::newRow("automatic: an IPv6-only link when it is all there is")
        << Interfaces{F::Interface(1, "lo", "127.0.0.1"), WithIpv6(F::Interface(2, "wwan0"))}
        << automatic << "wwan0";
    QTest::newRow("IPv6 only: the first IPv6 link")
        << Interfaces{F::Interface(2, "eth0", "10.0.0.1"), WithIpv6(F::Interface(3, "wwan0"))}
        << ipv6Only << "wwan0";
    QTest::newRow("IPv4 only: an IPv6-only link is not enough")
        << Interfaces{WithIpv6(F::Interface(3, "wwan0"))} << ipv4Only << "";
    // A named choice needs no address, but the name must be present and up; otherwise nothing is
    // chosen.
    QTest::newRow("named: taken even without an address")
        << Interfaces{F::Interface(2, "eth0", "10.0.0.1"), F::Interface(3, "ppp0")}
        << CaptureChoice{true, true, "ppp0"} << "ppp0";
    QTest::newRow("named: absent, waited for") << usual << CaptureChoice{true, true, "wlan0"} << "";
    QTest::newRow("named: present but down")
        << Interfaces{F::Interface(2, "eth0", "10.0.0.1"),
                      F::Interface(3, "wlan0", "192.168.1.5", false)}
        << CaptureChoice{true, true, "wlan0"} << "";
}

void TestNetInterface::chooseInterface()
{
    QFETCH(Interfaces, interfaces);
    QFETCH(CaptureChoice, choice);
    QFETCH(QString, expected);
    const NetInterface* chosen = ChooseInterface(interfaces, choice);
    // A null result becomes an empty QString, so it matches the rows' empty expectation.
    QCOMPARE(chosen ? QString::fromStdString(chosen->name) : QString(), expected);
}

void TestNetInterface::firstIpv4Text()
{
    NetInterface i = FakeCaptureBackend::Interface(2, "eth0", "10.0.0.1");
    i.ipv4.push_back(FakeCaptureBackend::Address("10.0.0.2"));
    QCOMPARE(FirstIpv4Text(i), std::string("10.0.0.1"));
    QCOMPARE(FirstIpv4Text(FakeCaptureBackend::Interface(3, "ppp0")), std::string());
}

QTEST_APPLESS_MAIN(TestNetInterface)
#include "tst_netinterface.moc"
