/*
 * Checks CAdapterQuery::GetAdapterAddress against a fake backend that holds three IPv4 addresses.
 * Each data row sets whether the address list can be read and which index is asked for. It then
 * gives the expected return value, the text of the address afterwards and the alerts raised. The
 * output address is seeded with a marker value, so rows that fail can prove it was left unwritten.
 */
#include "Capture.h"
#include "FakeCaptureBackend.h"

#include <QTest>

class TestAdapterQuery : public QObject
{
    Q_OBJECT

private slots:
    void getAdapterAddress_data();
    void getAdapterAddress();
};

void TestAdapterQuery::getAdapterAddress_data()
{
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("address"); // what the address holds afterwards
    QTest::addColumn<QStringList>("alerts");

    // This marker starts in the output, and the rows expecting -1 expect it back unchanged.
    const QString untouched = "1.2.3.4";
    QTest::newRow("first") << true << 0 << 0 << "10.0.0.1" << QStringList{};
    QTest::newRow("last") << true << 2 << 0 << "172.16.0.9" << QStringList{};
    // Index 3 is one past the three addresses, so it must fail like a negative index.
    QTest::newRow("past the end") << true << 3 << -1 << untouched << QStringList{};
    QTest::newRow("negative") << true << -1 << -1 << untouched << QStringList{};
    QTest::newRow("unreadable list")
        << false << 0 << -1 << untouched
        << QStringList{"unowned:WSAIoctl(SIO_ADDRESS_LIST_QUERY) failed"};
}

void TestAdapterQuery::getAdapterAddress()
{
    QFETCH(bool, readable);
    QFETCH(int, index);
    QFETCH(int, result);
    QFETCH(QString, address);
    QFETCH(QStringList, alerts);

    FakeCaptureBackend backend;
    backend.queryOk = readable;
    backend.addresses = {FakeCaptureBackend::Address("10.0.0.1"),
                         FakeCaptureBackend::Address("192.168.5.7"),
                         FakeCaptureBackend::Address("172.16.0.9")};
    QStringList shown;
    // Each alert is recorded with an owned or unowned prefix, so the comparison also checks that
    // flag.
    auto alert = [&](const std::string& text, bool owned) {
        shown << QString(owned ? "owned:" : "unowned:") + QString::fromStdString(text);
    };

    in_addr out = FakeCaptureBackend::Address("1.2.3.4");
    CAdapterQuery query;
    QCOMPARE(query.GetAdapterAddress(backend, out, index, alert), result);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &out, text, sizeof text);
    QCOMPARE(QString(text), address);
    QCOMPARE(shown, alerts);
}

QTEST_APPLESS_MAIN(TestAdapterQuery)
#include "tst_adapterquery.moc"
