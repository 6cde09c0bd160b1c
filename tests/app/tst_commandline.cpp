/*
 * Tests HandleCommandLine, UsageRequested, ProgramVersionText and CheckDisplay by giving them argv
 * arrays and capturing what they write to temporary files. Run builds an argv with the program
 * name first and a trailing null, sends both streams to tmpfiles and reads them back through
 * FileText. An empty status means the program would go on, which the data tables write as -1.
 * Data-driven slots pair each argument list with the exit status and the exact text expected on
 * each stream. --set-used is checked both with a request object, where it is taken, and without
 * one, where it must be refused with status 2.
 */
#include "CommandLine.h"
#include "FileText.h"

#include <QTemporaryFile>
#include <QTest>

#include <vector>

namespace {

struct Outcome
{
    // Empty when the command line lets the program go on; tests compare value_or(-1).
    std::optional<int> status;
    QString out;
    QString err;
    // Filled only when Run is called with withRequest; otherwise it stays default.
    CommandLineRequest request;
};

// withRequest: as the program reads it (commands taken); without, as a
// caller that takes no command.
Outcome Run(const QStringList& args, bool withRequest = false)
{
    // storage owns the UTF-8 bytes so the pointers in argv stay valid until HandleCommandLine
    // returns; argv[argc] is null, as in a real main.
    std::vector<QByteArray> storage{"gavelstrand"};
    for (const QString& a : args)
        storage.push_back(a.toUtf8());
    std::vector<const char*> argv;
    for (const QByteArray& s : storage)
        argv.push_back(s.constData());
    argv.push_back(nullptr);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Outcome o;
    // argc counts the program name but not the trailing null: {"--help"} gives argc 2.
    o.status = HandleCommandLine(static_cast<int>(storage.size()), argv.data(), out, err,
                                 withRequest ? &o.request : nullptr);
    // FileText flushes and rewinds before reading, so everything written is read back from the
    // start.
    o.out = FileText(out);
    o.err = FileText(err);
    std::fclose(out);
    std::fclose(err);
    return o;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void arguments_data();
    void arguments();
    void helpSaysHowToGrantTheCapability();
    void setUsed_data();
    void setUsed();
    void usageRequested();
    void display_data();
    void display();
};

void TestCommandLine::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status"); // -1: the program goes on
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // Only the first line of the help text is spelled out; arguments() compares help output by
    // this prefix.
    const QString usage =
        QStringLiteral("Usage: gavelstrand [--help] [--version] [--usage [--json]] "
                       "[--set-used BYTES]\n");
    QTest::newRow("none") << QStringList{} << -1 << ""
                          << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "gavelstrand 1.0\n"
                               << "";
    QTest::newRow("-v") << QStringList{"-v"} << 0 << "gavelstrand 1.0\n"
                        << "";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << "";
    // -h is still found after "-platform xcb", so a toolkit option that takes a value is skipped
    // together with that value.
    QTest::newRow("-h after a toolkit option")
        << QStringList{"-platform", "xcb", "-h"} << 0 << usage << "";
    // Toolkit options, with a value (-platform, -session), in the --opt=value form, or with none
    // (-reverse), all pass through and the program goes on.
    QTest::newRow("toolkit options go through")
        << QStringList{"-platform", "xcb", "--style=Fusion", "-session", "1a2b", "-reverse"} << -1
        << ""
        << "";
    QTest::newRow("unknown option")
        << QStringList{"--frobnicate"} << 2 << ""
        << "gavelstrand: unknown argument '--frobnicate' (it takes no arguments; see "
           "'gavelstrand --help')\n";
    // A positional word is refused exactly like an unknown option.
    QTest::newRow("a stray word")
        << QStringList{"eth0"} << 2 << ""
        << "gavelstrand: unknown argument 'eth0' (it takes no arguments; see 'gavelstrand "
           "--help')\n";
    // A toolkit option given last, without its value, is an error with status 2.
    QTest::newRow("toolkit option without its value")
        << QStringList{"-platform"} << 2 << ""
        << "gavelstrand: option '-platform' needs a value\n";
    QTest::newRow("--usage") << QStringList{"--usage"} << -1 << ""
                             << "";
    // The order of --json and --usage does not matter.
    QTest::newRow("--json --usage") << QStringList{"--json", "--usage"} << -1 << ""
                                    << "";
    QTest::newRow("--json alone")
        << QStringList{"--json"} << 2 << ""
        << "gavelstrand: --json goes with --usage (see 'gavelstrand --help')\n";
    // Arguments are checked from left to right: the unknown one is reported first and --version
    // prints nothing.
    QTest::newRow("unknown before --version")
        << QStringList{"--bogus", "--version"} << 2 << ""
        << "gavelstrand: unknown argument '--bogus' (it takes no arguments; see "
           "'gavelstrand --help')\n";
}

void TestCommandLine::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    const Outcome o = Run(args);
    QCOMPARE(o.status.value_or(-1), status);
    // Help output is compared by prefix, since its full text is longer than the usage line.
    if (out.startsWith(QLatin1String("Usage:")))
        QVERIFY2(o.out.startsWith(out), qPrintable(o.out));
    else
        QCOMPARE(o.out, out);
    QCOMPARE(o.err, err);
}

void TestCommandLine::setUsed_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");   // -1: the program goes on
    QTest::addColumn<qint64>("bytes"); // -1: no --set-used taken
    QTest::addColumn<QString>("err");

    // The upper bound in the message is 2^62.
    const QString notBytes = QStringLiteral(
        "gavelstrand: --set-used: '%1' is not a byte count (digits, 0 or more, at most "
        "4611686018427387904)\n");
    QTest::newRow("digits") << QStringList{"--set-used", "1234567"} << -1 << qint64(1234567) << "";
    // Commas are taken as digit grouping: "1,234,567" gives 1234567.
    QTest::newRow("grouped as typed")
        << QStringList{"--set-used", "1,234,567"} << -1 << qint64(1234567) << "";
    QTest::newRow("with =") << QStringList{"--set-used=0"} << -1 << qint64(0) << "";
    // Exactly 2^62 is accepted, and the row beyond it refuses 2^62 + 1.
    QTest::newRow("the largest count") << QStringList{"--set-used", "4611686018427387904"} << -1
                                       << qint64(1) * (qint64(1) << 62) << "";
    QTest::newRow("beside a toolkit option")
        << QStringList{"-platform", "xcb", "--set-used", "42"} << -1 << qint64(42) << "";
    QTest::newRow("negative") << QStringList{"--set-used", "-5"} << 2 << qint64(-1)
                              << notBytes.arg("-5");
    QTest::newRow("not a number") << QStringList{"--set-used", "12 GB"} << 2 << qint64(-1)
                                  << notBytes.arg("12 GB");
    QTest::newRow("beyond a count") << QStringList{"--set-used", "4611686018427387905"} << 2
                                    << qint64(-1) << notBytes.arg("4611686018427387905");
    // An empty value after = gets the "not a byte count" message, while a missing value (no next
    // argument) gets its own message.
    QTest::newRow("empty with =") << QStringList{"--set-used="} << 2 << qint64(-1)
                                  << notBytes.arg("");
    QTest::newRow("no value") << QStringList{"--set-used"} << 2 << qint64(-1)
                              << "gavelstrand: --set-used needs the byte count the carrier "
                                 "reports\n";
}

void TestCommandLine::setUsed()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(qint64, bytes);
    QFETCH(QString, err);
    const Outcome o = Run(args, true);
    QCOMPARE(o.status.value_or(-1), status);
    // setUsedBytes stays empty on refusal, so -1 there means nothing was taken.
    QCOMPARE(o.request.setUsedBytes.value_or(-1), bytes);
    QCOMPARE(o.err, err);
    // Parsing --set-used writes nothing to stdout, accepted or not.
    QCOMPARE(o.out, QString());
    // A caller that takes no command refuses it.
    if (status == -1)
        QCOMPARE(Run(args).status.value_or(-1), 2);
}

void TestCommandLine::helpSaysHowToGrantTheCapability()
{
    const Outcome o = Run({"--help"});
    QVERIFY(o.out.contains(QLatin1String("--version")));
    QVERIFY(o.out.contains(QLatin1String("setcap cap_net_raw,cap_bpf+ep")));
    QVERIFY(o.out.endsWith(u'\n'));
    // The version text carries no newline; the --version rows show the program adding one.
    QCOMPARE(QString::fromLatin1(ProgramVersionText()), QStringLiteral("gavelstrand 1.0"));
}

void TestCommandLine::usageRequested()
{
    struct Case
    {
        std::vector<const char*> argv;
        bool usage;
        bool json;
    } cases[] = {
        {{"gavelstrand"}, false, false},
        {{"gavelstrand", "--usage"}, true, false},
        {{"gavelstrand", "--usage", "--json"}, true, true},
        {{"gavelstrand", "--json", "-platform", "xcb", "--usage"}, true, true},
    };
    for (const Case& c : cases) {
        // json starts as the opposite of the expected value, so the test shows UsageRequested
        // writes it in every case, also when there is no --usage.
        bool json = !c.json;
        QCOMPARE(UsageRequested(int(c.argv.size()), c.argv.data(), json), c.usage);
        QCOMPARE(json, c.json);
    }
    const Outcome help = Run({"--help"});
    // The help text also names the JSON keys that --usage --json writes.
    for (const char* key : {"--usage", "--json", "period_start", "projected_fee", "bytes_down"})
        QVERIFY2(help.out.contains(QLatin1String(key)), key);
}

void TestCommandLine::display_data()
{
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<bool>("refused");

    // An empty value stands for an unset variable.
    QTest::newRow("X11") << QByteArray(":0") << QByteArray() << QByteArray() << false;
    QTest::newRow("Wayland") << QByteArray() << QByteArray("wayland-0") << QByteArray() << false;
    QTest::newRow("chosen platform")
        << QByteArray() << QByteArray() << QByteArray("offscreen") << false;
    // Refusal comes only when all three values are absent; any single one is enough to go on.
    QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArray() << true;
}

void TestCommandLine::display()
{
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, platform);
    QFETCH(bool, refused);

    // An empty QByteArray becomes a null pointer, standing for an unset variable.
    auto arg = [](const QByteArray& v) { return v.isEmpty() ? nullptr : v.constData(); };
    std::FILE* err = std::tmpfile();
    const std::optional<int> status = CheckDisplay(arg(display), arg(wayland), arg(platform), err);
    const QString text = FileText(err);
    std::fclose(err);
    // CheckDisplay returns a status only when it refuses; the program then stops with 1 and a
    // single line on the error stream.
    QCOMPARE(status.has_value(), refused);
    if (refused) {
        QCOMPARE(*status, 1);
        QVERIFY(text.startsWith(QLatin1String("gavelstrand: no display")));
        QCOMPARE(text.count(u'\n'), 1);
    } else {
        QCOMPARE(text, QString());
    }
}

// No QApplication is created, so the code under test must run without one.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
