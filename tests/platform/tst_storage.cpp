#include "DurableFile.h"
#include "FileMeterStore.h"
#include "SettingsStore.h"
#include "StateStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void WriteText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QByteArray ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The files beside path whose names say they were moved aside.
QStringList MovedAside(const QString& path)
{
    const QFileInfo info(path);
    return info.dir().entryList({info.fileName() + QStringLiteral(".bad-*")}, QDir::Files);
}

MeterSettings ChangedSettings()
{
    MeterSettings s;
    s.nUnitSize = 1024;
    s.fUnitFee = 12.3456789f;
    s.nFeeMode = FEE_BASE_PACKAGE;
    s.nBaseUnits = -3; // the dialog takes any whole number here
    s.nBaseFee = 2147483647;
    s.nDirection = -1;
    s.nTransparency = 20;
    s.bTopMost = 0;
    s.nSpeed = SPEED_SLOW;
    s.bMeterVisible = 0;
    s.nBillingDay = 17;
    s.captureChoice = {true, false, "wlp2s0"};
    return s;
}

} // namespace

// The settings file, the state file and the history, on a real folder.
class TestStorage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void foldersFollowXdg();
    void settingsRoundTrip();
    void missingSettingsLeaveDefaults();
    void badSettingsAreMovedAside_data();
    void badSettingsAreMovedAside();
    void stateRoundTripLeavesNoTemporaryFile();
    void badStateIsMovedAside_data();
    void badStateIsMovedAside();
    void unreadableStateIsMovedAside();
    void historyLinesAreAppended();
    void failedWriteKeepsTheOldFile();
    void filesOfTheLandedBuildReadBack();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestStorage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestStorage::foldersFollowXdg()
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath("cfg")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir->filePath("st")));
    QCOMPARE(CSettingsStore::DefaultPath(), m_dir->filePath("cfg/gavelstrand/settings.ini"));
    QCOMPARE(CStateStore().StatePath(), m_dir->filePath("st/gavelstrand/state"));
    // A relative value is ignored, as the XDG rules say.
    qputenv("XDG_STATE_HOME", "relative/state");
    QCOMPARE(StateFolder(), QDir::homePath() + "/.local/state/gavelstrand");
}

void TestStorage::settingsRoundTrip()
{
    const CSettingsStore store(m_dir->filePath("gavelstrand/settings.ini"));
    QVERIFY(store.Save(ChangedSettings()));
    MeterSettings back;
    const StoreLoad load = store.Load(back);
    QCOMPARE(load.outcome, StoreLoad::Loaded);
    QVERIFY(back == ChangedSettings());
    QCOMPARE(back.fUnitFee, 12.3456789f); // the float comes back bit for bit
    QVERIFY(MovedAside(store.Path()).isEmpty());
}

void TestStorage::missingSettingsLeaveDefaults()
{
    const CSettingsStore store(m_dir->filePath("none/settings.ini"));
    MeterSettings s;
    QCOMPARE(store.Load(s).outcome, StoreLoad::Missing);
    QVERIFY(s == MeterSettings{});
}

void TestStorage::badSettingsAreMovedAside_data()
{
    QTest::addColumn<QByteArray>("from"); // a line of a good file to replace ("" = whole file)
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("reason");

    // Every row changes the file's length: QSettings notices a file rewritten
    // behind its back by size and time, and the time may not have moved yet.
    QTest::newRow("empty") << QByteArray() << QByteArray() << "no version";
    QTest::newRow("garbage") << QByteArray() << QByteArray("\x01\x02\xff\xfe[[[=\n\x00zz", 12)
                             << "no version";
    QTest::newRow("newer version")
        << QByteArray("version=1") << QByteArray("version=17") << "newer version (17)";
    QTest::newRow("cut off") << QByteArray("unit_size=1024") << QByteArray("unit_si")
                             << "unit_size is missing";
    QTest::newRow("opacity beyond the slider")
        << QByteArray("transparency=20") << QByteArray("transparency=5")
        << "transparency is out of range";
    QTest::newRow("unit size 0") << QByteArray("unit_size=1024") << QByteArray("unit_size=0")
                                 << "unit_size is out of range";
    QTest::newRow("huge unit size")
        << QByteArray("unit_size=1024") << QByteArray("unit_size=99999999999")
        << "unit_size=99999999999 is not a whole number";
    QTest::newRow("infinite fee") << QByteArray("unit_fee=12.3456793")
                                  << QByteArray("unit_fee=1e99") << "unit_fee is out of range";
    QTest::newRow("fee as a word")
        << QByteArray("unit_fee=12.3456793") << QByteArray("unit_fee=cheap") << "not a number";
    QTest::newRow("billing day 310")
        << QByteArray("billing_day=17") << QByteArray("billing_day=310")
        << "billing_day is out of range";
    QTest::newRow("flag as 2") << QByteArray("top_most=false") << QByteArray("top_most=2")
                               << "neither true nor false";
}

void TestStorage::badSettingsAreMovedAside()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, reason);

    const CSettingsStore store(m_dir->filePath("gavelstrand/settings.ini"));
    QVERIFY(store.Save(ChangedSettings()));
    QByteArray text = ReadText(store.Path());
    if (from.isEmpty()) {
        text = to;
    } else {
        QVERIFY2(text.contains(from), text.constData());
        text.replace(from, to);
    }
    WriteText(store.Path(), text);

    MeterSettings s;
    const StoreLoad load = store.Load(s);
    QCOMPARE(load.outcome, StoreLoad::Refused);
    QVERIFY2(QString::fromStdString(load.reason).contains(reason), load.reason.c_str());
    QVERIFY(s == MeterSettings{}); // the defaults stay
    QVERIFY(!QFile::exists(store.Path()));
    QCOMPARE(MovedAside(store.Path()).size(), 1);
    QCOMPARE(QString::fromStdString(load.movedTo),
             QFileInfo(store.Path()).dir().filePath(MovedAside(store.Path())[0]));
    QCOMPARE(ReadText(QString::fromStdString(load.movedTo)), text); // moved, not changed
}

void TestStorage::stateRoundTripLeavesNoTemporaryFile()
{
    const CStateStore store(m_dir->filePath("state/gavelstrand"));
    MeterState s;
    s.nRunState = RUN_RUNNING;
    s.nUnits = 4242;
    s.nCarryBytes = 17;
    s.nPeriodStart = DayFromDate(2026, 12, 1);
    QVERIFY(store.Save(s));
    s.nUnits = 4243;
    QVERIFY(store.Save(s)); // replaces
    MeterState back;
    QCOMPARE(store.Load(4096, back).outcome, StoreLoad::Loaded);
    QVERIFY(back == s);
    QCOMPARE(QDir(m_dir->filePath("state/gavelstrand")).entryList(QDir::Files),
             QStringList{"state"});
    QCOMPARE(QFileInfo(store.StatePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
}

void TestStorage::badStateIsMovedAside_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << QByteArray() << "empty";
    QTest::newRow("truncated") << QByteArray("gavelstrand-state 1\nrun_state=1\nunits=12")
                               << "incomplete";
    QTest::newRow("garbage") << QByteArray("\xde\xad\xbe\xef\x00\x01", 6) << "not a state file";
    QTest::newRow("newer version")
        << QByteArray("gavelstrand-state 3\nwhatever\nend\n") << "newer version (3)";
    QTest::newRow("huge") << QByteArray(8192, '9') << "larger than 4096 bytes";
}

void TestStorage::badStateIsMovedAside()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    const CStateStore store(m_dir->filePath("gavelstrand"));
    WriteText(store.StatePath(), text);
    MeterState s;
    const StoreLoad load = store.Load(4096, s);
    QCOMPARE(load.outcome, StoreLoad::Refused);
    QVERIFY2(QString::fromStdString(load.reason).contains(reason), load.reason.c_str());
    QVERIFY(s == MeterState{});
    QVERIFY(!QFile::exists(store.StatePath()));
    QCOMPARE(ReadText(QString::fromStdString(load.movedTo)), text);
}

void TestStorage::unreadableStateIsMovedAside()
{
    // A folder in the file's place cannot be read, even by root.
    const CStateStore store(m_dir->filePath("gavelstrand"));
    QVERIFY(QDir().mkpath(store.StatePath()));
    MeterState s;
    const StoreLoad load = store.Load(4096, s);
    QCOMPARE(load.outcome, StoreLoad::Refused);
    QVERIFY2(QString::fromStdString(load.reason).contains("cannot read"), load.reason.c_str());
    QVERIFY(QFileInfo(QString::fromStdString(load.movedTo)).isDir());
    QVERIFY(!QFileInfo::exists(store.StatePath()));
}

void TestStorage::historyLinesAreAppended()
{
    const CStateStore store(m_dir->filePath("gavelstrand"));
    QVERIFY(
        store.AppendHistory({DayFromDate(2026, 10, 1), DayFromDate(2026, 10, 31), 3, 12300, 3}));
    QVERIFY(store.AppendHistory({DayFromDate(2026, 11, 1), DayFromDate(2026, 11, 30), 0, 0, 0}));
    QCOMPARE(ReadText(store.HistoryPath()),
             QByteArray("gavelstrand-history 1\n2026-10-01\t2026-10-31\t3\t12300\t3\n"
                        "2026-11-01\t2026-11-30\t0\t0\t0\n"));
}

void TestStorage::failedWriteKeepsTheOldFile()
{
    const QString path = m_dir->filePath("f/state");
    QVERIFY(WriteFileDurably(path, "old\n"));
    // A folder where the temporary file should go makes the write fail.
    QVERIFY(QDir().mkpath(path + ".tmp"));
    QString error;
    QVERIFY(!WriteFileDurably(path, "new\n", &error));
    QVERIFY2(error.contains("cannot create"), qPrintable(error));
    QCOMPARE(ReadText(path), QByteArray("old\n"));
}

// settings.ini, state and history.tsv as the build before the meter model
// wrote them: read with the same meaning, and written again the same way.
void TestStorage::filesOfTheLandedBuildReadBack()
{
    const QDir landed(QStringLiteral(GAVEL_LANDED_FILES));
    for (const char* name : {"settings.ini", "state", "history.tsv"})
        QVERIFY(QFile::copy(landed.filePath(name), m_dir->filePath(name)));
    CFileMeterStore store(CSettingsStore(m_dir->filePath("settings.ini")),
                          CStateStore(m_dir->path()));

    MeterSettings s;
    QCOMPARE(store.LoadSettings(s).outcome, StoreLoad::Loaded);
    MeterSettings expected;
    expected.nUnitSize = 1500;
    expected.fUnitFee = 0.35f;
    expected.nFeeMode = FEE_BASE_PACKAGE;
    expected.nBaseUnits = 300;
    expected.nBaseFee = 9900;
    expected.nDirection = DIR_UPLOAD;
    expected.nTransparency = 45;
    expected.bTopMost = 0;
    expected.nSpeed = SPEED_SLOW;
    expected.bMeterVisible = 0;
    expected.nBillingDay = 25;
    expected.captureChoice = {true, false, "wlan0"};
    QVERIFY(s == expected);

    MeterState st;
    QCOMPARE(store.LoadState(s.nUnitSize, st).outcome, StoreLoad::Loaded);
    MeterState expectedState;
    expectedState.nRunState = RUN_PAUSED;
    expectedState.nUnits = 123456789;
    expectedState.nCarryBytes = 1499;
    expectedState.nPeriodStart = DayFromDate(2026, 11, 25);
    expectedState.nLastPeriodFee = 14500;
    expectedState.alerts = {true, true, 2};
    QVERIFY(st == expectedState);

    // Written again, both files are the same bytes.
    std::string error;
    QVERIFY(store.SaveSettings(s, &error));
    QVERIFY(store.SaveState(st, &error));
    QCOMPARE(ReadText(m_dir->filePath("settings.ini")), ReadText(landed.filePath("settings.ini")));
    QCOMPARE(ReadText(m_dir->filePath("state")), ReadText(landed.filePath("state")));

    // The history without a version line reads; appending keeps it that way.
    const QByteArray old = ReadText(m_dir->filePath("history.tsv"));
    const std::vector<ClosedPeriod> periods = ParseHistory(old.toStdString());
    QCOMPARE(periods.size(), size_t(2));
    QVERIFY(periods[0] == (ClosedPeriod{DayFromDate(2026, 9, 25), DayFromDate(2026, 10, 24), 20500,
                                        83968000, 14500}));
    QVERIFY(periods[1] ==
            (ClosedPeriod{DayFromDate(2026, 10, 25), DayFromDate(2026, 11, 24), 0, 0, 9900}));
    const ClosedPeriod next{DayFromDate(2026, 11, 25), DayFromDate(2026, 12, 24), 7, 10500, 9900};
    QVERIFY(store.AppendHistory(next, &error));
    const QByteArray now = ReadText(m_dir->filePath("history.tsv"));
    QVERIFY(now.startsWith(old));
    QCOMPARE(ParseHistory(now.toStdString()).size(), size_t(3));
    QVERIFY(ParseHistory(now.toStdString()).back() == next);
    // A new history starts with its version line and reads the same.
    QVERIFY(QFile::remove(m_dir->filePath("history.tsv")));
    QVERIFY(store.AppendHistory(next, &error));
    const QByteArray fresh = ReadText(m_dir->filePath("history.tsv"));
    QVERIFY(fresh.startsWith("gavelstrand-history 1\n"));
    QCOMPARE(ParseHistory(fresh.toStdString()), std::vector<ClosedPeriod>{next});
}

QTEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
