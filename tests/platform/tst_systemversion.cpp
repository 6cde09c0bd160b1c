/*
 * Tests three kernel-version helpers with data-driven Qt tests. ParseKernelMajor is checked on
 * release strings like those uname reports, QueryKernelMajor against the running system's own
 * uname, and IsSupportedKernel on a spread of major numbers.
 */
#include "SystemVersion.h"

#include <QTest>

#include <sys/utsname.h>

class TestSystemVersion : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void queryMatchesUname();
    void supported_data();
    void supported();
};

void TestSystemVersion::parse_data()
{
    QTest::addColumn<QByteArray>("release");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<unsigned>("major");

    QTest::newRow("debian 12") << QByteArray("6.1.0-18-amd64") << true << 6u;
    QTest::newRow("two digits") << QByteArray("10.4.2") << true << 10u;
    QTest::newRow("old") << QByteArray("2.6.32-754.el6") << true << 2u;
    QTest::newRow("bare number") << QByteArray("5") << true << 5u;
    // 4294967295 is the largest 32-bit unsigned value, so this row parses and the next, one past
    // it, must be refused rather than wrap.
    QTest::newRow("largest") << QByteArray("4294967295.1") << true << 4294967295u;
    QTest::newRow("too large") << QByteArray("4294967296.1") << false << 0u;
    QTest::newRow("far too large") << QByteArray("99999999999999999999999.0") << false << 0u;
    QTest::newRow("empty") << QByteArray("") << false << 0u;
    // Each of these rows starts with something other than a digit, and each is expected to fail.
    QTest::newRow("letters") << QByteArray("linux-6.1") << false << 0u;
    QTest::newRow("sign") << QByteArray("-6.1") << false << 0u;
    QTest::newRow("space") << QByteArray(" 6.1") << false << 0u;
}

void TestSystemVersion::parse()
{
    QFETCH(QByteArray, release);
    QFETCH(bool, ok);
    QFETCH(unsigned, major);
    // 12345 is a marker that no row expects, so the comparison below can tell whether a failed
    // parse left the output alone.
    unsigned got = 12345;
    QCOMPARE(ParseKernelMajor(release.constData(), got), ok);
    QCOMPARE(got, ok ? major : 12345u); // untouched on failure
}

void TestSystemVersion::queryMatchesUname()
{
    utsname info{};
    QCOMPARE(uname(&info), 0);
    // Takes the text before the first dot, as in "6.1.0-18-amd64" giving 6. A release with no dot
    // at all, such as "5", comes back whole from split.
    const unsigned expected = QByteArray(info.release).split('.').first().toUInt();
    unsigned major = 0;
    QVERIFY(QueryKernelMajor(major));
    QCOMPARE(major, expected);
}

void TestSystemVersion::supported_data()
{
    QTest::addColumn<unsigned>("major");
    QTest::addColumn<bool>("supported");
    // By these rows the cut lies between 2 and 3: 3 is the lowest major expected to count as
    // supported.
    QTest::newRow("0") << 0u << false;
    QTest::newRow("2") << 2u << false;
    QTest::newRow("3") << 3u << true;
    QTest::newRow("6") << 6u << true;
    QTest::newRow("max") << 4294967295u << true;
}

void TestSystemVersion::supported()
{
    QFETCH(unsigned, major);
    QFETCH(bool, supported);
    QCOMPARE(IsSupportedKernel(major), supported);
}

QTEST_APPLESS_MAIN(TestSystemVersion)
#include "tst_systemversion.moc"
